#include "world/Door.h"

#include "core/Tags.h"
#include "platform/engine/MathUtil.h"
#include "platform/input/Input.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Label.h"

namespace bl {

void Door::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("trig", trig);
  v("open", open);
  v("smooth", smooth);
  v("DoorOpenAngle", DoorOpenAngle);
  v("defaulRot", defaulRot);
  v("openRot", openRot);
  v("txt", txt);
}

void Door::Start() {
  defaulRot = gameObject().transform().eulerAngles();
  openRot = defaulRot + glm::vec3(0.f, DoorOpenAngle, 0.f);
}

void Door::Update() {
  Transform& t = gameObject().transform();
  t.SetEulerAngles(math::Slerp(t.eulerAngles(), open ? openRot : defaulRot, world().time().deltaTime * smooth));
  if (trig && Input::Of(world()).GetKeyDown(KeyCode::E)) open = !open;
  if (trig && txt) txt->text = open ? "Close E" : "Open E";
}

void Door::OnTriggerEnter(Collider& other) {
  if (other.gameObject().tag() == tags::kPlayer) trig = true;
}

void Door::OnTriggerExit(Collider& other) {
  if (other.gameObject().tag() != tags::kPlayer) return;
  if (txt) txt->text = " ";
  trig = false;
}

}  // namespace bl
