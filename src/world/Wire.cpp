/*
 * Sets off a blast whenever a door or player collider enters the trigger, and lets an interaction
 * end that through a remote call. Cutting hides the mesh and switches the capsule collider off,
 * while the object and its network view stay in the world. canInteract doubles as the mark of a
 * wire not yet cut.
 */
#include "world/Wire.h"

#include "core/RemoteCalls.h"
#include "core/Tags.h"
#include "platform/audio/AudioSource.h"
#include "platform/net/NetworkView.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/render/MeshRenderer.h"
#include "world/PlayerBlast.h"

namespace bl {

void Wire::DeclareMethods(MethodRegistrar<Wire>& m) { m.RemoteCall("CutWireNetwork", &Wire::CutWireNetwork); }

void Wire::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("audioSource", audioSource);
  v("clip", clip);
  v("cutAudioClip", cutAudioClip);
  v("meshRenderer", meshRenderer);
  v("capsuleCollider", capsuleCollider);
  v("radius", radius);
  v("playerMask", playerMask);
  v("damage", damage);
  v("pv", pv);
}

void Wire::Interact(int32_t /*viewId*/) { CutWireRPC(); }

void Wire::CutWireRPC() { rpc::Send<BL_CALL(Wire, CutWireNetwork)>(pv.get()); }

// Arrives on every client, also where this wire was never armed, so it cannot be armed later.
void Wire::CutWireNetwork() {
  if (!canInteract) return;  // two players cut it at once
  canInteract = false;
  if (audioSource && !cutAudioClip.empty()) audioSource->PlayOneShot(cutAudioClip);
  if (meshRenderer) meshRenderer->SetEnabled(false);
  if (capsuleCollider) capsuleCollider->SetEnabled(false);
}

void Wire::OnTriggerEnter(Collider& other) {
  const std::string& tag = other.gameObject().tag();
  if (tag == tags::kDoor || tag == tags::kPlayer) Trip();
}

void Wire::Trip() {
  if (audioSource && !clip.empty()) audioSource->PlayOneShot(clip);
  // The array's four slots cap how many colliders one blast can hurt. With playerMask at its
  // default of 0 the sound above still plays, but nobody is harmed.
  HarmPlayersInRadius(world(), gameObject().transform().position(), radius, playerMask, colliders_, damage);
}

}  // namespace bl
