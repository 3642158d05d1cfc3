#include "world/DoorMain.h"

#include "core/PlainHostile.h"
#include "core/RemoteCalls.h"
#include "platform/audio/AudioSource.h"
#include "platform/net/NetworkService.h"
#include "platform/net/NetworkView.h"
#include "player/TimedPose.h"

namespace bl {

namespace {
// The read-back swings take a yaw above this as a leaf standing on the negative side, and
// then start from (or aim at) these fixed angles, which match the usual 15 and 90 degree doors.
constexpr float kNegativeSideYaw = 90.f;
constexpr float kReadBackHalf = 15.f;
constexpr float kReadBackFull = 90.f;
// Player-started peek, open and the hostile's OpenDoor wait this long before moving; the kick
// waits for the kicker's leg.
constexpr float kOpenDelay = 0.4f;
constexpr float kKickDelay = 0.45f;
}  // namespace

void DoorMain::DeclareMethods(MethodRegistrar<DoorMain>& m) {
  m.RemoteCall("PeekInteractDoor", &DoorMain::PeekInteractDoor);
  m.RemoteCall("OpenInteractDoor", &DoorMain::OpenInteractDoor);
  m.RemoteCall("KickDoor", &DoorMain::KickDoor);
  m.RemoteCall("ShotgunOpenOpenDoorNetwork", &DoorMain::ShotgunOpenOpenDoorNetwork);
  m.RemoteCall("AiOpenDoorNetwork", &DoorMain::AiOpenDoorNetwork);
}

void DoorMain::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("doorAxis", doorAxis);
  v("door", door);
  v("halfOpenDuration", halfOpenDuration);
  v("openDuration", openDuration);
  v("closeDuration", closeDuration);
  v("aiOpenDuration", aiOpenDuration);
  v("aiBreachDuration", aiBreachDuration);
  v("shotGunOpenDuration", shotGunOpenDuration);
  v("halfYRot", halfYRot);
  v("fullYRot", fullYRot);
  v("closed", closed);
  v("halfOpened", halfOpened);
  v("opened", opened);
  v("canInteractDoor", canInteractDoor);
  v("isLocked", isLocked);
  v("lookAtPoint", lookAtPoint);
  v("audioSource", audioSource);
  v("clips", clips);
  v("vol", vol);
  v("plane", plane);
}

void DoorMain::Start() {
  rpc::CheckHasView(*this, "nobody can open, kick or breach it");
  audioSource = gameObject().GetComponent<AudioSource>();
  const Transform& t = gameObject().transform();
  glm::vec3 normal;
  switch (doorAxis) {
    case DoorAxis::x: normal = t.right(); break;
    case DoorAxis::y: normal = t.up(); break;
    case DoorAxis::z: normal = t.forward(); break;
    default: return;  // no axis, no plane: every point counts as the negative side
  }
  plane = Plane::FromNormalAndPoint(normal, t.position());
}

net::NetworkView* DoorMain::view() const { return gameObject().GetComponent<net::NetworkView>(); }

SceneObject* DoorMain::ObjectOfView(int32_t id) const { return net::NetworkService::ObjectOfView(world(), id); }

SceneObject* DoorMain::RequestActor(int32_t id) {
  if (isLocked) {
    PlayClip(kLockedClip, vol);
    return nullptr;
  }
  return canInteractDoor ? ObjectOfView(id) : nullptr;
}

bool DoorMain::GetPlaneSide(int32_t id) const {
  SceneObject* o = ObjectOfView(id);
  return o && plane.GetSide(o->transform().position());
}

void DoorMain::PlayClip(Clip clip, float volume) {
  if (audioSource && clip < clips.size() && !clips[clip].empty()) audioSource->PlayOneShot(clips[clip], volume);
}

float DoorMain::LeafYaw() const { return door ? door->transform().localEulerAngles().y : 0.f; }

void DoorMain::SetLeafYaw(float yaw) {
  if (door) door->transform().SetLocalEulerAngles({0.f, yaw, 0.f});
}

Sequence DoorMain::SwingSequence(Swing s) {
  if (s.delay > 0.f) co_await seconds(s.delay);
  if (s.holdsInteraction) canInteractDoor = false;
  isLocked = false;
  for (float t = 0.f; t <= s.duration; t += world().time().deltaTime) {
    SetLeafYaw(math::LerpUnclamped(s.from, s.to, Fraction(t, s.duration)));
    co_await nextFrame();
  }
  SetLeafYaw(s.to);
  closed = s.rest == Rest::Closed;
  halfOpened = s.rest == Rest::HalfOpen;
  opened = s.rest == Rest::Open;
  canInteractDoor = true;
}

// ---- the player's requests ----

void DoorMain::PeekInteractDoorRPC(int32_t viewId) { rpc::Send<BL_CALL(DoorMain, PeekInteractDoor)>(view(), viewId); }

void DoorMain::PeekInteractDoor(int32_t id) {
  SceneObject* actor = RequestActor(id);
  if (!actor) return;
  if (closed) {
    canInteractDoor = false;
    PlayClip(kOpenClip, vol);
    const bool side = plane.GetSide(actor->transform().position());
    StartSwing({kOpenDelay, 0.f, AwayFrom(side, halfYRot), halfOpenDuration, false, Rest::HalfOpen});
  } else if (halfOpened) {
    const float r = LeafYaw();
    StartSwing({0.f, r > kNegativeSideYaw ? -kReadBackHalf : r, 0.f, halfOpenDuration, false, Rest::Closed});
  }
}

void DoorMain::OpenInteractDoorRPC(int32_t viewId) { rpc::Send<BL_CALL(DoorMain, OpenInteractDoor)>(view(), viewId); }

void DoorMain::OpenInteractDoor(int32_t id) {
  SceneObject* actor = RequestActor(id);
  if (!actor) return;
  const float r = LeafYaw();
  const bool negativeLeaf = r > kNegativeSideYaw;
  if (closed) {
    canInteractDoor = false;
    PlayClip(kOpenClip, vol);
    const bool side = plane.GetSide(actor->transform().position());
    StartSwing({kOpenDelay, 0.f, AwayFrom(side, fullYRot), openDuration, true, Rest::Open});
  } else if (halfOpened) {
    StartSwing({0.f, negativeLeaf ? -kReadBackHalf : r, negativeLeaf ? -kReadBackFull : kReadBackFull, openDuration,
                true, Rest::Open});
  } else if (opened) {
    canInteractDoor = false;
    PlayClip(kCloseClip, vol);
    StartSwing({0.f, negativeLeaf ? -kReadBackFull : r, 0.f, closeDuration, true, Rest::Closed});
  }
}

// ---- the paths that ignore the lock and the state ----

void DoorMain::KickDoorRPC(int32_t viewId) { rpc::Send<BL_CALL(DoorMain, KickDoor)>(view(), viewId); }

void DoorMain::KickDoor(int32_t id) {
  SceneObject* kicker = ObjectOfView(id);
  if (!kicker) return;
  const bool side = plane.GetSide(kicker->transform().position());
  StartSwing({kKickDelay, 0.f, AwayFrom(side, fullYRot), aiBreachDuration, true, Rest::Open});
}

void DoorMain::ShotgunOpenDoorRPC(SceneObject& player) {
  auto* shooter = player.GetComponent<net::NetworkView>();
  if (!shooter) return;
  rpc::Send<BL_CALL(DoorMain, ShotgunOpenOpenDoorNetwork)>(view(), shooter->viewId());
}

void DoorMain::ShotgunOpenOpenDoorNetwork(int32_t id) {
  SceneObject* shooter = ObjectOfView(id);
  if (!shooter) return;
  const bool side = plane.GetSide(shooter->transform().position());
  StartSwing({0.f, 0.f, AwayFrom(side, halfYRot), shotGunOpenDuration, true, Rest::HalfOpen});
}

void DoorMain::AiOpenDoorRPC(SceneObject& hostile) {
  auto* v = hostile.GetComponent<net::NetworkView>();
  if (!v) return;
  rpc::Send<BL_CALL(DoorMain, AiOpenDoorNetwork)>(view(), v->viewId());
}

void DoorMain::AiOpenDoorNetwork(int32_t id) {
  SceneObject* o = ObjectOfView(id);
  auto* hostile = o ? o->GetComponent<PlainHostile>() : nullptr;
  if (!hostile) return;
  // The hostile's own flag, with the opposite sign to the players' swings.
  PlayClip(kOpenClip, vol);
  StartSwing({0.f, 0.f, hostile->Positive() ? fullYRot : -fullYRot, aiOpenDuration, true, Rest::Open});
}

void DoorMain::OpenDoor(Transform& interactor) {
  PlayClip(kOpenClip, vol);
  canInteractDoor = false;
  const bool side = plane.GetSide(interactor.position());
  StartSwing({kOpenDelay, 0.f, AwayFrom(side, fullYRot), openDuration, true, Rest::Open});
}

}  // namespace bl
