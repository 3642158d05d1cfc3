#pragma once
// What a player's shot and shout ask of the things they reach. The hostile, hostage, door
// and training-dummy classes implement these; the shot finds them on the hit object (or
// through a hit zone's BodyCollider) and each target decides on its own what a hit means.
namespace bl {

class SceneObject;

// A plain hostile.
class HostileShotReceiver {
 public:
  virtual ~HostileShotReceiver() = default;
  virtual void TakeDamageRPC(float damage) = 0;
};

// An advanced hostile: it learns who shot, and hears shots and shouts near it.
class AdvancedHostileShotReceiver {
 public:
  virtual ~AdvancedHostileShotReceiver() = default;
  virtual void TakeDamageRPC(float damage, SceneObject& damager) = 0;
  virtual void ShootHeard(SceneObject& player) = 0;
  virtual void WarnCheck(SceneObject& player) = 0;
};

// Any hostage: the shot hurts both kinds.
class HostageDamageReceiver {
 public:
  virtual ~HostageDamageReceiver() = default;
  virtual void TakeDamageRPC(float damage) = 0;
};

// An advanced hostage also hears the shout through the player's warning sensor; the plain one
// hears it through its own trigger volume.
class HostageShotReceiver : public HostageDamageReceiver {
 public:
  virtual void WarnCheck() = 0;
};

// A door part that the breaching shotgun opens while its door is closed.
class BreachableDoorPart {
 public:
  virtual ~BreachableDoorPart() = default;
  virtual bool DoorClosed() const = 0;
  virtual void ShotgunOpenDoorRPC(SceneObject& player) = 0;
};

// A part of a training dummy; only its head reacts to a hit.
class DummyPartShotReceiver {
 public:
  virtual ~DummyPartShotReceiver() = default;
  virtual bool IsHead() const = 0;
  virtual void OnDamage() = 0;
};

}  // namespace bl
