#pragma once
// The menu's gear screen: the vest and the head gear, and the slot budget that grenades,
// magazines and breaching charges share (fewer slots with the heavy vest). Every change goes
// into the loadout record and, but for the charges, into the stored settings.
//
// The record is the world's registered StartUpInventory; `startUpInventory` names one only
// for a world without a registered record.
#include <vector>

#include "core/StartUpInventory.h"
#include "platform/engine/World.h"

namespace bl {

class Label;
class SettingsStore;
struct SettingKey;

class SwatObjects : public Component {
  BL_COMPONENT(SwatObjects, Component)
 public:
  static void DeclareMethods(MethodRegistrar<SwatObjects>& m);
  void Visit(FieldVisitor& v) override;

  void ActivateObjects();
  // The vest's budget: 9 for the heavy vest, 12 for the light. Resets the counts to the
  // vest's standard load, stores them and counts the slots again; another count is refused.
  void ChangeSlotCount(int32_t count);
  void GasMaskActive();
  void AntiFlashActive();
  void NVGActive();
  void HeavyVest();
  void LightVest();
  // A press the budget or the item's range does not allow changes nothing.
  void IncreaseFlash();
  void DecreaseFlash();
  void IncreaseGas();
  void DecreaseGas();
  void IncreasePMags();
  void DecreasePMags();
  void IncreaseSMags();
  void DecreaseSMags();
  void IncreaseC2();
  void DecreaseC2();

  StartUpInventory* record() const;

  std::vector<Ref<SceneObject>> currentObjects, allObjects;
  Ref<StartUpInventory> startUpInventory;
  Ref<Label> slotCountText;
  // Until a record says which vest is worn: the budget of a fresh profile's heavy vest.
  int32_t totalSlotCount = StartUpInventory::kSlotsWithHeavyVest;
  int32_t occupiedSlots = 0;
  Ref<Label> flashCountText, gasCountText, pMagsCountText, sMagsCountText, c2CountText;

 protected:
  void Awake() override;

 private:
  // One item's count on the screen, with its range and its key (null: not stored).
  struct Item {
    int32_t StartUpInventory::*count;
    int32_t min, max;
    const SettingKey* key;
    Ref<Label> SwatObjects::*label;
  };
  void Increase(const Item& item);
  void Decrease(const Item& item);
  void Changed(const Item& item, StartUpInventory& inventory);
  void SetHeadGear(bool gasMask, bool antiFlash);
  void SetVest(bool heavy);
  SettingsStore* store() const;

  static const Item kFlash, kGas, kPMags, kSMags, kC2;
};

}  // namespace bl
