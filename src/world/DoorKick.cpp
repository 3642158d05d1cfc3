#include "world/DoorKick.h"

#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "player/Player.h"
#include "world/DoorMain.h"

namespace bl {

namespace {
// The kick sound lands with the foot, a little before the leaf moves.
constexpr float kKickSoundDelay = 0.4f;
}  // namespace

void DoorKick::DeclareMethods(MethodRegistrar<DoorKick>& m) {
  m.DelayedCall("PlayKickSound", &DoorKick::PlayKickSound);
}

void DoorKick::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("door", door);
  v("kickVolume", kickVolume);
  v("udc", udc);
}

void DoorKick::Start() { interactionMessage = "KICK"; }

void DoorKick::Update() { canInteract = door && door->closed && !cameraCheck_.Placed(udc); }

void DoorKick::Interact(int32_t viewId) {
  SceneObject* kickerObject = net::NetworkService::ObjectOfView(world(), viewId);
  Player* kicker = kickerObject ? kickerObject->GetComponent<Player>() : nullptr;
  if (kicker) kicker->kicking = true;
  if (door) door->KickDoorRPC(viewId);
  if (kicker) {
    kicker->KickDoorCam();
    kicker->WeaponUp();
  }
  Invoke("PlayKickSound", kKickSoundDelay);
}

void DoorKick::PlayKickSound() {
  if (door) door->PlayClip(DoorMain::kKickClip, kickVolume);
}

}  // namespace bl
