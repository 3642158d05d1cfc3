#pragma once
// A placed explosive charge: its fuse runs from the moment its object becomes active on a
// client; at the end the door is blown away on that client, plain hostiles in reach are
// stunned and players in reach feel it. The blast hurts nobody.
#include <string>

#include "platform/engine/World.h"

namespace bl {

class AudioSource;
class SightSensor;

class C2 : public Component {
  BL_COMPONENT(C2, Component)
 public:
  // How long a blast stuns a plain hostile, seconds.
  static constexpr int32_t kFlashDuration = 8;

  void Visit(FieldVisitor& v) override;

  float timer = 0.f;
  float timeToExplode = 5.f;
  Ref<AudioSource> timerAudioSource, bombAudioSource;
  std::string clip;
  Ref<SceneObject> particleEffect;
  Ref<SceneObject> holder;  // the charge's parent after the blast, so it outlives the door
  Ref<SceneObject> doorObject;
  Ref<SceneObject> c2Disable;
  bool doOnce = true;
  Ref<SightSensor> sensor;        // plain hostiles to stun
  Ref<SightSensor> sensorPlayer;  // players whose view shakes

 protected:
  void Update() override;

 private:
  void Blast();
};

}  // namespace bl
