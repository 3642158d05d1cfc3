#pragma once
// The second region switch, in the settings: sets and stores the region without touching the
// first-start mark (see ServerSelection for the rules on regions).
#include <string>

#include "platform/engine/World.h"

namespace bl {

class ChangeRegion : public Component {
  BL_COMPONENT(ChangeRegion, Component)
 public:
  static void DeclareMethods(MethodRegistrar<ChangeRegion>& m);

  void ChangeTheRegion(const std::string& region);
};

}  // namespace bl
