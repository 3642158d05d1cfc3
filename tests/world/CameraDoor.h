#pragma once
// A door with every part a doorway of the levels carries, built in code on one client world:
// the leaf with its kick, open, peek, charge and under-door camera, the two camera points and
// the camera rig, and the mission manager whose screen effects the camera switches. The door
// plane's normal is the door's forward (+z); players stand at z < 0 or z > 0 of it.
#include <glm/gtc/quaternion.hpp>

#include "core/GameManager.h"
#include "core/SettingsService.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "platform/render/Camera.h"
#include "platform/render/PostProcessVolume.h"
#include "platform/store/SettingsStore.h"
#include "player/Player.h"
#include "world/Charge.h"
#include "world/DoorCamera.h"
#include "world/DoorKick.h"
#include "world/DoorMain.h"
#include "world/DoorOpen.h"
#include "world/DoorPeek.h"
#include "world/UDC.h"
#include "world/UDCamera.h"

namespace bl::test {

inline constexpr int32_t kDoorView = 50, kChargeView = 51, kCameraView = 52;

struct CameraDoor {
  // The store must outlive the world: a camera in use at the end gives its effects back.
  CameraDoor(World& w, SettingsStore& settings, bool withCameraView = true) : world(w), store(settings) {
    world.AddService<SettingsService>(store);
    World::AwakeGuard guard(world);
    SceneObject& gmObject = world.CreateObject("GameManager");
    postEffects = &world.CreateObject("PostEffects");
    postEffectsUDC = &world.CreateObject("PostEffectsUDC");
    postEffectsUDC->SetActive(false);
    manager = &gmObject.AddComponent<GameManager>();
    manager->postEffects = postEffects;
    manager->postEffectsUDC = postEffectsUDC;
    manager->noOfCharges = 2;

    SceneObject& root = world.CreateObject("Door");
    root.AddComponent<net::NetworkView>().SetViewId(kDoorView);
    door = &root.AddComponent<DoorMain>();
    door->doorAxis = DoorAxis::z;
    SceneObject& leaf = Child(root, "Leaf");
    door->door = &leaf;

    kick = &Child(leaf, "Kick").AddComponent<DoorKick>();
    open = &Child(leaf, "Open").AddComponent<DoorOpen>();
    peek = &Child(leaf, "Peek").AddComponent<DoorPeek>();
    SceneObject& chargeObject = Child(leaf, "Charge");
    auto& chargeView = chargeObject.AddComponent<net::NetworkView>();
    chargeView.SetViewId(kChargeView);
    charge = &chargeObject.AddComponent<Charge>();
    charge->door = door;
    charge->pv = &chargeView;
    charge->c2p = &Child(root, "C2Positive");
    charge->c2n = &Child(root, "C2Negative");
    charge->c2p->SetActive(false);
    charge->c2n->SetActive(false);

    SceneObject& cameraPart = Child(leaf, "Camera");
    net::NetworkView* cameraView = nullptr;
    if (withCameraView) {
      cameraView = &cameraPart.AddComponent<net::NetworkView>();
      cameraView->SetViewId(kCameraView);
    }
    udc = &cameraPart.AddComponent<UDC>();
    udc->interactionType = InteractionType::Hold;
    udc->door = door;
    udc->charge = charge;
    udc->pv = cameraView;
    // Slid under the door from the placer's side, it looks into the room on the other side.
    point = &Child(root, "CameraPoint", {0.f, 0.03f, -0.05f}, 180.f);
    point2 = &Child(root, "CameraPoint2", {0.f, 0.03f, 0.05f}, 0.f);
    udc->cameraPoint = point;
    udc->cameraPoint2 = point2;
    rig = &Child(root, "UdcCamera");
    rig->SetActive(false);
    lens = &Child(*rig, "CameraObject");
    lens->AddComponent<Camera>().depth = 10.f;
    look = &lens->AddComponent<PostProcessVolume>();
    lens->AddComponent<DoorCamera>().postProcessVolume = look;
    fade = &Child(*lens, "Fade");
    fade->SetActive(false);
    auto& fadeIn = lens->AddComponent<UDCamera>();
    fadeIn.VolumeObject = fade;
    udc->udcCamera = rig;
    udc->cameraObject = lens;
    kick->door = open->door = peek->door = door;
    kick->udc = open->udc = peek->udc = charge->udc = udc;
  }

  // A member's character on this client, `z` metres from the door plane.
  Player& AddPlayer(int32_t viewId, int32_t owner, float z) {
    World::AwakeGuard guard(world);
    SceneObject& o = world.CreateObject("Player" + std::to_string(viewId));
    o.SetTag("Player");
    auto& view = o.AddComponent<net::NetworkView>();
    view.SetViewId(viewId);
    view.SetOwnerActor(owner);
    o.transform().SetPosition({0.f, 0.f, z});
    return o.AddComponent<Player>();
  }

  // Whether each of the door's own parts is offered: kick, open, peek, charge.
  std::vector<bool> DoorOffers() const {
    return {kick->canInteract, open->canInteract, peek->canInteract, charge->canInteract};
  }
  bool RigAt(const SceneObject& p) const {
    const Transform& r = rig->transform();
    return glm::distance(r.position(), p.transform().position()) < 1e-5f &&
           std::abs(glm::dot(r.rotation(), p.transform().rotation())) > 1.f - 1e-6f;
  }

  World& world;
  SettingsStore& store;
  GameManager* manager = nullptr;
  SceneObject *postEffects = nullptr, *postEffectsUDC = nullptr;
  DoorMain* door = nullptr;
  DoorKick* kick = nullptr;
  DoorOpen* open = nullptr;
  DoorPeek* peek = nullptr;
  Charge* charge = nullptr;
  UDC* udc = nullptr;
  SceneObject *point = nullptr, *point2 = nullptr, *rig = nullptr, *lens = nullptr, *fade = nullptr;
  PostProcessVolume* look = nullptr;

 private:
  SceneObject& Child(SceneObject& parent, std::string name, glm::vec3 at = glm::vec3(0.f), float yaw = 0.f) {
    SceneObject& o = world.CreateObject(std::move(name));
    o.transform().SetParent(&parent.transform(), false);
    o.transform().SetLocalPosition(at);
    o.transform().SetLocalEulerAngles({0.f, yaw, 0.f});
    return o;
  }
};

}  // namespace bl::test
