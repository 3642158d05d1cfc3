#pragma once
// Turns the JSON of one controller file into an AnimatorController. All or nothing: the first
// bad value stops the load with one sentence naming the file, the JSON path of the value
// ("layers[0].states[2].transitions[1].conditions[0].mode") and what was expected. Unknown
// fields are errors too, so that a misspelt "exitTime" does not silently do nothing.
#include <memory>
#include <string>
#include <string_view>

#include "platform/anim/AnimatorController.h"

namespace bl {

class AnimatorControllerLoader {
 public:
  static std::shared_ptr<const AnimatorController> Parse(std::string_view json, const std::string& fileName,
                                                         std::string& error);
};

}  // namespace bl
