#pragma once
// The values a method called by name takes. Remote calls use only the first four types
// (int, float, vector, rotation); animation events and console calls may pass text too.
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace bl {

// Order matches the alternatives of Value.
enum class ValueType : uint8_t { Int = 0, Float = 1, Vector3 = 2, Rotation = 3, String = 4 };

using Value = std::variant<int32_t, float, glm::vec3, glm::quat, std::string>;

inline ValueType TypeOf(const Value& v) { return static_cast<ValueType>(v.index()); }
std::string_view ValueTypeName(ValueType type);

template <class T>
struct ValueTypeOf;
template <>
struct ValueTypeOf<int32_t> { static constexpr ValueType value = ValueType::Int; };
template <>
struct ValueTypeOf<float> { static constexpr ValueType value = ValueType::Float; };
template <>
struct ValueTypeOf<glm::vec3> { static constexpr ValueType value = ValueType::Vector3; };
template <>
struct ValueTypeOf<glm::quat> { static constexpr ValueType value = ValueType::Rotation; };
template <>
struct ValueTypeOf<std::string> { static constexpr ValueType value = ValueType::String; };

}  // namespace bl
