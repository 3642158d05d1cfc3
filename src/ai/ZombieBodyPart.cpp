/*
 * Reacts to a hit by hiding the attached part, creating a loose copy from a named template at a
 * marked place and pushing it away.
 */
#include "ai/ZombieBodyPart.h"

#include "platform/engine/Log.h"
#include "platform/engine/TemplateLibrary.h"
#include "platform/physics/Rigidbody.h"

namespace bl {

namespace {
constexpr glm::vec3 kBlowImpulse{1.f, 1.f, 1.f};
}  // namespace

void ZombieBodyPart::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("bodyPartZombie", bodyPartZombie);
  v("bodyPartToInstantiate", bodyPartToInstantiate);
  v("bodyPartToBlow", bodyPartToBlow);
  v("placeToInstantiate", placeToInstantiate);
}

void ZombieBodyPart::OnDamage() {
  // Hiding comes before the template check, so the part disappears even when there is nothing to
  // throw off.
  if (bodyPartToBlow) bodyPartToBlow->SetActive(false);
  const auto* library = world().GetService<TemplateLibrary>();
  if (!library || !library->Has(bodyPartToInstantiate)) {
    log::Warn("ZombieBodyPart \"{}\" has no template \"{}\" to throw off.", gameObject().path(),
              bodyPartToInstantiate);
    return;
  }
  SceneObject* copy = nullptr;
  {
    World::AwakeGuard guard(world());  // placed before its body wakes, so it starts there
    copy = library->Create(bodyPartToInstantiate);
    // Without a marked place the copy keeps the pose that Create gave it.
    if (copy && placeToInstantiate) {
      const Transform& place = placeToInstantiate->transform();
      copy->transform().SetPosition(place.position());
      copy->transform().SetRotation(place.rotation());
    }
  }
  // The push waits until the guard's block has ended, so that the body is awake when the impulse
  // reaches it.
  if (auto* body = copy ? copy->GetComponent<Rigidbody>() : nullptr) body->AddForce(kBlowImpulse, ForceMode::Impulse);
}

}  // namespace bl
