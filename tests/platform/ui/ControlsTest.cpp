/*
 * Checks the slider, toggle, text input, label query and rectangle layout, each test in a World of
 * its own. Sliders and toggles report a change by calling a method by name, and Options is the
 * component that receives it: numbers go to seen, plain calls to calls. The value setters return
 * whether the state changed, which the tests compare with what Options recorded. The text input
 * tests look at what is stored, shown and dumped, and the last two tests cover which labels are
 * listed and where a nested rectangle lands.
 */
#include <cmath>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/engine/FieldJson.h"
#include <nlohmann/json.hpp>

#include "platform/input/Input.h"
#include "platform/ui/Label.h"
#include "platform/ui/Slider.h"
#include "platform/ui/TextInput.h"
#include "platform/ui/Toggle.h"
#include "platform/ui/UiQuery.h"
#include "platform/ui/UiRect.h"

namespace bl::test {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class Options : public Component {
  BL_COMPONENT(Options, Component)
 public:
  static void DeclareMethods(MethodRegistrar<Options>& m) {
    m.Method("SetSensitivity", static_cast<MethodKinds>(MethodKind::Button), &Options::SetSensitivity);
    m.Method("SetInvert", static_cast<MethodKinds>(MethodKind::Button), &Options::SetInvert);
    m.Button("Changed", &Options::Changed);
    m.Button("InvertOn", &Options::InvertOn);
    m.Button("InvertOff", &Options::InvertOff);
  }
  void SetSensitivity(float v) { seen.push_back(v); }
  void SetInvert(int32_t on) { seen.push_back(static_cast<float>(on)); }
  void Changed() { calls.push_back("Changed"); }
  void InvertOn() { calls.push_back("On"); }
  void InvertOff() { calls.push_back("Off"); }
  std::vector<float> seen;
  std::vector<std::string> calls;
};

struct SliderCase {
  float min, max;
  bool whole;
  float in, out;
};

TEST(Slider, KeepsItsValueInRangeAndWhole) {
  World world;
  auto& slider = world.CreateObject("S").AddComponent<Slider>();
  // With wholeNumbers the result is a whole number inside the range: for 0.5 to 2.5, 2.6 gives 2
  // and 0.2 gives 1. Where the range holds none, as with 0.2 to 0.8, the minimum is used. Limits
  // given the wrong way round, 10 and 0, still hold 12 to 10.
  for (SliderCase c : {SliderCase{0, 10, false, 4.25f, 4.25f}, SliderCase{0, 10, false, -3, 0},
                       SliderCase{0, 10, false, 12, 10}, SliderCase{0, 10, true, 4.6f, 5},
                       SliderCase{0, 10, true, 4.4f, 4}, SliderCase{0.5f, 2.5f, true, 2.6f, 2},
                       SliderCase{0.5f, 2.5f, true, 0.2f, 1}, SliderCase{10, 0, false, 12, 10},
                       SliderCase{0.2f, 0.8f, true, 0.5f, 0.2f}}) {
    slider.minValue = c.min;
    slider.maxValue = c.max;
    slider.wholeNumbers = c.whole;
    slider.SetValue(c.in);
    EXPECT_FLOAT_EQ(slider.value, c.out) << c.min << ".." << c.max << (c.whole ? " whole " : " ") << c.in;
  }
}

TEST(Slider, NotifiesChangesOnlyWithTheNewValue) {
  World world;
  SceneObject& menu = world.CreateObject("Menu");
  auto& options = menu.AddComponent<Options>();
  auto& slider = world.CreateObject("Sensitivity", &menu).AddComponent<Slider>();
  slider.maxValue = 5.f;
  slider.target = menu;
  slider.onValueChanged = "SetSensitivity";
  EXPECT_TRUE(slider.SetValue(2.5f));
  EXPECT_FALSE(slider.SetValue(2.5f));
  // NaN is refused: it counts as no change and is not sent.
  EXPECT_FALSE(slider.SetValue(std::nanf("")));
  EXPECT_TRUE(slider.SetNormalizedValue(2.f));  // clamped to the end
  // Changes the value without a call, so seen ends at 5 while the slider stands at 1, a fifth of
  // the way from 0 to 5.
  slider.SetValueWithoutNotify(1.f);
  EXPECT_THAT(options.seen, ElementsAre(2.5f, 5.f));
  EXPECT_FLOAT_EQ(slider.NormalizedValue(), 0.2f);
}

TEST(Slider, WithoutSendValueItCallsAMethodThatReadsTheSlider) {
  World world;
  SceneObject& menu = world.CreateObject("Menu");
  auto& options = menu.AddComponent<Options>();
  auto& slider = world.CreateObject("Sensitivity", &menu).AddComponent<Slider>();
  slider.target = menu;
  slider.sendValue = false;
  slider.onValueChanged = "Changed";
  EXPECT_TRUE(slider.SetValue(0.5f));
  EXPECT_THAT(options.calls, ElementsAre("Changed"));
  // A method that wants the value is not called without it.
  slider.onValueChanged = "SetSensitivity";
  // The result reports the change of value, so it is true though the method did not run.
  EXPECT_TRUE(slider.SetValue(0.25f));
  EXPECT_TRUE(options.seen.empty());
}

TEST(Slider, AValueFromADataFileIsConstrainedOnAwake) {
  World world;
  SceneObject& o = world.CreateObject("S");
  Slider* slider = nullptr;
  {
    // The guard holds back Awake until the scope ends, so the fields are all set before the slider
    // constrains them: 7.7 in a range of 1 to 3 ends as 3.
    World::AwakeGuard guard(world);
    slider = &o.AddComponent<Slider>();
    slider->minValue = 1;
    slider->maxValue = 3;
    slider->wholeNumbers = true;
    slider->value = 7.7f;
  }
  EXPECT_EQ(slider->value, 3.f);
}

TEST(Toggle, ClicksFlipAndNotifyWithAnInt) {
  World world;
  SceneObject& o = world.CreateObject("Invert");
  auto& options = o.AddComponent<Options>();
  auto& toggle = o.AddComponent<Toggle>();
  // No target is set, so the method is looked up on the toggle's own object.
  toggle.onValueChanged = "SetInvert";
  UiQuery ui(world);
  EXPECT_TRUE(ui.ClickToggle("Invert"));
  EXPECT_TRUE(toggle.isOn);
  EXPECT_FALSE(toggle.SetIsOn(true));
  toggle.Click();
  EXPECT_THAT(options.seen, ElementsAre(1.f, 0.f));
}

TEST(Toggle, CallsTheMethodOfItsNewState) {
  World world;
  SceneObject& o = world.CreateObject("Invert");
  auto& options = o.AddComponent<Options>();
  auto& toggle = o.AddComponent<Toggle>();
  toggle.onTurnedOn = "InvertOn";
  toggle.onTurnedOff = "InvertOff";
  toggle.Click();
  toggle.Click();
  // Two clicks have brought the toggle back to off, so this changes nothing and calls nothing.
  EXPECT_FALSE(toggle.SetIsOn(false));
  EXPECT_THAT(options.calls, ElementsAre("On", "Off"));
  EXPECT_TRUE(options.seen.empty());
}

// Writes one text field the way the scene loader does: through the declared fields.
class SetTextField : public FieldVisitor {
 public:
  SetTextField(std::string name, std::string value) : name_(std::move(name)), value_(std::move(value)) {}
  // The kind is checked before As<std::string>() because a field of the same name could hold
  // another type. The assignment goes through the reference into the component itself.
  void Visit(std::string_view name, const FieldRef& field) override {
    if (name == name_ && field.kind == FieldKind::String) field.As<std::string>() = value_;
  }

 private:
  std::string name_, value_;
};

TEST(TextInput, APasswordNeverShowsInADump) {
  World world;
  SceneObject& o = world.CreateObject("RoomPassword");
  auto& input = o.AddComponent<TextInput>();
  input.contentType = ContentType::Password;
  UiQuery ui(world);
  ASSERT_TRUE(ui.SetText("RoomPassword", "hunter2"));
  EXPECT_EQ(input.Text(), "hunter2");
  EXPECT_EQ(input.DisplayText(), "*******");

  const std::string dump = world.Dump(o).dump();
  EXPECT_EQ(dump.find("hunter2"), std::string::npos) << dump;
  EXPECT_EQ(world.Dump(o)["components"][0]["fields"]["text"], kSecretMask);

  // Visiting must not leave the mask behind as the text: after a visitor that does not write to
  // the field, the old text has to be intact.
  SetTextField unchanged("placeholder", "Password");  // a loader that leaves text alone
  input.Visit(unchanged);
  EXPECT_EQ(input.Text(), "hunter2");
  SetTextField loader("text", "letmein");
  input.Visit(loader);
  EXPECT_EQ(input.Text(), "letmein");

  input.contentType = ContentType::Standard;
  EXPECT_EQ(world.Dump(o)["components"][0]["fields"]["text"], "letmein");
}

// "Müll" is four characters but five bytes in UTF-8, and "äöüß" is four characters in eight bytes,
// so a limit in bytes would cut both short. A limit of 0 means no limit.
TEST(TextInput, TheCharacterLimitCountsCharactersNotBytes) {
  World world;
  auto& input = world.CreateObject("Name").AddComponent<TextInput>();
  input.characterLimit = 4;
  input.SetText("Müller");
  EXPECT_EQ(input.Text(), "Müll");
  input.SetText("äöüßé");
  EXPECT_EQ(input.Text(), "äöüß");
  input.characterLimit = 0;
  input.SetText("Sergeant Müller");
  EXPECT_EQ(input.Text(), "Sergeant Müller");
}

TEST(UiQuery, ListsOnlyVisibleLabels) {
  World world;
  SceneObject& hud = world.CreateObject("Hud");
  world.CreateObject("Ammo", &hud).AddComponent<Label>().text = "30 / 90";
  SceneObject& pause = world.CreateObject("Pause", &hud);
  pause.AddComponent<Label>().text = "PAUSED";
  // Two ways to be hidden: Pause is an inactive object, while Hint below is an active object with
  // a disabled label.
  pause.SetActive(false);
  auto& off = world.CreateObject("Hint", &hud).AddComponent<Label>();
  off.text = "Press F";
  off.SetEnabled(false);
  const auto labels = UiQuery(world).VisibleLabels();
  ASSERT_EQ(labels.size(), 1u);
  EXPECT_EQ(labels[0].path, "Hud/Ammo");
  EXPECT_EQ(labels[0].text, "30 / 90");
}

TEST(UiRect, LaysOutInsideItsParent) {
  World world;
  Input::Of(world).SetScreenSize({800, 600});
  SceneObject& panel = world.CreateObject("Panel");
  auto& panelRect = panel.AddComponent<UiRect>();
  panelRect.size = {400, 300};  // centred: (200, 150) to (600, 450)
  SceneObject& close = world.CreateObject("Plain", &panel);  // no rect of its own in between
  auto& closeRect = world.CreateObject("Close", &close).AddComponent<UiRect>();
  // Anchor (1, 1) is the panel's far corner, (600, 450). The position moves that to (590, 440),
  // and pivot (1, 1) puts the rectangle's own far corner there, so with a size of 20 it starts at
  // (570, 420).
  closeRect.anchor = {1, 1};
  closeRect.pivot = {1, 1};
  closeRect.position = {-10, -10};
  closeRect.size = {20, 20};
  const ScreenRect r = closeRect.Rect();
  EXPECT_EQ(r.min, glm::vec2(570, 420));
  EXPECT_EQ(r.max, glm::vec2(590, 440));
  EXPECT_TRUE(r.Contains({580, 430}));
  // Inside the panel, but past the rectangle's right edge at 590.
  EXPECT_FALSE(r.Contains({595, 430}));
}

}  // namespace
}  // namespace bl::test
