#pragma once
// Declared fields as JSON, for the console's dump and the tests. References appear as object
// paths ("House/Door1") and, for components, with the component's class.
#include <nlohmann/json_fwd.hpp>

#include "platform/engine/Field.h"

namespace bl {

// What a dump shows of a non-empty secret; its length says nothing of the secret's.
inline constexpr std::string_view kSecretMask = "********";

nlohmann::json FieldToJson(const FieldRef& field);
nlohmann::json FieldsToJson(Component& component);

}  // namespace bl
