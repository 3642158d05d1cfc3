#pragma once
// A trip wire across a doorway. A player or a swinging door leaf in its trigger sets it off:
// the players near it are hurt, and it stays armed until someone cuts it. Cutting it is for the
// whole team, so the cutter's client sends it to every client.
#include <array>
#include <string>

#include "core/Interactable.h"

namespace bl {

class AudioSource;
class CapsuleCollider;
class Collider;
class MeshRenderer;
namespace net {
class NetworkView;
}

class Wire : public Interactable {
  BL_COMPONENT(Wire, Interactable)
 public:
  static void DeclareMethods(MethodRegistrar<Wire>& m);
  void Visit(FieldVisitor& v) override;

  void CutWireRPC();
  void CutWireNetwork();

  Ref<AudioSource> audioSource;
  std::string clip;          // the trap going off
  std::string cutAudioClip;  // the wire being cut
  Ref<MeshRenderer> meshRenderer;
  Ref<CapsuleCollider> capsuleCollider;
  float radius = 2.f;
  int32_t playerMask = 0;
  int32_t damage = 40;
  // The wire's own view, on this object.
  Ref<net::NetworkView> pv;

 protected:
  void Interact(int32_t viewId) override;
  void OnTriggerEnter(Collider& other) override;

 private:
  void Trip();
  // Who the blast finds: a room of four, and no more.
  std::array<Collider*, 4> colliders_{};
};

}  // namespace bl
