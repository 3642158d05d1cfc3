/*
 * Applies the stored choices when the screen wakes, then applies and stores each new one as the
 * player makes it. Awake pushes values outward from the store to the quality settings, the
 * character, the light and the post effects, and sets the controls to match without notifying
 * anyone. The button methods go the other way, from a control to the live object and the store.
 * Store, manager, character and controls may each be absent, and the steps that need a missing one
 * are skipped.
 */
#include "menu/Settings.h"

#include <cmath>

#include "core/GameManager.h"
#include "core/SettingsKeys.h"
#include "core/SettingsService.h"
#include "platform/render/Light.h"
#include "platform/render/QualitySettings.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Toggle.h"
#include "player/Player.h"

namespace bl {
namespace {

// The terrain takes whole pixels and metres.
int32_t Truncated(const Slider& slider) { return static_cast<int32_t>(std::trunc(slider.value)); }

void Show(const Ref<SceneObject>& object, bool shown) {
  if (SceneObject* o = object.get()) o->SetActive(shown);
}

// The toggle shows a state without calling anyone: the state is already applied.
void ShowState(const Ref<Toggle>& toggle, bool on) {
  if (Toggle* t = toggle.get()) t->isOn = on;
}

}  // namespace

void Settings::DeclareMethods(MethodRegistrar<Settings>& m) {
  m.Button("ChangeQualityLevel", &Settings::ChangeQualityLevel);
  m.Button("PostEffectsOn", &Settings::PostEffectsOn);
  m.Button("PostEffectsOff", &Settings::PostEffectsOff);
  m.Button("SetSensitivity", &Settings::SetSensitivity);
  m.Button("SetAimSensitivity", &Settings::SetAimSensitivity);
  m.Button("SetPixelErrorSliderValue", &Settings::SetPixelErrorSliderValue);
  m.Button("SetDetailDensity", &Settings::SetDetailDensity);
  m.Button("SetDetailDistance", &Settings::SetDetailDistance);
  m.Button("ShadowsOn", &Settings::ShadowsOn);
  m.Button("ShadowsOff", &Settings::ShadowsOff);
  m.Button("OpenGameTab", &Settings::OpenGameTab);
  m.Button("OpenControlTab", &Settings::OpenControlTab);
}

void Settings::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("player", player);
  v("qualityIndex", qualityIndex);
  v("sensSlider", sensSlider);
  v("aimSensSlider", aimSensSlider);
  v("terrainPixelErrorSlider", terrainPixelErrorSlider);
  v("terrainDetailDensity", terrainDetailDensity);
  v("terrainDetailDistance", terrainDetailDistance);
  v("gameTab", gameTab);
  v("controlsTab", controlsTab);
  v("postEffectsToggle", postEffectsToggle);
  v("shadowsToggle", shadowsToggle);
  v("qualityText", qualityText);
}

SettingsStore* Settings::store() const { return SettingsService::StoreOf(world()); }
GameManager* Settings::manager() const { return GameManager::instance(world()); }

void Settings::Awake() {
  // Another member's character copy carries a screen too; this client's settings are its own
  // character's business.
  if (Player* character = player.get(); character && !character->IsMine()) return;
  SettingsStore* s = store();
  QualitySettings& quality = QualitySettings::Of(world());
  // Levels are indices into the names, so three names give the range 0 to 2.
  const int32_t highest = static_cast<int32_t>(quality.names().size()) - 1;
  // qualityIndex doubles as the default: it is used when there is no store, and it is the fallback
  // handed to the ranged read.
  quality.SetQualityLevel(s ? ReadIntInRange(*s, settings::kQualityValue, qualityIndex, 0, highest) : qualityIndex);
  ShowQuality();

  ApplyStoredSensitivity(sensSlider.get(), &Player::sensitivity, settings::kSensitivity);
  ApplyStoredSensitivity(aimSensSlider.get(), &Player::aimSensitivity, settings::kAimSensitivity);

  // Without a store both effects count as off.
  const bool shadows = s && ReadInt(*s, settings::kShadows) == 1;
  const bool postEffects = s && ReadInt(*s, settings::kPp) == 1;
  // The level's objects are reached through the manager and may be missing, while the toggles
  // below show the stored choice either way.
  if (GameManager* gm = manager()) {
    if (Light* sun = gm->directionLight.get()) sun->shadows = shadows ? LightShadows::Soft : LightShadows::None;
    if (SceneObject* volume = gm->postEffects.get()) volume->SetActive(postEffects);
  }
  ShowState(shadowsToggle, shadows);
  ShowState(postEffectsToggle, postEffects);

  // The sliders show what the terrain uses, so that a choice reads back after a restart.
  if (s) {
    // Filling a slider is not a player's choice, so it must not notify and run the change path
    // again.
    if (Slider* slider = terrainPixelErrorSlider.get()) slider->SetValueWithoutNotify(ReadFloat(*s, settings::kPError));
    if (Slider* slider = terrainDetailDensity.get()) slider->SetValueWithoutNotify(ReadFloat(*s, settings::kDDensity));
    if (Slider* slider = terrainDetailDistance.get()) slider->SetValueWithoutNotify(ReadFloat(*s, settings::kDDistance));
  }
}

// Serves both sensitivities: the member pointer picks the character's field and the key picks the
// stored value. The fallback is the slider's position, or the character's own value when there is
// no slider. With no store and a slider at 1.5, the character gets 1.5 and the slider stays there.
// Character and slider end up with the same value.
void Settings::ApplyStoredSensitivity(Slider* slider, float Player::*field, const SettingKey& key) {
  Player* character = player.get();
  if (!slider && !character) return;
  const float fallback = slider ? slider->value : character->*field;
  const SettingsStore* s = store();
  const float value =
      s ? ReadFloatInRange(*s, key, fallback, settings::kMinSensitivity, settings::kMaxSensitivity) : fallback;
  if (character) character->*field = value;
  if (slider) slider->SetValueWithoutNotify(value);
}

void Settings::ChangeQualityLevel(int32_t qualityLevel) {
  // The quality settings judge the level first. A refusal returns before the index, the store and
  // the label change, so these three keep agreeing with the level in use.
  if (!QualitySettings::Of(world()).SetQualityLevel(qualityLevel)) return;
  qualityIndex = qualityLevel;
  if (SettingsStore* s = store()) WriteInt(*s, settings::kQualityValue, qualityLevel);
  ShowQuality();
}

void Settings::ShowQuality() {
  if (Label* label = qualityText.get()) label->text = QualitySettings::Of(world()).levelName();
}

void Settings::PostEffectsOn() { SetPostEffects(true); }
void Settings::PostEffectsOff() { SetPostEffects(false); }

void Settings::SetPostEffects(bool on) {
  // Stored before looking for the manager, so the choice is kept even where there is no volume to
  // switch.
  if (SettingsStore* s = store()) WriteInt(*s, settings::kPp, on ? 1 : 0);
  if (GameManager* gm = manager())
    if (SceneObject* volume = gm->postEffects.get()) volume->SetActive(on);
  ShowState(postEffectsToggle, on);
}

void Settings::ShadowsOn() { SetShadows(true); }
void Settings::ShadowsOff() { SetShadows(false); }

// There are three cases. Without a manager the choice is just stored, for a later Awake to apply.
// With a manager and a main light it is applied and stored. With a manager but no light it returns
// early, before the write, and puts the toggle back.
void Settings::SetShadows(bool on) {
  SettingsStore* s = store();
  if (GameManager* gm = manager()) {
    Light* sun = gm->directionLight.get();
    if (!sun) {
      // Nothing to switch: the toggle goes back to the choice that stands.
      ShowState(shadowsToggle, s && ReadInt(*s, settings::kShadows) == 1);
      return;
    }
    sun->shadows = on ? LightShadows::Soft : LightShadows::None;
  }
  if (s) WriteInt(*s, settings::kShadows, on ? 1 : 0);
  ShowState(shadowsToggle, on);
}

void Settings::SetSensitivity() { ChangeSensitivity(sensSlider.get(), &Player::sensitivity, settings::kSensitivity); }
void Settings::SetAimSensitivity() {
  ChangeSensitivity(aimSensSlider.get(), &Player::aimSensitivity, settings::kAimSensitivity);
}

// The slider is the source of the value, so without one there is nothing to do. Without a
// character the value is still stored, and ApplyStoredSensitivity hands it to the character at a
// later Awake.
void Settings::ChangeSensitivity(Slider* slider, float Player::*field, const SettingKey& key) {
  if (!slider) return;
  if (Player* character = player.get()) character->*field = slider->value;
  if (SettingsStore* s = store()) WriteFloat(*s, key, slider->value);
}

void Settings::SetPixelErrorSliderValue() {
  if (!terrainPixelErrorSlider) return;
  // Truncation drops the fraction: a slider at 7.9 gives 7, which is stored as 7.0 when there is
  // no manager.
  const int32_t value = Truncated(*terrainPixelErrorSlider);
  // With a manager the change is handed over to it whole. This method writes the key itself just
  // when there is none.
  if (GameManager* gm = manager())
    gm->ChangePixelError(value);
  else if (SettingsStore* s = store())
    WriteFloat(*s, settings::kPError, static_cast<float>(value));
}

void Settings::SetDetailDensity() {
  if (!terrainDetailDensity) return;
  // Density keeps its fraction, unlike the pixel error and the distance: 0.45 is passed on as
  // 0.45.
  const float value = terrainDetailDensity->value;
  if (GameManager* gm = manager())
    gm->ChangeDetailDensity(value);
  else if (SettingsStore* s = store())
    WriteFloat(*s, settings::kDDensity, value);
}

void Settings::SetDetailDistance() {
  if (!terrainDetailDistance) return;
  // Whole metres, cut toward zero: 79.6 becomes 79.
  const int32_t value = Truncated(*terrainDetailDistance);
  if (GameManager* gm = manager())
    gm->ChangeDetailDistance(value);
  else if (SettingsStore* s = store())
    WriteFloat(*s, settings::kDDistance, static_cast<float>(value));
}

void Settings::OpenGameTab() {
  // The other tab is hidden first, so the two are not both active in between.
  Show(controlsTab, false);
  Show(gameTab, true);
}

void Settings::OpenControlTab() {
  Show(gameTab, false);
  Show(controlsTab, true);
}

}  // namespace bl
