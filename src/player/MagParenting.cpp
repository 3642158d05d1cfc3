/*
 * Moves one magazine object between two holders; both entry points go through MoveMag and differ
 * only in the holder, pose and flag they pass.
 */
#include "player/MagParenting.h"

#include "platform/engine/Log.h"

namespace bl {

void MagParenting::ParentLeftHand() {
  MoveMag(leftHand, changeLeftPosition, magPositionLeftparent, magRotationLeftParent);
}

void MagParenting::ParentRighthand() { MoveMag(gun, changeRightPosition, magPosition, magRotation); }

void MagParenting::MoveMag(const Ref<SceneObject>& holder, bool changePose, glm::vec3 position, glm::vec3 rotation) {
  if (!mag || !holder) return;
  Transform& t = mag->transform();
  t.SetParent(&holder->transform());
  // Read back because a parent below its own child is refused; the pose must not be written under
  // the old parent.
  if (t.parent() != &holder->transform()) {
    log::Warn("MagParenting on \"{}\": the magazine \"{}\" cannot go into \"{}\", which hangs below it.",
              gameObject().path(), mag->path(), holder->path());
    return;
  }
  if (!changePose) return;
  t.SetLocalPosition(position);
  t.SetLocalEulerAngles(rotation);
}

}  // namespace bl
