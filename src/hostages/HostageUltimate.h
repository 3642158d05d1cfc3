#pragma once
// The civilian the rest of the game acts on: shots hurt it, shouts lower its morale until it
// gives up, flash and gas grenades stun it, the player cuffs it, and an advanced hostile may
// hold it as a shield and execute it. Its state changes only through remote calls; the
// animation follows the state on each client.
//
// Each outcome is decided on one client and sent: a warning's morale drop and the surrender it
// causes on the warning player's client, a hit (and so a death) on the shooter's client or, for
// an execution, on the client of the holder that decides it. Outcomes are final: a surrender
// gives way only to the arrest, an arrest and a death to nothing.
#include <cstdint>
#include <vector>

#include "core/GrenadeTargets.h"
#include "core/HeldHostage.h"
#include "core/ShotReceivers.h"
#include "core/Vocabulary.h"
#include "platform/engine/World.h"

namespace bl {

class Animator;
class AudioSource;
class HostageInteraction;
namespace net {
class NetworkView;
}

class HostageUltimate : public Component,
                        public HostageShotReceiver,
                        public StunnableHostage,
                        public HeldHostage {
  BL_COMPONENT(HostageUltimate, Component)
 public:
  static void DeclareMethods(MethodRegistrar<HostageUltimate>& m);
  void Visit(FieldVisitor& v) override;

  // ---- HostageShotReceiver ----
  void TakeDamageRPC(float damage) override;
  void WarnCheck() override;
  // ---- StunnableHostage ----
  HostageUltimateState CurrentHostageUltimateState() const override { return hostageUltimateState; }
  void HostageUltimateFlashedStateRPC() override;
  // ---- HeldHostage ----
  bool IsDead() const override { return isDead; }

  void TakeDamage(float damage);
  void ReduceMorale(int32_t amount);
  void ReduceHostageMoraleRPC(float amount);
  void ReduceHostageMoraleNetwork(float amount);
  void HostageUltimateSurrenderStateRPC();
  void HostageUltimateSurrenderStateNetwork();
  void HostageUltimateArrestStateRPC();
  void HostageUltimateArrestStateNetwork();
  void HostageUltimateFlashedStateNetwork();
  void HostageUltimateIdleStateRPC();
  void HostageUltimateIdleStateNetwork();
  // The end of the surrender pose offers the arrest, the end of the cuffing the report (events
  // of those clips).
  void CanInteractTrueRPC();
  void CanInteractHostageTrueNetwork();
  // `timeAfterConsious` after a stun, on each client by itself.
  void RecoveryCheck();

  HostageUltimateState hostageUltimateState = HostageUltimateState::idle;
  HostageUltimateState currentHostageUltimateState = HostageUltimateState::idle;
  Ref<Animator> anim;
  Ref<AudioSource> audioSource;
  bool surrender = false;
  bool arrested = false;
  bool flashed = false;
  bool isDead = false;
  float timeAfterConsious = 8.f;
  float health = 100.f;
  Ref<SceneObject> ragdoll;
  // The ragdoll's bones, index-matched with `bones`, the live body's.
  std::vector<Ref<SceneObject>> ragdollBones;
  Ref<SceneObject> holder;
  std::vector<Ref<SceneObject>> bones;
  bool beingHeld = false;
  float morale = 1.f;
  Ref<HostageInteraction> hostageInteraction;
  // The holding hostile (a HostageTaker); that class lives above this layer.
  Ref<Component> aI;

  HostageTaker* taker() const;

 protected:
  void Awake() override;
  void Start() override;
  void Update() override;

 private:
  net::NetworkView* view() const;
  bool IsMaster() const;
  void SetState(HostageUltimateState next);
  // Sends the morale drop; gives up when this copy's morale is low enough.
  void LowerMorale(float amount);
  void Die();
};

}  // namespace bl
