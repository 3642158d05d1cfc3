#pragma once
// A detachable part of the training range's zombie figure. A shot on the head hides the part
// and throws off a loose copy with a rigid body; each hit throws another copy. The player's
// shot asks IsHead first, so the other parts ignore hits.
#include <string>

#include "core/ShotReceivers.h"
#include "core/Vocabulary.h"
#include "platform/engine/World.h"

namespace bl {

class ZombieBodyPart : public Component, public DummyPartShotReceiver {
  BL_COMPONENT(ZombieBodyPart, Component)
 public:
  void Visit(FieldVisitor& v) override;

  bool IsHead() const override { return bodyPartZombie == BodyPartZombie::head; }
  void OnDamage() override;

  BodyPartZombie bodyPartZombie = BodyPartZombie::head;
  std::string bodyPartToInstantiate;  // a template of data/templates
  Ref<SceneObject> bodyPartToBlow;
  Ref<SceneObject> placeToInstantiate;
};

}  // namespace bl
