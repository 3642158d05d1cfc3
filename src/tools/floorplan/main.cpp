// breachline-floorplan: a top-down PNG plan of a scene file, read with the game's own loader:
// colliders cut at waist height, doorways, spawn points, the mission manager's spots, room
// labels with sizes, and the navigation mesh the scene bakes.
#include <chrono>
#include <filesystem>
#include <iostream>

#include <CLI/CLI.hpp>

#include "app/ClientWorld.h"
#include "platform/engine/GameDataDir.h"
#include "platform/engine/Log.h"
#include "platform/engine/SceneManager.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/SceneNavigation.h"
#include "tools/floorplan/FloorPlanRenderer.h"
#include "tools/floorplan/PlanModel.h"

// Runs one pass from arguments to picture: a world is made from the data folder, the scene JSON is
// read and built into it, PlanModel copies out what the plan shows, the navigation mesh is added
// unless --no-nav was given, and the renderer's picture is saved as a PNG. A step that fails
// prints its message to stderr and returns 1, so nothing is written until everything before it has
// succeeded; success prints one summary line and returns 0.
int main(int argc, char** argv) {
  CLI::App cli{"Draws a scene file as a top-down floor plan (PNG)."};
  std::string scenePath, outPath;
  std::string dataDir = bl::GameDataDir();
  bl::floorplan::RenderOptions options;
  bool noNav = false;
  cli.add_option("scene", scenePath, "The scene file (JSON).")->required();
  cli.add_option("out", outPath, "The PNG file to write.")->required();
  cli.add_option("--data", dataDir, "The game's data folder (layers, templates).");
  cli.add_option("--scale", options.pixelsPerMetre, "Pixels per metre.")->check(CLI::Range(2.f, 400.f));
  cli.add_option("--cut", options.cutHeight, "Height of the cut above the ground, in metres.")
      ->check(CLI::Range(0.1f, 10.f));
  cli.add_flag("--no-nav", noNav, "Leave the navigation mesh out.");
  // This macro returns from main itself on bad arguments or --help, so nothing below runs without
  // both required paths.
  CLI11_PARSE(cli, argc, argv);
  bl::log::SetLevel(bl::log::Level::Warn);

  std::string error;
  bl::ClientOptions client;
  client.dataDir = dataDir;
  auto world = bl::MakeClientWorld(client, nullptr, error);
  if (!world) {
    std::cerr << error << '\n';
    return 1;
  }
  auto doc = bl::SceneLoader::ReadJson(scenePath, error);
  if (!doc) {
    std::cerr << error << '\n';
    return 1;
  }
  auto* scenes = bl::SceneManager::Of(*world);
  // The clock starts after the JSON has been read, so the load time printed at the end covers
  // building the scene and collecting the plan, not parsing.
  const auto started = std::chrono::steady_clock::now();
  // Declared outside the guarded block because the bake, which comes after the guard is gone,
  // still adds to it.
  bl::floorplan::PlanModel model;
  {
    // Read the plan before the objects wake: the mission manager's start arms some traps and
    // takes them off its list.
    bl::World::AwakeGuard guard(*world);
    if (!scenes->loader().BuildScene(*doc, scenePath, error)) {
      std::cerr << error << '\n';
      return 1;
    }
    model = bl::floorplan::PlanModel::Collect(*world);
  }
  const auto loaded = std::chrono::steady_clock::now();
  if (!noNav) {
    if (auto failure = bl::BakeSceneNavigation(*world, *doc)) {
      std::cerr << *failure << '\n';
      return 1;
    }
    model.AddNavMesh(bl::NavMesh::Of(*world));
  }
  const auto baked = std::chrono::steady_clock::now();

  // Without a "name" in the scene, the title is the file name less its folder and extension:
  // maps/depot.json gives depot.
  options.title = doc->value("name", std::filesystem::path(scenePath).stem().string());
  bl::floorplan::FloorPlanRenderer renderer(options);
  auto picture = renderer.Render(model, error);
  if (!picture || !picture->WritePng(outPath, error)) {
    std::cerr << scenePath << ": " << error << '\n';
    return 1;
  }
  using Ms = std::chrono::duration<double, std::milli>;
  std::cout << fmt::format("{}: {} boxes, {} markers, {} nav polygons; load {:.1f} ms, nav bake {:.1f} ms; "
                           "{} x {} px -> {}\n",
                           scenePath, model.boxes.size(), model.markers.size(), model.navPolygons.size(),
                           Ms(loaded - started).count(), Ms(baked - loaded).count(), picture->width(),
                           picture->height(), outPath);
  return 0;
}
