#pragma once
// An on/off switch (check box). A change calls `onValueChanged` (a Button-kind method taking
// one int, 1 for on and 0 for off) on `target`, or on the toggle's own object; then
// `onTurnedOn` or `onTurnedOff`, methods without an argument, for screens that have one
// method per state.
#include <string>

#include "platform/engine/World.h"

namespace bl {

class Toggle : public Component {
  BL_COMPONENT(Toggle, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("interactable", interactable);
    v("isOn", isOn);
    v("target", target);
    v("onValueChanged", onValueChanged);
    v("onTurnedOn", onTurnedOn);
    v("onTurnedOff", onTurnedOff);
  }

  // False when nothing changed.
  bool SetIsOn(bool on);
  // What a click does: flips it, when interactable and shown.
  bool Click();

  bool interactable = true;
  bool isOn = false;
  Ref<SceneObject> target;
  std::string onValueChanged;
  std::string onTurnedOn;
  std::string onTurnedOff;
};

}  // namespace bl
