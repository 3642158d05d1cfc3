#include "world/Charge.h"

#include "core/GameManager.h"
#include "core/RemoteCalls.h"
#include "platform/net/NetworkView.h"
#include "world/DoorMain.h"

namespace bl {

void Charge::DeclareMethods(MethodRegistrar<Charge>& m) {
  m.RemoteCall("C2InteractNetwork", &Charge::C2InteractNetwork);
}

void Charge::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("door", door);
  v("c2p", c2p);
  v("c2n", c2n);
  v("udc", udc);
  v("c2Placed", c2Placed);
  v("pv", pv);
}

void Charge::Start() { manager_ = GameManager::instance(world()); }

void Charge::Update() {
  // A placed charge is never offered again.
  if (c2Placed) return;
  canInteract = door && door->closed && manager_ && manager_->noOfCharges > 0 && !cameraCheck_.Placed(udc);
}

void Charge::HoldInteract(int32_t viewId) {
  if (manager_) --manager_->noOfCharges;
  C2InteractRPC(viewId);
}

void Charge::C2InteractRPC(int32_t id) { rpc::Send<BL_CALL(Charge, C2InteractNetwork)>(pv.get(), id); }

void Charge::C2InteractNetwork(int32_t viewId) {
  c2Placed = true;
  canInteract = false;
  const bool positive = door && door->GetPlaneSide(viewId);
  if (SceneObject* shown = (positive ? c2p : c2n).get()) shown->SetActive(true);
}

}  // namespace bl
