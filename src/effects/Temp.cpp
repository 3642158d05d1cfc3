/*
 * Sets local position and rotation only; the gun's scale is left alone.
 */
#include "effects/Temp.h"

namespace bl {

void Temp::LateUpdate() {
  SceneObject* g = gun.get();
  if (!g || reloading) return;
  g->transform().SetLocalPosition(pos);
  g->transform().SetLocalEulerAngles(rot);
}

}  // namespace bl
