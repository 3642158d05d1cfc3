/*
 * Checks how a scene becomes a list of things to draw. The tests put objects into the fixture's
 * world, call Build() and read the DrawList that FrameBuilder filled. The fixture supplies the
 * layer names, the surface colours and a camera. Some tests change the scene and build again into
 * the same list, so they also rely on a build replacing the previous result.
 */
#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include "effects/ImpactSelector.h"
#include "frontend/draw/FrameBuilder.h"
#include "platform/engine/GameDataDir.h"
#include "platform/physics/BoxCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/Light.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/PostProcessVolume.h"
#include "platform/render/RenderSettings.h"

namespace bl::frontend {
namespace {

// A layer's number is its place in this list: Default 0, Wall 1, Ground 2, Glass 3. The tests pass
// these numbers to Box(), so reordering the names would change what they check.
WorldOptions LevelLayers() {
  std::string error;
  WorldOptions options;
  options.layers = *Layers::Parse(R"({"layers": ["Default", "Wall", "Ground", "Glass"]})", "test", error);
  return options;
}

// A key is a layer name, or a layer and a material joined by a slash; the second form wins for a
// concrete wall. Glass has an alpha below 1, which sends its boxes to the transparent list.
// Default has no entry, so boxes on it are not drawn.
SurfaceColors Surfaces() {
  SurfaceColors s;
  s.Set("Wall", {0.5f, 0.5f, 0.5f, 1.f});
  s.Set("Wall/concrete", {0.9f, 0.8f, 0.7f, 1.f});
  s.Set("Glass", {0.6f, 0.8f, 0.9f, 0.3f});
  return s;
}

// A camera at the origin looking along +z, with the game's own models.
struct Frame : ::testing::Test {
  // Members are initialised in the order they are declared, so world must stay above camera, and
  // meshes above builder, which is constructed from it.
  World world{LevelLayers()};
  MeshLibrary meshes{std::filesystem::path(GameDataDir()) / "meshes"};
  FrameBuilder builder{meshes, Surfaces()};
  DrawList list;
  Camera& camera = world.CreateObject("Camera").AddComponent<Camera>();

  SceneObject& Box(const std::string& name, glm::vec3 at, int layer, bool trigger = false, bool concrete = false) {
    SceneObject& o = world.CreateObject(name);
    o.transform().SetPosition(at);
    o.SetLayer(layer);
    auto& box = o.AddComponent<BoxCollider>();
    box.size = {2.f, 3.f, 0.2f};
    box.isTrigger = trigger;
    if (concrete) o.AddComponent<ImpactSelector>().concrete = true;
    return o;
  }
  MeshRenderer& Renderer(const std::string& name, glm::vec3 at, const std::string& mesh = "Cube") {
    SceneObject& o = world.CreateObject(name);
    o.transform().SetPosition(at);
    auto& r = o.AddComponent<MeshRenderer>();
    r.mesh = mesh;
    return r;
  }
  // Returns the first batch of that model, or null if there is none, so callers assert before they
  // dereference. The pointer leads into the list's own vector: don't keep it across another
  // Build().
  const MeshBatch* Batch(const std::vector<MeshBatch>& batches, const std::string& mesh) const {
    for (const MeshBatch& b : batches)
      if (b.mesh == mesh) return &b;
    return nullptr;
  }
  void Build() { builder.Build(world, list); }
};

TEST_F(Frame, LevelBoxesTakeTheirSurfaceColourAndOnlySolidBoxesOnLevelLayersShow) {
  Box("Plain", {0, 0, 5}, 1);
  Box("Plaster", {1, 0, 5}, 1, false, true);
  Box("Window", {2, 0, 5}, 3);
  Box("Sensor", {3, 0, 5}, 1, true);   // a trigger is never level geometry
  Box("Prop", {4, 0, 5}, 0);           // no surface for the Default layer
  Build();
  const MeshBatch* solid = Batch(list.opaque, FrameBuilder::kLevelBoxMesh);
  ASSERT_NE(solid, nullptr);
  ASSERT_EQ(solid->instances.size(), 2u);
  EXPECT_EQ(solid->instances[0].color, glm::vec4(0.5f, 0.5f, 0.5f, 1.f));
  EXPECT_EQ(solid->instances[1].color, glm::vec4(0.9f, 0.8f, 0.7f, 1.f));
  // The unit box is stretched to the collider: 2 wide, 3 high.
  EXPECT_FLOAT_EQ(glm::length(glm::vec3(solid->instances[0].model[0])), 2.f);
  // A column of the model matrix is one of the box's own axes in the world, so its length is the
  // scale along that axis.
  EXPECT_FLOAT_EQ(glm::length(glm::vec3(solid->instances[0].model[1])), 3.f);
  const MeshBatch* glass = Batch(list.transparent, FrameBuilder::kLevelBoxMesh);
  ASSERT_NE(glass, nullptr);
  EXPECT_EQ(glass->instances.size(), 1u);
}

TEST_F(Frame, AnObjectWithARendererShowsItsModelNotItsCollider) {
  SceneObject& door = Box("Door", {0, 0, 5}, 1);
  door.AddComponent<MeshRenderer>().mesh = "Cube";
  Build();
  const MeshBatch* b = Batch(list.opaque, "Cube");
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(b->instances.size(), 1u);
  EXPECT_EQ(b->instances[0].color, glm::vec4(1.f));  // the renderer's colour, not the wall's
}

TEST_F(Frame, RenderersOfOneModelShareOneBatchAndHiddenOrUnseenOnesAreLeftOut) {
  for (int i = 0; i < 5; ++i) Renderer("Crate" + std::to_string(i), {float(i), 0, 6});
  Renderer("Behind", {0, 0, -6});
  Renderer("Off", {0, 0, 6}).SetEnabled(false);
  Renderer("Hidden", {0, 0, 6}).gameObject().SetActive(false);
  // Alpha 0.5 moves this one to the transparent list, so five opaque instances remain of the nine
  // renderers.
  Renderer("Ghost", {0, 0, 7}).color.a = 0.5f;
  Build();
  ASSERT_EQ(list.opaque.size(), 1u);
  EXPECT_EQ(list.opaque[0].instances.size(), 5u);
  ASSERT_EQ(list.transparent.size(), 1u);
  EXPECT_EQ(list.transparent[0].instances.size(), 1u);
}

TEST_F(Frame, WithoutACameraNothingIsDrawn) {
  Renderer("Crate", {0, 0, 5});
  camera.SetEnabled(false);
  Build();
  EXPECT_FALSE(list.hasCamera);
  EXPECT_EQ(list.instanceCount(), 0u);
}

// Eleven lights compete for kMaxLights places. The sun is created last, so its first place cannot
// come from creation order. The lamps follow by distance from the camera at the origin, so the one
// at z = 2 leads them.
TEST_F(Frame, TheSunComesFirstAndNoMoreThanEightLightsAreKept) {
  for (int i = 0; i < 10; ++i) {
    SceneObject& lamp = world.CreateObject("Lamp" + std::to_string(i));
    lamp.transform().SetPosition({0.f, 0.f, 2.f + float(i)});
    lamp.AddComponent<Light>().range = 3.f;
  }
  SceneObject& sun = world.CreateObject("Sun");
  sun.transform().SetEulerAngles({50.f, 0.f, 0.f});
  auto& light = sun.AddComponent<Light>();
  light.lightType = LightType::Directional;
  light.intensity = 2.f;
  Build();
  ASSERT_EQ(list.lights.size(), DrawList::kMaxLights);
  EXPECT_EQ(list.lights[0].type, LightType::Directional);
  EXPECT_EQ(list.lights[0].color, glm::vec3(2.f));
  EXPECT_LT(list.lights[0].direction.y, 0.f);  // a positive pitch shines down
  EXPECT_FLOAT_EQ(list.lights[1].position.z, 2.f);  // then the nearest lamp
}

TEST_F(Frame, AnInstanceLightsOnlyWithTheLampsThatReachIt) {
  SceneObject& lamp = world.CreateObject("Lamp");
  lamp.transform().SetPosition({0.f, 0.f, 5.f});
  lamp.AddComponent<Light>().range = 2.f;
  SceneObject& sun = world.CreateObject("Sun");
  sun.AddComponent<Light>().lightType = LightType::Directional;
  Renderer("Near", {0.5f, 0.f, 5.f});
  Renderer("Far", {0.f, 0.f, 20.f});
  Build();
  ASSERT_EQ(list.lights.size(), 2u);
  ASSERT_EQ(list.opaque.size(), 1u);
  const auto& instances = list.opaque[0].instances;
  ASSERT_EQ(instances.size(), 2u);
  // Each bit stands for the light at that index in list.lights: bit 0 the sun, bit 1 the lamp.
  // Near is 0.5 from the lamp, inside its range of 2.
  EXPECT_EQ(instances[0].lights, 0b11u) << "the sun, then the lamp beside it";
  EXPECT_EQ(instances[1].lights, 0b01u) << "the sun only: the lamp is 15 m away";
}

// Both objects use the Cube model, so only castShadows separates them: renderers share a batch
// when they agree in model and in that flag.
TEST_F(Frame, ModelsThatLetTheSunThroughHaveTheirOwnBatch) {
  Renderer("Crate", {0, 0, 5});
  Renderer("Ceiling", {0, 2, 5}).castShadows = false;
  Build();
  ASSERT_EQ(list.opaque.size(), 2u);
  EXPECT_TRUE(list.opaque[0].castsShadows);
  EXPECT_FALSE(list.opaque[1].castsShadows);
  EXPECT_EQ(list.opaque[1].mesh, "Cube");
}

TEST_F(Frame, TheSceneSetsSkyAmbientAndFog) {
  auto& settings = world.CreateObject("Sky").AddComponent<RenderSettings>();
  settings.ambientColor = {0.1f, 0.2f, 0.3f, 1.f};
  settings.fogDensity = 0.05f;
  Build();
  EXPECT_EQ(list.scene.ambient, glm::vec3(0.1f, 0.2f, 0.3f));
  EXPECT_EQ(list.scene.fogDensity, 0.f) << "fog is off until the scene turns it on";
  settings.fog = true;
  Build();
  EXPECT_FLOAT_EQ(list.scene.fogDensity, 0.05f);
}

TEST_F(Frame, PostVolumesBlendByPriorityAndCountOnlyWhatTheirSwitchesAllow) {
  auto volume = [this](const char* name, float priority) -> PostProcessVolume& {
    auto& v = world.CreateObject(name).AddComponent<PostProcessVolume>();
    v.isGlobal = true;
    v.priority = priority;
    return v;
  };
  // The higher priority is created first, so applying volumes in creation order would leave the
  // level's 0.2 on top and fail the check for 0.9 below.
  PostProcessVolume& flash = volume("Flash", 10.f);
  flash.whiteOut = 0.9f;
  PostProcessVolume& level = volume("Level", 0.f);
  level.colorGrading = true;
  level.whiteOut = 0.2f;
  level.grain = true;
  level.grainIntensity = 0.4f;
  Build();
  // The flash's grading is switched off, so only the level's counts.
  EXPECT_FLOAT_EQ(list.post.whiteOut, 0.2f);
  EXPECT_FLOAT_EQ(list.post.grain, 0.4f);
  flash.colorGrading = true;
  Build();
  EXPECT_FLOAT_EQ(list.post.whiteOut, 0.9f) << "the higher priority is applied last and wins";
  flash.weight = 0.5f;
  Build();
  // Half weight blends from what the level left towards the flash: 0.2 + (0.9 - 0.2) * 0.5 = 0.55.
  EXPECT_FLOAT_EQ(list.post.whiteOut, 0.55f);
  flash.gameObject().SetActive(false);
  level.gameObject().SetActive(false);
  Build();
  EXPECT_FLOAT_EQ(list.post.whiteOut, 0.f);
  EXPECT_FLOAT_EQ(list.post.grain, 0.f);
}

TEST_F(Frame, ALocalVolumeAppliesOnlyWithTheCameraInsideIt) {
  SceneObject& room = world.CreateObject("Room");
  room.transform().SetPosition({0.f, 0.f, 10.f});
  // The collider gives the volume its extent: centred on z = 10, it spans z 8 to 12, and x and y
  // -2 to 2. The origin is outside, (1, 1, 9) inside.
  room.AddComponent<BoxCollider>().size = {4.f, 4.f, 4.f};
  auto& v = room.AddComponent<PostProcessVolume>();
  v.blur = 5.f;
  Build();
  EXPECT_EQ(list.post.blur, 0.f);
  camera.transform().SetPosition({1.f, 1.f, 9.f});
  Build();
  EXPECT_EQ(list.post.blur, 5.f);
}

TEST_F(Frame, ParticlesLeaveAlongTheEmittersUpAndGoWithTheirLifetime) {
  SceneObject& hit = world.CreateObject("Impact");
  hit.transform().SetPosition({0.f, 0.f, 5.f});
  hit.transform().SetEulerAngles({-90.f, 0.f, 0.f});  // +y now points back at the camera
  ParticleSystem* ps = nullptr;
  {
    World::AwakeGuard guard(world);
    ps = &hit.AddComponent<ParticleSystem>();
    ps->lifetime = 1.f;
    // Without spread and gravity the particles fly straight, so x must stay 0. At speed 2, half a
    // second brings them from z = 5 to about z = 4.
    ps->spread = 0.f;
    ps->gravityModifier = 0.f;
    ps->startSpeed = 2.f;
  }
  ps->Emit(3);
  Build();
  ASSERT_EQ(list.particles.size(), 3u);
  for (int i = 0; i < 30; ++i) world.Step();  // half a second
  Build();
  ASSERT_EQ(list.particles.size(), 3u);
  for (const DrawParticle& p : list.particles) {
    EXPECT_LT(p.position.z, 5.f) << "towards the camera";
    EXPECT_NEAR(p.position.x, 0.f, 1e-3f);
    EXPECT_LT(p.color.a, 0.6f) << "fading out";
  }
  // With the 30 steps before, 61 steps of 1/60 s outlast the lifetime of 1 s. The extra step keeps
  // the check off the exact boundary.
  for (int i = 0; i < 31; ++i) world.Step();
  Build();
  EXPECT_TRUE(list.particles.empty());
}

}  // namespace
}  // namespace bl::frontend
