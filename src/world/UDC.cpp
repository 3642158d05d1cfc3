#include "world/UDC.h"

#include "core/GameManager.h"
#include "core/RemoteCalls.h"
#include "platform/engine/Log.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "player/Player.h"
#include "world/Charge.h"
#include "world/DoorMain.h"

namespace bl {

void UDC::DeclareMethods(MethodRegistrar<UDC>& m) {
  m.RemoteCall("UDCEnableNetwork", &UDC::UDCEnableNetwork);
  m.RemoteCall("UDCDisableNetwork", &UDC::UDCDisableNetwork);
}

void UDC::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("udcEnabled", udcEnabled);
  v("udcPlaced", udcPlaced);
  v("udcPlacedLocal", udcPlacedLocal);
  v("udcCamera", udcCamera);
  v("cameraPoint", cameraPoint);
  v("cameraPoint2", cameraPoint2);
  v("door", door);
  v("y1", y1);
  v("y2", y2);
  v("charge", charge);
  v("pv", pv);
  v("cameraObject", cameraObject);
  v("placerViewId", placerViewId);
}

void UDC::Awake() {
  if (!pv)
    log::Error("UDC on \"{}\" has no pv, so nobody else learns of its camera and it never moves.",
               gameObject().path());
}

bool UDC::AvailableTo(bool ownCamera) const {
  return door && door->closed && !(charge && charge->c2Placed) && (!udcPlaced || ownCamera);
}

void UDC::Update() {
  // A door that stops being closed under the camera (a shotgun, a hostile), or a charge on
  // it, would leave the viewer with no camera to hold again: the view ends instead.
  if (udcEnabled && !AvailableTo(true)) EndView(true);
  // The viewer's character left the room: nobody can take the camera back any more.
  if (udcPlaced && placerViewId != 0)
    if (auto* service = net::NetworkService::Of(world()); service && !service->FindView(placerViewId))
      UDCDisableNetwork();
  canInteract = AvailableTo(udcPlacedLocal);
}

void UDC::OnDisable() {
  // The camera leaves with its door (a blast, the level's end): the viewer gets control back.
  if (udcEnabled) EndView(false);
}

void UDC::HoldInteract(int32_t viewId) {
  if (udcEnabled)
    EndView(true);
  else
    StartView(viewId);
}

void UDC::StartView(int32_t viewId) {
  SceneObject* placer = net::NetworkService::ObjectOfView(world(), viewId);
  Player* player = placer ? placer->GetComponent<Player>() : nullptr;
  UDCEnableRPC(viewId);
  // Another player's claim that arrived first and wins keeps the camera.
  if (placerViewId != 0 && placerViewId != viewId) return;
  if (GameManager* gm = GameManager::instance(world())) {
    gm->udcCameraObject = cameraObject;
    gm->ActivateUDCPostEffects();
  }
  udcEnabled = true;
  udcPlacedLocal = true;
  if (udcCamera) udcCamera->SetActive(true);
  // The character hides the turning part once a view is over; the next view shows it again.
  if (cameraObject) cameraObject->SetActive(true);
  if (player) player->usingUDC = true;
  viewer_ = player;
}

void UDC::EndView(bool release) {
  if (release) UDCDisableRPC();
  if (GameManager* gm = GameManager::instance(world())) gm->DisableUDCPostEffects();
  udcPlacedLocal = false;
  udcEnabled = false;
  if (udcCamera) udcCamera->SetActive(false);
  if (Player* player = viewer_.get()) player->usingUDC = false;
  viewer_ = nullptr;
}

void UDC::UDCEnableRPC(int32_t id) { rpc::Send<BL_CALL(UDC, UDCEnableNetwork)>(pv.get(), id); }

void UDC::UDCEnableNetwork(int32_t viewId) {
  // Two players who complete the hold in the same moment both send this, and each client hears
  // them in its own order; every client keeps the lower view id, so all agree on the viewer and
  // on the rig's pose.
  if (placerViewId != 0 && placerViewId < viewId) return;
  if (udcEnabled && placerViewId != viewId) EndView(false);
  placerViewId = viewId;
  udcPlaced = true;
  SceneObject* point = door && door->GetPlaneSide(viewId) ? cameraPoint.get() : cameraPoint2.get();
  if (udcCamera && point)
    udcCamera->transform().SetPositionAndRotation(point->transform().position(), point->transform().rotation());
}

void UDC::UDCDisableRPC() { rpc::Send<BL_CALL(UDC, UDCDisableNetwork)>(pv.get()); }

void UDC::UDCDisableNetwork() {
  canInteract = true;
  udcPlaced = false;
  placerViewId = 0;
}

}  // namespace bl
