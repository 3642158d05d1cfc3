/*
 * Runs a charge's fuse and its single blast. Update adds each frame's time to the timer and calls
 * Blast once it reaches timeToExplode; Blast clears doOnce, so the frames during which the spent
 * object lingers do not set it off again. References that are not set are skipped, so a charge
 * works without a door, sounds or sensors.
 */
#include "world/C2.h"

#include "core/PlainHostile.h"
#include "platform/audio/AudioSource.h"
#include "platform/kits/CameraShaker.h"
#include "platform/physics/SightSensor.h"
#include "player/Player.h"

namespace bl {

namespace {
// The spent charge stays a while after the blast so its effect can play out.
constexpr float kRemainsFor = 3.f;
}  // namespace

void C2::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("timer", timer);
  v("timeToExplode", timeToExplode);
  v("timerAudioSource", timerAudioSource);
  v("bombAudioSource", bombAudioSource);
  v("clip", clip);
  v("particleEffect", particleEffect);
  v("holder", holder);
  v("doorObject", doorObject);
  v("c2Disable", c2Disable);
  v("doOnce", doOnce);
  v("sensor", sensor);
  v("sensorPlayer", sensorPlayer);
}

void C2::Update() {
  timer += world().time().deltaTime;
  if (timer >= timeToExplode && doOnce) Blast();
}

void C2::Blast() {
  if (timerAudioSource) {
    timerAudioSource->clip.clear();
    timerAudioSource->Stop();
  }
  doOnce = false;
  SceneObject& self = gameObject();
  // Has to come before the door is destroyed below.
  if (holder) self.transform().SetParent(&holder->transform(), true);
  if (particleEffect) particleEffect->SetActive(true);
  if (bombAudioSource && !clip.empty()) bombAudioSource->PlayOneShot(clip);
  if (c2Disable) c2Disable->SetActive(false);
  if (doorObject) world().Destroy(*doorObject);
  // Delayed, so the object's position is still there for the camera shake below.
  world().Destroy(self, kRemainsFor);

  if (sensor)
    for (const auto& o : sensor->detected()) {
      auto* hostile = o ? o->GetComponent<PlainHostile>() : nullptr;
      if (!hostile) continue;
      const AiState state = hostile->CurrentState();
      // Hostiles who gave up or are arrested keep that state, and one already stunned does not
      // have its time restarted.
      if (state != AiState::surrender && state != AiState::arrested && state != AiState::flashed)
        hostile->FlashedStateRPC(kFlashDuration);
    }
  if (sensorPlayer)
    for (const auto& o : sensorPlayer->detected()) {
      auto* p = o ? o->GetComponent<Player>() : nullptr;
      if (p && p->cameraShaker) p->cameraShaker->AddShake(p->c2ShakeParams, self.transform().position());
    }
}

}  // namespace bl
