// Players in one room on the in-process hub, started the way the game starts them: what one
// client's player does, the other clients see and hear on their copies, and every client keeps
// the same account of the mission.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include <glm/geometric.hpp>

#include "app/ClientSession.h"
#include "core/GameManager.h"
#include "core/GrenadeTargets.h"
#include "core/StartUpInventory.h"
#include "platform/audio/AudioLog.h"
#include "platform/engine/MathUtil.h"
#include "platform/engine/SceneManager.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/QualitySettings.h"
#include "platform/store/SettingsStore.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "player/Gun.h"
#include "player/Player.h"
#include "support/TempDir.h"

namespace bl::test {
namespace {

// A room of clients on the in-process hub, in the house, each with its character and the
// others' copies.
class PlayersInARoom : public ::testing::Test {
 protected:
  void Start(int clients, std::optional<std::filesystem::path> profiles = std::nullopt) {
    SessionOptions options;
    options.clients = clients;
    options.profileDir = std::move(profiles);
    options.scene = "SUBURBAN HOUSE";
    std::string error;
    session = ClientSession::Start(options, nullptr, error);
    ASSERT_TRUE(session) << error;
    const auto everyone = static_cast<size_t>(clients);
    auto allThere = [&] {
      for (int c = 1; c <= clients; ++c)
        if (Players(c).size() != everyone) return false;
      return true;
    };
    for (int f = 0; f < 120 && !allThere(); ++f) session->Step();
    ASSERT_TRUE(allThere());
  }

  std::vector<Player*> Players(int client) const {
    std::vector<Player*> out;
    for (SceneObject* o : session->world(client).FindAllWithTag("Player"))
      if (auto* p = o->GetComponent<Player>()) out.push_back(p);
    return out;
  }
  // On this client, the character that member `owner` drives.
  Player& CharacterOf(int client, int owner) const {
    for (Player* p : Players(client))
      if (p->gameObject().GetComponent<net::NetworkView>()->ownerActor() == owner) return *p;
    ADD_FAILURE() << "client " << client << " has no character of member " << owner;
    return *Players(client).front();
  }
  Input& InputOf(int client) const { return Input::Of(session->world(client)); }
  // A key pressed for one frame on one client.
  void Tap(int client, KeyCode key) {
    InputOf(client).PressKey(key);
    session->Step();
    InputOf(client).ReleaseKey(key);
  }
  void Seconds(float s) {
    for (int f = 0; f < static_cast<int>(s * 60.f); ++f) session->Step();
  }

  std::unique_ptr<ClientSession> session;
};

class TwoPlayers : public PlayersInARoom {
 protected:
  void SetUp() override { Start(2); }
};

TEST_F(TwoPlayers, EachSeesTheOthersMovementAndPeeks) {
  Player& walker = CharacterOf(1, 1);
  Player& copy = CharacterOf(2, 1);
  ASSERT_TRUE(walker.IsMine());
  ASSERT_FALSE(copy.IsMine());
  const glm::vec3 start = walker.gameObject().transform().position();
  InputOf(1).SetAxis("Vertical", 1.f);
  InputOf(1).SetAxis("Mouse X", 0.5f);  // turning as it goes
  Seconds(2.f);
  InputOf(1).SetAxis("Vertical", 0.f);
  InputOf(1).SetAxis("Mouse X", 0.f);
  Seconds(0.5f);
  const glm::vec3 end = walker.gameObject().transform().position();
  ASSERT_GT(glm::distance(start, end), 1.f);
  // Every footstep is heard on the other client too, picked there for the ground under the copy.
  auto footsteps = [&](int client) {
    int n = 0;
    for (const auto& e : AudioLog::Of(session->world(client)).entries()) n += e.clip.rfind("Footstep", 0) == 0;
    return n;
  };
  EXPECT_GT(footsteps(1), 0);
  EXPECT_EQ(footsteps(2), footsteps(1));
  EXPECT_LT(glm::distance(copy.gameObject().transform().position(), end), 0.05f);
  EXPECT_NEAR(copy.gameObject().transform().eulerAngles().y, walker.gameObject().transform().eulerAngles().y, 0.5f);

  InputOf(1).PressKey(KeyCode::Q);
  session->Step();
  InputOf(1).ReleaseKey(KeyCode::Q);
  Seconds(0.5f);
  EXPECT_TRUE(walker.peekingLeft);
  EXPECT_TRUE(copy.peekingLeft);
  EXPECT_EQ(copy.spine->transform().localEulerAngles(), copy.leftRot);  // the third-person body leans

  // The other member's character on client 1 has not moved: it is driven from client 2.
  Player& still = CharacterOf(1, 2);
  EXPECT_LT(glm::distance(still.gameObject().transform().position(),
                          CharacterOf(2, 2).gameObject().transform().position()),
            0.05f);
}

// An advanced hostile as the grenade sees it; it counts the stun calls its client sends.
class FakeSuspect : public Component, public StunnableHostile {
  BL_COMPONENT(FakeSuspect, Component)
 public:
  AIUltimateState CurrentUltimateState() const override { return AIUltimateState::idle; }
  void FlashedUltimateStateRPC() override { ++calls; }
  int calls = 0;
};

// Member 2 throws a flash at member 1's feet, far from itself: only member 1's screen goes
// white, on member 1's client, and only the thrower's client sends the stun of the suspect
// beside member 1.
TEST_F(TwoPlayers, AFlashWhitensOnlyTheScreenOfThePlayerItReachesAndStunsFromTheThrower) {
  Player& reached = CharacterOf(1, 1);
  reached.antiFlash = false;  // the stored loadout's goggles would keep any screen clear
  reached.gameObject().transform().SetPosition({12.f, 0.1f, -14.f});
  Seconds(0.5f);
  const glm::vec3 at = reached.gameObject().transform().position();
  ASSERT_GT(glm::distance(at, CharacterOf(2, 2).gameObject().transform().position()), 10.f);
  ASSERT_LT(glm::distance(CharacterOf(2, 1).gameObject().transform().position(), at), 0.05f);
  FakeSuspect* suspects[2];
  for (int client = 1; client <= 2; ++client) {
    World& w = session->world(client);
    SceneObject& o = w.CreateObject("Suspect");
    o.SetLayer(w.layers().NameToLayer("Hostile"));
    o.transform().SetPosition(at + glm::vec3(-1.f, 1.f, 1.f));
    o.AddComponent<SphereCollider>().radius = 0.3f;
    suspects[client - 1] = &o.AddComponent<FakeSuspect>();
  }
  SceneObject* thrown = net::NetworkService::Of(session->world(2))
                            ->Instantiate("ThrownFlashGrenade", at + glm::vec3(0.5f, 0.3f, 0.f), glm::quat(1.f, 0.f, 0.f, 0.f));
  ASSERT_NE(thrown, nullptr);
  Seconds(2.f);  // past the fuse on both copies
  for (int client = 1; client <= 2; ++client) {
    const GameManager* gm = GameManager::instance(session->world(client));
    ASSERT_TRUE(gm && gm->postEffectsFlash);
    EXPECT_EQ(gm->postEffectsFlash->activeSelf(), client == 1) << "client " << client;
    EXPECT_EQ(suspects[client - 1]->calls, client == 2 ? 1 : 0) << "client " << client;
  }
}

TEST_F(TwoPlayers, ALeanEndsOnTheOtherClientWhenThePeekDoes) {
  Player& copy = CharacterOf(2, 1);
  Transform& spine = copy.spine->transform();
  const glm::quat upright = spine.localRotation();
  auto holds = [&](glm::quat rotation) { return std::abs(glm::dot(spine.localRotation(), rotation)) > 0.9999f; };
  ASSERT_FALSE(holds(math::QuaternionFromEuler(copy.leftRot)));
  Tap(1, KeyCode::Q);
  Seconds(0.5f);
  EXPECT_TRUE(holds(math::QuaternionFromEuler(copy.leftRot)));
  Tap(1, KeyCode::E);  // straight across to the right
  Seconds(0.5f);
  EXPECT_TRUE(holds(math::QuaternionFromEuler(copy.rightRot)));
  Tap(1, KeyCode::E);  // and back to the centre
  Seconds(0.5f);
  EXPECT_FALSE(CharacterOf(1, 1).peekingRight);
  EXPECT_FALSE(copy.peekingRight);
  EXPECT_TRUE(holds(upright));
}

TEST_F(TwoPlayers, EveryRoundOfABurstIsHeardOnTheOtherClient) {
  Player& shooter = CharacterOf(2, 2);
  Gun* gun = shooter.CurrentGun();
  ASSERT_NE(gun, nullptr);
  ASSERT_TRUE(gun->allowdToShoot);
  const int32_t before = gun->RoundsInMagazine();
  auto shotsHeard = [&](int client) {
    int n = 0;
    for (const auto& e : AudioLog::Of(session->world(client)).entries()) n += e.clip == gun->gunAudioClip;
    return n;
  };
  ASSERT_EQ(shotsHeard(1), 0);
  InputOf(2).PressKey(KeyCode::Mouse0);
  Seconds(0.5f);
  InputOf(2).ReleaseKey(KeyCode::Mouse0);
  Seconds(0.5f);
  const int fired = before - gun->RoundsInMagazine();
  ASSERT_GE(fired, 3);
  EXPECT_EQ(shotsHeard(2), fired);
  EXPECT_EQ(shotsHeard(1), fired);  // on client 1, by the copy of member 2's character
  EXPECT_EQ(CharacterOf(1, 1).health, 100);
}

TEST_F(TwoPlayers, APlayersFrameCostsAViewRayAnInteractionRayASphereCastAndAFootRay) {
  // Each client has its own character and the other's copy; only its own casts anything.
  // The house's suspects look around with rays of their own: they are not the player's cost.
  for (SceneObject* hostile : session->world(1).FindAllWithTag("enemy")) hostile->SetActive(false);
  InputOf(1).SetAxis("Vertical", 1.f);
  session->Step();
  const PhysicsQueryStats before = PhysicsWorld::Of(session->world(1)).queryStats();
  constexpr int kFrames = 30;
  Seconds(kFrames / 60.f);
  const PhysicsQueryStats after = PhysicsWorld::Of(session->world(1)).queryStats();
  EXPECT_EQ(after.rays - before.rays, 3u * kFrames);
  EXPECT_EQ(after.sphereCasts - before.sphereCasts, 1u * kFrames);
}

TEST_F(TwoPlayers, AWeaponChangeShowsOnTheOtherClientsThirdPersonBody) {
  Player& owner = CharacterOf(1, 1);
  Player& copy = CharacterOf(2, 1);
  auto tpsModel = [](Player& p, size_t entry) { return p.gunsInInventory.at(entry)->GetComponent<Gun>()->tpsGun.get(); };
  ASSERT_TRUE(tpsModel(copy, 0)->activeSelf());
  ASSERT_FALSE(tpsModel(copy, 1)->activeSelf());
  InputOf(1).PressKey(KeyCode::Alpha2);
  session->Step();
  InputOf(1).ReleaseKey(KeyCode::Alpha2);
  Seconds(1.f);
  EXPECT_EQ(owner.currentIndex, 1);
  EXPECT_FALSE(tpsModel(copy, 0)->activeSelf());  // the rifle goes on the back
  EXPECT_TRUE(tpsModel(copy, 1)->activeSelf());   // the pistol comes out
  EXPECT_EQ(copy.currentIndex, 1);
}

TEST_F(TwoPlayers, TheOtherClientHearsTheGunTheOwnerHolds) {
  Player& owner = CharacterOf(1, 1);
  Tap(1, KeyCode::Alpha2);
  Seconds(1.f);
  Gun* pistol = owner.CurrentGun();
  ASSERT_TRUE(pistol && pistol->isSecondary);
  const Gun& rifle = *owner.gunsInInventory.at(0)->GetComponent<Gun>();
  const uint64_t before = AudioLog::Of(session->world(2)).totalCount();
  Tap(1, KeyCode::Mouse0);
  Seconds(0.5f);
  Tap(1, KeyCode::R);  // the magazine is no longer full
  Seconds(3.f);
  ASSERT_FALSE(owner.reloading);
  auto heard = [&](const std::vector<std::string>& clips) {
    int n = 0;
    for (const auto& e : AudioLog::Of(session->world(2)).Since(before))
      n += std::count(clips.begin(), clips.end(), e.clip) > 0;
    return n;
  };
  EXPECT_EQ(heard({pistol->gunAudioClip}), 1);
  EXPECT_GT(heard(pistol->reloadClips), 0);
  EXPECT_EQ(heard({rifle.gunAudioClip}), 0);
  std::vector<std::string> rifleOnly;
  for (const std::string& clip : rifle.reloadClips)
    if (std::count(pistol->reloadClips.begin(), pistol->reloadClips.end(), clip) == 0) rifleOnly.push_back(clip);
  ASSERT_FALSE(rifleOnly.empty());
  EXPECT_EQ(heard(rifleOnly), 0);
}

TEST_F(TwoPlayers, ADeadPlayersMenuButtonTakesItOutOfTheRoomAndItsCharacterOffTheOthers) {
  Player& fallen = CharacterOf(2, 2);
  fallen.TakeDamage(200);
  Seconds(0.1f);
  World& second = session->world(2);
  Transform* menu = fallen.transform().Find("PlayerUI/DeathPanel/Menu");
  ASSERT_NE(menu, nullptr);
  ASSERT_TRUE(menu->gameObject().activeInHierarchy());
  menu->gameObject().GetComponent<Button>()->Click();
  Seconds(0.5f);
  EXPECT_EQ(SceneManager::Of(second)->activeIndex(), 0);
  EXPECT_FALSE(net::NetworkService::Of(second)->InRoom());
  // The first client plays on alone.
  auto& first = *net::NetworkService::Of(session->world(1));
  EXPECT_EQ(first.members().size(), 1u);
  ASSERT_EQ(Players(1).size(), 1u);
  EXPECT_TRUE(Players(1).front()->IsMine());
}

TEST_F(TwoPlayers, TheEndNowControlShowsEveryClientItsResultOnce) {
  CharacterOf(1, 1).SetMissionPanelActive();
  Seconds(0.25f);
  for (int client : {1, 2}) {
    SCOPED_TRACE("client " + std::to_string(client));
    const Player& own = CharacterOf(client, client);
    EXPECT_TRUE(own.missionFailPanel->activeInHierarchy());  // the panel it stops behind
    EXPECT_EQ(own.missionText->text, "MISSION FAILED");      // the house still holds hostiles
    EXPECT_EQ(session->world(client).time().timeScale, 0.f);
    // Enough votes with other counts since: the panel keeps what it showed.
    GameManager& manager = *GameManager::instance(session->world(client));
    manager.unAuthorizedForce = 2;
    manager.votes = 2;
  }
  CharacterOf(2, 2).TakeDamage(200);  // and a death behind the panel
  Seconds(0.25f);
  for (int client : {1, 2}) {
    SCOPED_TRACE("client " + std::to_string(client));
    const Player& own = CharacterOf(client, client);
    EXPECT_EQ(own.unAuthorizedForceCount->text, "0");
    EXPECT_FALSE(own.deathPanel->activeSelf());
  }
}

TEST_F(PlayersInARoom, ADeadPlayerFollowsItsLivingTeammatesOnAnyClient) {
  Start(3);
  Player& own = CharacterOf(2, 2);  // not the master client
  own.TakeDamage(200);
  Seconds(0.1f);
  Transform* spectate = own.transform().Find("PlayerUI/DeathPanel/Spectate");
  ASSERT_NE(spectate, nullptr);
  ASSERT_TRUE(spectate->gameObject().activeInHierarchy());
  // Whose first-person camera client 2's screen shows.
  auto watched = [&]() -> int {
    Camera* camera = Camera::Main(session->world(2));
    for (Transform* t = camera ? &camera->transform() : nullptr; t; t = t->parent())
      if (auto* p = t->gameObject().GetComponent<Player>()) return p->gameObject().GetComponent<net::NetworkView>()->ownerActor();
    return 0;
  };
  ASSERT_EQ(watched(), 2);
  std::vector<int> followed;
  for (int press = 0; press < 3; ++press) {
    spectate->gameObject().GetComponent<Button>()->Click();
    session->Step();
    followed.push_back(watched());
  }
  EXPECT_EQ(followed, (std::vector<int>{1, 3, 1}));
  EXPECT_EQ(own.spectateText->text, "SPECTATE");
  CharacterOf(1, 1).ExitButton_OnClick();  // the one followed leaves the room
  Seconds(0.25f);
  EXPECT_EQ(watched(), 3);
}

// What happens to the members' characters; the events of one stage happen in one frame.
struct RoomEvent {
  enum Kind { Dies, CopyHit, Leaves } kind;
  int member;
  int client = 0;  // CopyHit: the client whose copy of the member takes a lethal hit
};
struct LivingCountCase {
  const char* name;
  std::vector<std::vector<RoomEvent>> stages;
  int32_t living;
};

TEST_F(PlayersInARoom, EveryClientCountsTheSameLivingPlayersAfterDeathsAndDepartures) {
  using E = RoomEvent;
  const std::vector<LivingCountCase> cases = {
      {"a member leaves alive, then the others die", {{{E::Leaves, 3}}, {{E::Dies, 1}}, {{E::Dies, 2}}}, 0},
      {"the master leaves alive, then the others die", {{{E::Leaves, 1}}, {{E::Dies, 2}}, {{E::Dies, 3}}}, 0},
      {"two deaths in one frame", {{{E::Dies, 1}, {E::Dies, 2}}}, 1},
      {"a copy hit on another client in the frame of a death", {{{E::Dies, 1}, {E::CopyHit, 2, 3}}}, 2},
      {"a copy hit after the deaths", {{{E::Dies, 1}}, {{E::Dies, 2}}, {{E::CopyHit, 3, 1}}}, 1},
      {"a dead member leaves, then a living one", {{{E::Dies, 2}}, {{E::Leaves, 2}}, {{E::Leaves, 3}}}, 1},
      {"the last one dies after the departures", {{{E::Dies, 2}}, {{E::Leaves, 2}}, {{E::Leaves, 3}}, {{E::Dies, 1}}}, 0},
  };
  for (const LivingCountCase& c : cases) {
    SCOPED_TRACE(c.name);
    Start(3);
    if (HasFatalFailure()) return;
    std::vector<int> inRoom = {1, 2, 3};
    for (const auto& stage : c.stages) {
      for (const RoomEvent& e : stage) {
        if (e.kind == E::Dies) CharacterOf(e.member, e.member).TakeDamage(200);
        if (e.kind == E::CopyHit) CharacterOf(e.client, e.member).TakeDamage(200);  // as a hostile there may
        if (e.kind == E::Leaves) {
          CharacterOf(e.member, e.member).ExitButton_OnClick();
          std::erase(inRoom, e.member);
        }
      }
      Seconds(0.25f);
    }
    for (int client : inRoom) {
      SCOPED_TRACE("client " + std::to_string(client));
      EXPECT_EQ(GameManager::instance(session->world(client))->noOfPlayers, c.living);
      for (int member : inRoom)
        EXPECT_EQ(CharacterOf(client, member).IsAlive(), CharacterOf(member, member).IsAlive()) << "member " << member;
      const Player& own = CharacterOf(client, client);
      EXPECT_EQ(own.missionFailPanel->activeInHierarchy(), c.living == 0);
      if (c.living == 0) {
        EXPECT_EQ(own.missionText->text, "MISSION FAILED");
      }
    }
  }
}

// Each member chose its own loadout: the copies on the other clients carry the owner's guns,
// attachments and gear, so a shot sounds like the gun the owner fires.
TEST_F(PlayersInARoom, EachCopyCarriesItsOwnersLoadout) {
  TempDir profiles;
  {
    SettingsStore second = SettingsStore::ForProfile(profiles.Path(), "default-2");
    second.SetString("pGun", "M4");
    second.SetInt("hPS", 1);  // a silencer on it
    second.SetInt("hv", 0);   // and the light vest
  }
  Start(2, profiles.Path());
  auto primary = [](const Player& p) { return p.gunsInInventory.at(0)->GetComponent<Gun>(); };
  for (int client = 1; client <= 2; ++client) {
    SCOPED_TRACE(client);
    EXPECT_EQ(primary(CharacterOf(client, 1))->gunName, "AK47");
    EXPECT_TRUE(CharacterOf(client, 1).heavyVest);
    EXPECT_EQ(primary(CharacterOf(client, 2))->gunName, "M4");
    EXPECT_TRUE(primary(CharacterOf(client, 2))->hasSilencer);
    EXPECT_FALSE(CharacterOf(client, 2).heavyVest);
  }
  // Client 1's own record is untouched by what member 2 published.
  EXPECT_EQ(StartUpInventory::instance(session->world(1))->primaryItem, "AK47");

  const Gun& m4 = *primary(CharacterOf(1, 2));
  const uint64_t before = AudioLog::Of(session->world(1)).totalCount();
  Tap(2, KeyCode::Mouse0);
  Seconds(0.5f);
  int heard = 0;
  for (const AudioLogEntry& e : AudioLog::Of(session->world(1)).Since(before)) {
    EXPECT_NE(e.clip, "AK47Shot");
    heard += e.clip == m4.silencedGunAudioClip;
  }
  EXPECT_EQ(heard, 1);
}

TEST_F(PlayersInARoom, EachClientsSettingsGoToItsOwnCharacterOnly) {
  TempDir profiles;
  {
    SettingsStore first = SettingsStore::ForProfile(profiles.Path(), "default");
    first.SetFloat("Sensitivity", 2.5f);
    SettingsStore second = SettingsStore::ForProfile(profiles.Path(), "default-2");
    second.SetFloat("Sensitivity", 4.f);
    second.SetInt("QualityValue", 5);
  }
  Start(2, profiles.Path());
  EXPECT_FLOAT_EQ(CharacterOf(1, 1).sensitivity, 2.5f);
  EXPECT_FLOAT_EQ(CharacterOf(2, 2).sensitivity, 4.f);
  // A copy of another member's character keeps its template's value on this client.
  EXPECT_FLOAT_EQ(CharacterOf(1, 2).sensitivity, 1.f);
  EXPECT_FLOAT_EQ(CharacterOf(2, 1).sensitivity, 1.f);
  EXPECT_EQ(QualitySettings::Of(session->world(1)).GetQualityLevel(), 1);
  EXPECT_EQ(QualitySettings::Of(session->world(2)).GetQualityLevel(), 5);
}

}  // namespace
}  // namespace bl::test
