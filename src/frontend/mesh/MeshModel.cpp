/*
 * Turns a JSON model file into one triangle mesh. LoadMeshModel reads and parses the text, checks
 * the outer object, then hands each list entry to ParsePart, which checks the fields and fills a
 * MeshPart; AppendPart adds that part's triangles to the model. The first fault ends the load with
 * one sentence in error, and the half-built model is dropped.
 */
#include "frontend/mesh/MeshModel.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "frontend/mesh/HexColor.h"
#include "frontend/mesh/MeshShapes.h"
#include "platform/engine/MathUtil.h"
#include "platform/engine/TextFile.h"

namespace bl::frontend {
namespace {

using nlohmann::json;

// Names match by exact case, so "Box" is refused. A new shape also needs a case in AppendPart and
// a place in the error text of ParsePart.
constexpr std::array<std::pair<std::string_view, MeshShape>, 6> kShapes{{
    {"box", MeshShape::Box},
    {"cylinder", MeshShape::Cylinder},
    {"sphere", MeshShape::Sphere},
    {"capsule", MeshShape::Capsule},
    {"wedge", MeshShape::Wedge},
    {"plane", MeshShape::Plane},
}};

// The array decides which fields are accepted and the string below is what error messages show, so
// the two must change together.
constexpr std::array<std::string_view, 6> kPartFieldNames{"shape", "position", "rotation", "size", "color", "segments"};
constexpr std::string_view kPartFields = "shape, position, rotation, size, color, segments";

// These are the shapes turned about the y axis, where a segment count has an effect.
bool IsRound(MeshShape shape) {
  return shape == MeshShape::Cylinder || shape == MeshShape::Sphere || shape == MeshShape::Capsule;
}

std::optional<glm::vec3> Vec3(const json& value) {
  if (!value.is_array() || value.size() != 3) return std::nullopt;
  glm::vec3 out(0.f);
  for (int i = 0; i < 3; ++i) {
    if (!value[static_cast<size_t>(i)].is_number()) return std::nullopt;
    out[i] = value[static_cast<size_t>(i)].get<float>();
    // 1e39 is a valid JSON number but too large for a float; the infinity it becomes would spread
    // into the vertices and bounds.
    if (!std::isfinite(out[i])) return std::nullopt;
  }
  return out;
}

// Models are opaque: "#rrggbb" only.
std::optional<glm::vec3> Color(const json& value) {
  // The type is tested first because get_ref throws on a value that is not a string. The length
  // test shuts out the nine-character form with alpha, which ParseHexColor would take.
  if (!value.is_string() || value.get_ref<const std::string&>().size() != 7) return std::nullopt;
  const auto rgba = ParseHexColor(value.get_ref<const std::string&>());
  return rgba ? std::optional<glm::vec3>(*rgba) : std::nullopt;
}

// One part of the list, or nothing and the sentence saying what is wrong with it.
std::optional<MeshPart> ParsePart(const json& entry, const std::string& where, std::string& error) {
  if (!entry.is_object()) {
    error = fmt::format("{} must be an object with the fields {}.", where, kPartFields);
    return std::nullopt;
  }
  // Without this check a misspelt optional field, such as "postion", would quietly leave the part
  // at its default place.
  for (const auto& [key, value] : entry.items())
    if (std::find(kPartFieldNames.begin(), kPartFieldNames.end(), key) == kPartFieldNames.end()) {
      error = fmt::format("{}: \"{}\" is not a field of a part ({}).", where, key, kPartFields);
      return std::nullopt;
    }
  MeshPart part;
  const auto shape = entry.find("shape");
  // A missing shape, one that is not a string and an unknown name all end as kShapes.end(), so one
  // message serves them all.
  const auto known = shape != entry.end() && shape->is_string()
                         ? std::find_if(kShapes.begin(), kShapes.end(),
                                        [&](const auto& s) { return s.first == shape->get_ref<const std::string&>(); })
                         : kShapes.end();
  if (known == kShapes.end()) {
    error = fmt::format("{}: field \"shape\" must be one of box, cylinder, sphere, capsule, wedge, plane.", where);
    return std::nullopt;
  }
  part.shape = known->second;

  const auto size = entry.find("size");
  const std::optional<glm::vec3> extent = size != entry.end() ? Vec3(*size) : std::nullopt;
  // A plane is flat: its height is not used, so any number will do there.
  const bool positive = extent && extent->x > 0.f && extent->z > 0.f && (part.shape == MeshShape::Plane || extent->y > 0.f);
  // Round shapes divide their normals by half the x and z extents, and their caps by a height
  // taken from y, so a zero must not get through.
  if (!positive) {
    error = fmt::format("{}: field \"size\" must be three numbers greater than 0, the part's extent along x, y and z in metres.",
                        where);
    return std::nullopt;
  }
  part.size = *extent;

  // Position and rotation may be left out, which keeps the defaults of MeshPart, but a value that
  // is present and malformed fails the part.
  if (const auto position = entry.find("position"); position != entry.end()) {
    const auto value = Vec3(*position);
    if (!value) {
      error = fmt::format("{}: field \"position\" must be three numbers, metres along x, y and z.", where);
      return std::nullopt;
    }
    part.position = *value;
  }
  if (const auto rotation = entry.find("rotation"); rotation != entry.end()) {
    const auto value = Vec3(*rotation);
    if (!value) {
      error = fmt::format("{}: field \"rotation\" must be three numbers, Euler angles in degrees.", where);
      return std::nullopt;
    }
    part.rotation = math::QuaternionFromEuler(*value);
  }
  const auto color = entry.find("color");
  const std::optional<glm::vec3> rgb = color != entry.end() ? Color(*color) : std::nullopt;
  if (!rgb) {
    error = fmt::format("{}: field \"color\" must be a colour written \"#rrggbb\".", where);
    return std::nullopt;
  }
  part.color = *rgb;

  if (const auto segments = entry.find("segments"); segments != entry.end()) {
    if (!IsRound(part.shape)) {
      error = fmt::format("{}: field \"segments\" is only for cylinders, spheres and capsules.", where);
      return std::nullopt;
    }
    // Compared as 64 bits, so 4294967308 is refused rather than wrapping to 12 in an int. A number
    // written 12.0 is not an integer to the parser and is refused too.
    if (!segments->is_number_integer() || segments->get<int64_t>() < kMinSegments ||
        segments->get<int64_t>() > kMaxSegments) {
      error = fmt::format("{}: field \"segments\" must be a whole number from {} to {}.", where, kMinSegments,
                          kMaxSegments);
      return std::nullopt;
    }
    part.segments = segments->get<int>();
  }
  return part;
}

}  // namespace

std::optional<MeshModel> LoadMeshModel(const std::filesystem::path& file, std::string& error) {
  const std::string name = file.string();
  const auto text = ReadTextFile(name, error);
  if (!text) return std::nullopt;
  json doc;
  try {
    doc = json::parse(*text);
  } catch (const json::parse_error& e) {
    const size_t upTo = std::min(static_cast<size_t>(e.byte), text->size());
    const auto line = 1 + std::count(text->begin(), text->begin() + static_cast<std::ptrdiff_t>(upTo), '\n');
    error = fmt::format("{}: is not valid JSON (line {}).", name, line);
    return std::nullopt;
  }
  // The order matters: indexing a value that is not an object can throw, and indexing a missing
  // key would add it to doc.
  if (!doc.is_object() || !doc.contains("parts") || !doc["parts"].is_array() || doc["parts"].empty()) {
    error = fmt::format("{}: expected an object with a non-empty list \"parts\".", name);
    return std::nullopt;
  }
  for (const auto& [key, value] : doc.items())
    if (key != "parts") {
      error = fmt::format("{}: \"{}\" is not a field of a model (parts).", name, key);
      return std::nullopt;
    }
  MeshModel model;
  const json& parts = doc["parts"];
  for (size_t i = 0; i < parts.size(); ++i) {
    // The index in the message counts from 0, so the third part is reported as parts[2].
    const auto part = ParsePart(parts[i], fmt::format("{}: parts[{}]", name, i), error);
    if (!part) return std::nullopt;
    AppendPart(*part, model);
  }
  return model;
}

}  // namespace bl::frontend
