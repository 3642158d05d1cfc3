#pragma once
// A door that opens by itself for players: open while any player is inside its trigger, so
// one of two leaving does not shut it on the other. Each client runs its own copy.
#include <string>
#include <vector>

#include "platform/engine/World.h"

namespace bl {

class Animator;
class AudioSource;
class Collider;

class OpenCloseDoor : public Component {
  BL_COMPONENT(OpenCloseDoor, Component)
 public:
  void Visit(FieldVisitor& v) override;

  Ref<Animator> anim;  // taken from this object at start; bool parameter "open"
  Ref<AudioSource> aud;
  std::vector<std::string> audClips;  // 0 opening, 1 closing
  int32_t playersInside = 0;

 protected:
  void Start() override;
  void OnTriggerEnter(Collider& other) override;
  void OnTriggerExit(Collider& other) override;

 private:
  void Swing(bool opening);
};

}  // namespace bl
