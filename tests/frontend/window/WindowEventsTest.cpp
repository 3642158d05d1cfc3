/*
 * Feeds hand-built SDL events to the window's handler and checks what they leave in the world's
 * Input, in the interface components and in the pause control. The helpers fill a zeroed event and
 * pass it to Handle; Frame then closes the handler's frame and steps the world. Axes, held buttons
 * and touches are read after a Frame, while toggles, the cursor lock, typing and pausing are
 * checked straight after the event that changes them. The fixture is built anew for each test, so
 * no held key or locked cursor carries over.
 */
#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include "frontend/window/SdlKeys.h"
#include "frontend/window/WindowEvents.h"
#include "platform/input/Input.h"
#include "platform/kits/PauseControl.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiRect.h"

namespace bl::frontend {
namespace {

// SDL events are plain data: the window's handling is tested without a display. The window is
// 1280 x 720 pixels, so the interface is 1920 x 1080 units at 2/3 of a pixel each.
struct Events : ::testing::Test {
  // Must stay declared before input: members are initialised in this order, and input is a
  // reference obtained from the world.
  World world;
  Input& input = Input::Of(world);
  WindowEvents events;
  UiSpace space{{1280, 720}};

  void SetUp() override { input.SetScreenSize(space.size()); }
  // A failed ASSERT returns from this helper only, so the test that called it runs on after an
  // event was refused.
  void Send(const SDL_Event& e) { ASSERT_TRUE(events.Handle(e, world, space)); }
  void Key(SDL_Scancode code, bool down) {
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.keysym.scancode = code;
    Send(e);
  }
  void Button(int x, int y, bool down, Uint8 button = SDL_BUTTON_LEFT) {
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    Send(e);
  }
  void Click(int x, int y) {
    Button(x, y, true);
    Button(x, y, false);
  }
  void Move(int dx, int dy) {
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.xrel = dx;
    e.motion.yrel = dy;
    Send(e);
  }
  // Events sent between two calls belong to one frame. FinishFrame comes before the step, so the
  // world runs with what those events added up to.
  void Frame() {
    events.FinishFrame(world);
    world.Step();
  }
  // An element of 300 x 90 units centred on the screen: pixels 540..740 by 330..390.
  SceneObject& Centred(const std::string& name) {
    SceneObject& o = world.CreateObject(name);
    // At 2/3 of a pixel per unit this is 200 x 60 pixels, half of it on each side of the window's
    // centre at 640, 360.
    o.AddComponent<UiRect>().size = {300.f, 90.f};
    return o;
  }
};

TEST(SdlKeys, PhysicalKeysAndButtonsMapToTheGamesNames) {
  const struct {
    SDL_Scancode code;
    KeyCode key;
  } cases[] = {{SDL_SCANCODE_W, KeyCode::W},          {SDL_SCANCODE_1, KeyCode::Alpha1},
               {SDL_SCANCODE_0, KeyCode::Alpha0},     {SDL_SCANCODE_KP_0, KeyCode::Keypad0},
               {SDL_SCANCODE_F12, KeyCode::F12},      {SDL_SCANCODE_SPACE, KeyCode::Space},
               {SDL_SCANCODE_ESCAPE, KeyCode::Escape}, {SDL_SCANCODE_LSHIFT, KeyCode::LeftShift},
               {SDL_SCANCODE_GRAVE, KeyCode::BackQuote}};
  for (const auto& c : cases) EXPECT_EQ(KeyFromScancode(c.code), c.key) << KeyName(c.key);
  EXPECT_FALSE(KeyFromScancode(SDL_SCANCODE_MUTE));
  // SDL numbers the middle button 2 and the right one 3, while the game has right as Mouse1 and
  // middle as Mouse2, so subtracting one from SDL's number would swap them.
  EXPECT_EQ(KeyFromSdlButton(SDL_BUTTON_RIGHT), KeyCode::Mouse1);
  EXPECT_EQ(KeyFromSdlButton(SDL_BUTTON_MIDDLE), KeyCode::Mouse2);
  EXPECT_FALSE(KeyFromSdlButton(9));
}

TEST_F(Events, MoveKeysSetTheAxesAndLosingFocusLetsGoOfEverything) {
  Key(SDL_SCANCODE_W, true);
  Key(SDL_SCANCODE_A, true);
  Key(SDL_SCANCODE_SPACE, true);
  Frame();
  EXPECT_EQ(input.GetAxis("Vertical"), 1.f);
  EXPECT_EQ(input.GetAxis("Horizontal"), -1.f);
  EXPECT_TRUE(input.GetKey(KeyCode::Space));
  // No key-up follows for W, A or Space: the focus event alone has to release them.
  SDL_Event lost{};
  lost.type = SDL_WINDOWEVENT;
  lost.window.event = SDL_WINDOWEVENT_FOCUS_LOST;
  Send(lost);
  Frame();
  EXPECT_EQ(input.GetAxis("Vertical"), 0.f);
  EXPECT_EQ(input.GetAxis("Horizontal"), 0.f);
  EXPECT_FALSE(input.GetKey(KeyCode::Space));
  EXPECT_FALSE(input.GetKey(KeyCode::W));
}

TEST_F(Events, AScriptsAxisStaysUntilTheKeysChangeIt) {
  input.SetAxis("Vertical", 0.5f);
  // Two frames without a key event: ending a frame must not write the keys' zero over a value set
  // by a script.
  Frame();
  Frame();
  EXPECT_EQ(input.GetAxis("Vertical"), 0.5f);
}

TEST_F(Events, MouseMotionLooksOnlyWhileTheCursorIsLockedAndRestsAtZero) {
  // Motion with a free cursor is dropped, not saved up: the locked frame below counts 30 + 10 = 40
  // pixels, not 80.
  Move(40, 10);
  Frame();
  EXPECT_EQ(input.GetAxis("Mouse X"), 0.f);
  input.SetCursorLockState(CursorLockMode::Locked);
  Move(30, 10);
  Move(10, 0);
  Frame();
  EXPECT_FLOAT_EQ(input.GetAxis("Mouse X"), 40.f * WindowEvents::kMouseAxisPerPixel);
  EXPECT_FLOAT_EQ(input.GetAxis("Mouse Y"), -10.f * WindowEvents::kMouseAxisPerPixel) << "down on screen is down";
  // A frame without motion brings the mouse axes back to zero, unlike the key axes, which keep
  // their value until a key changes.
  Frame();
  EXPECT_EQ(input.GetAxis("Mouse X"), 0.f);
  EXPECT_EQ(input.GetAxis("Mouse Y"), 0.f);
}

TEST_F(Events, AClickOnAToggleFlipsItAndIsNoShot) {
  auto& toggle = Centred("Toggle").AddComponent<Toggle>();
  Button(640, 360, true);
  Frame();
  EXPECT_FALSE(input.GetMouseButton(0));
  // The flip comes with the release, and at once, without a Frame.
  Button(640, 360, false);
  EXPECT_TRUE(toggle.isOn);
  // A release away from it is no click.
  Button(640, 360, true);
  Button(10, 10, false);
  EXPECT_TRUE(toggle.isOn);
  toggle.interactable = false;
  // The toggle is on by now, so a click that still counted would show as off.
  Click(640, 360);
  EXPECT_TRUE(toggle.isOn);
}

TEST_F(Events, AClickOnTheViewOfALevelTakesTheMouseAndEscapeGivesItBackAndPauses) {
  world.CreateObject("Player").SetTag("Player");
  auto& pause = world.CreateObject("Pause").AddComponent<PauseControl>();
  Click(100, 100);
  EXPECT_EQ(input.cursorLockState(), CursorLockMode::Locked);
  Frame();
  EXPECT_FALSE(input.GetMouseButton(0)) << "the click that takes the mouse is not a shot";
  // Press and release fall into the same frame, so the check looks for the button going up.
  Click(100, 100);
  Frame();
  EXPECT_TRUE(input.GetMouseButtonUp(0)) << "once locked, clicks are the game's";
  // Escape works inside Handle: the cursor is free and time stands still before any Frame.
  Key(SDL_SCANCODE_ESCAPE, true);
  EXPECT_EQ(input.cursorLockState(), CursorLockMode::None);
  EXPECT_TRUE(pause.IsPaused());
  EXPECT_EQ(world.time().timeScale, 0.f);
}

TEST_F(Events, AClickedTextInputTakesTheTypingAndKeysThenStayOutOfTheGame) {
  auto& field = Centred("Name").AddComponent<TextInput>();
  Click(640, 360);
  ASSERT_TRUE(events.typing());
  SDL_Event text{};
  text.type = SDL_TEXTINPUT;
  // The last letter is two bytes in UTF-8, so a backspace that removed a single byte would leave a
  // broken character behind "Jo".
  SDL_strlcpy(text.text.text, "Jo\xc3\xab", sizeof text.text.text);  // "Joë"
  Send(text);
  // Typed text comes from SDL_TEXTINPUT alone: this key press adds no letter to the field and
  // moves no axis.
  Key(SDL_SCANCODE_W, true);
  Key(SDL_SCANCODE_BACKSPACE, true);
  Frame();
  EXPECT_EQ(field.Text(), "Jo") << "backspace takes the whole last character";
  EXPECT_EQ(input.GetAxis("Vertical"), 0.f);
  Key(SDL_SCANCODE_RETURN, true);
  EXPECT_FALSE(events.typing());
}

TEST_F(Events, FingersBecomeTouchesInInterfaceUnits) {
  SDL_Event e{};
  e.type = SDL_FINGERDOWN;
  e.tfinger.fingerId = 77;
  // SDL gives finger positions as fractions of the window from its top left: x is 0.25 * 1920 =
  // 480, and y is flipped to (1 - 0.25) * 1080 = 810.
  e.tfinger.x = 0.25f;
  e.tfinger.y = 0.25f;
  Send(e);
  Frame();
  ASSERT_EQ(input.touchCount(), 1);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Began);
  EXPECT_FLOAT_EQ(input.GetTouch(0).position.x, 480.f);
  EXPECT_FLOAT_EQ(input.GetTouch(0).position.y, 810.f) << "y up from the bottom";
  // The same event is sent again as a lift, so finger and position match. The touch stays readable
  // for the frame in which it ended.
  e.type = SDL_FINGERUP;
  Send(e);
  Frame();
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
}

}  // namespace
}  // namespace bl::frontend
