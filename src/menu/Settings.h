#pragma once
// The settings screen, with a game tab (quality level, post-processing, the main light's
// shadows, terrain detail) and a controls tab (the two look sensitivities). Every choice is
// applied at once and stored. The level-wide objects it changes are the mission manager's;
// in the menu, where there is no mission manager, the level choices are only stored, and the
// next level applies them as it loads. When it wakes it applies what is stored.
//
// Stored values out of range (a quality level the window does not offer, a sensitivity beyond
// the sliders) are used as the defaults for the run, with a warning, and stay stored until a
// new choice replaces them.
#include "platform/engine/World.h"

namespace bl {

class GameManager;
class Label;
class Player;
class SettingsStore;
class Slider;
class Toggle;
struct SettingKey;

class Settings : public Component {
  BL_COMPONENT(Settings, Component)
 public:
  static void DeclareMethods(MethodRegistrar<Settings>& m);
  void Visit(FieldVisitor& v) override;

  // A level the window does not offer changes nothing and stores nothing.
  void ChangeQualityLevel(int32_t qualityLevel);
  void PostEffectsOn();
  void PostEffectsOff();
  // Each reads its slider.
  void SetSensitivity();
  void SetAimSensitivity();
  void SetPixelErrorSliderValue();
  void SetDetailDensity();
  void SetDetailDistance();
  // In a level without a main light these change nothing and store nothing.
  void ShadowsOn();
  void ShadowsOff();
  void OpenGameTab();
  void OpenControlTab();

  Ref<Player> player;
  int32_t qualityIndex = 1;
  Ref<Slider> sensSlider, aimSensSlider;
  Ref<Slider> terrainPixelErrorSlider, terrainDetailDensity, terrainDetailDistance;
  Ref<SceneObject> gameTab, controlsTab;
  // Show the current choices; each may be absent.
  Ref<Toggle> postEffectsToggle, shadowsToggle;
  Ref<Label> qualityText;

 protected:
  void Awake() override;

 private:
  SettingsStore* store() const;
  GameManager* manager() const;
  void ApplyStoredSensitivity(Slider* slider, float Player::*field, const SettingKey& key);
  void ChangeSensitivity(Slider* slider, float Player::*field, const SettingKey& key);
  void SetPostEffects(bool on);
  void SetShadows(bool on);
  void ShowQuality();
};

}  // namespace bl
