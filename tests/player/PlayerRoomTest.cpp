// Two players in one room on the in-process hub, started the way the game starts them: what
// one client's player does, the other client sees and hears on its copy.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "app/ClientSession.h"
#include "platform/audio/AudioLog.h"
#include "platform/engine/SceneManager.h"
#include "platform/input/Input.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/ui/Button.h"
#include "player/Gun.h"
#include "player/Player.h"

namespace bl::test {
namespace {

class TwoPlayers : public ::testing::Test {
 protected:
  void SetUp() override {
    SessionOptions options;
    options.clients = 2;
    options.scene = "SUBURBAN HOUSE";
    std::string error;
    session = ClientSession::Start(options, nullptr, error);
    ASSERT_TRUE(session) << error;
    for (int f = 0; f < 120 && !(Players(1).size() == 2 && Players(2).size() == 2); ++f) session->Step();
    ASSERT_EQ(Players(1).size(), 2u);
    ASSERT_EQ(Players(2).size(), 2u);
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
  void Seconds(float s) {
    for (int f = 0; f < static_cast<int>(s * 60.f); ++f) session->Step();
  }

  std::unique_ptr<ClientSession> session;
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
  EXPECT_EQ(copy.currentIndex, 0);  // a copy keeps its creation-time weapon for its sounds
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

}  // namespace
}  // namespace bl::test
