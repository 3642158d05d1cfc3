#pragma once
// The plain civilian of a level: stands idle, gives up after enough warnings or hits, can be
// stunned, cuffed and killed. Its state changes only through remote calls; each client runs the
// entry actions of a new state on its own copy.
//
// What must come out the same everywhere is decided once: the master client draws how many
// warnings it takes and sends the number, judges every hit (health, death, the count of
// unauthorised force) and sends the entry calls of the arrest. A warning is judged on the
// client whose player's shout volume reached the hostage. Outcomes are final: a surrender
// gives way only to the arrest, an arrest and a death to nothing.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "core/ShotReceivers.h"
#include "core/Vocabulary.h"
#include "platform/engine/World.h"

namespace bl {

class Animator;
class AudioSource;
class Collider;
class HostageInteraction;
class Report;
namespace net {
class NetworkView;
}

class Hostage : public Component, public HostageDamageReceiver {
  BL_COMPONENT(Hostage, Component)
 public:
  static void DeclareMethods(MethodRegistrar<Hostage>& m);
  void Visit(FieldVisitor& v) override;

  // ---- HostageDamageReceiver (the player's shot) ----
  void TakeDamageRPC(float damage) override;

  void SetAValueRPC();
  void SetAValueNetwork(int32_t value);
  void GoToSurrenderRPC();
  void GoToSurrenderNetwork();
  void HostageSurrenderStateRPC();
  void HostageSurrenderStateNetwork();
  void HostageIdleStateRPC();
  void HostageIdleStateNetwork();
  void HostageArrestStateRPC();
  void HostageArrestStateNetwork();
  void HostageFlashedStateRPC();
  void HostageFlashedStateNetwork();
  void ReportRPC();
  void ReportNetwork();
  void HostageInteractionRPC();
  void HostageInteractionNetwork();
  // The end of the surrender pose offers the arrest (an event of that clip).
  void CanInteractTrueRPC();
  void CanInteractTrueNetwork();
  // A hit reported by the shooter; the master judges it.
  void TakeDamageNetwork(float damage);
  void UpdateHealthRPC(float damage);
  void UpdateHealthNetwork(float damage);
  void SyncUnAuthorizedCountRPC();
  void SyncUnAuthorizedCountNetwork(int32_t value);

  // Sends the surrender unless this copy holds it already.
  void Surrender();
  // One random pleading line.
  void PlayAudio();
  // The end of a stun: back to idle unless the hostage gave up or was cuffed meanwhile.
  void NextState();
  // True when a player of swatLayer within checkRadius has a clear line to the hostage.
  bool IsTargeted();

  bool Dead() const { return health <= 0.f; }

  void OnTriggerEnter(Collider& other) override;

  HostageState hostageState = HostageState::idle;
  HostageState currentState = HostageState::idle;
  Ref<HostageInteraction> hostageInteraction;
  float checkRadius = 10.f;
  int32_t swatLayer = 0;
  int32_t obstructionMask = 0;
  std::array<Collider*, 5> checkCollider{};  // the overlap's buffer, made once
  std::vector<std::string> hostagePleaseClips;
  std::vector<std::string> hostageSurrenderClips;
  Ref<Animator> anim;
  float health = 100.f;
  Ref<AudioSource> audioSource;
  int32_t a = 0;  // warnings and hits it takes to give up
  int32_t b = 0;  // warnings and hits so far
  Ref<Report> report;

 protected:
  void Start() override;
  void Update() override;

 private:
  net::NetworkView* view() const;
  bool IsMaster() const;
  void CheckCurrentState();
  // Every state call lands here, so that the outcomes stay final.
  void SetState(HostageState next);
  void SetAnim(std::string_view name, bool value);
  std::string RandomClip(const std::vector<std::string>& clips);
};

}  // namespace bl
