/*
 * Runs the way a client gets into a level and receives a character there, with worlds, rooms and a
 * network hub built by the tests. Helpers put a "Player" template and a level with four spawn
 * points into a world; the template is registered before the level is built. The spawning tests
 * then step the world or the hub and look at what appeared on each client. Other tests drive
 * OfflineCheck through connecting, creating a room and loading a level, and follow its loading
 * panel when one of these fails.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "core/MatchManager.h"
#include "core/RemoteCalls.h"
#include "core/OfflineCheck.h"
#include "core/PlayerSpawner.h"
#include "core/SpawnManager.h"
#include "platform/engine/SceneManager.h"
#include "platform/net/NetworkView.h"
#include "platform/net/RoomHost.h"
#include "platform/net/NetFixtures.h"
#include "platform/ui/Label.h"
#include "support/LogCapture.h"
#include "support/TempDir.h"

namespace bl::test {
namespace {

void AddCharacterTemplate(World& world) {
  auto* library = world.GetService<TemplateLibrary>();
  if (!library) library = &world.AddService<TemplateLibrary>(world);
  library->Add("Player", [](World& w) -> SceneObject& {
    SceneObject& o = w.CreateObject("Player");
    o.SetTag("Player");
    o.AddComponent<net::NetworkView>();
    return o;
  });
}

// The level's spawner with four points along x, and a spawn-index dispenser, on one client.
struct Level {
  PlayerSpawner* spawner;
  SpawnManager* dispenser;
};
Level BuildLevel(World& world) {
  // Components added under the guard wake when it goes out of scope, so the spawner first runs
  // with its view id and spawn points in place. Without it PlayerSpawner would wake with an empty
  // list.
  World::AwakeGuard guard(world);
  SceneObject& root = world.CreateObject("Spawner");
  // The ids 1 and 2 are the same in each world built here, which lets the views on different
  // clients be matched to each other.
  root.AddComponent<net::NetworkView>().SetViewId(1);
  auto& spawner = root.AddComponent<PlayerSpawner>();
  for (int i = 0; i < 4; ++i) {
    SceneObject& point = world.CreateObject("Point" + std::to_string(i));
    // Point i stands at x = 2i and is turned by 90i degrees, so point 2 is at (4, 0, 5) with an
    // angle of 180. Position and angle together tell which point a character took.
    point.transform().SetPosition({static_cast<float>(i) * 2, 0, 5});
    point.transform().SetEulerAngles({0, 90.f * static_cast<float>(i), 0});
    spawner.spawnPoints.emplace_back(point);
  }
  SceneObject& dispenserObject = world.CreateObject("SpawnManager");
  dispenserObject.AddComponent<net::NetworkView>().SetViewId(2);
  auto& dispenser = dispenserObject.AddComponent<SpawnManager>();
  dispenser.spawnPoints = spawner.spawnPoints;
  return {&spawner, &dispenser};
}

std::vector<SceneObject*> Characters(World& w) { return w.FindAllWithTag("Player"); }

TEST(Spawning, OfflineThereIsOneCharacterAtTheFirstPoint) {
  World world;
  auto& service = world.AddService<net::NetworkService>(world);
  AddCharacterTemplate(world);
  // Offline mode and the room come first, since BuildLevel wakes the spawner before it returns.
  service.SetOfflineMode(true);
  service.CreateRoom("OfflineRoom", {});
  BuildLevel(world);
  world.Step();
  auto characters = Characters(world);
  ASSERT_EQ(characters.size(), 1u);
  EXPECT_EQ(characters[0]->transform().position(), glm::vec3(0, 0, 5));
  EXPECT_TRUE(characters[0]->GetComponent<net::NetworkView>()->isMine());
}

TEST(Spawning, EachMemberIsCreatedAtItsPointByItsOwnClient) {
  Room room(3);
  for (int i = 0; i < 3; ++i) {
    AddCharacterTemplate(room.world(i));
    BuildLevel(room.world(i));
  }
  room.hub.Step(4);
  for (int c = 0; c < 3; ++c) {
    auto characters = Characters(room.world(c));
    ASSERT_EQ(characters.size(), 3u) << "client " << c;
    for (SceneObject* character : characters) {
      auto* view = character->GetComponent<net::NetworkView>();
      int32_t member = view->ownerActor() - 1;  // actors 1, 2, 3 in member order
      // Actor 3 gives member 2, expected at (4, 0, 5) and 180 degrees on each of the three
      // clients, though only client 2 owns it.
      EXPECT_EQ(character->transform().position(), glm::vec3(static_cast<float>(member) * 2, 0, 5));
      EXPECT_NEAR(character->transform().eulerAngles().y, 90.f * static_cast<float>(member), 1e-3f);
      EXPECT_EQ(view->isMine(), member == c);
    }
  }
}

TEST(Spawning, TheSharedSpawnIndexRunsToTheLimitThenRestarts) {
  Room room(2, 4);
  std::vector<SpawnManager*> dispensers;
  for (int i = 0; i < 2; ++i) dispensers.push_back(BuildLevel(room.world(i)).dispenser);
  std::vector<int32_t> handedOut;
  for (int n = 0; n < 6; ++n) {
    // The caller's own index is read before the hub steps, so the call has to change it at once;
    // one step later the other client must hold the same number.
    dispensers[1]->GetSpawnPoint();
    handedOut.push_back(dispensers[1]->index);
    room.hub.Step();
    EXPECT_EQ(dispensers[0]->index, dispensers[1]->index);
  }
  // Index 4 is handed out too, so the run is five values long before it returns to 0.
  EXPECT_EQ(handedOut, (std::vector<int32_t>{0, 1, 2, 3, 4, 0}));
}

TEST(Spawning, ALevelEnteredWithoutAConnectionGoesBackToTheMenu) {
  TempDir dir;
  std::filesystem::create_directories(dir / "scenes");
  std::filesystem::create_directories(dir / "templates");
  std::ofstream(dir / "build.json") << R"({"scenes": [{"name": "Menu", "file": "scenes/menu.json"},
                                                     {"name": "House", "file": "scenes/house.json"}]})";
  std::ofstream(dir / "scenes/menu.json") << R"({"objects": [{"name": "Menu"}]})";
  std::ofstream(dir / "scenes/house.json") << R"({"objects": [{"name": "Match", "components": [{"type": "MatchManager"}]}]})";
  // The House scene names its component by type, so the type must be in the registry before the
  // loader meets it.
  ComponentRegistry::Global().Register<MatchManager>();
  World world;
  world.AddService<net::NetworkService>(world);
  auto& scenes = world.AddService<SceneManager>(world, dir.Path().string());
  std::string error;
  ASSERT_TRUE(scenes.Init(error)) << error;
  // Loading House succeeds as such, with nullopt for no error; it is the MatchManager in it that
  // leads back to Menu, checked after one step.
  ASSERT_EQ(scenes.LoadScene("House"), std::nullopt);
  world.Step();
  EXPECT_EQ(scenes.activeScene(), "Menu");
}

TEST(Spawning, TheOfflinePathIntoALevel) {
  World world;
  auto& service = world.AddService<net::NetworkService>(world);
  std::vector<std::string> loaded;
  // Stands in for the scene loader: it notes the name and reports success at once, with nullopt as
  // the absence of an error.
  service.SetLevelLoader([&](std::string_view level, const net::NetworkService::LevelDone& done) {
    loaded.emplace_back(level);
    done(std::nullopt);
  });
  SceneObject& panel = world.CreateObject("LoadingPanel");
  panel.SetActive(false);
  auto& check = world.CreateObject("OfflineCheck").AddComponent<OfflineCheck>();
  check.loadingPanel = panel;
  // The order is that of a player pressing the buttons: offline mode, then a room, then the panel,
  // and after that the load, which is refused without a room.
  for (const char* button : {"ConnectOffline", "CreateRoomQuick", "ActivateLoadingPanel"})
    EXPECT_EQ(check.CallMethod(button, {}, static_cast<MethodKinds>(MethodKind::Button)), CallResult::Ok);
  std::vector<Value> level{std::string("SUBURBAN HOUSE")};
  EXPECT_EQ(check.CallMethod("LoadSceneByName", level, static_cast<MethodKinds>(MethodKind::Button)), CallResult::Ok);
  EXPECT_TRUE(service.offlineMode());
  EXPECT_EQ(service.currentRoom()->name, "OfflineRoom");
  EXPECT_TRUE(panel.activeSelf());
  EXPECT_EQ(loaded, std::vector<std::string>{"SUBURBAN HOUSE"});
  check.OfflineLeaveRoom();
  {
    // Out of the room the load is refused, and the menu is not left behind a loading panel.
    LogCapture log;
    check.ActivateLoadingPanel();
    check.LoadSceneByName("SUBURBAN HOUSE");
    EXPECT_FALSE(panel.activeSelf());
    EXPECT_EQ(loaded.size(), 1u);
    ASSERT_EQ(log.Warnings().size(), 1u);
    EXPECT_NE(log.Warnings()[0].find("not the master client of a room"), std::string::npos) << log.Warnings()[0];
  }
  check.ConnectOnline();
  EXPECT_FALSE(service.offlineMode());
  EXPECT_FALSE(service.IsConnected());
}

TEST(Spawning, ALevelThatDoesNotLoadSaysWhyOnTheLoadingPanelThenFreesTheMenu) {
  World world;
  auto& service = world.AddService<net::NetworkService>(world);
  service.SetLevelLoader([](std::string_view, const net::NetworkService::LevelDone& done) {
    done("the scene file is broken.");
  });
  SceneObject& panel = world.CreateObject("LoadingPanel");
  auto& text = world.CreateObject("LoadingText", &panel).AddComponent<Label>();
  text.text = "LOADING";
  panel.SetActive(false);
  OfflineCheck* made = nullptr;
  {
    World::AwakeGuard guard(world);  // the fields are set before it wakes, as a scene sets them
    made = &world.CreateObject("OfflineCheck").AddComponent<OfflineCheck>();
    made->loadingPanel = panel;
    made->loadingText = text;
  }
  OfflineCheck& check = *made;
  check.ConnectOffline();
  check.CreateRoomQuick();
  // The second round shows that the label gets its "LOADING" text back after a failure message,
  // and that the display time runs again from the start.
  for (int attempt = 0; attempt < 2; ++attempt) {
    check.ActivateLoadingPanel();
    EXPECT_EQ(text.text, "LOADING");
    LogCapture log;
    check.LoadSceneByName("SUBURBAN HOUSE");
    EXPECT_EQ(text.text, "\"SUBURBAN HOUSE\" could not load: the scene file is broken.");
    EXPECT_EQ(service.currentRoom()->level, "");
    // Runs to 0.1 s short of the display time, where the panel must still be up. The 12 frames
    // after it add 0.2 s and carry the clock past the end.
    for (float t = 0.f; t < check.failureShowTime - 0.1f; t += 1.f / 60.f) world.Step(1.f / 60.f);
    EXPECT_TRUE(panel.activeSelf());
    for (int f = 0; f < 12; ++f) world.Step(1.f / 60.f);
    EXPECT_FALSE(panel.activeSelf());
  }
}

// The menu's loading panel with its label and the component that drives it, on a client of the hub.
struct MenuClient {
  explicit MenuClient(net::Hub& hub) : world(hub.AddClient()), service(net::Hub::ServiceOf(world)) {
    World::AwakeGuard guard(world);  // the fields are set before it wakes, as a scene sets them
    panel = &world.CreateObject("LoadingPanel");
    text = &world.CreateObject("LoadingText", panel).AddComponent<Label>();
    text->text = "LOADING";
    panel->SetActive(false);
    check = &world.CreateObject("OfflineCheck").AddComponent<OfflineCheck>();
    check->loadingPanel = *panel;
    check->loadingText = *text;
  }
  // Members initialise in the order they are declared, and service is looked up from world, so
  // world has to stay first.
  World& world;
  net::NetworkService& service;
  SceneObject* panel;
  Label* text;
  OfflineCheck* check;
};

TEST(Spawning, WhyTheServiceRefusedOrDroppedThisClientShowsOnTheLoadingPanel) {
  struct Case {
    const char* what;
    std::function<void(net::Hub&, MenuClient&)> before;  // with the panel down
    std::function<void(net::Hub&, MenuClient&)> fail;    // with the panel up
    std::string why;
  };
  auto connect = [](net::Hub& hub, MenuClient& c) {
    c.service.Connect("1.0", "local");
    hub.Step(2);
  };
  const std::vector<Case> cases = {
      {"a busy server", [](net::Hub& hub, MenuClient&) { hub.host().SetBusy(true); },
       [](net::Hub&, MenuClient& c) { c.service.Connect("1.0", "local"); }, std::string(net::kServerBusy)},
      {"a region the server does not serve", {}, [](net::Hub&, MenuClient& c) { c.service.Connect("1.0", "mars"); },
       "This server does not serve the region \"mars\"."},
      {"a taken room name",
       [&](net::Hub& hub, MenuClient& c) {
         // This client connects but stays out of a room; a second client creates "Alpha" first, so
         // the later CreateRoom meets a name in use.
         connect(hub, c);
         World& other = hub.AddClient();
         net::Hub::ServiceOf(other).Connect("1.0", "local");
         hub.Step(2);
         net::Hub::ServiceOf(other).CreateRoom("Alpha", {});
         hub.Step(2);
       },
       [](net::Hub&, MenuClient& c) { c.service.CreateRoom("Alpha", {}); },
       "A room named \"Alpha\" exists already."},
      {"a lost connection", connect, [](net::Hub& hub, MenuClient& c) { hub.Drop(c.world); },
       "The connection to the server was lost."},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    net::Hub hub;
    MenuClient c(hub);
    // The region case has no preparation, and calling an empty std::function would throw.
    if (k.before) k.before(hub, c);
    c.check->ActivateLoadingPanel();
    k.fail(hub, c);
    hub.Step(3);
    EXPECT_EQ(c.service.lastError(), k.why);
    EXPECT_EQ(c.text->text, k.why);
    // The message may have come up during the three steps above, so up to 0.05 s is already gone,
    // counting a hub step as 1/60 s; the 0.1 s margin covers that.
    for (float t = 0.f; t < c.check->failureShowTime - 0.1f; t += 1.f / 60.f) hub.Step(1);
    EXPECT_TRUE(c.panel->activeSelf());
    hub.Step(12);
    EXPECT_FALSE(c.panel->activeSelf());
  }
}

TEST(Spawning, AFailureWithTheLoadingPanelDownIsNotShownWhenItComesUp) {
  net::Hub hub;
  MenuClient c(hub);
  c.service.Connect("1.0", "mars");
  hub.Step(3);
  // Makes sure the failure really happened before the panel comes up; otherwise the checks below
  // would pass without testing anything.
  ASSERT_FALSE(c.service.lastError().empty());
  c.check->ActivateLoadingPanel();
  hub.Step(3);
  EXPECT_EQ(c.text->text, "LOADING");
  EXPECT_TRUE(c.panel->activeSelf());
}

}  // namespace
}  // namespace bl::test

namespace bl::test {
namespace {

TEST(Spawning, ReceiversMatchTheListOfRemoteCalls) {
  const ComponentType* types[] = {&ComponentType::Of<PlayerSpawner>(), &ComponentType::Of<SpawnManager>()};
  // An empty result means that the receivers of these two types agree with the list. A further
  // component type with remote calls has to be added to the array to be covered here.
  EXPECT_TRUE(rpc::VerifyRemoteCalls(types).empty());
}

}  // namespace
}  // namespace bl::test
