#pragma once
// Every key the game keeps in the settings store, with its type and the default a read gets
// when nothing was stored. Readers and writers go through the helpers below so that a key is
// never read with two different defaults or written with two different types.
//
// Booleans are ints 1 and 0. Three keys have no fixed default because each reader knows its
// own fallback (callerDefault below): "QualityValue" (the settings screen reads 1, the mission
// manager 0), "Sensitivity" and "AimSensitivity" (the slider's current value). They must be
// read with the overloads that take a default.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/store/SettingsStore.h"

namespace bl {

enum class SettingType : uint8_t { Int, Float, String };

struct SettingKey {
  std::string_view key;
  SettingType type = SettingType::Int;
  int32_t intDefault = 0;
  float floatDefault = 0.f;
  std::string_view textDefault;
  bool callerDefault = false;

  constexpr bool operator==(const SettingKey&) const = default;
};

namespace settings {

constexpr SettingKey IntKey(std::string_view key, int32_t def = 0) {
  return {key, SettingType::Int, def, 0.f, {}};
}
constexpr SettingKey FloatKey(std::string_view key, float def = 0.f) {
  return {key, SettingType::Float, 0, def, {}};
}
constexpr SettingKey TextKey(std::string_view key, std::string_view def = {}) {
  return {key, SettingType::String, 0, 0.f, def};
}
constexpr SettingKey CallerDefault(SettingKey key) {
  key.callerDefault = true;
  return key;
}

// Loadout screen.
inline constexpr SettingKey kPGun = TextKey("pGun", "AK47");
inline constexpr SettingKey kSGun = TextKey("sGun", "M1911");
inline constexpr SettingKey kPSight = IntKey("pSight");
inline constexpr SettingKey kSSight = IntKey("sSight");
inline constexpr SettingKey kPFL = IntKey("pFL");  // flashlight on the primary
inline constexpr SettingKey kSFL = IntKey("sFL");
inline constexpr SettingKey kHPS = IntKey("hPS");  // silencer on the primary
inline constexpr SettingKey kHSS = IntKey("hSS");
// Gear screen.
inline constexpr SettingKey kGasMask = IntKey("gasMask");
inline constexpr SettingKey kAntiFlash = IntKey("antiFlash", 1);
inline constexpr SettingKey kHv = IntKey("hv", 1);  // 1 heavy vest, 0 light
inline constexpr SettingKey kPM = IntKey("pM", 3);  // magazines
inline constexpr SettingKey kSM = IntKey("sM", 3);
inline constexpr SettingKey kNoF = IntKey("noF", 2);  // flash grenades
inline constexpr SettingKey kNoG = IntKey("noG", 1);  // gas grenades
// Settings screen.
inline constexpr SettingKey kQualityValue = CallerDefault(IntKey("QualityValue"));
inline constexpr SettingKey kSensitivity = CallerDefault(FloatKey("Sensitivity"));
inline constexpr SettingKey kAimSensitivity = CallerDefault(FloatKey("AimSensitivity"));
inline constexpr SettingKey kShadows = IntKey("Shadows");
inline constexpr SettingKey kPp = IntKey("pp");  // post-processing
// The look sensitivities a player can choose; the settings screen's sliders span the same
// range (SettingsScreen.json, kept in step by a content test).
inline constexpr float kMinSensitivity = 0.1f;
inline constexpr float kMaxSensitivity = 5.f;
// Mission manager: terrain detail.
inline constexpr SettingKey kPError = FloatKey("pError", 1.f);
inline constexpr SettingKey kDDensity = FloatKey("dDensity", 0.5f);
inline constexpr SettingKey kDDistance = FloatKey("dDistance", 60.f);
// Region screen and lobby.
inline constexpr SettingKey kFirstR = IntKey("firstR");
inline constexpr SettingKey kRecentRegion = TextKey("recentRegion");
inline constexpr SettingKey kHasName = IntKey("hasName");
inline constexpr SettingKey kPlayerName = TextKey("playerName");
inline constexpr SettingKey kMapScene = IntKey("mapScene", 2);  // the map chooser's build index
// Currency record.
inline constexpr SettingKey kDollars = IntKey("Dollars");

inline constexpr const SettingKey* kAll[] = {
    &kPGun,     &kSGun,         &kPSight,          &kSSight,    &kPFL,     &kSFL,     &kHPS,
    &kHSS,      &kGasMask,      &kAntiFlash,       &kHv,        &kPM,      &kSM,      &kNoF,
    &kNoG,      &kQualityValue, &kSensitivity,     &kAimSensitivity,       &kShadows, &kPp,
    &kPError,   &kDDensity,     &kDDistance,       &kFirstR,    &kRecentRegion,       &kHasName,
    &kPlayerName, &kMapScene, &kDollars,
};

// The fixed key of that name, or null. Rating keys are per level and not in the list.
constexpr const SettingKey* Find(std::string_view key) {
  for (const SettingKey* k : kAll)
    if (k->key == key) return k;
  return nullptr;
}

// The best rating letter reached on a level lives under a key that the level's mission
// manager names; "-" until a rating was reached. The result refers to `levelKey`'s
// characters, so keep them alive while the key is used.
inline constexpr std::string_view kRatingDefault = "-";
constexpr SettingKey RatingKey(std::string_view levelKey) { return TextKey(levelKey, kRatingDefault); }

}  // namespace settings

// Typed access. A key used with the wrong type, an empty key, or a key that redefines one of
// the fixed keys (say a level's rating key named "pGun") is refused with a warning: reads give
// the key's own default without touching the store, writes return false and write nothing.
// A key without a fixed default read without one gives 0, 0 or "" with a warning; a default
// passed for a key that has a fixed one is ignored, with a warning, in favour of the fixed one.
int32_t ReadInt(const SettingsStore& store, const SettingKey& key);
int32_t ReadInt(const SettingsStore& store, const SettingKey& key, int32_t callerDefault);
float ReadFloat(const SettingsStore& store, const SettingKey& key);
float ReadFloat(const SettingsStore& store, const SettingKey& key, float callerDefault);
std::string ReadString(const SettingsStore& store, const SettingKey& key);

// For the keys whose default is the reader's: a stored value outside [lo, hi] (an older
// build's choice, a hand-edited profile) reads as `callerDefault` with one warning naming the
// key, and stays stored until a new choice overwrites it.
int32_t ReadIntInRange(const SettingsStore& store, const SettingKey& key, int32_t callerDefault, int32_t lo,
                       int32_t hi);
float ReadFloatInRange(const SettingsStore& store, const SettingKey& key, float callerDefault, float lo, float hi);

bool WriteInt(SettingsStore& store, const SettingKey& key, int32_t value);
bool WriteFloat(SettingsStore& store, const SettingKey& key, float value);
bool WriteString(SettingsStore& store, const SettingKey& key, std::string_view value);

}  // namespace bl
