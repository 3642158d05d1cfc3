// The radio report and the arrest interaction's report step alone, offline: the banner and its
// hide, the voice and the radio reply, and what a used or unavailable report does.
#include <functional>

#include <gtest/gtest.h>

#include "hostages/ReportRig.h"
#include "platform/audio/AudioLibrary.h"

namespace bl::test {
namespace {

constexpr int32_t kReporter = 900;  // the acting player's view id; the report ignores it
// One world step, so 60 steps make a second. It turns clip lengths into frames and serves as the
// tolerance for times.
constexpr float kFrame = 1.f / 60.f;

TEST(Report, BannerTexts) {
  struct Case {
    const char* what;
    // A factory, because the interactable can only be made once the case's own world exists.
    std::function<Interactable&(World&)> make;  // the interactable, ready to use
    const char* text;
    const char* score;
    bool green;
  };
  // Turns a setter into a factory. The setter is captured by value because the factory outlives
  // this call, and the return type is spelled out so that a reference comes back and not a copy.
  auto report = [](std::function<void(Report&, StandInHostile&)> set) {
    return [set](World& w) -> Interactable& {
      SceneObject& body = w.CreateObject("Hostile");
      auto& hostile = body.AddComponent<StandInHostile>();
      Report& r = AddInteractable<Report>(w, "Report", 300, &body);
      r.hostile = true;
      set(r, hostile);
      return r;
    };
  };
  const Case cases[] = {
      {"a hostage's report", report([](Report& r, StandInHostile& h) {
         // The hostage flag alone must decide the text here, so the hostile flag set by the
         // factory is cleared again.
         r.hostage = true;
         r.hostile = false;
         h.alive = false;
       }),
       "Hostage Killed", "-150", false},
      {"an authorised kill", report([](Report&, StandInHostile& h) { h.alive = false; }), "Hostile Killed", "+35",
       true},
      {"an unauthorised kill", report([](Report& r, StandInHostile& h) {
         r.isUnauthorized = true;
         h.alive = false;
       }),
       "Hostile Killed", "-150", false},
      {"a cuffed plain hostile who lives", report([](Report&, StandInHostile& h) { h.state = AiState::arrested; }),
       "HOSTILE ARRESTED", "+150", true},
      {"a plain hostile killed after his arrest", report([](Report& r, StandInHostile& h) {
         // Death outranks the arrest: though his state is still arrested, the banner reports a
         // kill.
         h.state = AiState::arrested;
         h.alive = false;
         r.isUnauthorized = true;
       }),
       "Hostile Killed", "-150", false},
      {"the arrest interaction's report step",
       [](World& w) -> Interactable& {
         auto& i = AddInteractable<HostileInteraction>(w, "Interaction", 301);
         // Goes straight to the report step, as if the cuffing had already been done.
         i.surrenderReported = true;
         return i;
       },
       "HOSTILE ARRESTED", "+150", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ReportRig rig;
    Interactable& used = c.make(*rig.world);
    rig.Step();
    used.canInteract = true;  // as the person's class makes it available
    used.BaseInteract(kReporter);
    // No frame passes between the use and this check, so the banner must appear within the call.
    ASSERT_TRUE(rig.Shown());
    EXPECT_EQ(rig.text->text, c.text);
    EXPECT_EQ(rig.score->text, c.score);
    const glm::vec4 color = c.green ? rig.manager->reportGreenColor : rig.manager->reportRedColor;
    EXPECT_EQ(rig.text->color, color);
    EXPECT_EQ(rig.score->color, color);
    EXPECT_FALSE(used.canInteract) << "closed for good";
  }
}

// The second use at frame 30 changes the text but not the hide set by the first, so its banner is
// up for 30 frames only, until frame 60.
TEST(Report, TheBannerGoesOneSecondAfterTheFirstUseEvenWhenASecondUseFollows) {
  ReportRig rig;
  Report& first = AddInteractable<Report>(*rig.world, "First", 300);
  Report& second = AddInteractable<Report>(*rig.world, "Second", 301);
  second.isUnauthorized = true;
  rig.Step();
  first.BaseInteract(kReporter);
  rig.Step(30);
  second.BaseInteract(kReporter);
  EXPECT_EQ(rig.score->text, "-150") << "the second banner replaced the first";
  rig.Step(29);
  EXPECT_TRUE(rig.Shown()) << "59 frames after the first use";
  rig.Step();
  EXPECT_TRUE(rig.Hidden()) << "one second after the first use, the second banner goes too";
  // Reaches frame 100, past frame 90, where the second use's own second would have ended, to show
  // that nothing brings the banner back.
  rig.Step(40);
  EXPECT_TRUE(rig.Hidden());
  // A lone use shows its banner for its full second.
  Report& third = AddInteractable<Report>(*rig.world, "Third", 302);
  rig.Step();
  third.BaseInteract(kReporter);
  rig.Step(59);
  EXPECT_TRUE(rig.Shown());
  rig.Step();
  EXPECT_TRUE(rig.Hidden());
}

TEST(Report, TheRadioRepliesWhenTheVoiceLineEnds) {
  ReportRig rig;
  Report& report = AddInteractable<Report>(*rig.world, "Report", 300);
  rig.Step();
  report.BaseInteract(kReporter);
  const auto voice = rig.Sounds(kVoice);
  // Stops the test here if there is no voice line, since voice[0] is read below.
  ASSERT_EQ(voice.size(), 1u);
  const AudioClipInfo* clip = rig.world->GetService<AudioLibrary>()->Find(kVoice);
  ASSERT_TRUE(clip);
  // The cast rounds down, so this stops at least one frame short of the clip's end and the two
  // steps below pass it. A clip of 1.51 s is 90.6 frames: silent after 89 steps, answered by 91.
  rig.Step(static_cast<int>(clip->length / kFrame) - 1);
  EXPECT_TRUE(rig.RadioReplies().empty()) << "not while the voice line plays";
  rig.Step(2);
  const auto radio = rig.RadioReplies();
  ASSERT_EQ(radio.size(), 1u);
  EXPECT_NEAR(radio[0].time - voice[0].time, clip->length, kFrame);
}

TEST(Report, TheArrestReportHasNoVoiceAndTheRadioAnswersAtOnce) {
  ReportRig rig;
  auto& interaction = AddInteractable<HostileInteraction>(*rig.world, "Interaction", 300);
  rig.Step();
  interaction.surrenderReported = true;
  interaction.canInteract = true;
  const double usedAt = rig.world->time().time;
  interaction.BaseInteract(kReporter);
  // Twelve frames are 0.2 s, enough for a reply due 0.1 s after the use.
  rig.Step(12);
  EXPECT_TRUE(rig.Sounds(kVoice).empty());
  const auto radio = rig.RadioReplies();
  ASSERT_EQ(radio.size(), 1u);
  EXPECT_NEAR(radio[0].time - usedAt, 0.1, kFrame);
}

TEST(Report, AUsedReportSwitchesOffItsColliderAndTakesNoSecondUse) {
  ReportRig rig;
  Report& report = AddInteractable<Report>(*rig.world, "Report", 300);
  rig.Step();
  report.BaseInteract(kReporter);
  EXPECT_FALSE(report.canInteract);
  EXPECT_FALSE(report.gameObject().GetComponent<BoxCollider>()->enabled());
  // 1.5 s, so the first banner is gone and one raised by the second use would be seen.
  rig.Step(90);
  ASSERT_TRUE(rig.Hidden());
  report.BaseInteract(kReporter);
  EXPECT_TRUE(rig.Hidden());
  EXPECT_EQ(rig.Sounds(kVoice).size(), 1u);
}

TEST(Report, AUseWhileUnavailableDoesNothing) {
  ReportRig rig;
  Report& report = AddInteractable<Report>(*rig.world, "Report", 300);
  auto& interaction = AddInteractable<HostileInteraction>(*rig.world, "Interaction", 301);
  rig.Step();
  EXPECT_FALSE(interaction.canInteract) << "unavailable until the hostile offers it";
  EXPECT_EQ(interaction.interactionMessage, "ARREST");
  // A report is open from the start and has to be closed by hand; the arrest interaction already
  // is.
  report.canInteract = false;
  // The casts give the list one element type, as the two pointers differ in class.
  for (Interactable* i : {static_cast<Interactable*>(&report), static_cast<Interactable*>(&interaction)})
    i->BaseInteract(kReporter);
  // Two seconds leave time for a delayed reply to show up. The collider and the arrest step must
  // also be as before, so a refused use costs nothing.
  rig.Step(120);
  EXPECT_TRUE(rig.Hidden());
  EXPECT_TRUE(rig.Sounds(kVoice).empty());
  EXPECT_TRUE(rig.RadioReplies().empty());
  EXPECT_TRUE(report.gameObject().GetComponent<BoxCollider>()->enabled());
  EXPECT_FALSE(interaction.surrenderReported);
}

}  // namespace
}  // namespace bl::test
