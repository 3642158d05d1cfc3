#pragma once
// One entry of a button's click list, as a level designer writes it:
//
//   {"target": "Canvas/MainMenu", "method": "ShowLobby"}
//   {"targetPath": "Player", "method": "SelectWeapon", "argument": 1, "intArgument": 2}
//
// The method is called by name through SendMethod with the Button kind only, so a click can
// never reach a remote-call receiver or anything else not meant for the interface. `target`
// is a reference set by the scene loader; when it is empty, `targetPath` is looked up at click
// time (for objects made later, such as the player); with neither, the call goes to the
// clicking object itself.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/engine/World.h"

namespace bl {

// The argument a call passes; keep the numbers, data files use them.
enum class UiArgument : int32_t { None = 0, Int = 1, Float = 2, Text = 3 };

struct UiCall {
  Ref<SceneObject> target;
  std::string targetPath;
  std::string method;
  UiArgument argument = UiArgument::None;
  int32_t intArgument = 0;
  float floatArgument = 0.f;
  std::string textArgument;

  void Visit(FieldVisitor& v) {
    v("target", target);
    v("targetPath", targetPath);
    v("method", method);
    v("argument", argument);
    v("intArgument", intArgument);
    v("floatArgument", floatArgument);
    v("textArgument", textArgument);
  }
};

// Runs the call for `self` (the clicking component's object); false with a warning naming
// `who` when the target is missing or no Button method of that name took the arguments.
bool RunUiCall(const UiCall& call, SceneObject& self, std::string_view who);

// For value-changed notices (sliders, toggles): calls `method` on `target` (or on `self` when
// target is empty) with the argument, or with none, Button kind only. Nothing for an empty
// method name.
bool SendUiNotice(SceneObject& self, const Ref<SceneObject>& target, const std::string& method,
                  std::optional<Value> argument, std::string_view who);

}  // namespace bl
