/*
 * Scene loading is checked from JSON text to live objects. The first fixture hands JSON to a
 * SceneLoader directly and compares objects, fields and references in the World, or the message of
 * a refused scene. The second writes a build list, a template and scenes to a temporary folder and
 * drives them through SceneManager. Component classes have to be registered, and templates added,
 * before a scene that names them is built. Hinge and Lock supply the fields to fill, and their
 * Visit() methods tie JSON field names to members.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/engine/SceneManager.h"
#include "platform/engine/TemplateLibrary.h"
#include "platform/engine/World.h"
#include "support/TempDir.h"

namespace bl::test {
namespace {

using nlohmann::json;

// Has one field of each plain kind plus an object reference, so the cases below can feed each a
// good or a bad value. The initialisers matter: a field the JSON leaves out keeps its value from
// here.
class Hinge : public Component {
  BL_COMPONENT(Hinge, Component)
 public:
  float openAngle = 90;
  int32_t side = 1;
  glm::vec3 axis{0, 1, 0};
  std::string sound = "DoorCreak";
  Ref<SceneObject> frame;
  void Visit(FieldVisitor& v) override {
    v("openAngle", openAngle);
    v("side", side);
    v("axis", axis);
    v("sound", sound);
    v("frame", frame);
  }
  // Left out of Visit(), so JSON cannot set it. It turns true when Awake() runs, which lets a test
  // see whether that has happened yet.
  bool awake = false;

 protected:
  void Awake() override { awake = true; }
};

// Covers references that need more than a path lookup: hinge names an object in JSON but resolves
// to the Hinge component on it, and keys is a list whose entries resolve one by one.
class Lock : public Component {
  BL_COMPONENT(Lock, Component)
 public:
  Ref<Hinge> hinge;
  std::vector<Ref<SceneObject>> keys;
  void Visit(FieldVisitor& v) override {
    v("hinge", hinge);
    v("keys", keys);
  }
};

// Registers both classes first, because AddTemplate() refuses a template that does not build, and
// this one uses Hinge and Lock. Paths inside the template start at its own root: "Frame" is a
// child of the door, and the "." in Handle's Lock means the door itself, not Handle.
struct Loader : ::testing::Test {
  World world;
  SceneLoader loader{world};
  void SetUp() override {
    ComponentRegistry::Global().Register<Hinge>();
    ComponentRegistry::Global().Register<Lock>();
    std::string error;
    ASSERT_TRUE(loader.AddTemplate("Door", json::parse(R"({
      "name": "Door", "tag": "door",
      "components": [{"type": "Hinge", "fields": {"frame": "Frame"}}],
      "children": [
        {"name": "Frame", "position": [0, 1, 0]},
        {"name": "Handle", "components": [{"type": "Lock", "fields": {"hinge": "."}}]}
      ]})"), "Door.json", error)) << error;
  }
  // Holds the awake guard while the scene is built and drops it on return, so by the time the
  // caller has the roots, Awake() has run with fields and references in place. An empty result
  // means failure, with the reason in error. The text must be well-formed JSON, since json::parse
  // throws otherwise.
  std::optional<std::vector<SceneObject*>> Build(const std::string& text, std::string& error) {
    World::AwakeGuard guard(world);
    return loader.BuildScene(json::parse(text), "house.json", error);
  }
};

// Two instances of one template share a scene, one with overrides and one without, so a value
// leaking from one to the other would show. The first override has no path and so addresses the
// instance's root; the second reaches the child Handle.
TEST_F(Loader, BuildsObjectsTemplatesOverridesAndReferences) {
  std::string error;
  auto roots = Build(R"({"objects": [
    {"name": "House", "layer": "Default", "children": [
      {"name": "Hall", "position": [1, 0, 2], "rotation": [0, 90, 0]},
      {"template": "Door", "name": "FrontDoor", "position": [5, 0, 0],
       "overrides": [{"component": "Hinge", "fields": {"openAngle": 110, "axis": [1, 0, 0]}},
                     {"path": "Handle", "component": "Lock", "fields": {"keys": ["House/Hall", null]}}]},
      {"template": "Door", "name": "BackDoor"}
    ]}]})", error);
  ASSERT_TRUE(roots) << error;
  // Only top-level entries count as roots; the hall and both doors hang below House.
  ASSERT_EQ(roots->size(), 1u);
  SceneObject* front = world.FindAny("House/FrontDoor");
  ASSERT_NE(front, nullptr);
  EXPECT_EQ(front->tag(), "door");
  EXPECT_EQ(front->transform().position(), glm::vec3(5, 0, 0));
  auto* hinge = front->GetComponent<Hinge>();
  // The override replaces the named fields alone: openAngle goes from 90 to 110, while the frame
  // reference set by the template is still resolved below.
  EXPECT_EQ(hinge->openAngle, 110.f);
  EXPECT_EQ(hinge->axis, glm::vec3(1, 0, 0));
  EXPECT_EQ(hinge->sound, "DoorCreak");  // not set: the class default
  EXPECT_EQ(hinge->frame.get(), world.FindAny("House/FrontDoor/Frame"));  // relative to its own instance
  EXPECT_TRUE(hinge->awake);
  auto* lock = world.FindAny("House/FrontDoor/Handle")->GetComponent<Lock>();
  EXPECT_EQ(lock->hinge.get(), hinge);
  // A null in the list keeps its place as an empty reference, so two entries give size 2 and later
  // indexes do not shift. "House/Hall" is a path from the scene's root, unlike the paths written
  // inside the template.
  ASSERT_EQ(lock->keys.size(), 2u);
  EXPECT_EQ(lock->keys[0].get(), world.FindAny("House/Hall"));
  EXPECT_FALSE(lock->keys[1]);
  // The second instance has no overrides and still reads the class default of 90.
  EXPECT_EQ(world.FindAny("House/BackDoor")->GetComponent<Hinge>()->openAngle, 90.f);
  EXPECT_NEAR(world.FindAny("House/Hall")->transform().eulerAngles().y, 90.f, 1e-3f);
}

// The test's own guard outlives BuildScene(), so the hinge exists with awake still false. A caller
// can use this to finish its own setup before any Awake() runs.
TEST_F(Loader, AwakeWaitsForTheCallersGuard) {
  std::string error;
  World::AwakeGuard guard(world);
  auto roots = loader.BuildScene(json::parse(R"({"objects": [{"template": "Door"}]})"), "s.json", error);
  ASSERT_TRUE(roots) << error;
  EXPECT_FALSE(roots->front()->GetComponent<Hinge>()->awake);
}

TEST_F(Loader, BadFilesStopWithOneMessageAndLeaveNothingBehind) {
  // Gives the count a baseline of 1. A failed build that left objects would raise it, and one that
  // cleaned up too much would lower it.
  world.CreateObject("Existing");
  struct Case {
    std::string scene;
    std::string message;
  };
  // Each message is searched for as a part of the error, so most cases give just the telling piece
  // and a few include the file name. 1e40 and -1e39 are valid JSON numbers that fit a double but
  // exceed a float's limit of about 3.4e38, so they must be refused rather than become infinity.
  const std::vector<Case> cases = {
      {R"({"things": []})", "house.json: a scene is {\"objects\": [...]}."},
      {R"({"objects": [{"position": [0, 0, 0]}]})", "an object needs a \"name\""},
      {R"({"objects": [{"name": "A", "colour": 3}]})", "object \"A\": \"colour\" is not a key of an object"},
      {R"({"objects": [{"name": "A", "position": [0, 0]}]})", "\"position\" must be three numbers"},
      {R"({"objects": [{"name": "A", "layer": "Lava"}]})", "\"layer\" must name a layer"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Teleporter"}]}]})", "there is no component class \"Teleporter\""},
      {R"({"objects": [{"name": "A", "components": [{"type": "Hinge", "fields": {"openAngle": "wide"}}]}]})",
       "house.json: object \"A\": component Hinge, field \"openAngle\": expected a number within a float's range, "
       "got \"wide\"."},
      {R"({"objects": [{"name": "A", "components": [{"type": "Hinge", "fields": {"openAngle": 1e40}}]}]})",
       "field \"openAngle\": expected a number within a float's range, got 1e+40"},
      {R"({"objects": [{"name": "A", "position": [0, -1e39, 0]}]})", "\"position\" must be three numbers"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Hinge", "fields": {"side": 1.5}}]}]})",
       "field \"side\": expected a whole number"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Hinge", "fields": {"hinges": 2}}]}]})",
       "field \"hinges\": is not a field of this class"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Hinge", "fields": {"frame": "Nowhere"}}]}]})",
       "field \"frame\": there is no object \"Nowhere\" in this scene"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Lock", "fields": {"hinge": "A"}}]}]})",
       "field \"hinge\": \"A\" has no Hinge component"},
      {R"({"objects": [{"name": "A", "components": [{"type": "Lock", "fields": {"keys": ["A", 3]}}]}]})",
       "field \"keys[1]\": expected an object path or null, got 3"},
      {R"({"objects": [{"template": "Window"}]})", "there is no template \"Window\""},
      {R"({"objects": [{"template": "Door", "overrides": [{"path": "Knob", "component": "Lock"}]}]})",
       "names \"Knob\", which the template does not have"},
      {R"({"objects": [{"template": "Door", "overrides": [{"component": "Lock"}]}]})",
       "names the component Lock, which it does not have"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(Build(c.scene, error)) << c.scene;
    EXPECT_NE(error.find(c.message), std::string::npos) << "got: " << error << "\nwanted: " << c.message;
    // Destroyed objects leave at the end of a frame, so one step has to pass before the count can
    // show that nothing of the failed scene remains.
    world.Step();
    EXPECT_EQ(world.objectCount(), 1u) << c.scene;
  }
}

// A template is built when it is added, so a bad reference is reported against the template's own
// file and not first in some scene that uses it. A refused template is not registered either.
TEST_F(Loader, ATemplateThatDoesNotBuildIsRefusedWhenAdded) {
  std::string error;
  EXPECT_FALSE(loader.AddTemplate("Broken", json::parse(R"({"name": "B", "components": [{"type": "Hinge", "fields": {"frame": "Missing"}}]})"),
                                  "Broken.json", error));
  EXPECT_NE(error.find("Broken.json: object \"B\": component Hinge, field \"frame\": there is no object \"Missing\" in this template"),
            std::string::npos)
      << error;
  EXPECT_FALSE(loader.HasTemplate("Broken"));
  // This template names itself, so building it would go on without end; the limit on nesting turns
  // that into an error.
  EXPECT_FALSE(loader.AddTemplate("Loop", json::parse(R"({"template": "Loop"})"), "Loop.json", error));
  EXPECT_NE(error.find("nest deeper"), std::string::npos) << error;
}

// A data folder of our own: build list, templates and scenes.
struct Scenes : ::testing::Test {
  // The order of these members matters. The world and the manager are created from what stands
  // above them, and destruction runs in reverse, so the folder outlasts both.
  TempDir dir;
  World world;
  SceneManager& scenes = world.AddService<SceneManager>(world, dir.Path().string());

  // The files must be on disk before Init() reads them. Init() succeeds although broken.json has
  // text in a whole-number field, so a scene's contents are not checked until that scene is
  // loaded.
  void SetUp() override {
    ComponentRegistry::Global().Register<Hinge>();
    dir.Write("build.json", R"({"scenes": [{"name": "Menu", "file": "scenes/menu.json"},
                                       {"name": "SUBURBAN HOUSE", "file": "scenes/house.json"},
                                       {"name": "Broken", "file": "scenes/broken.json"}]})");
    dir.Write("templates/Door.json", R"({"name": "Door", "components": [{"type": "Hinge"}]})");
    dir.Write("scenes/menu.json", R"({"objects": [{"name": "Menu"}]})");
    dir.Write("scenes/house.json", R"({"objects": [{"name": "House", "children": [{"template": "Door"}]}]})");
    dir.Write("scenes/broken.json", R"({"objects": [{"name": "House", "components": [{"type": "Hinge", "fields": {"side": "left"}}]}]})");
    std::string error;
    ASSERT_TRUE(scenes.Init(error)) << error;
  }
};

// Indexes follow the order of the build list: 0 is Menu and 1 is SUBURBAN HOUSE. An empty optional
// means success. Outside a frame the load takes effect at once, which is why no Step() is needed
// before the lookups.
TEST_F(Scenes, LoadByIndexOrNameReplacesAllButWhatIsKept) {
  SceneObject& pools = world.CreateObject("Pools");
  // Without this mark Pools would go with the rest when a scene is loaded; it has to survive two
  // loads here.
  pools.SetKeepAcrossScenes(true);
  ASSERT_EQ(scenes.LoadScene(0), std::nullopt);
  EXPECT_NE(world.Find("Menu"), nullptr);
  ASSERT_EQ(scenes.LoadScene("SUBURBAN HOUSE"), std::nullopt);
  EXPECT_EQ(world.Find("Menu"), nullptr);
  EXPECT_NE(world.Find("House/Door"), nullptr);
  EXPECT_NE(world.Find("Pools"), nullptr);
  EXPECT_EQ(scenes.activeScene(), "SUBURBAN HOUSE");
  EXPECT_EQ(scenes.activeIndex(), 1);
  // The data templates are the world's, for the network service to create by name.
  ASSERT_NE(world.GetService<TemplateLibrary>(), nullptr);
  EXPECT_NE(world.GetService<TemplateLibrary>()->Create("Door"), nullptr);
}

TEST_F(Scenes, AFailedLoadKeepsTheSceneThatWasThere) {
  ASSERT_EQ(scenes.LoadScene(1), std::nullopt);
  // The new scene fails while being built, and the error comes back as the optional's value. The
  // active scene's name and objects must be unchanged afterwards.
  auto error = scenes.LoadScene("Broken");
  ASSERT_TRUE(error);
  EXPECT_NE(error->find("broken.json: object \"House\": component Hinge, field \"side\": expected a whole number, got \"left\"."),
            std::string::npos)
      << *error;
  EXPECT_EQ(scenes.activeScene(), "SUBURBAN HOUSE");
  world.Step();
  // Two objects are the House and its Door from the scene loaded first; a leftover House from the
  // broken file would make it three.
  EXPECT_EQ(world.objectCount(), 2u);
  // The list has three entries, so index 7 is out of range. It and the unknown name come back as
  // errors, not as crashes.
  EXPECT_TRUE(scenes.LoadScene(7));
  EXPECT_TRUE(scenes.LoadScene("Moon Base"));
}

class Switcher : public Component {
  BL_COMPONENT(Switcher, Component)
 protected:
  // Asks for a new scene from inside the scene that it replaces. The flag is written after the
  // call returns, so this component must outlive the call; that holds because a load asked for
  // during a frame waits for its end. The flag keeps later updates from asking again.
  void Update() override {
    if (!asked) SceneManager::Of(world())->LoadScene(1);
    asked = true;
  }
  bool asked = false;
};

// A single Step() covers both halves: the request during Update() and the swap at the end of the
// same frame.
TEST_F(Scenes, ALoadAskedForInAFrameHappensAtItsEnd) {
  ASSERT_EQ(scenes.LoadScene(0), std::nullopt);
  world.Find("Menu")->AddComponent<Switcher>();
  world.Step();
  EXPECT_EQ(world.Find("Menu"), nullptr);
  EXPECT_NE(world.Find("House"), nullptr);
}

// The same manager is initialised three times, so a failed Init() must leave it able to report the
// next problem: no file, then a wrong type, then truncated JSON.
TEST(SceneBuildList, BadBuildListsSayWhy) {
  TempDir dir;
  World world;
  SceneManager scenes(world, dir.Path().string());
  std::string error;
  EXPECT_FALSE(scenes.Init(error));
  EXPECT_NE(error.find("build.json: cannot be read."), std::string::npos) << error;
  // The temporary stream closes at the end of the statement, which flushes the text before Init()
  // reads it. Opening it again below truncates the earlier contents.
  std::ofstream(dir / "build.json") << R"({"scenes": [{"name": 3}]})";
  EXPECT_FALSE(scenes.Init(error));
  EXPECT_NE(error.find("field \"scenes[0]\""), std::string::npos) << error;
  std::ofstream(dir / "build.json") << R"({"scenes": [)";
  EXPECT_FALSE(scenes.Init(error));
  EXPECT_NE(error.find("is not valid JSON"), std::string::npos) << error;
}

}  // namespace
}  // namespace bl::test
