/*
 * Edits the loadout record from the gear screen's buttons and keeps labels and stored settings in
 * step with it. Each countable item is described by a constant Item row, and the plus and minus
 * buttons pass their row to Increase or Decrease, which check the limits and finish in Changed.
 * occupiedSlots is a running copy of the record's slot total: Awake and ChangeSlotCount recount
 * it, and single presses move it by one. Head gear and vest are plain flags that bypass the slot
 * count.
 */
#include "menu/SwatObjects.h"

#include <limits>
#include <string>

#include "core/SettingsKeys.h"
#include "core/SettingsService.h"
#include "core/StartUpInventory.h"
#include "platform/engine/Log.h"
#include "platform/ui/Label.h"

namespace bl {
namespace {

// Stands for an item with no limit of its own, so in practice the slot budget is what stops it.
constexpr int32_t kUnbounded = std::numeric_limits<int32_t>::max();

void SetText(const Ref<Label>& label, int32_t value) {
  if (Label* l = label.get()) l->text = std::to_string(value);
}

void SetShown(const std::vector<Ref<SceneObject>>& objects, bool shown) {
  for (const auto& o : objects)
    if (SceneObject* object = o.get()) object->SetActive(shown);
}

}  // namespace

// Each row holds the record's field, the lowest and highest count, the settings key and the label.
// The member pointers let one pair of routines change any of the counts.
const SwatObjects::Item SwatObjects::kFlash{&StartUpInventory::noOfFlah, 0, kUnbounded, &settings::kNoF,
                                            &SwatObjects::flashCountText};
const SwatObjects::Item SwatObjects::kGas{&StartUpInventory::noOfGas, 0, kUnbounded, &settings::kNoG,
                                          &SwatObjects::gasCountText};
// The lower bound is the record's minimum rather than 0, so Decrease stops before the magazines
// run out of their allowed range.
const SwatObjects::Item SwatObjects::kPMags{&StartUpInventory::noOfPMags, StartUpInventory::kMinMags,
                                            StartUpInventory::kMaxMags, &settings::kPM, &SwatObjects::pMagsCountText};
const SwatObjects::Item SwatObjects::kSMags{&StartUpInventory::noOfSMags, StartUpInventory::kMinMags,
                                            StartUpInventory::kMaxMags, &settings::kSM, &SwatObjects::sMagsCountText};
// The null key makes Changed skip the store for charges.
const SwatObjects::Item SwatObjects::kC2{&StartUpInventory::noOfCharges, 0, StartUpInventory::kMaxCharges, nullptr,
                                         &SwatObjects::c2CountText};

void SwatObjects::DeclareMethods(MethodRegistrar<SwatObjects>& m) {
  m.Button("ActivateObjects", &SwatObjects::ActivateObjects);
  m.Button("ChangeSlotCount", &SwatObjects::ChangeSlotCount);
  m.Button("GasMaskActive", &SwatObjects::GasMaskActive);
  m.Button("AntiFlashActive", &SwatObjects::AntiFlashActive);
  m.Button("NVGActive", &SwatObjects::NVGActive);
  m.Button("HeavyVest", &SwatObjects::HeavyVest);
  m.Button("LightVest", &SwatObjects::LightVest);
  m.Button("IncreaseFlash", &SwatObjects::IncreaseFlash);
  m.Button("DecreaseFlash", &SwatObjects::DecreaseFlash);
  m.Button("IncreaseGas", &SwatObjects::IncreaseGas);
  m.Button("DecreaseGas", &SwatObjects::DecreaseGas);
  m.Button("IncreasePMags", &SwatObjects::IncreasePMags);
  m.Button("DecreasePMags", &SwatObjects::DecreasePMags);
  m.Button("IncreaseSMags", &SwatObjects::IncreaseSMags);
  m.Button("DecreaseSMags", &SwatObjects::DecreaseSMags);
  m.Button("IncreaseC2", &SwatObjects::IncreaseC2);
  m.Button("DecreaseC2", &SwatObjects::DecreaseC2);
}

void SwatObjects::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("currentObjects", currentObjects);
  v("allObjects", allObjects);
  v("startUpInventory", startUpInventory);
  v("slotCountText", slotCountText);
  v("totalSlotCount", totalSlotCount);
  v("occupiedSlots", occupiedSlots);
  v("flashCountText", flashCountText);
  v("gasCountText", gasCountText);
  v("pMagsCountText", pMagsCountText);
  v("sMagsCountText", sMagsCountText);
  v("c2CountText", c2CountText);
}

StartUpInventory* SwatObjects::record() const {
  // The run's record wins, so the gear and loadout screens edit the same loadout.
  if (StartUpInventory* one = StartUpInventory::instance(world())) return one;
  return startUpInventory.get();
}

SettingsStore* SwatObjects::store() const { return SettingsService::StoreOf(world()); }

void SwatObjects::Awake() {
  const StartUpInventory* inventory = record();
  // Without a record the header's defaults stay in place: no slots occupied and the heavy vest's
  // budget.
  if (!inventory) return;
  occupiedSlots = inventory->OccupiedSlots();
  totalSlotCount = StartUpInventory::SlotBudget(inventory->heavyArmor);
}

void SwatObjects::ActivateObjects() {
  // Hiding comes first, because an object may be in both lists and must end up shown.
  SetShown(allObjects, false);
  SetShown(currentObjects, true);
}

// The count itself tells which vest is meant. The heavy load is 2 + 1 + 3 + 3 = 9 and the light
// load 2 + 2 + 4 + 4 = 12, so the four reset items fill the budget by themselves. The vest flag in
// the record is left to SetVest.
void SwatObjects::ChangeSlotCount(int32_t count) {
  const bool heavy = count == StartUpInventory::kSlotsWithHeavyVest;
  if (!heavy && count != StartUpInventory::kSlotsWithLightVest) {
    log::Warn("SwatObjects on \"{}\": ChangeSlotCount({}) is no vest's budget ({} heavy, {} light); nothing changed.",
              gameObject().path(), count, StartUpInventory::kSlotsWithHeavyVest,
              StartUpInventory::kSlotsWithLightVest);
    return;
  }
  StartUpInventory* inventory = record();
  if (!inventory) return;
  inventory->noOfFlah = 2;
  inventory->noOfGas = heavy ? 1 : 2;
  inventory->noOfPMags = inventory->noOfSMags = heavy ? 3 : 4;
  // Stored and counted as any other change, so that the screen, the record and the next run agree.
  if (SettingsStore* s = store())
    for (const Item* item : {&kFlash, &kGas, &kPMags, &kSMags}) WriteInt(*s, *item->key, inventory->*item->count);
  // Charges are not reset above, but their label is refreshed with the rest.
  for (const Item* item : {&kFlash, &kGas, &kPMags, &kSMags, &kC2}) SetText(this->*item->label, inventory->*item->count);
  // Counted afresh from the record, since the counts were replaced outright and not stepped by
  // one.
  occupiedSlots = inventory->OccupiedSlots();
  totalSlotCount = count;
  SetText(slotCountText, count);
}

// The item's own maximum and the shared budget must both leave room. With 11 of 12 slots occupied
// one press brings the total to 12, and the next changes nothing.
void SwatObjects::Increase(const Item& item) {
  StartUpInventory* inventory = record();
  if (!inventory) return;
  // A reference into the record, so the step below changes the loadout itself. The slot total has
  // to move with it.
  int32_t& count = inventory->*item.count;
  // The comparison is >= rather than ==, so a total already above the budget blocks the press too.
  if (count >= item.max || occupiedSlots >= totalSlotCount) return;
  ++count;
  ++occupiedSlots;
  Changed(item, *inventory);
}

void SwatObjects::Decrease(const Item& item) {
  StartUpInventory* inventory = record();
  if (!inventory) return;
  int32_t& count = inventory->*item.count;
  // At the minimum nothing moves, so no slot is freed for an item that was not given up.
  if (count <= item.min) return;
  --count;
  --occupiedSlots;
  Changed(item, *inventory);
}

// The last step of a single press. It reads the count back from the record, so label and store get
// the new value.
void SwatObjects::Changed(const Item& item, StartUpInventory& inventory) {
  SetText(this->*item.label, inventory.*item.count);
  if (SettingsStore* s = store(); s && item.key) WriteInt(*s, *item.key, inventory.*item.count);
}

void SwatObjects::IncreaseFlash() { Increase(kFlash); }
void SwatObjects::DecreaseFlash() { Decrease(kFlash); }
void SwatObjects::IncreaseGas() { Increase(kGas); }
void SwatObjects::DecreaseGas() { Decrease(kGas); }
void SwatObjects::IncreasePMags() { Increase(kPMags); }
void SwatObjects::DecreasePMags() { Decrease(kPMags); }
void SwatObjects::IncreaseSMags() { Increase(kSMags); }
void SwatObjects::DecreaseSMags() { Decrease(kSMags); }
void SwatObjects::IncreaseC2() { Increase(kC2); }
void SwatObjects::DecreaseC2() { Decrease(kC2); }

void SwatObjects::GasMaskActive() { SetHeadGear(true, false); }
void SwatObjects::AntiFlashActive() { SetHeadGear(false, true); }
// Night vision has no flag here: it is the case with both others off.
void SwatObjects::NVGActive() { SetHeadGear(false, false); }

// Both flags are written together, to the record and to the store, so choosing one piece clears
// the other.
void SwatObjects::SetHeadGear(bool gasMask, bool antiFlash) {
  if (StartUpInventory* inventory = record()) {
    inventory->gasMask = gasMask;
    inventory->antiFlash = antiFlash;
  }
  if (SettingsStore* s = store()) {
    WriteInt(*s, settings::kGasMask, gasMask ? 1 : 0);
    WriteInt(*s, settings::kAntiFlash, antiFlash ? 1 : 0);
  }
}

void SwatObjects::HeavyVest() { SetVest(true); }
void SwatObjects::LightVest() { SetVest(false); }

// Sets just the vest flag. The budget and the item counts change through ChangeSlotCount.
void SwatObjects::SetVest(bool heavy) {
  if (StartUpInventory* inventory = record()) inventory->heavyArmor = heavy;
  if (SettingsStore* s = store()) WriteInt(*s, settings::kHv, heavy ? 1 : 0);
}

}  // namespace bl
