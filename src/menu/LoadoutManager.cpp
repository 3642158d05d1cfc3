/*
 * Drives the loadout and gear screens by switching scene objects on and off and by editing one
 * StartUpInventory record. Awake finds that record and fills it from the settings; after that a
 * choice goes into the record first and into the settings store second. RecordFor and StoreFor
 * hand out the two targets, or null with a warning, so a handler stops or skips a step instead of
 * failing. Showing a gun is separate from choosing it: the Activate handlers touch no record, and
 * the Change handlers touch no display model.
 */
#include "menu/LoadoutManager.h"

#include <string>

#include <fmt/format.h>

#include "core/SettingsKeys.h"
#include "core/SettingsService.h"
#include "core/StartUpInventory.h"
#include "menu/WeaponCustomizations.h"
#include "platform/engine/Log.h"
#include "platform/input/Input.h"
#include "platform/ui/Label.h"

namespace bl {
namespace {

using Slot = Ref<SceneObject> LoadoutManager::*;
// Holds pointers to members, not objects, so the tables below can be compile-time constants shared
// by every LoadoutManager. A pair means something only together with an instance, as in
// self.*pair.weapon.
struct DisplayPair {
  Slot buttons;
  Slot weapon;
};

// Each pairing is written once here and used twice: by the gun's own Activate handler and by the
// slot table that the loops walk.
constexpr DisplayPair kAk{&LoadoutManager::AkButtons, &LoadoutManager::AkWeapon};
constexpr DisplayPair kMK18{&LoadoutManager::MK18Buttons, &LoadoutManager::MK18Weapon};
constexpr DisplayPair kM16{&LoadoutManager::M16Buttons, &LoadoutManager::M16Weapon};
constexpr DisplayPair kMp5{&LoadoutManager::Mp5Buttons, &LoadoutManager::Mp5Weapon};
constexpr DisplayPair kM4{&LoadoutManager::M4Buttons, &LoadoutManager::M4Weapon};
constexpr DisplayPair kFab{&LoadoutManager::FabButtons, &LoadoutManager::FabWeapon};
constexpr DisplayPair kCx8{&LoadoutManager::cx8Buttons, &LoadoutManager::cx8Weapon};
constexpr DisplayPair kP90{&LoadoutManager::p90Buttons, &LoadoutManager::p90Weapon};
constexpr DisplayPair kUmp{&LoadoutManager::umpButtons, &LoadoutManager::umpWeapon};
constexpr DisplayPair kM1911{&LoadoutManager::m1911Buttons, &LoadoutManager::m1911Weapon};
constexpr DisplayPair kEder22{&LoadoutManager::eder22Buttons, &LoadoutManager::eder22Weapon};

// A gun has to be listed in its slot's table as well as have a pair of its own. Without the entry
// its Activate handler would still show it, but DeactivateAllPrimary would not hide it and
// ShowAttachments would pass it by. The order carries no meaning, because the tables are only
// looped over and not indexed by gun number.
constexpr DisplayPair kPrimaryDisplays[] = {kAk, kMK18, kM16, kMp5, kM4, kFab, kCx8, kP90, kUmp};
constexpr DisplayPair kSecondaryDisplays[] = {kM1911, kEder22};

// Missing objects are left to the scene's design: a screen without them simply shows less.
void SetShown(const Ref<SceneObject>& object, bool shown) {
  if (SceneObject* o = object.get()) o->SetActive(shown);
}
void SetShown(const std::vector<Ref<SceneObject>>& objects, bool shown) {
  for (const auto& o : objects) SetShown(o, shown);
}
// Only switches on. It hides no other gun and leaves the record alone.
void Show(LoadoutManager& self, const DisplayPair& pair) {
  SetShown(self.*pair.weapon, true);
  SetShown(self.*pair.buttons, true);
}
// Every display model of a slot shows the slot's attachments, so whichever gun is shown agrees
// with the record.
template <size_t N>
void ShowAttachments(LoadoutManager& self, const DisplayPair (&displays)[N], bool flashLight, bool silencer,
                     int32_t sight) {
  // N is deduced from the table, 9 for the primary slot and 2 for the secondary, so a longer table
  // needs no change here. An unset model, or one without WeaponCustomizations on it, is passed
  // over.
  for (const DisplayPair& pair : displays)
    if (SceneObject* model = (self.*pair.weapon).get())
      if (auto* attachments = model->GetComponent<WeaponCustomizations>())
        attachments->ShowLoadout(flashLight, silencer, sight);
}
// Writes the number as plain decimal text, so 0 shows as "0" and not as an empty label. A label
// that is not set is skipped.
void SetText(const Ref<Label>& label, int32_t value) {
  if (Label* l = label.get()) l->text = std::to_string(value);
}

}  // namespace

// The strings are the names the handlers are registered under, and they are independent of the C++
// names. When a method is renamed, keep its string if existing buttons refer to it. Note the
// uneven spelling: CX8Active, UMPActive and P90Active, but AkActivate and M4Activate.
void LoadoutManager::DeclareMethods(MethodRegistrar<LoadoutManager>& m) {
  m.Button("OpenLoadout", &LoadoutManager::OpenLoadout);
  m.Button("CloseLoadout", &LoadoutManager::CloseLoadout);
  m.Button("OpenSwatCustomization", &LoadoutManager::OpenSwatCustomization);
  m.Button("CloseSwatCustomization", &LoadoutManager::CloseSwatCustomization);
  m.Button("ChangePrimaryGun", &LoadoutManager::ChangePrimaryGun);
  m.Button("ChangeSecondaryGun", &LoadoutManager::ChangeSecondaryGun);
  m.Button("ResetStartUpInventoryForPrimary", &LoadoutManager::ResetStartUpInventoryForPrimary);
  m.Button("ResetStartUpInventoryForSecondary", &LoadoutManager::ResetStartUpInventoryForSecondary);
  m.Button("SetPrimaryFlashLight", &LoadoutManager::SetPrimaryFlashLight);
  m.Button("SetPrimarySilencer", &LoadoutManager::SetPrimarySilencer);
  m.Button("SetSecondaryFlashLight", &LoadoutManager::SetSecondaryFlashLight);
  m.Button("SetSecondarySilencer", &LoadoutManager::SetSecondarySilencer);
  m.Button("SetPrimarySight", &LoadoutManager::SetPrimarySight);
  m.Button("SetSecondarySight", &LoadoutManager::SetSecondarySight);
  m.Button("DeactivateAllPrimary", &LoadoutManager::DeactivateAllPrimary);
  m.Button("DeactivateAllSecondary", &LoadoutManager::DeactivateAllSecondary);
  m.Button("AkActivate", &LoadoutManager::AkActivate);
  m.Button("MK18Activate", &LoadoutManager::MK18Activate);
  m.Button("M16Activate", &LoadoutManager::M16Activate);
  m.Button("Mp5Activate", &LoadoutManager::Mp5Activate);
  m.Button("M4Activate", &LoadoutManager::M4Activate);
  m.Button("FabActivate", &LoadoutManager::FabActivate);
  m.Button("CX8Active", &LoadoutManager::CX8Active);
  m.Button("UMPActive", &LoadoutManager::UMPActive);
  m.Button("P90Active", &LoadoutManager::P90Active);
  m.Button("M1911Activate", &LoadoutManager::M1911Activate);
  m.Button("Eder22Activate", &LoadoutManager::Eder22Activate);
  m.Button("OpenVideoPage", &LoadoutManager::OpenVideoPage);
  m.Button("OpenChatGroup", &LoadoutManager::OpenChatGroup);
}

// The base class visits its fields first. Each key repeats the member's spelling exactly,
// including the capital in HeavyVestObject and the lower case in cx8Buttons, and a new field needs
// a line here to be visited at all.
void LoadoutManager::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("startUpInventory", startUpInventory);
  v("primaryCanvas", primaryCanvas);
  v("secondaryCanvas", secondaryCanvas);
  v("weaponObjects", weaponObjects);
  v("swatObjects", swatObjects);
  v("antiFlashObject", antiFlashObject);
  v("nvgObject", nvgObject);
  v("gasMaskObject", gasMaskObject);
  v("fatigueObject", fatigueObject);
  v("combatObject", combatObject);
  v("lightVestObject", lightVestObject);
  v("HeavyVestObject", HeavyVestObject);
  v("totalSlotsText", totalSlotsText);
  v("flashText", flashText);
  v("gasText", gasText);
  v("pMagsText", pMagsText);
  v("sMagsText", sMagsText);
  v("c2Text", c2Text);
  v("AkButtons", AkButtons);
  v("AkWeapon", AkWeapon);
  v("MK18Buttons", MK18Buttons);
  v("MK18Weapon", MK18Weapon);
  v("M16Buttons", M16Buttons);
  v("M16Weapon", M16Weapon);
  v("Mp5Buttons", Mp5Buttons);
  v("Mp5Weapon", Mp5Weapon);
  v("M4Buttons", M4Buttons);
  v("M4Weapon", M4Weapon);
  v("FabButtons", FabButtons);
  v("FabWeapon", FabWeapon);
  v("cx8Buttons", cx8Buttons);
  v("cx8Weapon", cx8Weapon);
  v("p90Buttons", p90Buttons);
  v("p90Weapon", p90Weapon);
  v("umpButtons", umpButtons);
  v("umpWeapon", umpWeapon);
  v("m1911Buttons", m1911Buttons);
  v("m1911Weapon", m1911Weapon);
  v("eder22Buttons", eder22Buttons);
  v("eder22Weapon", eder22Weapon);
  v("videoPageUrl", videoPageUrl);
  v("chatGroupUrl", chatGroupUrl);
}

StartUpInventory* LoadoutManager::record() const {
  // The run's record wins over a local one, so every screen edits the same loadout.
  if (StartUpInventory* one = StartUpInventory::instance(world())) return one;
  // May be null when the world has no registered record and the field is not set, so callers check
  // the result.
  return startUpInventory.get();
}

void LoadoutManager::Awake() {
  StartUpInventory* inventory = record();
  if (!inventory) {
    // Also the case when templates are test-built at start-up, so not a warning.
    log::Debug("LoadoutManager on \"{}\" has no loadout record to fill.", gameObject().path());
    // Nothing else is prepared here, so leaving early is harmless to later calls: the handlers
    // look the record up again through record() and do not depend on Awake having found one.
    return;
  }
  // Keeps the found record in the field. record() still asks the world first, so this value counts
  // only while no record is registered.
  startUpInventory = inventory;
  if (const SettingsStore* store = SettingsService::StoreOf(world()))
    inventory->FillFromSettings(*store);
  else
    log::Debug("LoadoutManager on \"{}\": the world has no settings, so the loadout record keeps its values.",
               gameObject().path());
}

// The text is placed after "cannot" in the warning, so the direct callers pass a phrase such as
// "change the primary gun". The caller must stop on null.
StartUpInventory* LoadoutManager::RecordFor(const char* operation) const {
  StartUpInventory* inventory = record();
  if (!inventory)
    log::Warn("LoadoutManager on \"{}\" cannot {}: there is no loadout record (StartUpInventory).",
              gameObject().path(), operation);
  return inventory;
}

// Call this only after the record has been changed, because the warning says that the named
// operation already changed the loadout. Null means that just the storing is skipped; the change
// stays in the record.
SettingsStore* LoadoutManager::StoreFor(const char* operation) const {
  SettingsStore* store = SettingsService::StoreOf(world());
  if (!store)
    log::Warn("LoadoutManager on \"{}\": {} changed the loadout but the world has no settings store, so it was "
              "not stored.",
              gameObject().path(), operation);
  return store;
}

// Both this screen and the gear screen use secondaryCanvas. The gear objects are not hidden here,
// so CloseSwatCustomization has to run first if the gear screen is open. A missing record is no
// obstacle: the screen opens and the attachment step is left out without a warning.
void LoadoutManager::OpenLoadout() {
  SetShown(primaryCanvas, false);
  SetShown(secondaryCanvas, true);
  SetShown(weaponObjects, true);
  // After showing: a display model that becomes enabled forgets its attachments.
  if (const StartUpInventory* r = record()) {
    ShowAttachments(*this, kPrimaryDisplays, r->hasPrimaryFlashLight, r->hasPrimarySilencer, r->primarySight);
    ShowAttachments(*this, kSecondaryDisplays, r->hasSecondaryFlashLight, r->hasSecondarySilencer, r->secondarySight);
  }
}

// Undoes the three switches of OpenLoadout. There is nothing to save on closing, since each
// handler has already written its choice.
void LoadoutManager::CloseLoadout() {
  SetShown(weaponObjects, false);
  SetShown(secondaryCanvas, false);
  SetShown(primaryCanvas, true);
}

// The layer opens even without a record. In that case RecordFor warns, and the gear models and
// labels keep whatever they showed before.
void LoadoutManager::OpenSwatCustomization() {
  SetShown(primaryCanvas, false);
  SetShown(secondaryCanvas, true);
  SetShown(swatObjects, true);
  if (StartUpInventory* inventory = RecordFor("show the gear")) ShowRecord(*inventory);
}

void LoadoutManager::CloseSwatCustomization() {
  SetShown(swatObjects, false);
  SetShown(secondaryCanvas, false);
  SetShown(primaryCanvas, true);
}

void LoadoutManager::ShowRecord(const StartUpInventory& inventory) {
  // Exactly one head gear model, anti-flash taking precedence.
  SetShown(antiFlashObject, inventory.antiFlash);
  // With antiFlash and gasMask both set, only the anti-flash model shows. With just gasMask set
  // the mask shows, and with neither set nvgObject does, so it is the fallback and has no flag of
  // its own here. The three conditions exclude each other; a further head model must be added to
  // all of them.
  SetShown(gasMaskObject, !inventory.antiFlash && inventory.gasMask);
  SetShown(nvgObject, !inventory.antiFlash && !inventory.gasMask);
  // Jacket and vest are two-way choices: one flag drives both models in opposite directions, so
  // exactly one of each pair is asked to show.
  SetShown(combatObject, inventory.combatJacket);
  SetShown(fatigueObject, !inventory.combatJacket);
  SetShown(HeavyVestObject, inventory.heavyArmor);
  SetShown(lightVestObject, !inventory.heavyArmor);
  // The budget is worked out from the armour flag each time, not read from a field. It is the
  // whole budget; the counts shown below are not subtracted from it.
  SetText(totalSlotsText, StartUpInventory::SlotBudget(inventory.heavyArmor));
  SetText(flashText, inventory.noOfFlah);
  SetText(gasText, inventory.noOfGas);
  SetText(pMagsText, inventory.noOfPMags);
  SetText(sMagsText, inventory.noOfSMags);
  SetText(c2Text, inventory.noOfCharges);
}

void LoadoutManager::ChangePrimaryGun(const std::string& name) {
  // The name is checked before the record is looked up, so an unknown name reaches neither the
  // record nor the store. A negative index means that the name is not in the list.
  if (StartUpInventory::PrimaryGunIndex(name) < 0) {
    log::Warn("LoadoutManager on \"{}\": ChangePrimaryGun(\"{}\") names no primary gun ({}); nothing changed.",
              gameObject().path(), name, fmt::join(StartUpInventory::kPrimaryGuns, ", "));
    return;
  }
  StartUpInventory* inventory = RecordFor("change the primary gun");
  if (!inventory) return;
  // The record changes before the store is asked for, so the choice holds for this run even in a
  // world without settings.
  inventory->primaryItem = name;
  if (SettingsStore* store = StoreFor("ChangePrimaryGun")) {
    WriteString(*store, settings::kPGun, name);
    // Zero suits all three keys: it is what Flip stores for "off", and it is the lowest index that
    // SetPrimarySight accepts.
    WriteInt(*store, settings::kPFL, 0);
    WriteInt(*store, settings::kHPS, 0);
    WriteInt(*store, settings::kPSight, 0);
  }
}

// Works like ChangePrimaryGun but with the secondary slot's list, field and keys. The two slots
// share no key, so changing one gun leaves the other's stored attachments alone.
void LoadoutManager::ChangeSecondaryGun(const std::string& name) {
  if (StartUpInventory::SecondaryGunIndex(name) < 0) {
    log::Warn("LoadoutManager on \"{}\": ChangeSecondaryGun(\"{}\") names no secondary gun ({}); nothing changed.",
              gameObject().path(), name, fmt::join(StartUpInventory::kSecondaryGuns, ", "));
    return;
  }
  StartUpInventory* inventory = RecordFor("change the secondary gun");
  if (!inventory) return;
  inventory->secondaryItem = name;
  if (SettingsStore* store = StoreFor("ChangeSecondaryGun")) {
    WriteString(*store, settings::kSGun, name);
    WriteInt(*store, settings::kSFL, 0);
    WriteInt(*store, settings::kHSS, 0);
    WriteInt(*store, settings::kSSight, 0);
  }
}

// Assigns the default name directly, without the PrimaryGunIndex check that ChangePrimaryGun
// makes. Anyone who changes the literal has to keep it in step with the gun list by hand.
void LoadoutManager::ResetStartUpInventoryForPrimary() {
  StartUpInventory* inventory = RecordFor("reset the primary gun");
  if (!inventory) return;
  inventory->primaryItem = "AR15";
  inventory->primarySight = 0;
  inventory->hasPrimaryFlashLight = false;
  inventory->hasPrimarySilencer = false;
}

// The name, the sight and both flags are reset together, so the default gun does not inherit the
// attachments of the gun before it. The display models are not refreshed.
void LoadoutManager::ResetStartUpInventoryForSecondary() {
  StartUpInventory* inventory = RecordFor("reset the secondary gun");
  if (!inventory) return;
  inventory->secondaryItem = "EDER22";
  inventory->secondarySight = 0;
  inventory->hasSecondaryFlashLight = false;
  inventory->hasSecondarySilencer = false;
}

// Shared body of the four attachment switches; the member pointer selects the flag and the key
// selects where it is stored. The new value comes from the record, not from the store: false
// becomes true and stores 1, and the next call makes it false and stores 0. If the two ever
// differ, the store follows the record.
void LoadoutManager::Flip(bool StartUpInventory::*field, const SettingKey& key, const char* operation) {
  StartUpInventory* inventory = RecordFor(operation);
  if (!inventory) return;
  // A reference, so the toggle changes the record itself and the same new value is then written to
  // the store.
  bool& flag = inventory->*field;
  flag = !flag;
  if (SettingsStore* store = StoreFor(operation)) WriteInt(*store, key, flag ? 1 : 0);
}

// Field and key must belong together in these four calls. The keys are the ones that the Change
// handlers set to 0, so a mismatch would clear one attachment and store another.
void LoadoutManager::SetPrimaryFlashLight() {
  Flip(&StartUpInventory::hasPrimaryFlashLight, settings::kPFL, "SetPrimaryFlashLight");
}
void LoadoutManager::SetPrimarySilencer() {
  Flip(&StartUpInventory::hasPrimarySilencer, settings::kHPS, "SetPrimarySilencer");
}
void LoadoutManager::SetSecondaryFlashLight() {
  Flip(&StartUpInventory::hasSecondaryFlashLight, settings::kSFL, "SetSecondaryFlashLight");
}
void LoadoutManager::SetSecondarySilencer() {
  Flip(&StartUpInventory::hasSecondarySilencer, settings::kHSS, "SetSecondarySilencer");
}

void LoadoutManager::SetPrimarySight(int32_t value) {
  // The upper end is checked too: the last valid index is kPrimarySights - 1, so a limit of 4
  // would accept 0 to 3 and refuse 4.
  if (value < 0 || value >= StartUpInventory::kPrimarySights) {
    log::Warn("LoadoutManager on \"{}\": SetPrimarySight({}) is not a sight index (0 to {}); nothing changed.",
              gameObject().path(), value, StartUpInventory::kPrimarySights - 1);
    return;
  }
  StartUpInventory* inventory = RecordFor("set the primary sight");
  if (!inventory) return;
  // Changes the record but not the display models; those receive the sight when OpenLoadout next
  // calls ShowAttachments.
  inventory->primarySight = value;
  if (SettingsStore* store = StoreFor("SetPrimarySight")) WriteInt(*store, settings::kPSight, value);
}

void LoadoutManager::SetSecondarySight(int32_t value) {
  // The secondary slot has its own limit, so an index accepted for one slot is not thereby valid
  // for the other.
  if (value < 0 || value >= StartUpInventory::kSecondarySights) {
    log::Warn("LoadoutManager on \"{}\": SetSecondarySight({}) is not a sight index (0 to {}); nothing changed.",
              gameObject().path(), value, StartUpInventory::kSecondarySights - 1);
    return;
  }
  StartUpInventory* inventory = RecordFor("set the secondary sight");
  if (!inventory) return;
  inventory->secondarySight = value;
  if (SettingsStore* store = StoreFor("SetSecondarySight")) WriteInt(*store, settings::kSSight, value);
}

// Clears the primary side of the screen before another gun is shown. The chosen gun in the record
// stays as it is.
void LoadoutManager::DeactivateAllPrimary() {
  for (const DisplayPair& pair : kPrimaryDisplays) {
    SetShown(this->*pair.weapon, false);
    SetShown(this->*pair.buttons, false);
  }
}

void LoadoutManager::DeactivateAllSecondary() {
  for (const DisplayPair& pair : kSecondaryDisplays) {
    SetShown(this->*pair.weapon, false);
    SetShown(this->*pair.buttons, false);
  }
}

// These handlers add to what is already shown. AkActivate followed by M4Activate leaves both guns
// visible unless DeactivateAllPrimary runs between them; the last two belong to the secondary slot
// and need DeactivateAllSecondary instead.
void LoadoutManager::AkActivate() { Show(*this, kAk); }
void LoadoutManager::MK18Activate() { Show(*this, kMK18); }
void LoadoutManager::M16Activate() { Show(*this, kM16); }
void LoadoutManager::Mp5Activate() { Show(*this, kMp5); }
void LoadoutManager::M4Activate() { Show(*this, kM4); }
void LoadoutManager::FabActivate() { Show(*this, kFab); }
void LoadoutManager::CX8Active() { Show(*this, kCx8); }
void LoadoutManager::UMPActive() { Show(*this, kUmp); }
void LoadoutManager::P90Active() { Show(*this, kP90); }
void LoadoutManager::M1911Activate() { Show(*this, kM1911); }
void LoadoutManager::Eder22Activate() { Show(*this, kEder22); }

void LoadoutManager::OpenVideoPage() { OpenUrl(videoPageUrl, "videoPageUrl"); }
void LoadoutManager::OpenChatGroup() { OpenUrl(chatGroupUrl, "chatGroupUrl"); }

// The field's name is passed along only for the warning, so that it tells which entry of the
// component is empty. An empty address stops here and is not handed to the browser.
void LoadoutManager::OpenUrl(const std::string& url, const char* field) {
  if (url.empty()) {
    log::Warn("LoadoutManager on \"{}\" has no \"{}\" to open.", gameObject().path(), field);
    return;
  }
  Input::Of(world()).OpenUrl(url);
}

}  // namespace bl
