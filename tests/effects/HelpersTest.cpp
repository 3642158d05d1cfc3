/*
 * Checks small helper components by putting each into a fresh World, setting its public fields,
 * stepping frames or calling it directly, and reading the effect back from the label, quality
 * settings, audio log or transforms. Components that read fields on waking are built under an
 * AwakeGuard. The player controller tests share the Walker scene, whose input axes stay set until
 * changed, so a test has to zero an axis it wants for one frame only.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "effects/FPSDisplay.h"
#include "effects/FrameCap.h"
#include "effects/HighlightButton.h"
#include "effects/SimplePlayerController.h"
#include "effects/Temp.h"
#include "effects/UISound.h"
#include "platform/audio/AudioLibrary.h"
#include "platform/audio/AudioLog.h"
#include "platform/audio/AudioSource.h"
#include <nlohmann/json.hpp>

#include "platform/engine/FieldJson.h"
#include "platform/input/Input.h"
#include "platform/physics/PhysicsTestSupport.h"
#include "platform/render/Camera.h"
#include "platform/render/QualitySettings.h"
#include "platform/ui/Label.h"
#include "support/LogCapture.h"

namespace bl::test {
namespace {

// The label shows a whole number without rounding halves up: a 2 s frame is 0.5 frames per second
// and shows 0. As a float, 1/60 is slightly too large, so its reciprocal falls just under 60 and a
// bare cast to int would give 59; that row demands 60.
TEST(FPSDisplay, ShowsTheWholeFramesPerSecondOfTheFrame) {
  struct Case {
    float frame;
    const char* shown;
  };
  World world;
  auto& label = world.CreateObject("Label").AddComponent<Label>();
  auto& counter = world.CreateObject("Counter").AddComponent<FPSDisplay>();
  counter.display_Text = label;
  for (Case c : {Case{0.016f, "62 FPS"}, Case{1.f / 60.f, "60 FPS"}, Case{0.125f, "8 FPS"}, Case{0.5f, "2 FPS"}, Case{2.f, "0 FPS"}}) {
    world.Step(c.frame);
    EXPECT_EQ(label.text, c.shown) << c.frame;
  }
  // The paused game's real frame time still counts.
  world.time().timeScale = 0.f;
  // With timeScale at 0 the scaled frame time is zero, so a rate taken from it would have no
  // finite value.
  world.Step(0.016f);
  EXPECT_EQ(label.text, "62 FPS");
  EXPECT_EQ(counter.avgFrameRate, 62);
}

TEST(FrameCap, SetsTheTargetFrameRateAndRefusesNonsense) {
  World world;
  SceneObject& o = world.CreateObject("Cap");
  {
    // The guard holds back waking until the scope closes, so the component wakes with 30 already
    // in its field. The settings are therefore read after the brace.
    World::AwakeGuard guard(world);
    o.AddComponent<FrameCap>().targetFrameRate = 30;
  }
  EXPECT_EQ(QualitySettings::Of(world).targetFrameRate(), 30);
  // One rate, under the scenes' name for it.
  FrameCap& cap = *o.GetComponent<FrameCap>();
  const nlohmann::json fields = FieldsToJson(cap);
  EXPECT_EQ(fields.at("fps"), 30);
  EXPECT_FALSE(fields.contains("targetFrameRate"));
  LogCapture log;
  // A refused rate must leave both copies at 30, the engine's setting and the component's own
  // field. The capture starts just before the call, so the one warning belongs to it.
  cap.SetTargetFrameRate(0);
  EXPECT_EQ(QualitySettings::Of(world).targetFrameRate(), 30);
  EXPECT_EQ(cap.targetFrameRate, 30);
  EXPECT_EQ(log.Warnings().size(), 1u);
}

TEST(HighlightButton, PressedTwiceLeavesTheSameSingleButtonShown) {
  World world;
  std::vector<Ref<SceneObject>> marks;
  for (const char* name : {"Low", "Medium", "High"}) marks.emplace_back(world.CreateObject(name));
  marks[1]->SetActive(false);
  marks[2]->SetActive(false);
  // Despite its name, this only builds a button tied to marks[i]; the press itself is the
  // SelectButton call made on the result.
  auto press = [&](size_t i) {
    auto& h = world.CreateObject("Button").AddComponent<HighlightButton>();
    h.thisButton = marks[i];
    h.allButtons = marks;
    return &h;
  };
  HighlightButton* medium = press(1);
  // The second round rules out a toggle, which would hide the Medium mark again.
  for (int i = 0; i < 2; ++i) {
    medium->SelectButton();
    EXPECT_FALSE(marks[0]->activeSelf());
    EXPECT_TRUE(marks[1]->activeSelf());
    EXPECT_FALSE(marks[2]->activeSelf());
  }
  press(2)->SelectButton();
  EXPECT_FALSE(marks[1]->activeSelf());
  EXPECT_TRUE(marks[2]->activeSelf());
}

TEST(UISound, PlaysTheClickOnceOnItsSource) {
  World world;
  std::string error;
  ASSERT_TRUE(world.AddService<AudioLibrary>().Parse(R"({"clips": [{"name": "Click", "length": 0.1}]})",
                                                     "clips.json", error))
      << error;
  SceneObject& button = world.CreateObject("Button");
  auto& sound = button.AddComponent<UISound>();
  sound.PlayUISound();  // no source yet: nothing
  sound.audioSource = button.AddComponent<AudioSource>();
  sound.clickSound = "Click";
  sound.PlayUISound();
  // Two calls were made but one entry is expected, which also proves that the call without a
  // source logged nothing.
  const auto& entries = AudioLog::Of(world).entries();
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].clip, "Click");
  EXPECT_TRUE(entries[0].oneShot);
}

TEST(Temp, PinsTheGunAfterTheFramesUpdatesUnlessReloading) {
  World world;
  SceneObject& gun = world.CreateObject("Gun");
  auto& pin = world.CreateObject("Pin").AddComponent<Temp>();
  pin.gun = gun;
  pin.pos = {0.1f, -0.2f, 0.4f};
  pin.rot = {0.f, 90.f, 0.f};
  // The gun is moved away before the step, so the pin has to overwrite a position set earlier in
  // the same frame.
  gun.transform().SetLocalPosition({3.f, 3.f, 3.f});
  world.Step();
  EXPECT_EQ(gun.transform().localPosition(), pin.pos);
  EXPECT_NEAR(gun.transform().localEulerAngles().y, 90.f, 1e-3f);
  // While reloading is set, the pin must leave the gun where others put it, here at 3 on each
  // axis.
  pin.reloading = true;
  gun.transform().SetLocalPosition({3.f, 3.f, 3.f});
  world.Step();
  EXPECT_EQ(gun.transform().localPosition(), glm::vec3(3.f));
}

// A floor with a character above it and a camera on a child object. Members are initialised in
// declaration order, so body must stay ahead of mover and eye, which are built from it.
struct Walker : PhysicsScene {
  SceneObject& body = Object("Walker", {0.f, 3.f, 0.f});
  CharacterController& mover = body.AddComponent<CharacterController>();
  SceneObject& eye = world.CreateObject("Eye", &body);
  SimplePlayerController* walker = nullptr;
  Input& input = Input::Of(world);

  Walker() {
    Floor();
    mover.center = {0.f, 1.f, 0.f};
    // The camera has to be added before the lookup below, which hands it to the controller.
    eye.AddComponent<Camera>();
    walker = &body.AddComponent<SimplePlayerController>();
    walker->playerCamera = eye.GetComponent<Camera>();
    physics.SyncTransforms();
  }
};

TEST(SimplePlayerController, TakesTheMouseAndWalksWhereItFaces) {
  Walker w;
  w.world.Step();
  EXPECT_EQ(w.input.cursorLockState(), CursorLockMode::Locked);
  EXPECT_FALSE(w.input.cursorVisible());
  // The fall covers 150/3600, about 0.042 units, per step, so 3 units take some 72 steps and 120
  // leave room to settle.
  for (int i = 0; i < 120; ++i) w.world.Step();  // down onto the floor
  ASSERT_TRUE(w.mover.isGrounded());
  const glm::vec3 start = w.body.transform().position();
  w.input.SetAxis("Mouse X", 45.f);  // 90 degrees at a look speed of 2: facing +x
  w.world.Step();
  // Left at 45, the axis would turn the walker another 90 degrees on each further step.
  w.input.SetAxis("Mouse X", 0.f);
  w.input.SetAxis("Vertical", 1.f);
  // At 1.15 units a second, 61 steps of 1/60 s give at most about 1.17, well within the tolerance
  // of 0.1.
  for (int i = 0; i < 61; ++i) w.world.Step();
  const glm::vec3 moved = w.body.transform().position() - start;
  EXPECT_NEAR(moved.x, 1.15f, 0.1f);  // a second at the walking speed
  EXPECT_NEAR(moved.z, 0.f, 0.05f);
}

TEST(SimplePlayerController, WithoutMovingItStillFallsAndDoesNotTurn) {
  Walker w;
  w.walker->canMove = false;
  w.input.SetAxis("Vertical", 1.f);
  w.input.SetAxis("Mouse X", 30.f);
  w.input.SetAxis("Mouse Y", 30.f);
  w.world.Step();
  const float before = w.body.transform().position().y;
  w.world.Step();
  // Only the second step is measured. If speed built up, it would drop about twice as far as the
  // first, 0.083 instead of 0.042.
  const float fell = before - w.body.transform().position().y;
  // No speed builds up: gravity times the frame time squared each frame.
  EXPECT_NEAR(fell, 150.f / 3600.f, 1e-3f);
  EXPECT_EQ(w.body.transform().rotation(), glm::quat(1.f, 0.f, 0.f, 0.f));
  EXPECT_FLOAT_EQ(w.walker->rotationX, 0.f);
  EXPECT_NEAR(w.body.transform().position().x, 0.f, 1e-5f);
}

TEST(SimplePlayerController, LookingUpOrDownStopsAtTheLimit) {
  for (float mouseY : {100.f, -100.f}) {
    // A new walker for each direction starts with a level view, so the second limit is not reached
    // from the first.
    Walker w;
    w.input.SetAxis("Mouse Y", mouseY);
    // Further steps keep pushing against the limit, so the angle must be held there and not merely
    // stopped once.
    for (int i = 0; i < 3; ++i) w.world.Step();
    EXPECT_FLOAT_EQ(w.walker->rotationX, mouseY > 0 ? -60.f : 60.f);
    const float pitch = w.eye.transform().localEulerAngles().x;
    EXPECT_NEAR(pitch, mouseY > 0 ? 300.f : 60.f, 1e-3f);  // read back within [0, 360)
  }
}

}  // namespace
}  // namespace bl::test
