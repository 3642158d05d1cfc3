/*
 * Checks how the interface elements in a world become rectangles on the screen. The fixture loads
 * a system font and sets a 1920 by 1080 screen; a test adds elements with Element(), calls Build()
 * and reads the quads in drawing order. A label here yields one quad per letter and an image at
 * most one, so counting quads shows what was drawn.
 */
#include <gtest/gtest.h>

#include "frontend/draw/UiBuilder.h"
#include "platform/input/Input.h"
#include "platform/kits/FloatingJoystick.h"
#include "platform/kits/TouchButton.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/UiRect.h"

namespace bl::frontend {
namespace {

struct Interface : ::testing::Test {
  // A failed assertion here also skips the test body, so the tests can use font without checking
  // it.
  void SetUp() override {
    std::string error;
    auto file = UiFont::FindSystemFont(error);
    ASSERT_TRUE(file) << error;
    font = UiFont::Load(*file, error);
    ASSERT_TRUE(font) << error;
    Input::Of(world).SetScreenSize({1920.f, 1080.f});
  }
  // For an element without a parent, position is the offset of its centre from the centre of the
  // screen, in units of the 1920 by 1080 layout.
  SceneObject& Element(const std::string& name, glm::vec2 position, glm::vec2 size, SceneObject* parent = nullptr) {
    SceneObject& o = world.CreateObject(name, parent);
    auto& r = o.AddComponent<UiRect>();
    r.position = position;
    r.size = size;
    return o;
  }
  std::vector<UiQuad> Build(float scale = 1.f, bool touchControls = true) {
    std::vector<UiQuad> out;
    UiBuilder builder(*font);
    builder.SetTouchControlsShown(touchControls);
    builder.Build(world, scale, nullptr, out);
    return out;
  }

  World world;
  std::unique_ptr<UiFont> font;
};

TEST_F(Interface, ALabelIsLaidOutInsideItsRectangleAndScalesWithTheWindow) {
  Element("Title", {0.f, 200.f}, {600.f, 100.f}).AddComponent<Label>().text = "BREACHLINE";
  for (float scale : {1.f, 0.5f}) {
    const auto quads = Build(scale);
    ASSERT_EQ(quads.size(), 10u) << "one glyph per letter";
    // The centre is (960, 540 + 200) and the half size (300, 50), which gives x 660 to 1260 and y
    // 690 to 790 before scaling.
    const glm::vec2 min = glm::vec2(660.f, 690.f) * scale, max = glm::vec2(1260.f, 790.f) * scale;
    float left = 1e9f, right = -1e9f;
    for (const UiQuad& q : quads) {
      EXPECT_GE(q.min.y, min.y);
      EXPECT_LE(q.max.y, max.y);
      left = std::min(left, q.min.x);
      right = std::max(right, q.max.x);
    }
    EXPECT_NEAR((left + right) * 0.5f, 960.f * scale, 8.f * scale) << "centred";
  }
}

TEST_F(Interface, AnImageDrawsItsFilledShareAndNothingWhenHiddenOrClear) {
  auto& bar = Element("Health", {0.f, 0.f}, {200.f, 20.f}).AddComponent<Image>();
  bar.SetFillAmount(0.25f);
  auto quads = Build();
  ASSERT_EQ(quads.size(), 1u);
  EXPECT_FLOAT_EQ(quads[0].max.x - quads[0].min.x, 50.f);
  bar.color.a = 0.f;
  EXPECT_TRUE(Build().empty());
  bar.color.a = 1.f;
  bar.gameObject().SetActive(false);
  EXPECT_TRUE(Build().empty());
  // Without a rectangle an element has no place on the screen.
  world.CreateObject("Loose").AddComponent<Image>();
  EXPECT_TRUE(Build().empty());
}

TEST_F(Interface, ChildrenDrawOverTheirPanelAndTheBloodOverlayHasItsOwnPicture) {
  SceneObject& panel = Element("Panel", {0.f, 0.f}, {1920.f, 1080.f});
  auto& blood = panel.AddComponent<Image>();
  blood.sprite = "blood_overlay";
  blood.color = {0.55f, 0.f, 0.f, 1.f};
  Element("Crosshair", {0.f, 0.f}, {4.f, 4.f}, &panel).AddComponent<Image>();
  const auto quads = Build();
  ASSERT_EQ(quads.size(), 2u);
  EXPECT_EQ(quads[0].color, blood.color);
  // A plain image takes the white() coordinates, as the crosshair does, so other coordinates show
  // that the sprite name chose a picture.
  EXPECT_NE(quads[0].uv.uvMin, font->white().uvMin) << "the overlay is not a plain rectangle";
  EXPECT_EQ(quads[1].uv.uvMin, font->white().uvMin);
}

TEST_F(Interface, OnScreenSticksAndButtonsAreLeftOutWithoutTouch) {
  SceneObject& fire = Element("Fire", {800.f, -300.f}, {100.f, 100.f});
  fire.AddComponent<TouchButton>();
  fire.AddComponent<Image>();
  Element("Caption", {0.f, 0.f}, {100.f, 40.f}, &fire).AddComponent<Label>().text = "FIRE";
  SceneObject& stick = Element("Stick", {-800.f, -300.f}, {200.f, 200.f});
  stick.AddComponent<FloatingJoystick>();
  Element("Knob", {0.f, 0.f}, {60.f, 60.f}, &stick).AddComponent<Image>();
  Element("Health", {-900.f, -500.f}, {80.f, 40.f}).AddComponent<Label>().text = "96";
  // One quad for the Fire image, four letters of FIRE, one for the knob and two digits of 96.
  // Without touch, an object with a TouchButton or FloatingJoystick is left out together with its
  // children, so only the two digits remain.
  EXPECT_EQ(Build(1.f, true).size(), 1u + 4u + 1u + 2u);
  EXPECT_EQ(Build(1.f, false).size(), 2u) << "only the health stays";
}

}  // namespace
}  // namespace bl::frontend
