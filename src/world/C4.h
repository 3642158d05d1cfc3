#pragma once
// A timed bomb. It ticks on every client; when it goes off it harms the players within its
// radius. Defusing it is for the whole team: the defuser's client sends it to every client.
#include <array>
#include <string>

#include "core/Interactable.h"

namespace bl {

class AudioSource;
class Collider;
namespace net {
class NetworkView;
}

class C4 : public Interactable {
  BL_COMPONENT(C4, Interactable)
 public:
  static void DeclareMethods(MethodRegistrar<C4>& m);
  void Visit(FieldVisitor& v) override;

  void DefuseRPC();
  void DefuseNetwork();

  static constexpr int32_t kBlastDamage = 1000;
  static constexpr float kBlastHeard = 500.f;  // metres: the whole level hears it

  float timer = 0.f;
  float timeToExplode = 0.f;
  Ref<AudioSource> audioSource;
  std::string clip;
  float volume = 1.f;
  bool doOnce = true;
  float radius = 0.f;  // metres within which the blast harms players
  int32_t playerMask = 0;
  // The bomb's own view, on this object.
  Ref<net::NetworkView> pv;

 protected:
  void Start() override;
  void Update() override;
  void Interact(int32_t viewId) override;

 private:
  void Explode();
  std::array<Collider*, 4> colliders_{};
};

}  // namespace bl
