#include "world/MyExplosion.h"

#include <cmath>

#include "core/GrenadeTargets.h"
#include "core/RemoteCalls.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/Log.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/Collider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SightSensor.h"
#include "player/Player.h"

namespace bl {

namespace {
constexpr float kColliderDelay = 0.05f;
constexpr float kImpactDelay = 0.05f;  // the sensor has sensed once by then
}  // namespace

void MyExplosion::DeclareMethods(MethodRegistrar<MyExplosion>& m) {
  m.RemoteCall("LaunchNetwork", &MyExplosion::LaunchNetwork);
  m.DelayedCall("CheckForImpact", &MyExplosion::CheckForImpact);
}

void MyExplosion::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("grenadeType", grenadeType);
  v("checkCollider", checkCollider);
  v("particleEffect", particleEffect);
  v("timer", timer);
  v("gasTimer", gasTimer);
  v("timeAfterExplode", timeAfterExplode);
  v("doOnce", doOnce);
  v("meshCollider", meshCollider);
  v("audioSource", audioSource);
  v("clip", clip);
  v("gasClip", gasClip);
  v("gasDuration", gasDuration);
  v("sensorObject", sensorObject);
  v("sensor", sensor);
  v("impactByGas", impactByGas);
  v("effectTime", effectTime);
}

net::NetworkView* MyExplosion::view() const { return gameObject().GetComponent<net::NetworkView>(); }

bool MyExplosion::Thrown() const {
  const net::NetworkView* v = view();
  return v && v->isMine();
}

void MyExplosion::OnEnable() {
  if (!audioSource) audioSource = gameObject().GetComponent<AudioSource>();
  StartSequence(ColliderOnSequence());
}

Sequence MyExplosion::ColliderOnSequence() {
  co_await seconds(kColliderDelay);
  if (meshCollider) meshCollider->SetEnabled(true);
}

void MyExplosion::LaunchRPC(glm::vec3 impulse) { rpc::Send<BL_CALL(MyExplosion, LaunchNetwork)>(view(), impulse); }

void MyExplosion::LaunchNetwork(glm::vec3 impulse) {
  // The push comes off the network: a number that is not finite would poison the physics.
  if (!std::isfinite(impulse.x) || !std::isfinite(impulse.y) || !std::isfinite(impulse.z)) {
    log::Warn("MyExplosion \"{}\" ignored a launch whose push is not a finite vector.", gameObject().path());
    return;
  }
  if (auto* body = gameObject().GetComponent<Rigidbody>()) body->AddForce(impulse, ForceMode::Impulse);
}

void MyExplosion::Update() {
  timer += world().time().deltaTime;
  if (timer <= timeAfterExplode) return;
  if (doOnce) GoOff();
  if (grenadeType == GrenadeType::flash) return;
  gasTimer += world().time().deltaTime;
  if (gasTimer <= gasDuration && !impactByGas) CheckForImpact();
}

void MyExplosion::GoOff() {
  doOnce = false;
  if (particleEffect) particleEffect->SetActive(true);
  const std::string& sound = grenadeType == GrenadeType::flash ? clip : gasClip;
  if (audioSource && !sound.empty()) audioSource->PlayOneShot(sound);
  if (sensorObject) sensorObject->SetActive(true);
  Invoke("CheckForImpact", kImpactDelay);
}

void MyExplosion::CheckForImpact() {
  // A cloud that has caught a player tests no more, the delayed first test included, so
  // nobody is gassed twice by one cloud.
  if (!sensor || (grenadeType == GrenadeType::gas && impactByGas)) return;
  const glm::vec3 here = transform().position();
  const bool thrown = Thrown();
  for (const Ref<SceneObject>& ref : sensor->detected()) {
    SceneObject* o = ref.get();
    if (!o) continue;
    if (auto* hostile = o->GetComponent<StunnableHostile>()) {
      const AIUltimateState s = hostile->CurrentUltimateState();
      if (thrown && s != AIUltimateState::surrender && s != AIUltimateState::arrested && s != AIUltimateState::flashed)
        hostile->FlashedUltimateStateRPC();
    } else if (auto* player = o->GetComponent<Player>()) {
      if (grenadeType == GrenadeType::gas) impactByGas = true;
      player->HitByGrenade(grenadeType, here);
    } else if (auto* hostage = o->GetComponent<StunnableHostage>()) {
      const HostageUltimateState s = hostage->CurrentHostageUltimateState();
      if (thrown && s != HostageUltimateState::arrested && s != HostageUltimateState::surrender &&
          s != HostageUltimateState::flashed)
        hostage->HostageUltimateFlashedStateRPC();
    }
  }
  // A flash tests once; a gas cloud keeps its sensor for the next frame's test.
  if (grenadeType == GrenadeType::flash && sensorObject) sensorObject->SetActive(false);
}

}  // namespace bl
