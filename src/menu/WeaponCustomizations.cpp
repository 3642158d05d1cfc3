/*
 * Shows and hides a weapon's attachments, either one at a time from buttons or as a whole through
 * ShowLoadout. The flashlight and the silencer each have a flag that the toggle methods flip and
 * then apply to the object. Sights have no flag: they are switched by their index in the list,
 * with a separate default sight.
 */
#include "menu/WeaponCustomizations.h"

#include "platform/engine/Log.h"

namespace bl {
namespace {

void SetShown(const Ref<SceneObject>& object, bool shown) {
  if (SceneObject* o = object.get()) o->SetActive(shown);
}

}  // namespace

void WeaponCustomizations::DeclareMethods(MethodRegistrar<WeaponCustomizations>& m) {
  m.Button("FlashLightActivation", &WeaponCustomizations::FlashLightActivation);
  m.Button("SilencerActivation", &WeaponCustomizations::SilencerActivation);
  m.Button("SetAllSightsDeactive", &WeaponCustomizations::SetAllSightsDeactive);
  m.Button("SetSightActive", &WeaponCustomizations::SetSightActive);
  m.Button("DeactivateAllCustomization", &WeaponCustomizations::DeactivateAllCustomization);
  m.Button("ActivateDefaultSight", &WeaponCustomizations::ActivateDefaultSight);
}

void WeaponCustomizations::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("flashLight", flashLight);
  v("silencer", silencer);
  v("sights", sights);
  v("defaultSight", defaultSight);
  v("isFlashLightActive", isFlashLightActive);
  v("isSilencerActive", isSilencerActive);
}

// With the flags cleared, the next press of either toggle turns its attachment on.
void WeaponCustomizations::OnEnable() {
  isFlashLightActive = false;
  isSilencerActive = false;
}

void WeaponCustomizations::FlashLightActivation() {
  // The flag decides, not the object's own state, so it has to match what is shown for a press to
  // reverse it.
  isFlashLightActive = !isFlashLightActive;
  SetShown(flashLight, isFlashLightActive);
}

void WeaponCustomizations::SilencerActivation() {
  isSilencerActive = !isSilencerActive;
  SetShown(silencer, isSilencerActive);
}

void WeaponCustomizations::SetAllSightsDeactive() {
  for (const auto& sight : sights) SetShown(sight, false);
}

// Shows one sight and leaves the others as they are, so switching sights takes a
// SetAllSightsDeactive first. With three sights the valid values are 0 to 2.
void WeaponCustomizations::SetSightActive(int32_t value) {
  if (value < 0 || value >= static_cast<int32_t>(sights.size())) {
    log::Warn("WeaponCustomizations on \"{}\" has no sight {} (it has {}); nothing changed.", gameObject().path(),
              value, sights.size());
    return;
  }
  SetShown(sights[static_cast<size_t>(value)], true);
}

void WeaponCustomizations::DeactivateAllCustomization() {
  SetShown(flashLight, false);
  SetShown(silencer, false);
  SetAllSightsDeactive();
}

void WeaponCustomizations::ActivateDefaultSight() { SetShown(defaultSight, true); }

// Sets flags and objects together, so the next toggle press reverses what the loadout shows.
void WeaponCustomizations::ShowLoadout(bool withFlashLight, bool withSilencer, int32_t sight) {
  isFlashLightActive = withFlashLight;
  isSilencerActive = withSilencer;
  SetShown(flashLight, withFlashLight);
  SetShown(silencer, withSilencer);
  // Clears the earlier sight before one is chosen, as the calls below only show.
  SetAllSightsDeactive();
  // An index outside the list, such as -1, means the default sight and gives no warning, unlike in
  // SetSightActive.
  if (sight >= 0 && sight < static_cast<int32_t>(sights.size()))
    SetShown(sights[static_cast<size_t>(sight)], true);
  else
    ActivateDefaultSight();
}

}  // namespace bl
