#pragma once
// Sits on an animated part of the first-person rig (the arms, a weapon) and forwards the
// animation events its clips raise to the player character above it.
#include <utility>

#include "platform/engine/World.h"

namespace bl {

class Player;

class ReloadFalseScript : public Component {
  BL_COMPONENT(ReloadFalseScript, Component)
 public:
  static void DeclareMethods(MethodRegistrar<ReloadFalseScript>& m);
  void Visit(FieldVisitor& v) override;

  void PlayEquipSoundParent();
  void PlayUnEquipSoundParent();
  void ReloadFalseParent();
  void ReloadDropParent();
  void ReloadSwitchParent();
  void ShotGunReloadEndParent();
  void ShotgunReloadEndFalseParent();
  void StartReloadEndParent();
  void StopReloadFalse();
  void StopBleeding();
  void Throw();
  void GrenadeFalse();
  void GrenadeTrue();
  void CheckGrenadeCountParent();
  void ChangeHealParent();
  void SyringrAnimFalseParent();
  // ReloadPart<n>Parent and QuickReloadPart<n>Parent.
  template <int N>
  void ReloadPartParent();
  template <int N>
  void QuickReloadPartParent();

  Ref<Player> player;

 protected:
  void Awake() override;

 private:
  template <size_t... I>
  static void DeclareSteps(MethodRegistrar<ReloadFalseScript>& m, std::index_sequence<I...>);
  template <size_t... I>
  static void DeclareQuickSteps(MethodRegistrar<ReloadFalseScript>& m, std::index_sequence<I...>);
  Player* Target();
};

}  // namespace bl
