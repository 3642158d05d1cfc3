// Damage, death and the end of a mission as the character's own client sees them.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "core/SettingsKeys.h"
#include "player/PlayerRig.h"

namespace bl::test {
namespace {

// One fresh character, the hits it takes in order, and the health it must end with, which may be
// below zero.
struct DamageCase {
  const char* name;
  bool vest;
  std::vector<int32_t> hits;
  int32_t health;
  bool alive;
};

// The vest's numbers fit 60 percent of a hit, cut to a whole number: 25 becomes 15, 1 becomes 0
// and 99 becomes 59, so two hits of 99 leave 100 - 118 = -18. Health is not stopped at zero, and
// the label shows the negative value too.
TEST(Damage, TheVestTruncatesAndTheLabelKeepsTheKillingHitsRemainder) {
  const std::vector<DamageCase> cases = {
      {"25 through the vest", true, {25}, 85, true},
      {"1 through the vest", true, {1}, 100, true},
      {"25 without the vest", false, {25}, 75, true},
      {"the bomb through the vest", true, {1000}, -500, false},
      {"a killing hit past zero", false, {50, 62}, -12, false},
      {"two vest hits", true, {99, 99}, -18, false},
  };
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    PlayerRig rig({.heavyArmor = c.vest});
    Player& p = rig.player();
    for (int32_t hit : c.hits) p.TakeDamage(hit);
    EXPECT_EQ(p.health, c.health);
    EXPECT_EQ(rig.me.healthText->text, std::to_string(c.health));
    EXPECT_EQ(p.IsAlive(), c.alive);
    rig.Step();
    EXPECT_EQ(rig.me.healthText->text, std::to_string(c.health));  // the frame's clamp leaves it
    // The death also takes the character off the manager's count of players, which ends at 0 here
    // because the rig has just the one.
    EXPECT_EQ(rig.manager->noOfPlayers, c.alive ? 1 : 0);
  }
}

TEST(Damage, TwoHitsInOneFrameBothShakeAndBothRestartTheOverlay) {
  PlayerRig rig;
  Player& p = rig.player();
  CameraShaker& shaker = *rig.me.shaker;
  p.TakeDamage(5);
  // Long enough for the first shake to end, while the overlay is still fading. The two hits that
  // follow therefore start from no shakes and from an alpha below 0.6, which makes a restart
  // visible.
  rig.StepFor(0.5f);
  ASSERT_EQ(shaker.activeShakes(), 0u);
  const float fading = rig.me.blood->color.a;
  ASSERT_LT(fading, 0.6f);

  p.TakeDamage(5);
  EXPECT_EQ(rig.me.blood->color.a, 1.f);
  p.TakeDamage(5);
  EXPECT_EQ(rig.me.blood->color.a, 1.f);
  EXPECT_EQ(shaker.activeShakes(), 2u);
  rig.Step();
  EXPECT_EQ(shaker.activeShakes(), 2u);
  // The newest fade writes last: one frame into its second, not the first hit's half-faded one.
  EXPECT_NEAR(rig.me.blood->color.a, 1.f - 1.f / 60.f / p.bloodEffectTime, 1e-4f);
  // The fade changes the alpha alone.
  EXPECT_EQ(rig.me.blood->color.r, 0.6f);  // the colour stays
  EXPECT_EQ(p.health, 85);
  // The extra 0.05 seconds, three frames, makes sure the fade has run out despite rounding.
  rig.StepFor(p.bloodEffectTime + 0.05f);
  EXPECT_EQ(rig.me.blood->color.a, 0.f);
}

// The living teammate matters: without one the mission would end and time would stop, and the
// input below could fail for that reason instead of because of the death. The time scale is
// checked for this before any key is pressed.
TEST(Death, AfterDeathKeysAndButtonsDoNothing) {
  PlayerRig rig;
  Player& p = rig.player();
  rig.AddRemoteCharacter("Teammate", {3.f, 0.1f, 0.f});  // still alive: the mission goes on
  rig.Step();
  p.TakeDamage(100);
  rig.Step();
  ASSERT_FALSE(p.IsAlive());
  ASSERT_EQ(rig.world.time().timeScale, 1.f);
  EXPECT_FALSE(p.currentWeapon->activeSelf());
  const glm::vec3 position = rig.body().position();
  const std::vector<int32_t> mags = rig.me.ak->mags;
  // A reload would have to change this count, so finding 20 at the end shows that neither the key
  // nor the buttons got through.
  rig.me.ak->mags[0] = 20;  // something to reload

  rig.Axes(1.f, 1.f);
  rig.input.SetAxis("Mouse X", 1.f);
  rig.input.SetAxis("Mouse Y", 1.f);
  for (const char* key : {"Space", "C", "Q", "E", "Mouse0", "Mouse1", "R", "T", "Alpha2", "F"}) rig.Tap(key);
  // A result of 1 means that the call found its method. The lack of an effect is then due to the
  // death and not to a misspelt name.
  constexpr MethodKinds kButton = static_cast<MethodKinds>(MethodKind::Button);
  for (const char* button : {"JumpMobile", "CrouchMobile", "PeekLeftMobile", "PeekRightMobile", "AimMobile",
                             "ShootMobile", "MagSwitch", "MagDrop", "Warn"})
    EXPECT_EQ(rig.me.body->SendMethod(button, {}, kButton), 1) << button;
  const Value entry = int32_t{1};
  EXPECT_EQ(rig.me.body->SendMethod("ChangeWeapon", std::span(&entry, 1), kButton), 1);
  rig.StepFor(1.f);

  EXPECT_LT(glm::distance(rig.body().position(), position), 1e-4f);
  EXPECT_EQ(p.xRotation, 0.f);
  EXPECT_FALSE(p.isCrouching);
  EXPECT_FALSE(p.peekingLeft || p.peekingRight);
  EXPECT_FALSE(p.aiming);
  EXPECT_FALSE(p.reloading);
  EXPECT_EQ(p.currentIndex, 0);
  EXPECT_EQ(rig.me.ak->mags[0], 20);
  EXPECT_EQ(rig.me.ak->mags.size(), mags.size());
  EXPECT_EQ(rig.SoundsOf("AK47Shot"), 0);
}

// The count goes from 2 to 1 with the own death, which brings up the death panel while time runs
// on. The teammate's report takes it to 0, and one step later the result panel replaces the death
// panel, time stops and the rating is stored.
TEST(Death, TheResultPanelComesWhenTheLastLivingPlayerOnThisClientDies) {
  PlayerRig rig;
  Player& p = rig.player();
  Character mate = rig.AddRemoteCharacter("Teammate", {3.f, 0.1f, 0.f});
  rig.Step();
  ASSERT_EQ(rig.manager->noOfPlayers, 2);

  p.TakeDamage(120);
  rig.Step(5);
  EXPECT_EQ(rig.manager->noOfPlayers, 1);
  EXPECT_FALSE(rig.me.resultPanel->activeSelf());
  EXPECT_TRUE(rig.me.deathPanel->activeSelf());  // spectate or leave while the others play on
  EXPECT_EQ(rig.world.time().timeScale, 1.f);

  // The teammate's client tells this one that its player died too.
  mate.player->SyncPlayerCountNetwork(0);
  rig.Step();
  EXPECT_TRUE(rig.me.resultPanel->activeSelf());
  EXPECT_FALSE(rig.me.deathPanel->activeSelf());
  EXPECT_TRUE(p.gameOverPanelActive);
  EXPECT_EQ(rig.me.missionText->text, "MISSION FAILED");
  EXPECT_EQ(rig.me.rating->text, "F");
  EXPECT_EQ(rig.world.time().timeScale, 0.f);
  EXPECT_EQ(ReadString(rig.store, settings::RatingKey(PlayerRig::kRatingKey)), "F");
}

TEST(Death, OfflineTheSpectateButtonSaysThereIsNobodyToFollow) {
  PlayerRig rig;
  Player& p = rig.player();
  p.TakeDamage(200);
  // No step runs between the death and this call, so the answer comes from the call itself.
  p.SpectatePlayer();
  EXPECT_EQ(rig.me.spectateText->text, "NO TEAMMATE ALIVE");
  EXPECT_TRUE(p.cameraParent->activeSelf());  // the screen stays on the own view
}

// How a mission stands when it is ended, and what the result panel and the store must show
// afterwards.
struct EndCase {
  const char* name;
  int32_t enemies;
  int32_t unauthorisedForce;
  std::string storedBefore;  // empty: nothing stored
  const char* title;
  const char* letter;
  const char* storedAfter;
};

// With no hostile left, the letter drops with the unauthorised force: 0 gives A, 1 gives B, 2
// gives C and 4 gives E. A remaining hostile gives F even with a count of 0. The store keeps the
// better letter, so E leaves a stored B alone while B replaces D.
TEST(MissionEnd, OfflineOneVoteClosesTheMissionWithItsRating) {
  const std::vector<EndCase> cases = {
      {"clean", 0, 0, "", "MISSION ACCOMPLISHED", "A", "A"},
      {"two unauthorised", 0, 2, "", "MISSION ACCOMPLISHED", "C", "C"},
      {"four unauthorised after a better run", 0, 4, "B", "MISSION ACCOMPLISHED", "E", "B"},
      {"better than the stored run", 0, 1, "D", "MISSION ACCOMPLISHED", "B", "B"},
      {"ended with a hostile left", 1, 0, "", "MISSION FAILED", "F", "F"},
  };
  for (const EndCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The earlier rating is written in the rig's setup callback, so it is in place before the
    // mission is ended.
    PlayerRig rig({.noOfEnemies = c.enemies}, [&](PlayerRig& r) {
      if (!c.storedBefore.empty()) r.store.SetString(PlayerRig::kRatingKey, c.storedBefore);
    });
    Player& p = rig.player();
    EXPECT_EQ(rig.me.endMissionPanel->activeSelf(), c.enemies == 0);  // raised by itself at completion
    EXPECT_FALSE(rig.me.resultPanel->activeSelf());
    // Set before the mission is ended, since the letter and the count on the panel are worked out
    // from it.
    rig.manager->unAuthorizedForce = c.unauthorisedForce;
    if (c.enemies == 0)
      p.VoteIncrease();  // the end-mission panel's button
    else
      p.SetMissionPanelActive();  // the interface's end-now control
    EXPECT_FALSE(rig.me.endMissionPanel->activeSelf());
    // The result panel is up after one more frame, while the end-mission panel is already gone
    // before it.
    rig.Step();
    EXPECT_TRUE(rig.me.resultPanel->activeSelf());
    EXPECT_EQ(rig.me.missionText->text, c.title);
    EXPECT_EQ(rig.me.rating->text, c.letter);
    EXPECT_EQ(rig.me.forceCount->text, std::to_string(c.unauthorisedForce));
    EXPECT_EQ(ReadString(rig.store, settings::RatingKey(PlayerRig::kRatingKey)), c.storedAfter);
    EXPECT_EQ(rig.world.time().timeScale, 0.f);
    if (c.enemies == 0) {
      // The player is alone, so a single vote is enough to end the mission.
      EXPECT_EQ(rig.manager->votes, 1);
      EXPECT_NEAR(rig.me.missionText->color.g, 166.f / 255.f, 1e-6f);
    }
  }
}

}  // namespace
}  // namespace bl::test
