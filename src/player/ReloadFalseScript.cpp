/*
 * Passes animation events on to the player. Each event name is bound to a small method here, which
 * finds the Player at or above this object and calls the matching method on it. Numbered reload
 * steps are generated from templates, one method per step. The script keeps no state except the
 * player reference.
 */
#include "player/ReloadFalseScript.h"

#include <string>

#include "platform/engine/Log.h"
#include "player/Player.h"

namespace bl {

// Expands to one registration per index. Indices start at 0 and steps at 1, so index 0 binds the
// name ReloadPart1Parent to ReloadPartParent<1>.
template <size_t... I>
void ReloadFalseScript::DeclareSteps(MethodRegistrar<ReloadFalseScript>& m, std::index_sequence<I...>) {
  (m.AnimationEvent("ReloadPart" + std::to_string(I + 1) + "Parent",
                    &ReloadFalseScript::ReloadPartParent<static_cast<int>(I) + 1>),
   ...);
}

template <size_t... I>
void ReloadFalseScript::DeclareQuickSteps(MethodRegistrar<ReloadFalseScript>& m, std::index_sequence<I...>) {
  (m.AnimationEvent("QuickReloadPart" + std::to_string(I + 1) + "Parent",
                    &ReloadFalseScript::QuickReloadPartParent<static_cast<int>(I) + 1>),
   ...);
}

// The strings are the names by which animation events find these methods, so changing one, odd
// spelling included, disconnects the clips that use it.
void ReloadFalseScript::DeclareMethods(MethodRegistrar<ReloadFalseScript>& m) {
  m.AnimationEvent("PlayEquipSoundParent", &ReloadFalseScript::PlayEquipSoundParent);
  m.AnimationEvent("PlayUnEquipSoundParent", &ReloadFalseScript::PlayUnEquipSoundParent);
  m.AnimationEvent("ReloadFalseParent", &ReloadFalseScript::ReloadFalseParent);
  m.AnimationEvent("ReloadDropParent", &ReloadFalseScript::ReloadDropParent);
  m.AnimationEvent("ReloadSwitchParent", &ReloadFalseScript::ReloadSwitchParent);
  m.AnimationEvent("ShotGunReloadEndParent", &ReloadFalseScript::ShotGunReloadEndParent);
  m.AnimationEvent("ShotgunReloadEndFalseParent", &ReloadFalseScript::ShotgunReloadEndFalseParent);
  m.AnimationEvent("StartReloadEndParent", &ReloadFalseScript::StartReloadEndParent);
  m.AnimationEvent("StopReloadFalse", &ReloadFalseScript::StopReloadFalse);
  m.AnimationEvent("StopBleeding", &ReloadFalseScript::StopBleeding);
  m.AnimationEvent("Throw", &ReloadFalseScript::Throw);
  m.AnimationEvent("GrenadeFalse", &ReloadFalseScript::GrenadeFalse);
  m.AnimationEvent("GrenadeTrue", &ReloadFalseScript::GrenadeTrue);
  m.AnimationEvent("CheckGrenadeCountParent", &ReloadFalseScript::CheckGrenadeCountParent);
  m.AnimationEvent("ChangeHealParent", &ReloadFalseScript::ChangeHealParent);
  m.AnimationEvent("SyringrAnimFalseParent", &ReloadFalseScript::SyringrAnimFalseParent);
  // The number of steps comes from the Player constants, so raising a constant registers the
  // further events without a change here.
  DeclareSteps(m, std::make_index_sequence<static_cast<size_t>(Player::kReloadParts)>());
  DeclareQuickSteps(m, std::make_index_sequence<static_cast<size_t>(Player::kQuickReloadParts)>());
}

void ReloadFalseScript::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("player", player);
}

void ReloadFalseScript::Awake() {
  // A reference already set is kept; the search up the hierarchy only fills an empty one.
  if (!player) player = gameObject().GetComponentInParent<Player>();
}

Player* ReloadFalseScript::Target() {
  // Without a player the event is logged and dropped, and every relay tests for the null returned
  // here.
  if (!player) {
    log::Warn("ReloadFalseScript on \"{}\" has no player above it; the animation event goes nowhere.",
              gameObject().path());
    return nullptr;
  }
  return player.get();
}

// Generates a relay with no arguments. The two names can differ, as with StopReloadFalse, which
// calls StopReload, and Throw, which calls ThrowGrenade.
#define BL_RELAY(Relay, Call) \
  void ReloadFalseScript::Relay() {  \
    if (Player* p = Target()) p->Call(); \
  }
BL_RELAY(PlayEquipSoundParent, PlayEquipSound)
BL_RELAY(PlayUnEquipSoundParent, PlayUnEquipSound)
BL_RELAY(ReloadFalseParent, ReloadFalse)
BL_RELAY(ReloadDropParent, ReloadDrop)
BL_RELAY(ReloadSwitchParent, ReloadSwitch)
BL_RELAY(ShotGunReloadEndParent, ShotGunReloadEnd)
BL_RELAY(ShotgunReloadEndFalseParent, ShotgunReloadEndFalse)
BL_RELAY(StartReloadEndParent, StartReloadEnd)
BL_RELAY(StopReloadFalse, StopReload)
BL_RELAY(StopBleeding, StopBleeding)
BL_RELAY(Throw, ThrowGrenade)
BL_RELAY(GrenadeFalse, GrenadeSetFalse)
BL_RELAY(GrenadeTrue, GrenadeSetTrue)
BL_RELAY(CheckGrenadeCountParent, CheckGrenadeCount)
BL_RELAY(ChangeHealParent, ChangeHeal)
BL_RELAY(SyringrAnimFalseParent, SyringrAnimFalse)
#undef BL_RELAY

template <int N>
void ReloadFalseScript::ReloadPartParent() {
  // The step number is fixed at compile time, so one template body serves every numbered event.
  if (Player* p = Target()) p->ReloadPart(N);
}
template <int N>
void ReloadFalseScript::QuickReloadPartParent() {
  if (Player* p = Target()) p->QuickReloadPart(N);
}

}  // namespace bl
