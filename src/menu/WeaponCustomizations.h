#pragma once
// The attachments on one gun's display model in the menu: flashlight, silencer and sights.
// It changes only what the model shows; the loadout record changes through LoadoutManager,
// which the same buttons call.
#include <vector>

#include "platform/engine/World.h"

namespace bl {

class WeaponCustomizations : public Component {
  BL_COMPONENT(WeaponCustomizations, Component)
 public:
  static void DeclareMethods(MethodRegistrar<WeaponCustomizations>& m);
  void Visit(FieldVisitor& v) override;

  void FlashLightActivation();
  void SilencerActivation();
  void SetAllSightsDeactive();
  // A sight index the model does not have changes nothing.
  void SetSightActive(int32_t value);
  void DeactivateAllCustomization();
  void ActivateDefaultSight();
  // Shows a loadout's attachments on the model, flags and objects alike (the loadout screen
  // opening on a stored choice).
  void ShowLoadout(bool withFlashLight, bool withSilencer, int32_t sight);

  Ref<SceneObject> flashLight, silencer;
  std::vector<Ref<SceneObject>> sights;
  Ref<SceneObject> defaultSight;
  bool isFlashLightActive = false;
  bool isSilencerActive = false;

 protected:
  void OnEnable() override;
};

}  // namespace bl
