#pragma once
// The menu's loadout screen: switches between the main menu layer and the loadout layer,
// shows the gun display models and their attachment buttons, and writes every choice into
// the loadout record and the stored settings at once. When it wakes (the menu scene loads)
// it fills the record from the stored settings.
//
// The record is the world's registered StartUpInventory; `startUpInventory` names one only
// for a world without a registered record. The settings come from the world's
// SettingsService; without one, choices change the record and a warning says they were not
// stored.
#include <string>
#include <vector>

#include "platform/engine/World.h"

namespace bl {

class Label;
class SettingsStore;
class StartUpInventory;
struct SettingKey;

class LoadoutManager : public Component {
  BL_COMPONENT(LoadoutManager, Component)
 public:
  static void DeclareMethods(MethodRegistrar<LoadoutManager>& m);
  void Visit(FieldVisitor& v) override;

  // Also shows the record's attachments on the gun display models.
  void OpenLoadout();
  void CloseLoadout();
  void OpenSwatCustomization();
  void CloseSwatCustomization();

  // Writes the name and clears the slot's three stored attachment keys; the record's
  // attachment fields keep their values until a reset or the next fill. A name that is not
  // a gun of the slot changes nothing.
  void ChangePrimaryGun(const std::string& name);
  void ChangeSecondaryGun(const std::string& name);
  // The record only; nothing is stored.
  void ResetStartUpInventoryForPrimary();
  void ResetStartUpInventoryForSecondary();
  // Each flips the record's field and stores 1 or 0.
  void SetPrimaryFlashLight();
  void SetPrimarySilencer();
  void SetSecondaryFlashLight();
  void SetSecondarySilencer();
  // A negative sight index changes nothing.
  void SetPrimarySight(int32_t value);
  void SetSecondarySight(int32_t value);

  void DeactivateAllPrimary();
  void DeactivateAllSecondary();
  void AkActivate();
  void MK18Activate();
  void M16Activate();
  void Mp5Activate();
  void M4Activate();
  void FabActivate();
  void CX8Active();
  void UMPActive();
  void P90Active();
  void M1911Activate();
  void Eder22Activate();

  // The two web pages, opened in the system browser.
  void OpenVideoPage();
  void OpenChatGroup();

  // The record this screen edits, or null.
  StartUpInventory* record() const;

  Ref<StartUpInventory> startUpInventory;
  Ref<SceneObject> primaryCanvas;    // the main menu layer
  Ref<SceneObject> secondaryCanvas;  // the loadout layer
  std::vector<Ref<SceneObject>> weaponObjects;
  std::vector<Ref<SceneObject>> swatObjects;
  // Gear models on the menu character.
  Ref<SceneObject> antiFlashObject, nvgObject, gasMaskObject;
  Ref<SceneObject> fatigueObject, combatObject;
  Ref<SceneObject> lightVestObject, HeavyVestObject;
  Ref<Label> totalSlotsText, flashText, gasText, pMagsText, sMagsText, c2Text;
  // Display model and attachment buttons of each gun.
  Ref<SceneObject> AkButtons, AkWeapon, MK18Buttons, MK18Weapon, M16Buttons, M16Weapon;
  Ref<SceneObject> Mp5Buttons, Mp5Weapon, M4Buttons, M4Weapon, FabButtons, FabWeapon;
  Ref<SceneObject> cx8Buttons, cx8Weapon, p90Buttons, p90Weapon, umpButtons, umpWeapon;
  Ref<SceneObject> m1911Buttons, m1911Weapon, eder22Buttons, eder22Weapon;
  std::string videoPageUrl;
  std::string chatGroupUrl;

 protected:
  void Awake() override;

 private:
  // The record for an operation, or null with a warning naming it.
  StartUpInventory* RecordFor(const char* operation) const;
  // The store for an operation, or null with a warning that the change was not stored.
  SettingsStore* StoreFor(const char* operation) const;
  void Flip(bool StartUpInventory::*field, const SettingKey& key, const char* operation);
  void ShowRecord(const StartUpInventory& inventory);
  void OpenUrl(const std::string& url, const char* field);
};

}  // namespace bl
