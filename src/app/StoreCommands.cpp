/*
 * Adds one console command, store, that gets, sets or deletes a key in the SettingsStore. Its
 * handler checks the argument count and type name first, then converts the value to the named
 * type, so a set rejected for its arguments leaves the store untouched.
 */
#include "app/StoreCommands.h"

#include <fmt/format.h>

#include "app/Console.h"
#include "platform/store/SettingsStore.h"

namespace bl {

// The handler keeps a reference to store, so the store must outlive the console's use of this
// command.
void RegisterStoreCommands(Console& console, SettingsStore& store) {
  static constexpr std::string_view kUsage = "store get KEY int|float|string [DEFAULT] | store set KEY int|float|string VALUE | store delete KEY";
  console.Register(
      "store", std::string(kUsage), "Reads or writes a stored setting of this profile.",
      [&store](const Console::Args& a) -> nlohmann::json {
        auto text = [](const nlohmann::json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
        if (a.size() < 2) throw Console::Error{fmt::format("Usage: {}", kUsage)};
        std::string op = text(a[0]);
        std::string key = text(a[1]);
        if (op == "delete" && a.size() == 2) {
          store.DeleteKey(key);
          // deleted is true whether or not the key existed, as nothing here checks.
          return {{"key", key}, {"deleted", true}};
        }
        if (a.size() < 3) throw Console::Error{fmt::format("Usage: {}", kUsage)};
        std::string type = text(a[2]);
        // The type is checked before the operation, so an unknown operation with a bad type is
        // answered with the type error.
        if (type != "int" && type != "float" && type != "string")
          throw Console::Error{fmt::format("The type must be int, float or string, not \"{}\".", type)};
        if (op == "get" && a.size() <= 4) {
          // Without DEFAULT, the fallback handed to the store is 0 for numbers and empty text for
          // strings.
          bool hasDefault = a.size() == 4;
          if (type == "int") {
            if (hasDefault && !a[3].is_number_integer()) throw Console::Error{"The default of an int must be a whole number."};
            return {{"key", key}, {"value", store.GetInt(key, hasDefault ? a[3].get<int32_t>() : 0)}};
          }
          if (type == "float") {
            if (hasDefault && !a[3].is_number()) throw Console::Error{"The default of a float must be a number."};
            return {{"key", key}, {"value", store.GetFloat(key, hasDefault ? a[3].get<float>() : 0.f)}};
          }
          return {{"key", key}, {"value", store.GetString(key, hasDefault ? text(a[3]) : "")}};
        }
        if (op == "set" && a.size() == 4) {
          if (type == "int") {
            if (!a[3].is_number_integer() || a[3].get<int64_t>() < INT32_MIN || a[3].get<int64_t>() > INT32_MAX)
              throw Console::Error{"An int value must be a whole number that fits in 32 bits."};
            store.SetInt(key, a[3].get<int32_t>());
          } else if (type == "float") {
            if (!a[3].is_number()) throw Console::Error{"A float value must be a number."};
            store.SetFloat(key, a[3].get<float>());
          } else {
            // Any token is accepted as text: 12 is stored as "12".
            store.SetString(key, text(a[3]));
          }
          return {{"key", key}, {"stored", true}, {"persistent", store.IsPersistent()}};
        }
        // Reached by an unknown operation or a wrong count, such as a set without its VALUE.
        throw Console::Error{fmt::format("Usage: {}", kUsage)};
      });
}

}  // namespace bl
