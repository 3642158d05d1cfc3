/*
 * Puts typed checks between the game and its settings store. Reads and writes first pass Usable,
 * which compares the key with the game's fixed definition; a refused write leaves the store alone,
 * and a refused read yields a default. Accepted reads settle their default through DefaultFor, and
 * the ranged reads then test the value as well. Problems are logged as warnings, so callers still
 * receive a value.
 */
#include "core/SettingsKeys.h"

#include <cmath>

#include "platform/engine/Log.h"

namespace bl {
namespace {

// The article is part of the text because the warning reads "is an int, so it cannot be read as a
// float".
std::string_view TypeName(SettingType type) {
  switch (type) {
    case SettingType::Int: return "an int";
    case SettingType::Float: return "a float";
    case SettingType::String: return "a string";
  }
  return "?";
}

// Whether `key` may be used as `wanted`; warns when not. `use` is "read" or "written".
bool Usable(const SettingKey& key, SettingType wanted, std::string_view use) {
  if (key.key.empty()) {
    log::Warn("A setting with an empty key cannot be {}.", use);
    return false;
  }
  if (key.type != wanted) {
    log::Warn("Setting \"{}\" is {}, so it cannot be {} as {}.", key.key, TypeName(key.type), use,
              TypeName(wanted));
    return false;
  }
  // A key the game does not define passes; a defined one must equal its definition, so two places
  // cannot read one setting with different defaults.
  if (const SettingKey* fixed = settings::Find(key.key); fixed && *fixed != key) {
    log::Warn("Setting \"{}\" is used with a type or default of its own that differs from the game's, so it "
              "cannot be {}.",
              key.key, use);
    return false;
  }
  return true;
}

// The default a read uses: the fixed one, or the reader's for the keys that leave it to them.
template <class T>
T DefaultFor(const SettingKey& key, T fixed, const T* callerDefault) {
  // A null callerDefault means the reader gave none; such a key then falls back to zero for the
  // numeric types.
  if (key.callerDefault) {
    if (callerDefault) return *callerDefault;
    log::Warn("Setting \"{}\" has no default of its own and was read without one.", key.key);
    return T{};
  }
  if (callerDefault)
    log::Warn("Setting \"{}\" has a default of its own; the default the reader gave is ignored.", key.key);
  return fixed;
}

// The default is worked out before the store is asked, so a warning about it can appear even when
// a stored value exists.
int32_t ReadIntImpl(const SettingsStore& store, const SettingKey& key, const int32_t* callerDefault) {
  if (!Usable(key, SettingType::Int, "read")) return callerDefault ? *callerDefault : key.intDefault;
  return store.GetInt(key.key, DefaultFor(key, key.intDefault, callerDefault));
}

float ReadFloatImpl(const SettingsStore& store, const SettingKey& key, const float* callerDefault) {
  if (!Usable(key, SettingType::Float, "read")) return callerDefault ? *callerDefault : key.floatDefault;
  const float fallback = DefaultFor(key, key.floatDefault, callerDefault);
  const float value = store.GetFloat(key.key, fallback);
  // Infinity and NaN are replaced here, so the range test in ReadFloatInRange does not see a
  // stored one.
  if (std::isfinite(value)) return value;
  log::Warn("Stored setting \"{}\" is {}, which no setting means; {} is used.", key.key, value, fallback);
  return fallback;
}

}  // namespace

int32_t ReadInt(const SettingsStore& store, const SettingKey& key) { return ReadIntImpl(store, key, nullptr); }
int32_t ReadInt(const SettingsStore& store, const SettingKey& key, int32_t callerDefault) {
  return ReadIntImpl(store, key, &callerDefault);
}
float ReadFloat(const SettingsStore& store, const SettingKey& key) { return ReadFloatImpl(store, key, nullptr); }
float ReadFloat(const SettingsStore& store, const SettingKey& key, float callerDefault) {
  return ReadFloatImpl(store, key, &callerDefault);
}

namespace {
// Both bounds are allowed. With a range of 0 to 3 and a default of 1, a stored 3 is returned,
// while a stored 5 gives 1. The store keeps the 5, so the warning returns on the next read.
template <class T>
T InRangeOr(const SettingKey& key, T value, T callerDefault, T lo, T hi) {
  if (value >= lo && value <= hi) return value;
  log::Warn("Stored setting \"{}\" is {}, outside {} to {}; {} is used until a new choice is made.", key.key, value,
            lo, hi, callerDefault);
  return callerDefault;
}
}  // namespace

int32_t ReadIntInRange(const SettingsStore& store, const SettingKey& key, int32_t callerDefault, int32_t lo,
                       int32_t hi) {
  return InRangeOr(key, ReadInt(store, key, callerDefault), callerDefault, lo, hi);
}

float ReadFloatInRange(const SettingsStore& store, const SettingKey& key, float callerDefault, float lo, float hi) {
  return InRangeOr(key, ReadFloat(store, key, callerDefault), callerDefault, lo, hi);
}

// There is no variant with a reader's default: the key's own text serves both when the key is
// refused and when nothing is stored.
std::string ReadString(const SettingsStore& store, const SettingKey& key) {
  if (!Usable(key, SettingType::String, "read")) return std::string(key.textDefault);
  return store.GetString(key.key, key.textDefault);
}

// True means the value was handed to the store, false that the key was refused. The value's range
// is not tested here; that happens in the ranged reads.
bool WriteInt(SettingsStore& store, const SettingKey& key, int32_t value) {
  if (!Usable(key, SettingType::Int, "written")) return false;
  store.SetInt(key.key, value);
  return true;
}

bool WriteFloat(SettingsStore& store, const SettingKey& key, float value) {
  if (!Usable(key, SettingType::Float, "written")) return false;
  store.SetFloat(key.key, value);
  return true;
}

bool WriteString(SettingsStore& store, const SettingKey& key, std::string_view value) {
  if (!Usable(key, SettingType::String, "written")) return false;
  store.SetString(key.key, value);
  return true;
}

}  // namespace bl
