// Magazines that keep their rounds, the tube loaded shell by shell and the pistol's slide.
#include <gtest/gtest.h>

#include "platform/audio/AudioLog.h"
#include "player/OfflineMission.h"
#include "player/PlayerRig.h"

namespace bl::test {
namespace {

// The cast turns the single kind into the set type that SendMethod takes.
constexpr MethodKinds kAnimationEvent = static_cast<MethodKinds>(MethodKind::AnimationEvent);

// Raises an event of the arms' clips, as the animation would.
void Raise(SceneObject& arms, std::string_view event) {
  // Exactly one receiver must take the event, so a misspelt event name fails here. The ASSERT
  // returns only from this helper, and the calling test runs on.
  ASSERT_EQ(arms.SendMethod(event, {}, kAnimationEvent), 1) << event;
}

// Counts the slots whose picture is active and checks on the way that the background of the same
// index is shown or hidden with it. EXPECT rather than ASSERT, because the function returns a
// value.
int PicturesShown(const Character& c) {
  int n = 0;
  for (size_t i = 0; i < c.magPictures.size(); ++i) {
    EXPECT_EQ(c.magPictures[i]->gameObject().activeSelf(), c.magBackgrounds[i]->activeSelf()) << i;
    n += c.magPictures[i]->gameObject().activeSelf() ? 1 : 0;
  }
  return n;
}

// One reload from start to end: the list and the zero-based index before it, the key that asks for
// it, and the list and index it must leave. With {30, 12, 30} and index 1 the gun holds 12 rounds.
struct MagazineCase {
  const char* name;
  std::vector<int32_t> mags;
  int32_t index;
  const char* key;
  // Empty for a swap, which completes by time alone.
  std::vector<const char*> events;  // raised by the drop animation
  std::vector<int32_t> magsAfter;
  int32_t indexAfter;
  // Whether the tap must set the player's reloading flag. Where it is false, the list and the
  // index must stay as they were.
  bool starts;
};

TEST(MagazineReload, TheListOnlyChangesAsEachReloadSays) {
  // A removal moves the later magazines down. From {12, 30} at 0 the full one slides into place 0
  // and the index stays; from {30, 12} at 1 nothing follows, so the index goes to 0.
  const std::vector<MagazineCase> cases = {
      {"a swap from a part-used magazine keeps it", {30, 12, 30}, 1, "R", {}, {30, 12, 30}, 2, true},
      {"a swap from an empty magazine throws it away", {0, 30}, 0, "R", {}, {30}, 0, true},
      {"a drop loses the rounds left in it", {12, 30}, 0, "T", {"ReloadDropParent", "ReloadFalseParent"}, {30}, 0, true},
      {"a drop of the last magazine but one at the end of the list", {30, 12}, 1, "T",
       {"ReloadDropParent", "ReloadFalseParent"}, {30}, 0, true},
      {"one magazine cannot be swapped", {29}, 0, "R", {}, {29}, 0, false},
      {"one magazine cannot be dropped", {29}, 0, "T", {}, {29}, 0, false},
      {"a full magazine is not swapped", {30, 30}, 0, "R", {}, {30, 30}, 0, false},
  };
  for (const MagazineCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The rig starts with as many magazines as the case has, so the number of pictures already
    // fits when the list is overwritten below.
    PlayerRig rig({.primaryMags = static_cast<int32_t>(c.mags.size())});
    Player& p = rig.player();
    Gun& ak = *rig.me.ak;
    ASSERT_EQ(PicturesShown(rig.me), static_cast<int>(c.mags.size()));
    ak.mags = c.mags;
    ak.index = c.index;
    rig.Tap(c.key);
    EXPECT_EQ(p.reloading, c.starts);
    // The rig's controller has a single idle state whose clip carries no events, so the ones of
    // the drop are raised by hand, before reloadDuration has passed.
    for (const char* event : c.events) Raise(*rig.me.rifleArms, event);
    rig.StepFor(ak.reloadDuration + 0.05f);
    EXPECT_EQ(ak.mags, c.magsAfter);
    EXPECT_EQ(ak.index, c.indexAfter);
    EXPECT_FALSE(p.reloading);
    EXPECT_EQ(PicturesShown(rig.me), static_cast<int>(c.magsAfter.size()));
    if (c.magsAfter.size() != c.mags.size()) {  // a removal refreshes the pictures
      // 30 is the rifle's magazineSize in the rig, so a full magazine fills its picture to 1.
      for (size_t i = 0; i < c.magsAfter.size(); ++i)
        EXPECT_FLOAT_EQ(rig.me.magPictures[i]->FillAmount(), static_cast<float>(c.magsAfter[i]) / 30.f) << i;
    }
  }
}

// Through the real arms clips and their events, as a player taps the keys.
TEST_F(OfflineMission, ARunningReloadRefusesASecondOneOfEitherKind) {
  Gun& ak = Entry(0);
  // The 29 tells the first magazine from the others: {30, 30} at the end shows that this one was
  // dropped, and that no second drop followed.
  ak.mags = {29, 30, 30};
  ak.index = 0;
  Tap(KeyCode::T);
  Seconds(0.1f);
  Tap(KeyCode::T);
  Seconds(0.1f);
  Tap(KeyCode::R);
  // The extra 2 s would let a second reload, started 0.1 or 0.2 s after the first, finish and show
  // in the list.
  Seconds(ak.reloadDuration + 2.f);
  EXPECT_FALSE(player->reloading);
  EXPECT_EQ(ak.mags, (std::vector<int32_t>{30, 30}));  // one magazine dropped, with its 29 rounds
}

TEST_F(OfflineMission, AShotAfterAReloadIsAsLoudAsBefore) {
  Gun& ak = Entry(0);
  const AudioLog& log = AudioLog::Of(world());
  // Searches the log from the newest entry back, so later sounds of other clips don't hide the
  // shot. The failure is added by hand because ASSERT cannot return from a lambda that yields a
  // float.
  auto lastShotVolume = [&] {
    for (auto it = log.entries().rbegin(); it != log.entries().rend(); ++it)
      if (it->clip == ak.gunAudioClip) return it->volume;
    ADD_FAILURE() << "no shot was heard";
    return 0.f;
  };
  Tap(KeyCode::Mouse0);
  Seconds(0.5f);
  const float before = lastShotVolume();
  const uint64_t reloadStart = log.totalCount();
  Tap(KeyCode::R);
  Seconds(ak.reloadDuration + 1.f);
  ASSERT_FALSE(player->reloading);
  // Equal volumes prove something only if the reload played its own clips in between, so that is
  // checked first.
  bool stepHeard = false;
  for (const AudioLogEntry& e : log.Since(reloadStart))
    stepHeard = stepHeard || std::find(ak.reloadClips.begin(), ak.reloadClips.end(), e.clip) != ak.reloadClips.end();
  ASSERT_TRUE(stepHeard) << "the reload's own sounds did not play";
  Tap(KeyCode::Mouse0);
  Seconds(0.5f);
  EXPECT_FLOAT_EQ(lastShotVolume(), before);
}

TEST(MagazineReload, APartUsedMagazineComesBackLater) {
  PlayerRig rig;
  Player& p = rig.player();
  Gun& ak = *rig.me.ak;
  ak.mags = {30, 12, 30};
  ak.index = 1;
  // The two waits add up to reloadDuration + 0.05 s and so close in on the moment of completion
  // from both sides.
  auto swap = [&] {
    rig.Tap("R");
    ASSERT_TRUE(p.reloading);
    rig.StepFor(ak.reloadDuration - 0.1f);
    EXPECT_TRUE(p.reloading);  // the swap completes after reloadDuration, not before
    rig.StepFor(0.15f);
    EXPECT_FALSE(p.reloading);
  };
  // Besides marking the magazine, the shot makes the next swap possible, since a full magazine is
  // not swapped. The indices run 1, 2, 0, 1, and the 12 rounds come back on the third swap.
  auto fireOne = [&] {
    rig.Tap("Mouse0");
    rig.StepFor(0.2f);
  };
  swap();
  EXPECT_EQ(ak.index, 2);
  fireOne();
  swap();
  EXPECT_EQ(ak.index, 0);
  fireOne();
  swap();
  EXPECT_EQ(ak.index, 1);
  EXPECT_EQ(ak.RoundsInMagazine(), 12);
  EXPECT_EQ(ak.mags, (std::vector<int32_t>{29, 12, 29}));
  fireOne();
  EXPECT_EQ(ak.mags, (std::vector<int32_t>{29, 11, 29}));
}

TEST(TubeReload, TheLastShellTheReserveCanGiveEndsTheLoop) {
  PlayerRig rig;
  Player& p = rig.player();
  // Index 2 taps Alpha3, the key of the breaching shotgun.
  rig.Equip(2);
  Gun& shotgun = *rig.me.shotgun;
  Animator& arms = *shotgun.armsAnim;
  shotgun.shotGunHoldAmmo = 5;
  shotgun.shotGunTotalAmmo = 2;
  rig.Tap("R");
  ASSERT_TRUE(p.reloading);
  // The tube's 8 less the 5 it holds. The reserve of 2 does not lower this number, so the loop has
  // to end on the empty reserve, one shell short of full.
  EXPECT_EQ(p.bulletsToLoad, 3);
  EXPECT_TRUE(arms.GetBool("reload"));
  EXPECT_FALSE(arms.GetBool("emptyReload"));

  Raise(*rig.me.shotgunArms, "ShotGunReloadEndParent");
  EXPECT_EQ(shotgun.shotGunHoldAmmo, 6);
  EXPECT_EQ(shotgun.shotGunTotalAmmo, 1);
  EXPECT_TRUE(arms.GetBool("reload"));  // the loop goes on
  EXPECT_FALSE(arms.GetTrigger("reloadEnd"));

  Raise(*rig.me.shotgunArms, "ShotGunReloadEndParent");
  EXPECT_EQ(shotgun.shotGunHoldAmmo, 7);
  EXPECT_EQ(shotgun.shotGunTotalAmmo, 0);
  EXPECT_FALSE(arms.GetBool("reload"));
  EXPECT_TRUE(arms.GetTrigger("reloadEnd"));
  EXPECT_EQ(rig.me.hold->text, "7");
  EXPECT_EQ(rig.me.reserve->text, "0");
  EXPECT_TRUE(p.reloading);  // until the closing animation says so
  // Spelled with a small g, unlike the event raised for each shell.
  Raise(*rig.me.shotgunArms, "ShotgunReloadEndFalseParent");
  EXPECT_FALSE(p.reloading);

  rig.Tap("R");  // nothing left in reserve
  EXPECT_FALSE(p.reloading);
}

TEST(TubeReload, AnEmptyTubeLoadsUntilFull) {
  PlayerRig rig;
  rig.Equip(2);
  Gun& shotgun = *rig.me.shotgun;
  shotgun.shotGunHoldAmmo = 0;
  shotgun.shotGunTotalAmmo = 16;
  rig.Tap("R");
  EXPECT_TRUE(shotgun.armsAnim->GetBool("emptyReload"));
  // The trigger is checked before each shell, so it may come only with the eighth. The reserve
  // falls from 16 to 8, which shows that the full tube ended the loop.
  for (int shell = 1; shell <= 8; ++shell) {
    EXPECT_FALSE(shotgun.armsAnim->GetTrigger("reloadEnd")) << shell;
    Raise(*rig.me.shotgunArms, "ShotGunReloadEndParent");
  }
  EXPECT_TRUE(shotgun.armsAnim->GetTrigger("reloadEnd"));
  EXPECT_FALSE(shotgun.armsAnim->GetBool("emptyReload"));
  EXPECT_EQ(shotgun.shotGunHoldAmmo, 8);
  EXPECT_EQ(shotgun.shotGunTotalAmmo, 8);
}

TEST(PistolReload, TheSlideGoesForwardPartWayIntoTheEmptyReload) {
  PlayerRig rig;
  Player& p = rig.player();
  rig.Equip(1);
  Gun& pistol = *rig.me.pistol;
  Transform& slide = rig.me.slide->transform();
  // One round, so the first shot empties the magazine and leaves the slide back.
  pistol.mags = {1, 7};
  rig.Tap("Mouse0");
  ASSERT_EQ(slide.localPosition(), pistol.slidePosition);
  rig.StepFor(0.2f);

  rig.Tap("R");
  ASSERT_TRUE(p.reloading);
  EXPECT_TRUE(pistol.armsAnim->GetTrigger("emptyReload"));
  // The tap's own frame counts too: at 60 frames a second 1 + 9 frames are 0.167 s, just short of
  // 0.175 s, and the 3 frames of the next wait bring it to 0.217 s.
  rig.StepFor(0.15f);
  EXPECT_EQ(slide.localPosition(), pistol.slidePosition);
  rig.StepFor(0.05f);  // 0.175 s in
  EXPECT_EQ(slide.localPosition(), pistol.normalSlidePos);
  EXPECT_TRUE(p.reloading);
  rig.StepFor(pistol.reloadDuration);
  EXPECT_FALSE(p.reloading);
  EXPECT_EQ(pistol.mags, (std::vector<int32_t>{7}));

  rig.Tap("Mouse0");
  // The shot before the reload and this one: the pistol fires again from the magazine that was
  // left.
  EXPECT_EQ(rig.SoundsOf("M1911Shot"), 2);
  EXPECT_EQ(pistol.mags, (std::vector<int32_t>{6}));
}

}  // namespace
}  // namespace bl::test
