#pragma once
// The game's enumerations. The numbers travel in remote calls and sit in level files and
// animator parameters, so they never change; add new values at the end only.
#include <cstdint>

namespace bl {

enum class AiState : int32_t {
  goToCover = 0,
  cover = 1,
  aim = 2,
  shoot = 3,
  reload = 4,
  surrender = 5,
  arrested = 6,
  startState = 7,
  idle = 8,
  flashed = 9,
};

enum class AIUltimateState : int32_t {
  idle = 0,
  shoot = 1,
  reload = 2,
  middle = 3,
  cover = 4,
  detected = 5,
  damage = 6,
  holdingHostage = 7,
  flashed = 8,
  surrender = 9,
  arrested = 10,
};

enum class HostageState : int32_t { idle = 0, surrender = 1, arrested = 2, flashed = 3 };

enum class HostageUltimateState : int32_t { idle = 0, surrender = 1, arrested = 2, flashed = 3 };

enum class WeaponType : int32_t { gun = 0, grenade = 1, healing = 2 };

enum class ItemType : int32_t { Healing = 0, Weapon = 1, Throwable = 2 };

enum class PlayerMoveStatus : int32_t {
  NotMoving = 0,
  Crouching = 1,
  Walking = 2,
  Running = 3,
  NotGrounded = 4,
  Landing = 5,
  Reloading = 6,
};

// Belongs to MyExplosion, which does not exist yet; it is declared here so that level data
// and this vocabulary can name it now. MyExplosion takes it over with
// `using GrenadeType = bl::GrenadeType;`.
enum class GrenadeType : int32_t { gas = 0, flash = 1 };

enum class InteractionType : int32_t { Normal = 0, Hold = 1 };

// Belongs to DoorMain (src/world), which takes it over with `using DoorAxis = bl::DoorAxis;`;
// it lives here because the game core cannot depend on the doors.
enum class DoorAxis : int32_t { x = 0, y = 1, z = 2 };

enum class BodyPartZombie : int32_t {
  head = 0,
  leftHand = 1,
  rightHand = 2,
  leftLeg = 3,
  rightLeg = 4,
  body = 5,
};

}  // namespace bl
