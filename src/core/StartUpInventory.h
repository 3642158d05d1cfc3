#pragma once
// The loadout record of the run: what the player character carries into a level. There is
// one per world, on a root object kept across scene loads; it registers itself when it wakes
// (the first one only) and everyone reaches it through instance(). It is filled from the
// stored settings when it is made, and again by the loadout screen each time the menu loads.
#include <array>
#include <string>
#include <string_view>

#include "platform/engine/World.h"
#include "platform/net/NetTypes.h"

namespace bl {

class SettingsStore;

class StartUpInventory : public Component {
  BL_COMPONENT(StartUpInventory, Component)
 public:
  // The gun catalogue. The names equal the item names of the weapon data, and the order is
  // the order of the gun pictures on the in-mission display, so keep both in step.
  static constexpr std::array<std::string_view, 9> kPrimaryGuns = {"AR15", "AK47", "M16", "MP5", "FBS",
                                                                   "M4",   "KM4",  "CX8", "P90"};
  static constexpr std::array<std::string_view, 2> kSecondaryGuns = {"M1911", "EDER22"};
  // The position in the catalogue, or -1 for a name that is not a gun of that slot.
  static int PrimaryGunIndex(std::string_view name);
  static int SecondaryGunIndex(std::string_view name);
  // Magazines per gun the gear screen allows.
  static constexpr int32_t kMinMags = 1;
  static constexpr int32_t kMaxMags = 5;
  // Sights on each gun of a slot, by sight index; the gun templates list as many (a content
  // test keeps them in step).
  static constexpr int32_t kPrimarySights = 3;
  static constexpr int32_t kSecondarySights = 2;
  // Breaching charges the gear screen allows.
  static constexpr int32_t kMaxCharges = 6;
  // The gear screen's slot budget, which grenades and magazines share.
  static constexpr int32_t kSlotsWithHeavyVest = 9;
  static constexpr int32_t kSlotsWithLightVest = 12;
  static constexpr int32_t SlotBudget(bool heavyVest) { return heavyVest ? kSlotsWithHeavyVest : kSlotsWithLightVest; }
  // The slots this record takes from the budget. Charges are left out: they are counted only
  // while the gear screen changes them.
  int32_t OccupiedSlots() const { return noOfFlah + noOfGas + noOfPMags + noOfSMags; }

  static StartUpInventory* instance(const World& world) { return world.GetInstance<StartUpInventory>(); }

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("primaryItem", primaryItem);
    v("secondaryItem", secondaryItem);
    v("primarySight", primarySight);
    v("secondarySight", secondarySight);
    v("hasPrimaryFlashLight", hasPrimaryFlashLight);
    v("hasPrimarySilencer", hasPrimarySilencer);
    v("hasSecondaryFlashLight", hasSecondaryFlashLight);
    v("hasSecondarySilencer", hasSecondarySilencer);
    v("gasMask", gasMask);
    v("antiFlash", antiFlash);
    v("combatJacket", combatJacket);
    v("heavyArmor", heavyArmor);
    v("noOfFlah", noOfFlah);
    v("noOfGas", noOfGas);
    v("noOfPMags", noOfPMags);
    v("noOfSMags", noOfSMags);
    v("noOfCharges", noOfCharges);
  }

  // Takes every stored field from the settings; a stored value that makes no sense (an
  // unknown gun, a negative count, a sight the guns do not have) reads as the key's default,
  // and grenades beyond the slot budget are left out, each with a warning naming the key; the
  // store stays untouched. The jacket and the charges are not stored and keep their values.
  void FillFromSettings(const SettingsStore& store);

  // What the other clients need to build this loadout's character copy: the guns, their
  // attachments and the worn gear, as member properties. Counts stay the owner's business.
  net::Properties ToMemberProperties() const;
  // Another member's loadout, on that member's character copy: read from its published
  // properties, never registered as the run's record. Null when the member published none; a
  // value that makes no sense keeps the run's value, with a warning naming the key.
  static StartUpInventory* AddMemberRecord(SceneObject& character, const net::MemberInfo& member);
  bool isMemberRecord() const { return memberRecord_; }

  // Creation defaults; the record's template sets the designer's values, which hold until
  // the first fill.
  std::string primaryItem = "AK47";
  std::string secondaryItem = "M1911";
  int32_t primarySight = 0;
  int32_t secondarySight = 0;
  bool hasPrimaryFlashLight = false;
  bool hasPrimarySilencer = false;
  bool hasSecondaryFlashLight = false;
  bool hasSecondarySilencer = false;
  // At most one of the two; with neither the character wears night-vision goggles.
  bool gasMask = false;
  bool antiFlash = false;
  bool combatJacket = false;  // looks only; never stored
  bool heavyArmor = false;
  int32_t noOfFlah = 1;
  int32_t noOfGas = 1;
  int32_t noOfPMags = 3;
  int32_t noOfSMags = 3;
  int32_t noOfCharges = 1;  // set on the gear screen for the run; never stored

 protected:
  void Awake() override;

 private:
  void CheckDesignerValues();
  void TakeMemberProperties(const net::Properties& properties, const std::string& from);
  bool memberRecord_ = false;
};

}  // namespace bl
