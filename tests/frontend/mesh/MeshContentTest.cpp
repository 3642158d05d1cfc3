// The shipped models: every mesh name the data uses has a model that loads, and the models
// fit where the templates hang them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>

#include <nlohmann/json.hpp>

#include "frontend/mesh/MeshLibrary.h"
#include "platform/engine/GameDataDir.h"
#include "platform/engine/TextFile.h"

namespace bl::frontend {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

json ReadJson(const fs::path& file) {
  std::string error;
  const auto text = ReadTextFile(file.string(), error);
  if (!text) throw std::runtime_error(error);
  return json::parse(*text);
}

// Every "mesh" text in a document, wherever it sits (components, overrides, lists).
void CollectMeshNames(const json& node, const std::string& file, std::map<std::string, std::string>& names) {
  if (node.is_object()) {
    for (const auto& [key, value] : node.items()) {
      if (key == "mesh" && value.is_string()) names.emplace(value.get<std::string>(), file);
      CollectMeshNames(value, file, names);
    }
  } else if (node.is_array()) {
    for (const auto& value : node) CollectMeshNames(value, file, names);
  }
}

// Mesh name -> the first data file that names it.
std::map<std::string, std::string> ReferencedMeshNames() {
  std::map<std::string, std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(GameDataDir()))
    if (entry.is_regular_file() && entry.path().extension() == ".json")
      CollectMeshNames(ReadJson(entry.path()), entry.path().string(), names);
  return names;
}

fs::path MeshFolder() { return fs::path(GameDataDir()) / "meshes"; }

TEST(MeshContent, EveryMeshNameInTheDataHasAModelThatLoads) {
  const auto names = ReferencedMeshNames();
  // The scan must reach the guns, the characters and the effects, or it proves nothing.
  for (const char* known : {"AR15", "SwatArms", "swat_body", "tps_m4", "Quad", "MuzzleFlash"})
    EXPECT_TRUE(names.contains(known)) << known;
  for (const auto& [name, file] : names) {
    std::string error;
    const auto model = LoadMeshModel(MeshFolder() / (name + ".json"), error);
    EXPECT_TRUE(model.has_value()) << "mesh \"" << name << "\" named in " << file << ": " << error;
  }
}

TEST(MeshContent, TheLibraryFindsThemAll) {
  MeshLibrary library(MeshFolder());
  for (const auto& [name, file] : ReferencedMeshNames()) EXPECT_FALSE(library.IsMissing(name)) << name;
}

glm::vec3 Position(const json& object) {
  const auto p = object.value("position", json::array({0, 0, 0}));
  return {p[0].get<float>(), p[1].get<float>(), p[2].get<float>()};
}

const json* Child(const json& object, const std::string& name) {
  if (!object.contains("children")) return nullptr;
  for (const auto& child : object["children"])
    if (child.value("name", "") == name) return &child;
  return nullptr;
}

std::string MeshOf(const json& object) {
  for (const auto& component : object.value("components", json::array()))
    if (component.contains("fields") && component["fields"].contains("mesh"))
      return component["fields"]["mesh"].get<std::string>();
  return {};
}

TEST(MeshContent, EveryGunEndsWhereItsMuzzleFlashHangs) {
  MeshLibrary library(MeshFolder());
  int guns = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(GameDataDir()) / "templates")) {
    const json root = ReadJson(entry.path());
    const json* pivot = Child(root, "UnEquipPivot");
    pivot = pivot ? Child(*pivot, "WeaponPivot") : nullptr;
    const json* model = pivot ? Child(*pivot, "Model") : nullptr;
    const json* flash = model ? Child(*model, "MuzzleFlash") : nullptr;
    if (!flash) continue;
    ++guns;
    const std::string mesh = MeshOf(*model);
    const MeshModel& gun = library.Get(mesh);
    float front = gun.boundsMax.z;
    if (const json* slide = Child(*model, "Slide"))  // a pistol's muzzle is on its slide
      front = std::max(front, Position(*slide).z + library.Get(MeshOf(*slide)).boundsMax.z);
    // Within 3 cm: a flash floating ahead of the barrel, or buried in it, shows at once.
    EXPECT_NEAR(front, Position(*flash).z, 0.03f) << mesh << " in " << entry.path();
    EXPECT_LT(gun.boundsMax.z - gun.boundsMin.z, 0.9f) << mesh << " is longer than a rifle";
  }
  EXPECT_EQ(guns, 12) << "the nine primary guns, two pistols and the breaching shotgun";
}

TEST(MeshContent, TheCharacterStandsOnTheFloorItsCapsuleStandsOn) {
  // The capsule's bottom is where the feet are; the eyes are at the view root's height.
  const json player = ReadJson(fs::path(GameDataDir()) / "templates" / "Player.json");
  float bottom = 0.f;
  for (const auto& component : player["components"])
    if (component["type"] == "CharacterController")
      bottom = component["fields"]["center"][1].get<float>() - component["fields"]["height"].get<float>() / 2.f;
  const float eyes = Position(*Child(player, "ViewRoot")).y;
  MeshLibrary library(MeshFolder());
  // The boots are on the shins, which hang from the knees below the hips.
  const json* leg = Child(*Child(*Child(player, "Body"), "Rig"), "LeftLeg");
  ASSERT_TRUE(leg);
  const float sole = Position(*leg).y + Position(*Child(*leg, "Shin")).y + library.Get("swat_shin").boundsMin.y;
  EXPECT_NEAR(sole, bottom, 0.005f);
  EXPECT_NEAR(library.Get("fp_legs").boundsMin.y, bottom, 0.005f);
  const MeshModel& head = library.Get("swat_head");  // hung at eye height
  EXPECT_GT(eyes + head.boundsMax.y - bottom, 1.75f) << "a character is about 1.8 m tall";
  EXPECT_LT(eyes + head.boundsMax.y - bottom, 1.95f);
}

}  // namespace
}  // namespace bl::frontend
