#pragma once
// On the third-person body: its animation events reach the character through here.
#include "platform/engine/World.h"

namespace bl {

class Player;
class StartUpInventory;

class SwatAnimator : public Component {
  BL_COMPONENT(SwatAnimator, Component)
 public:
  static void DeclareMethods(MethodRegistrar<SwatAnimator>& m);
  void Visit(FieldVisitor& v) override;

  // The end of the cuffing.
  void CuffFalseParent();
  // Raised by the body's clips; nothing follows from it.
  void ChangeBlend() {}

  Ref<Player> player;
  Ref<StartUpInventory> startUpInventory;
};

}  // namespace bl
