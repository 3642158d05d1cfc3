#pragma once
// An inventory record: what kind of thing an entry is and its catalogue name. The kinds below
// set the kind themselves when they wake, so a template only has to pick the kind.
#include <cstdint>
#include <string>

#include "core/Vocabulary.h"
#include "platform/engine/World.h"

namespace bl {

class Item : public Component {
  BL_COMPONENT(Item, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("type", itemType);
    v("amount", amount);
    v("itemName", itemName);
  }

  // The field "type" in data; Component::type() already names the class.
  ItemType itemType = ItemType::Healing;
  int32_t amount = 0;  // carried; the game's logic does not read it
  std::string itemName;
};

}  // namespace bl
