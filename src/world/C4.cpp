#include "world/C4.h"

#include "core/RemoteCalls.h"
#include "platform/audio/AudioSource.h"
#include "platform/net/NetworkView.h"
#include "world/PlayerBlast.h"

namespace bl {

void C4::DeclareMethods(MethodRegistrar<C4>& m) { m.RemoteCall("DefuseNetwork", &C4::DefuseNetwork); }

void C4::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("timer", timer);
  v("timeToExplode", timeToExplode);
  v("audioSource", audioSource);
  v("clip", clip);
  v("volume", volume);
  v("doOnce", doOnce);
  v("radius", radius);
  v("playerMask", playerMask);
  v("pv", pv);
}

// The ticking starts with the level rather than on awake, so that building the template to
// check it plays nothing.
void C4::Start() {
  if (audioSource && !audioSource->clip.empty() && doOnce) audioSource->Play();
}

void C4::Update() {
  timer += world().time().deltaTime;
  if (timer >= timeToExplode && doOnce) Explode();
}

void C4::Explode() {
  doOnce = false;
  canInteract = false;  // nothing left to defuse
  if (audioSource) {
    audioSource->clip.clear();  // the ticking stops
    audioSource->Stop();
    audioSource->maxDistance = kBlastHeard;
    if (!clip.empty()) audioSource->PlayOneShot(clip, volume);
  }
  HarmPlayersInRadius(world(), gameObject().transform().position(), radius, playerMask, colliders_, kBlastDamage);
}

void C4::Interact(int32_t /*viewId*/) { DefuseRPC(); }

void C4::DefuseRPC() { rpc::Send<BL_CALL(C4, DefuseNetwork)>(pv.get()); }

void C4::DefuseNetwork() { world().Destroy(gameObject()); }

}  // namespace bl
