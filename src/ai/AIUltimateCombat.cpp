#include <cmath>

#include "ai/AIGun.h"
#include "ai/AIUltimate.h"
#include "ai/CheckPoints.h"
#include "core/DamageFalloff.h"
#include "core/RemoteCalls.h"
#include "core/Tags.h"
#include "effects/ImpactSelector.h"
#include "effects/ObjectPooling.h"
#include "effects/PoolTags.h"
#include "hostages/Report.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/MathUtil.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/net/NetworkService.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Ragdoll.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SightSensor.h"
#include "player/Player.h"

namespace bl {

namespace {
constexpr float kShotRange = 1000.f;
// One shot in five flies without scatter.
constexpr int kExactShotPercent = 20;
constexpr float kExecutionDamage = 1000.f;
constexpr float kHitMorale = 0.2f;
constexpr float kStunnedShoutMorale = 0.3f;
constexpr float kSideShoutMorale = 0.15f;
constexpr float kFrontShoutMorale = 0.05f;
// u . f above this: the shouting player stands in front.
constexpr float kFrontDot = 0.2f;
}  // namespace

// ---- the shoot handler ----

void AIUltimate::ShootHandler() {
  SceneObject* seen = NearestSeen();
  const float dt = world().time().deltaTime;
  if (holdingHostage) {
    if (LiveHostage()) {
      if (waitValue != -1 && waitValue >= waitChance) {
        // The master decides the execution; the others wait for its call.
        if (IsMaster()) DecideExecution(false);
        return;
      }
      if (!seen) return;
      if (waitValue != -1) {
        warnPlayerTimer += dt;
        if (warnPlayerTimer >= timeAfterWarnPlayer) {
          waitValue += 1;
          warnPlayerTimer = 0.f;
          timeAfterWarnPlayer = 3.f;
        }
        return;
      }
    } else if (seen) {
      LookAtTarget(seen->transform().position(), turnSmoothSpeed);
    }
    // Single shots, no bursts, while it holds on.
    if (currentGun && currentGun->noOfBullets > 0) {
      shotTimer += dt;
      if (shotTimer >= currentGun->timeBetweenNextShot) Fire();
    } else {
      ReloadUltimateStateRPC();
    }
    return;
  }

  if (!seen) {
    goIdleTimer += dt;
    if (goIdleTimer >= timeAfterGoIdle) {
      IdleUltimateStateRPC();
      goIdleTimer = 0.f;
    }
  } else {
    goIdleTimer = 0.f;
    LookAtTarget(seen->transform().position(), smoothSpeed);
    if (!shooting) {
      shooting = true;
      if (IsMaster()) {
        BurstLengthRPC();
        TimeBetweenBurstRPC();
      }
    }
    if (bulletsFired < burstLength) {
      shotTimer += dt;
      if (currentGun && shotTimer >= currentGun->timeBetweenNextShot) {
        bulletsFired += 1;
        Fire();
      }
    } else {
      burstTimer += dt;
      if (burstTimer >= timeBetweenBurst) {
        bulletsFired = 0;
        burstTimer = 0.f;
        shooting = false;
      }
    }
  }
  // In the frame of the last shot, and also when no one is seen.
  if (!currentGun || currentGun->noOfBullets <= 0) ReloadUltimateStateRPC();
}

void AIUltimate::Fire() {
  if (anim) anim->SetTrigger("shoot");
  Shoot();
  shotTimer = 0.f;
}

// ---- the hostage ----

Component* AIUltimate::LiveHostage() const {
  Component* hostage = hostageUltimate.get();
  const auto* held = dynamic_cast<const HeldHostage*>(hostage);
  return held && !held->IsDead() ? hostage : nullptr;
}

void AIUltimate::DecideExecution(bool release) {
  Component* hostage = LiveHostage();
  ExecuteHostageRPC(release ? 1 : 0);
  if (auto* victim = dynamic_cast<HostageShotReceiver*>(hostage)) victim->TakeDamageRPC(kExecutionDamage);
}

void AIUltimate::ExecuteHostageRPC(int32_t release) {
  rpc::Send<BL_CALL(AIUltimate, ExecuteHostageNetwork)>(view(), release);
}

void AIUltimate::ExecuteHostageNetwork(int32_t release) {
  if (isDead) return;
  if (release != 0)
    holdingHostage = false;
  else
    waitValue = -1;
  // The shot that kills the hostage: no ray, the hostage's own call that follows does the
  // harm. A hostage already dead is only let go of.
  if (LiveHostage() && currentGun) {
    if (currentGun->muzzleFlash) {
      currentGun->muzzleFlash->SetActive(true);
      Invoke("MuzzleFlashFalse", currentGun->timeBetweenNextShot / 1.1f);
    }
    currentGun->noOfBullets -= 1;
    GunAudio();
  }
  if (anim) anim->SetTrigger("alert");
}

// ---- the shot ----

void AIUltimate::Shoot() {
  SceneObject* seen = NearestSeen();
  if (!currentGun || currentGun->noOfBullets <= 0 || !seen) return;
  AIGun& gun = *currentGun;
  Random& random = world().random();
  float x = 0.f, y = 0.f;
  if (random.Range(0, 100) >= kExactShotPercent) {
    x = random.Range(-gun.spreadX, gun.spreadX);
    y = random.Range(-gun.spreadY, gun.spreadY);
  }
  glm::vec3 aim = seen->transform().position();
  if (const auto* points = seen->GetComponent<CheckPoints>(); points && !points->points.empty() && points->points[0])
    aim = points->points[0]->transform().position();
  if (gun.muzzleFlash) {
    gun.muzzleFlash->SetActive(true);
    Invoke("MuzzleFlashFalse", gun.timeBetweenNextShot / 1.1f);
  }
  gun.noOfBullets -= 1;
  GunAudio();
  if (!bulletPoint) return;
  const glm::vec3 muzzle = bulletPoint->transform().position();
  // The scatter is a displacement in metres at the aim point, so the direction is not
  // normalised before it is added.
  const glm::vec3 direction = (aim - muzzle) + glm::vec3(x, y, 0.f);
  if (glm::length(direction) <= 0.f) return;
  hit = PhysicsWorld::Of(world()).Raycast(muzzle, glm::normalize(direction), kShotRange,
                                          static_cast<LayerMask>(shootableMask));
  if (!hit) return;
  SceneObject& struck = hit->gameObject();
  if (struck.CompareTag(tags::kPlayer)) {
    const glm::vec3 from = gun.bulletPoint ? gun.bulletPoint->transform().position() : muzzle;
    // Only the owner's copy of the player acts on it.
    if (auto* player = struck.GetComponentInParent<Player>())
      player->TakeDamage(TruncatedDamage(gun.DamageAt(glm::distance(hit->point, from))));
    return;
  }
  if (!struck.GetComponent<ImpactSelector>()) return;
  const glm::quat facing = math::LookRotation(hit->normal);
  MyPooler::ObjectPooling::Instance(world()).GetFromPool(pooltags::kDirtImpact, hit->point + hit->normal * 0.0001f,
                                                         facing);
}

void AIUltimate::GunAudio() {
  if (!gunAudioSource || !currentGun) return;
  gunAudioSource->Stop();
  gunAudioSource->pitch = world().random().Range(0.9f, 1.4f);
  gunAudioSource->PlayOneShot(currentGun->gunAudioClip, currentGun->gunShotVolume);
}

void AIUltimate::MuzzleFlashFalse() {
  if (currentGun && currentGun->muzzleFlash) currentGun->muzzleFlash->SetActive(false);
}

// ---- damage and death ----

void AIUltimate::TakeDamageRPC(float damage, SceneObject& damager) {
  const auto* source = damager.GetComponentInParent<net::NetworkView>();
  rpc::Send<BL_CALL(AIUltimate, TakeDamage)>(view(), damage, source ? source->viewId() : 0);
}

void AIUltimate::ReduceMoraleRPC(float value) { rpc::Send<BL_CALL(AIUltimate, ReduceMoraleNetwork)>(view(), value); }

void AIUltimate::ReduceMoraleNetwork(float value) {
  // A hostile packet's NaN or negative amount must not undo a break.
  if (std::isfinite(value) && value > 0.f) morale -= value;
}

bool AIUltimate::LowerMorale(float amount) {
  ReduceMoraleRPC(amount);
  return morale < kBreakingMorale;
}

void AIUltimate::TakeDamage(float damage, int32_t viewId) {
  if (isDead || !std::isfinite(damage)) return;
  health -= damage;
  if (health <= 0.f) {
    Die();
    return;
  }
  if (surrender || arrested) return;
  if (holdingHostage) {
    // Every client gets the hit; the master alone decides the execution it causes.
    holdingHostage = false;
    if (!LiveHostage()) {
      if (anim) anim->SetTrigger("alert");
    } else if (IsMaster()) {
      DecideExecution(true);
    }
    return;
  }
  // The hit's morale drop and the surrender it causes are the master's, sent once.
  if (IsMaster() && LowerMorale(kHitMorale)) {
    SurrenderUltimateStateRPC();
    return;
  }
  if (!SeesSomeone()) {
    latestTarget = net::NetworkService::ObjectOfView(world(), viewId);
    StopAgent();
    DamageUltimateStateRPC();
  }
}

void AIUltimate::Die() {
  isDead = true;
  if ((surrender || arrested) && report) report->isUnauthorized = true;
  Transform* parent = holder ? &holder->transform() : nullptr;
  if (currentWeapon) {
    currentWeapon->transform().SetParent(parent, true);
    if (auto* box = currentWeapon->GetComponent<BoxCollider>()) box->SetEnabled(true);
    if (auto* body = currentWeapon->GetComponent<Rigidbody>()) {
      body->SetKinematic(false);
      body->useGravity = true;
    }
  }
  // The double falls on with the speed the hostile walked at.
  if (ragdoll) Ragdoll::TakeOver(*ragdoll, bones, ragdollBones, parent, agent ? agent->velocity() : glm::vec3(0.f));
  Trace("death");
  world().Destroy(gameObject());
}

// ---- the shout ----

void AIUltimate::WarnCheck(SceneObject& player) {
  if (isDead || arrested) return;
  if (flashed) {
    if (LowerMorale(kStunnedShoutMorale)) SurrenderUltimateStateRPC();
    return;
  }
  const glm::vec3 to = player.transform().position() - transform().position();
  const glm::vec3 u = glm::length(to) > 0.f ? glm::normalize(to) : glm::vec3(0.f);
  const bool inFront = glm::dot(u, transform().forward()) > kFrontDot;
  if (LowerMorale(inFront ? kFrontShoutMorale : kSideShoutMorale)) {
    if (holdingHostage) {
      // Its first break is spent on the hostage; this client decides it and tells everyone.
      DecideExecution(true);
    } else {
      SurrenderUltimateStateRPC();
    }
  }
  if (!holdingHostage) latestTarget = &player;
}

}  // namespace bl
