#pragma once
// The base of everything a player can use by looking at it and pressing the interaction
// input: doors and their devices, people to cuff or report, weapons to secure. The player's
// interaction driver shows `interactionMessage` while `canInteract`, and on the input calls
// BaseInteract (a Normal interactable) or, once the hold time has passed, BaseHoldInteract (a
// Hold one) on the acting player's client, with that player's view id. Subclasses override
// Interact or HoldInteract and send what the other clients must see themselves.
#include <cstdint>
#include <string>

#include "core/Vocabulary.h"
#include "platform/engine/World.h"

namespace bl {

class Interactable : public Component {
  BL_COMPONENT(Interactable, Component)
 public:
  void Visit(FieldVisitor& v) override;

  void BaseInteract(int32_t viewId) { Interact(viewId); }
  void BaseHoldInteract(int32_t viewId) { HoldInteract(viewId); }

  InteractionType interactionType = InteractionType::Normal;
  std::string interactionMessage;
  float interactionTime = 1.f;
  bool canInteract = true;
  // The player character (a Player, which this layer cannot name); for subclasses.
  Ref<Component> player;

 protected:
  virtual void HoldInteract(int32_t /*viewId*/) {}
  virtual void Interact(int32_t /*viewId*/) {}
};

}  // namespace bl
