/*
 * Tests GameManager in small simulated worlds: ratings, the draws at mission start, loading,
 * votes, timed effects, terrain settings, spectating and leaving. BuildMission creates a manager
 * with its hostiles, and the scripted lists are filled while an AwakeGuard is held, because the
 * manager acts on them as it wakes. Tests about several clients build the same scene in each world
 * of a Room, then call hub.Step so that messages travel before results are compared. Tests for one
 * client use a world in offline mode, where the service and its room must exist before the manager
 * is built.
 */
#include <gtest/gtest.h>

#include "core/GameManager.h"
#include "core/MissionCharacter.h"
#include "core/SettingsKeys.h"
#include "core/SettingsService.h"
#include "platform/net/NetFixtures.h"
#include "platform/render/Terrain.h"
#include "platform/store/SettingsStore.h"

namespace bl::test {
namespace {

TEST(MissionResult, RatingsByUnauthorisedForce) {
  // The letter falls by one for each unauthorised use of force and stops at E: 4 and 9 give the
  // same result. F is kept for a failed mission, where the count makes no difference, as the
  // second loop checks with 0, 3 and 7.
  const std::vector<std::pair<int32_t, std::string>> accomplished = {{0, "A"}, {1, "B"}, {2, "C"}, {3, "D"}, {4, "E"}, {9, "E"}};
  for (const auto& [force, letter] : accomplished) EXPECT_EQ(GameManager::Rating(true, force), letter) << force;
  for (int32_t force : {0, 3, 7}) EXPECT_EQ(GameManager::Rating(false, force), "F");
}

TEST(MissionResult, OnlyABetterRatingReplacesTheStoredOne) {
  // Each row is the stored rating, the one just reached and what must be stored afterwards. A
  // letter nearer to A wins, so C then B stores B, while B then C keeps B.
  const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
      {"", "C", "C"},  // nothing stored reads "-"
      {"C", "B", "B"},
      {"B", "C", "B"},
      {"F", "E", "E"},
      {"A", "A", "A"},
  };
  for (const auto& [stored, reached, expected] : cases) {
    SettingsStore store;
    // The empty case leaves the key out altogether instead of storing an empty string, so the
    // first row covers a store that has never held a rating.
    if (!stored.empty()) store.SetString("houseRating", stored);
    GameManager::StoreBestRating(store, "houseRating", reached);
    EXPECT_EQ(store.GetString("houseRating"), expected) << stored << " then " << reached;
  }
}

// A mission manager with five removable hostiles, on each client of a room.
struct Mission {
  GameManager* manager;
  std::vector<SceneObject*> hostiles;
};
// The view id has to be the same for the same manager on every client, so it defaults to 3; a
// second manager in one world is given another id. Without a view the manager still runs but
// cannot address the other clients.
Mission BuildMission(World& world, int32_t toDisable, bool withView = true, int32_t viewId = 3) {
  // Holds back waking until the function returns. Otherwise AddComponent would wake the manager
  // before its enemies and counts are set.
  World::AwakeGuard guard(world);
  Mission m;
  for (int i = 0; i < 5; ++i) m.hostiles.push_back(&world.CreateObject("Hostile" + std::to_string(i)));
  SceneObject& o = world.CreateObject("GameManager");
  if (withView) o.AddComponent<net::NetworkView>().SetViewId(viewId);
  m.manager = &o.AddComponent<GameManager>();
  for (SceneObject* h : m.hostiles) m.manager->enemies.emplace_back(*h);
  m.manager->noOfEnemiesToDisable = toDisable;
  m.manager->noOfEnemies = 5;
  return m;
}

// One flag per hostile in creation order. That order is the same in every world, so two clients
// can be compared flag by flag.
std::vector<bool> Active(const Mission& m) {
  std::vector<bool> out;
  for (SceneObject* h : m.hostiles) out.push_back(h->activeSelf());
  return out;
}

long Removed(const Mission& m) {
  auto active = Active(m);
  return std::count(active.begin(), active.end(), false);
}

TEST(MissionStart, TheMasterRemovesTheSameHostilesOnEveryClient) {
  Room room(3);
  std::vector<Mission> missions;
  for (int i = 0; i < 3; ++i) missions.push_back(BuildMission(room.world(i), 2));
  room.hub.Step(2);
  // The whole pattern is compared, not just the number removed: two clients that each removed two
  // different hostiles would agree on the count and still fail here.
  auto master = Active(missions[0]);
  EXPECT_EQ(Removed(missions[0]), 2);
  for (int i = 1; i < 3; ++i) EXPECT_EQ(Active(missions[static_cast<size_t>(i)]), master) << i;
  EXPECT_EQ(missions[1].manager->noOfEnemies, 5);  // removals do not lower the count
}

TEST(MissionStart, NothingToRemoveAndMoreThanThereIsAreBothHandled) {
  World world;
  auto& s = world.AddService<net::NetworkService>(world);
  s.SetOfflineMode(true);
  // The room is open before any manager wakes, so the removals are already done when BuildMission
  // returns and this test needs no step.
  s.CreateRoom("OfflineRoom", {});
  Mission none = BuildMission(world, 0, true, 3);
  EXPECT_EQ(Removed(none), 0);
  Mission greedy = BuildMission(world, 9, true, 4);  // more than its list holds: stops when none is left
  EXPECT_EQ(Removed(greedy), 5);
  // Nine were asked for and five could go, so the count stops at 9 - 5 = 4.
  EXPECT_EQ(greedy.manager->noOfEnemiesToDisable, 4);
  Mission blind = BuildMission(world, 2, false);  // without a view the count runs down, nothing goes
  EXPECT_EQ(blind.manager->noOfEnemiesToDisable, 0);
  EXPECT_EQ(Removed(blind), 0);
}

TEST(MissionStart, TrapsAndTheBombSpotAreDrawnOnceForTheLevel) {
  World world(WorldOptions{.seed = 11});
  // Kept behind a pointer so that the guard can be released in the middle of the test, once every
  // list is filled.
  auto guard = std::make_unique<World::AwakeGuard>(world);
  SceneObject& o = world.CreateObject("GameManager");
  auto& m = o.AddComponent<GameManager>();
  m.hasTraps = true;
  m.noOfTraps = 2;
  std::vector<SceneObject*> traps;
  for (int i = 0; i < 4; ++i) {
    traps.push_back(&world.CreateObject("Trap" + std::to_string(i)));
    // Traps start switched off; the manager arms the ones it draws by making them active.
    traps.back()->SetActive(false);
    m.traps.emplace_back(*traps.back());
  }
  m.bombMode = true;
  m.c4 = world.CreateObject("C4");
  for (int i = 0; i < 3; ++i) {
    SceneObject& spot = world.CreateObject("Spot" + std::to_string(i));
    // The spots lie at x = 1, 2 and 3, so the bomb's x alone tells which one was drawn. The test
    // accepts any of them and does not depend on the seed.
    spot.transform().SetPosition({static_cast<float>(i + 1), 0, 0});
    m.bombTransforms.emplace_back(spot);
  }
  guard.reset();  // the manager wakes with its lists set
  EXPECT_EQ(std::count_if(traps.begin(), traps.end(), [](SceneObject* t) { return t->activeSelf(); }), 2);
  EXPECT_EQ(m.traps.size(), 4u);  // the list stays whole, so the master's indices mean the same everywhere
  float x = m.c4->transform().position().x;
  EXPECT_TRUE(x == 1.f || x == 2.f || x == 3.f) << x;
}

TEST(MissionStart, EveryClientMeetsTheMastersTrapsAndBomb) {
  Room room(3);  // each client has its own seed, so its own draw would differ
  struct Level {
    GameManager* manager;
    std::vector<SceneObject*> traps;
  };
  std::vector<Level> levels;
  for (int c = 0; c < 3; ++c) {
    World& w = room.world(c);
    World::AwakeGuard guard(w);
    Level level;
    for (int i = 0; i < 6; ++i) {
      level.traps.push_back(&w.CreateObject("Trap" + std::to_string(i)));
      level.traps.back()->SetActive(false);
    }
    SceneObject& o = w.CreateObject("GameManager");
    o.AddComponent<net::NetworkView>().SetViewId(3);
    level.manager = &o.AddComponent<GameManager>();
    for (SceneObject* t : level.traps) level.manager->traps.emplace_back(*t);
    level.manager->hasTraps = true;
    level.manager->noOfTraps = 3;
    level.manager->bombMode = true;
    level.manager->c4 = w.CreateObject("C4");
    for (int i = 0; i < 4; ++i) {
      SceneObject& spot = w.CreateObject("Spot" + std::to_string(i));
      spot.transform().SetPosition({static_cast<float>(i + 1), 0, 0});
      level.manager->bombTransforms.emplace_back(spot);
    }
    levels.push_back(level);
  }
  room.hub.Step(2);
  auto armed = [](const Level& l) {
    std::vector<bool> out;
    for (SceneObject* t : l.traps) out.push_back(t->activeSelf());
    return out;
  };
  const auto master = armed(levels[0]);
  // Checked before the clients are compared, since a level where nobody armed anything would also
  // match everywhere.
  EXPECT_EQ(std::count(master.begin(), master.end(), true), 3);
  for (int c = 1; c < 3; ++c) {
    EXPECT_EQ(armed(levels[static_cast<size_t>(c)]), master) << "client " << c + 1;
    EXPECT_EQ(levels[static_cast<size_t>(c)].manager->c4->transform().position(),
              levels[0].manager->c4->transform().position());
  }
  // The spots have x from 1 to 4, so 0 belongs to none of them. This rules out clients that agree
  // only because no bomb was moved.
  EXPECT_NE(levels[0].manager->c4->transform().position().x, 0.f);
}

// Stands in for a player's character: the tests set alive and mine to steer the manager's choices,
// and the other fields record what the manager told it.
class Character : public Component, public MissionCharacter {
  BL_COMPONENT(Character, Component)
 public:
  void DeActivateLoadingScreen() override { loadingScreenShown = false; }
  bool IsAlive() const override { return alive; }
  bool IsMine() const override { return mine; }
  void ShowToSpectator() override { viewShown = true; }
  void HideFromSpectator() override { viewShown = false; }
  void NobodyToSpectate() override { toldNobody = true; }
  bool loadingScreenShown = true;
  bool alive = true;
  bool mine = false;
  bool viewShown = false;  // the screen looks through its eyes
  bool toldNobody = false;
};

TEST(MissionLoading, ScreensLiftWhenEveryMembersCharacterExistsAndTheRoomCloses) {
  Room room(2, 4);
  auto mission = BuildMission(room.world(0), 0);
  room.hub.Step(2);
  // Room was given 4 as its second argument, yet the limit reads 2, the number of members, so
  // nobody else fits in. It drops to 1 below when the second client leaves.
  EXPECT_EQ(room.service(0).currentRoom()->options.maxPlayers, 2);  // the limit follows the membership
  std::vector<Character*> characters;
  for (int i = 0; i < 2; ++i) {
    SceneObject& c = room.world(0).CreateObject("Player" + std::to_string(i));
    c.SetTag("Player");
    characters.push_back(&c.AddComponent<Character>());
    room.hub.Step(30);
    // With two members, one character is not enough: isLoaded must be false after the first and
    // true after the second.
    EXPECT_EQ(mission.manager->isLoaded, i == 1) << "after character " << i;
  }
  // The screens are checked only after 70 more steps, so do not take isLoaded as a sign that they
  // have already lifted.
  room.hub.Step(70);
  for (Character* c : characters) EXPECT_FALSE(c->loadingScreenShown);

  room.service(1).LeaveRoom();
  room.hub.Step(3);
  EXPECT_EQ(room.service(0).currentRoom()->options.maxPlayers, 1);
}

TEST(MissionVotes, EveryClientCountsEveryVote) {
  Room room(3);
  std::vector<Mission> missions;
  for (int i = 0; i < 3; ++i) missions.push_back(BuildMission(room.world(i), 0));
  missions[1].manager->VoteIncreaseRPC();
  missions[2].manager->VoteIncreaseRPC();
  // The other client's vote is still on its way, so only the voter's own counts. The total of 2
  // after the steps also shows that a voter does not count itself twice.
  EXPECT_EQ(missions[1].manager->votes, 1);  // at once for the voter
  room.hub.Step(2);
  for (const Mission& m : missions) EXPECT_EQ(m.manager->votes, 2);
}

struct OfflineMission : ::testing::Test {
  World world;
  SettingsStore store;
  net::NetworkService& service = world.AddService<net::NetworkService>(world);
  GameManager* manager = nullptr;
  int32_t nextView = 3;
  void SetUp() override {
    world.AddService<SettingsService>(store);
    service.SetOfflineMode(true);
    service.CreateRoom("OfflineRoom", {});
  }
  // The designer callback runs after the defaults but before the manager wakes, because this outer
  // guard outlasts the one inside BuildMission. Calling Build again adds another manager under the
  // next view id and points manager at the new one.
  void Build(std::function<void(GameManager&)> designer = {}) {
    World::AwakeGuard guard(world);
    manager = BuildMission(world, 0, true, nextView++).manager;
    for (const char* name : {"PP", "Flash", "Gas"}) world.CreateObject(name).SetActive(false);
    manager->postEffects = world.FindAny("PP");
    manager->postEffectsFlash = world.FindAny("Flash");
    manager->postEffectsGas = world.FindAny("Gas");
    if (designer) designer(*manager);
  }
};

TEST_F(OfflineMission, FlashAndGasEndOnTheirTimersAndThePostProcessingReturnsOnlyAtTopQuality) {
  // Stored before Build, because the manager reads it while waking.
  store.SetInt("pp", 1);
  Build();
  EXPECT_TRUE(manager->postEffects->activeSelf());  // "pp" stored as 1
  manager->ActivateFlashPostEffects();
  EXPECT_FALSE(manager->postEffects->activeSelf());
  EXPECT_TRUE(manager->postEffectsFlash->activeSelf());
  // 7 * 60 + 1 = 421 steps take the flash past its end; the gas below gets 601.
  for (int i = 0; i < 7 * 60 + 1; ++i) world.Step();
  EXPECT_FALSE(manager->postEffectsFlash->activeSelf());
  EXPECT_FALSE(manager->postEffects->activeSelf());  // quality is not 3
  // Changed without a new Build, so the quality must be read when an effect ends or starts, not
  // just once at waking.
  store.SetInt("QualityValue", 3);
  manager->ActivateGasPostEffects();
  for (int i = 0; i < 10 * 60 + 1; ++i) world.Step();
  EXPECT_FALSE(manager->postEffectsGas->activeSelf());
  EXPECT_TRUE(manager->postEffects->activeSelf());
}

TEST_F(OfflineMission, TerrainSettingsAreAppliedAndStoredOnlyWithATerrain) {
  Build();
  manager->ChangePixelError(3);
  EXPECT_FALSE(store.HasKey("pError"));  // no terrain: nothing stored
  store.SetFloat("dDensity", 0.8f);
  auto& terrain = world.CreateObject("Terrain").AddComponent<Terrain>();
  // The first manager woke without a terrain, so a second one is built with the terrain set before
  // it wakes and applies the stored density.
  Build([&](GameManager& m) { m.terrain = &terrain; });
  EXPECT_FLOAT_EQ(terrain.detailObjectDensity, 0.8f);
  EXPECT_FLOAT_EQ(terrain.heightmapPixelError, 1.f);  // the stored default
  manager->ChangePixelError(3);
  manager->ChangeDetailDistance(80);
  EXPECT_FLOAT_EQ(terrain.heightmapPixelError, 3.f);
  EXPECT_FLOAT_EQ(store.GetFloat("pError"), 3.f);
  EXPECT_FLOAT_EQ(store.GetFloat("dDistance"), 80.f);
}

TEST_F(OfflineMission, ADeadPlayerFollowsEachLivingTeammateInTurn) {
  Build();
  auto character = [&](std::string name, bool mine, bool alive) -> Character& {
    SceneObject& p = world.CreateObject(std::move(name));
    p.SetTag("Player");
    auto& c = p.AddComponent<Character>();
    c.mine = mine;
    // Before anyone dies, the view belongs to this client's own character.
    c.viewShown = mine;
    c.alive = alive;
    return c;
  };
  Character& mate1 = character("Mate1", false, true);  // found before this client's own
  Character& own = character("Own", true, true);
  Character& fallen = character("Fallen", false, false);
  Character& mate2 = character("Mate2", false, true);

  manager->SpectatePlayer();
  EXPECT_TRUE(own.viewShown);  // a living player keeps its own eyes
  EXPECT_FALSE(mate1.viewShown);

  own.alive = false;
  // Joins the names of all characters whose view is shown, so a previous view left on would read
  // "Mate1Mate2" and fail the comparison.
  auto watched = [&] {
    std::string out;
    for (Character* c : {&mate1, &own, &fallen, &mate2})
      if (c->viewShown) out += c->gameObject().name();
    return out;
  };
  // The turn goes Mate1, then past Own and Fallen to Mate2, then round to Mate1 again.
  const std::vector<std::string> presses = {"Mate1", "Mate2", "Mate1"};  // the dead are passed over
  for (const std::string& expected : presses) {
    manager->SpectatePlayer();
    EXPECT_EQ(watched(), expected);
  }
  mate1.alive = false;  // the one followed dies
  manager->SpectatePlayer();
  EXPECT_EQ(watched(), "Mate2");
  EXPECT_FALSE(own.toldNobody);
  mate2.alive = false;
  manager->SpectatePlayer();
  // With no teammate alive, the message goes to this client's own character.
  EXPECT_TRUE(own.toldNobody);
  EXPECT_EQ(watched(), "Mate2");  // the view stays where it was
}

TEST(MissionLeaving, TheMasterHandsOverToTheLastJoinerAndStaysConnected) {
  Room room(3);
  std::vector<Mission> missions;
  for (int i = 0; i < 3; ++i) missions.push_back(BuildMission(room.world(i), 0));
  room.hub.Step(2);
  missions[0].manager->ExitButton_OnClick();
  room.hub.Step(3);
  // Actor 3 is the last to join; actor 2 would be the next in line. Both remaining clients are
  // asked, since they must agree on the master.
  EXPECT_EQ(room.service(1).masterActor(), 3);
  EXPECT_EQ(room.service(2).masterActor(), 3);
  EXPECT_FALSE(room.service(0).InRoom());
  EXPECT_TRUE(room.service(0).IsConnected());
}

TEST(MissionLeaving, AMasterAloneTakesThePlainPathToTheMenu) {
  Room room(1);
  AddCounterTemplate(room.world(0));
  auto mission = BuildMission(room.world(0), 0);
  SceneObject* mine = room.service(0).Instantiate("Counter", {}, glm::quat(1, 0, 0, 0));
  // The tag lets the check below look for the character and find that leaving removed it.
  mine->SetTag("Player");
  room.hub.Step(2);
  mission.manager->ExitButton_OnClick();
  room.hub.Step(3);
  // Nobody is left to take over, so this exit ends the connection too, unlike the handover above,
  // which only leaves the room.
  EXPECT_FALSE(room.service(0).IsConnected());
  EXPECT_EQ(room.world(0).FindWithTag("Player"), nullptr);
  EXPECT_TRUE(room.heard[0]->Saw("disconnected: The client disconnected."));
}

}  // namespace
}  // namespace bl::test
