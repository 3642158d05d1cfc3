#pragma once
// The under-door camera of a door: a hold interaction that slides the camera under the closed
// door and starts the view for the player who placed it, and the same hold again takes it
// back. Every client learns that a camera is placed, so that nobody else places one there and
// the door offers no kick, peek, open or charge meanwhile; the view itself is the placer's
// alone.
#include <cstdint>

#include "core/Interactable.h"
#include "world/UnderDoorCamera.h"

namespace bl {

class Charge;
class DoorMain;
class Player;
namespace net {
class NetworkView;
}

class UDC : public Interactable, public UnderDoorCamera {
  BL_COMPONENT(UDC, Interactable)
 public:
  static void DeclareMethods(MethodRegistrar<UDC>& m);
  void Visit(FieldVisitor& v) override;

  bool CameraPlaced() const override { return udcPlaced; }
  void UDCEnableRPC(int32_t id);
  void UDCEnableNetwork(int32_t viewId);
  void UDCDisableRPC();
  void UDCDisableNetwork();

  bool udcEnabled = false;      // this client's player looks through it
  bool udcPlaced = false;       // placed by anyone; the same on every client
  bool udcPlacedLocal = false;  // placed by this client's player
  Ref<SceneObject> udcCamera;   // the rig, posed at a camera point; active for the viewer only
  Ref<SceneObject> cameraPoint, cameraPoint2;  // the poses for a placer on the positive, negative side
  Ref<DoorMain> door;
  float y1 = 0.f, y2 = 0.f;  // carried for the level files
  Ref<Charge> charge;
  Ref<net::NetworkView> pv;
  Ref<SceneObject> cameraObject;  // what the viewer's look turns
  // The view id of the player the camera is placed for, 0 while free. When two players place
  // it in the same moment every client keeps the lower id, whatever order the calls arrive in.
  int32_t placerViewId = 0;

 protected:
  void Awake() override;
  void Update() override;
  void OnDisable() override;
  // Places the camera and starts viewing, or, while viewing, stops and takes it back.
  void HoldInteract(int32_t viewId) override;

 private:
  bool AvailableTo(bool ownCamera) const;
  void StartView(int32_t viewId);
  // `release` frees the camera on every client; a view lost to another claim keeps it placed.
  void EndView(bool release);

  Ref<Player> viewer_;  // this client's player while it views
};

}  // namespace bl
