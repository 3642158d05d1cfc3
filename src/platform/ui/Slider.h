#pragma once
// A value picked between a minimum and a maximum (volume, sensitivity, field of view). The
// value always lies within the range and is rounded when `wholeNumbers` is set. A change
// calls `onValueChanged` (a Button-kind method taking one float) on `target`, or on the
// slider's own object when no target is set; with `sendValue` off the method takes no
// argument and reads the slider itself (a screen that owns its sliders).
#include <string>

#include "platform/engine/World.h"

namespace bl {

class Slider : public Component {
  BL_COMPONENT(Slider, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("interactable", interactable);
    v("minValue", minValue);
    v("maxValue", maxValue);
    v("wholeNumbers", wholeNumbers);
    v("value", value);
    v("target", target);
    v("onValueChanged", onValueChanged);
    v("sendValue", sendValue);
  }

  // Keeps the value within range (and whole); a change notifies. A value that is not a
  // number is refused with a warning. False when nothing changed or it was refused.
  bool SetValue(float newValue);
  void SetValueWithoutNotify(float newValue);
  // 0 at minValue, 1 at maxValue.
  float NormalizedValue() const;
  bool SetNormalizedValue(float t);
  float Constrain(float v) const;

  bool interactable = true;
  float minValue = 0.f;
  float maxValue = 1.f;
  bool wholeNumbers = false;
  float value = 0.f;  // kept constrained by SetValue; set it through SetValue
  Ref<SceneObject> target;
  std::string onValueChanged;
  bool sendValue = true;

 protected:
  void Awake() override { value = Constrain(value); }
};

}  // namespace bl
