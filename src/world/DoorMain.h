#pragma once
// The breachable door of a level: one hinged leaf that is closed, half open (the peek gap) or
// open, may be locked, and swings away from whoever opens it. A change is decided on the
// client of the player (or hostile) who acts and replayed on every client by a remote call;
// each client runs the swing, a timed sequence, on its own copy. The door's interactables
// (kick, open, peek, charge, under-door camera) and the breaching shotgun drive it.
#include <cstdint>
#include <string>
#include <vector>

#include "core/Vocabulary.h"
#include "platform/engine/Plane.h"
#include "platform/engine/World.h"

namespace bl {

class AudioSource;
namespace net {
class NetworkView;
}

class DoorMain : public Component {
  BL_COMPONENT(DoorMain, Component)
 public:
  using DoorAxis = bl::DoorAxis;
  // The slots of `clips` the door plays.
  enum Clip : size_t { kOpenClip = 0, kCloseClip = 1, kLockedClip = 2, kKickClip = 3 };

  static void DeclareMethods(MethodRegistrar<DoorMain>& m);
  void Visit(FieldVisitor& v) override;

  // ---- requests and their remote calls (the int is the actor's view id) ----
  void PeekInteractDoorRPC(int32_t viewId);
  void PeekInteractDoor(int32_t id);
  void OpenInteractDoorRPC(int32_t viewId);
  void OpenInteractDoor(int32_t id);
  void KickDoorRPC(int32_t viewId);
  void KickDoor(int32_t id);
  void ShotgunOpenDoorRPC(SceneObject& player);
  void ShotgunOpenOpenDoorNetwork(int32_t id);
  void AiOpenDoorRPC(SceneObject& hostile);
  void AiOpenDoorNetwork(int32_t id);
  // A hostile walking through: this client only, no lock, state or interaction test.
  void OpenDoor(Transform& interactor);
  // True when the object of view `id` stands on the positive side of the door plane.
  bool GetPlaneSide(int32_t id) const;

  // One-shot door sounds on the door's own source; the kick plays at the kicker's volume.
  void PlayClip(Clip clip, float volume);

  // ---- fields ----
  DoorAxis doorAxis = DoorAxis::x;
  Ref<SceneObject> door;  // the leaf
  float halfOpenDuration = 0.3f;
  float openDuration = 0.6f;
  float closeDuration = 0.6f;
  float aiOpenDuration = 0.6f;
  float aiBreachDuration = 0.25f;
  float shotGunOpenDuration = 0.2f;
  float halfYRot = 15.f;
  float fullYRot = 90.f;
  bool closed = true;
  bool halfOpened = false;
  bool opened = false;
  bool canInteractDoor = true;
  bool isLocked = false;
  Ref<SceneObject> lookAtPoint;
  Ref<AudioSource> audioSource;
  std::vector<std::string> clips;
  float vol = 1.f;
  // An unset plane (zero normal) puts every point on the negative side.
  Plane plane{glm::vec3(0.f), 0.f};

 protected:
  void Start() override;

 private:
  enum class Rest { Closed, HalfOpen, Open };
  struct Swing {
    float delay;     // before anything moves or changes
    float from, to;  // yaw of the leaf, degrees
    float duration;
    bool holdsInteraction;  // canInteractDoor = false when it begins
    Rest rest;
  };
  Sequence SwingSequence(Swing swing);
  void StartSwing(const Swing& swing) { StartSequence(SwingSequence(swing)); }
  // The leaf's yaw as the engine reads it back, in [0, 360).
  float LeafYaw() const;
  void SetLeafYaw(float yaw);
  net::NetworkView* view() const;
  // The object of a view id on this client, or null.
  SceneObject* ObjectOfView(int32_t id) const;
  // The actor of a player's peek or open request, or null when the door takes none: a locked
  // door answers with its locked sound, a door in a player's swing ignores it.
  SceneObject* RequestActor(int32_t id);
  // The target angle of a player's swing, away from an actor on that side.
  float AwayFrom(bool positiveSide, float angle) const { return positiveSide ? -angle : angle; }
};

}  // namespace bl
