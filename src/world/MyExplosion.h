#pragma once
// A thrown flash-bang or gas grenade. The throw creates it through the network, so every
// client has a copy with its own body and timers; each copy goes off on its own client after
// the fuse, plays its effect and sound and looks at who its sensor sees. Players get their
// shakes on every copy and the screen effect only on their own client; the stun calls to
// advanced hostiles and hostages go out from the thrower's copy alone, so each person hears
// one call per test rather than one per client.
#include <string>
#include <vector>

#include <glm/vec3.hpp>

#include "core/ThrownObject.h"
#include "core/Vocabulary.h"
#include "platform/engine/Sequence.h"
#include "platform/engine/World.h"

namespace bl {

class AudioSource;
class Collider;
class SightSensor;
namespace net {
class NetworkView;
}

class MyExplosion : public Component, public ThrownObject {
  BL_COMPONENT(MyExplosion, Component)
 public:
  using GrenadeType = bl::GrenadeType;

  static void DeclareMethods(MethodRegistrar<MyExplosion>& m);
  void Visit(FieldVisitor& v) override;

  void LaunchRPC(glm::vec3 impulse) override;
  void LaunchNetwork(glm::vec3 impulse);
  void CheckForImpact();

  GrenadeType grenadeType = GrenadeType::gas;
  std::vector<Ref<Collider>> checkCollider;  // carried for the template
  Ref<SceneObject> particleEffect;
  float timer = 0.f;
  float gasTimer = 0.f;
  float timeAfterExplode = 2.f;
  bool doOnce = true;
  // The body's collider, off at first so the grenade clears the thrower's own capsule.
  Ref<Collider> meshCollider;
  Ref<AudioSource> audioSource;
  std::string clip, gasClip;
  float gasDuration = 10.f;
  Ref<SceneObject> sensorObject;
  Ref<SightSensor> sensor;
  bool impactByGas = false;
  int32_t effectTime = 8;  // carried for the template

 protected:
  void OnEnable() override;
  void Update() override;

 private:
  Sequence ColliderOnSequence();
  void GoOff();
  bool Thrown() const;  // this client threw it: the stun calls are sent from here
  net::NetworkView* view() const;
};

}  // namespace bl
