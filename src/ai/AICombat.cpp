/*
 * Carries out what the hostile does with its body: spotting players, turning, walking, moving in
 * and out of cover, firing, reloading and finding doors. The steps hand over through fields: a
 * wander point drawn in one call becomes the agent's goal in a later one, the poses copied from a
 * cover spot feed the turning sequences, and the rounds that firing spends come back when a reload
 * ends. Methods ending in RPC only send a call; the matching Network method makes the change on
 * each client that receives it.
 */
#include "ai/AI.h"

#include <algorithm>
#include <cmath>

#include "ai/CheckPoints.h"
#include "ai/Cover.h"
#include "core/DamageFalloff.h"
#include "core/RemoteCalls.h"
#include "core/Tags.h"
#include "effects/ObjectPooling.h"
#include "effects/PoolTags.h"
#include "platform/anim/Animator.h"
#include "platform/audio/AudioSource.h"
#include "platform/engine/MathUtil.h"
#include "platform/nav/NavMesh.h"
#include "platform/nav/NavMeshAgent.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/SightSensor.h"
#include "player/Player.h"

namespace bl {

namespace {
// A target closer than this to straight ahead is faced at once.
constexpr float kSnapAngle = 10.f;
// How close to its wander goal the hostile must come before it draws another.
constexpr float kWanderArrival = 0.5f;
constexpr float kShotRange = 100.f;
// The scatter's top: a shot never rises above the muzzle's forward line.
constexpr float kSpreadTop = -0.05f;
constexpr float kPoseTime = 0.45f;
}  // namespace

// ---- seeing ----

bool AI::IsTargeted() {
  if (!sensor) return false;
  PhysicsWorld& physics = PhysicsWorld::Of(world());
  const glm::vec3 eye = sensor->transform().position();
  const int found = physics.OverlapSphere(eye, checkRadius, checkCollider, static_cast<LayerMask>(swatLayer));
  for (int i = 0; i < found; ++i) {
    const auto* points = checkCollider[static_cast<size_t>(i)]->gameObject().GetComponent<CheckPoints>();
    if (!points) continue;
    for (const auto& point : points->points) {
      if (!point) continue;
      const glm::vec3 to = point->transform().position() - eye;
      const float distance = glm::length(to);
      // A point exactly at the eye counts as seen, and returning here keeps the division below
      // from dividing by zero.
      if (distance <= 0.f) return true;
      // The ray ends at the check point, so a wall behind the player does not hide them. One clear
      // point is enough, which is how a half-covered player is still noticed.
      if (!physics.Raycast(eye, to / distance, distance, static_cast<LayerMask>(obstructionMask))) return true;
    }
  }
  return false;
}

// ---- turning ----

void AI::LookAtTarget(glm::vec3 position) {
  Transform& t = transform();
  const glm::vec3 direction = position - t.position();
  // With no distance there is no direction to look in, so the present rotation stays.
  if (glm::length(direction) <= 0.f) return;
  const glm::quat goal = math::LookRotation(direction);
  // This is the share of the remaining turn made in this frame. At a smoothSpeed of 30, a frame of
  // 1/60 s covers half of it, and a frame of 1/30 s or longer completes it; the clamp prevents
  // overshooting.
  const float fraction = std::clamp(smoothSpeed * world().time().deltaTime, 0.f, 1.f);
  t.SetRotation(math::Slerp(t.rotation(), goal, fraction));
}

void AI::LookAtInstantly(glm::vec3 position) {
  Transform& t = transform();
  const glm::vec3 direction = position - t.position();
  if (glm::length(direction) > 0.f) t.SetRotation(math::LookRotation(direction));
}

void AI::FaceTarget(const SceneObject& seen) {
  const Transform& t = transform();
  glm::vec3 level = seen.transform().position();
  // Taking the hostile's own height leaves the height difference out of the angle, so a player up
  // a stair can still count as straight ahead. For a level hostile, a target 5 m ahead and 0.5 m
  // aside is at about 5.7 degrees and is faced at once; 1 m aside gives about 11.3 degrees and a
  // smooth turn. Both turns aim at the real position.
  level.y = t.position().y;
  const float angle = math::Angle(glm::vec3(0.f, 0.f, 1.f), t.InverseTransformPoint(level));
  if (angle < kSnapAngle)
    LookAtInstantly(seen.transform().position());
  else
    LookAtTarget(seen.transform().position());
}

// ---- walking ----

glm::vec3 AI::GetRandomPoint() {
  const glm::vec3 here = transform().position();
  // The two radii add up: with wanderRadius at 5, the point can lie up to 5 m away and the mesh
  // sample another 5 m from it, so a goal may be 10 m off.
  const glm::vec3 around = here + world().random().InsideUnitSphere() * wanderRadius;
  NavMesh* nav = world().GetService<NavMesh>();
  const auto point = nav ? nav->SamplePosition(around, wanderRadius) : std::nullopt;
  return point ? *point : here;
}

void AI::Wander() {
  // Arriving only draws the next goal; the call that starts the walk goes out on a later Wander.
  if (glm::distance(transform().position(), wanderPoint) < kWanderArrival) {
    wanderPoint = GetRandomPoint();
    return;
  }
  // Already heading there on this client: the call would change nothing anywhere.
  if (agent && agent->isOnNavMesh() && agent->hasPath() && glm::distance(agent->destination(), wanderPoint) < 0.01f)
    return;
  SetRandomDestinationRPC();
}

void AI::SetRandomDestinationRPC() { rpc::Send<BL_CALL(AI, SetRandomDestinationNetwork)>(view()); }

void AI::SetRandomDestinationNetwork() {
  // The call carries no point, so a receiving client steers its agent to the wanderPoint it holds
  // itself.
  if (agent && agent->isOnNavMesh()) agent->SetDestination(wanderPoint);
}

// ---- cover ----

void AI::TakeCover(SceneObject& coverObject) {
  const Cover* spot = coverObject.GetComponent<Cover>();
  // An object without a Cover changes nothing, so an earlier cover spot and its poses stay in
  // force.
  if (!spot) return;
  hasCoverPosition = true;
  coverPosition = &coverObject;
  pos = spot->pos;
  rot = spot->rot;
  startPos = spot->startPos;
  startRot = spot->startRot;
  if (anim && !spot->animatorController.empty()) anim->SetController(spot->animatorController);
}

// Moves from the start pose to the cover pose; RotateCharacterNegative runs the same sequence with
// the ends swapped.
void AI::RotateCharacterPostive() { StartSequence(PoseSequence(startRot, rot, startPos, pos)); }

void AI::RotateCharacterNegative() { StartSequence(PoseSequence(rot, startRot, pos, startPos)); }

void AI::RotateCharacter180() { StartSequence(HalfTurnSequence()); }

Sequence AI::PoseSequence(glm::vec3 fromRot, glm::vec3 toRot, glm::vec3 fromPos, glm::vec3 toPos) {
  Transform& t = transform();
  for (float timer = 0.f; timer <= kPoseTime; timer += world().time().deltaTime) {
    const float f = std::clamp(timer / kPoseTime, 0.f, 1.f);
    t.SetLocalEulerAngles(fromRot + (toRot - fromRot) * f);
    t.SetLocalPosition(fromPos + (toPos - fromPos) * f);
    co_await nextFrame();
  }
  // The loop usually stops short of the goal: with frames of 0.1 s its last step is at 0.4 of 0.45
  // s, about 89 percent. Setting the end pose here closes the gap.
  t.SetLocalEulerAngles(toRot);
  t.SetLocalPosition(toPos);
}

Sequence AI::HalfTurnSequence() {
  Transform& t = transform();
  const float yaw0 = t.localEulerAngles().y;
  for (float timer = 0.f; timer <= kPoseTime; timer += world().time().deltaTime) {
    const float f = std::clamp(timer / kPoseTime, 0.f, 1.f);
    const glm::vec3 now = t.localEulerAngles();
    // The goal is a local yaw of 180, not 180 more than the start: from 90 the halfway yaw is 135.
    // Pitch and roll are read afresh each frame, so changes made to them elsewhere survive.
    t.SetLocalEulerAngles({now.x, yaw0 + (180.f - yaw0) * f, now.z});
    co_await nextFrame();
  }
}

// ---- firing ----

float AI::BaseDamage(float distance) const {
  return DamageFalloff(distance, minDamage, maxDamage, weaponRangeMin, weaponRangeMax, distanceCurve);
}

int32_t AI::ShotDamage(float baseDamage, int roll) {
  // 2 in 11 shots hit hard, 4 in 11 as they are, 5 in 11 glance.
  const float multiplier = roll <= 1 ? 1.75f : (roll <= 5 ? 1.f : 0.75f);
  // A base of 15 gives 26 on a hard hit (26.25 cut), 15 on a plain one and 11 on a glance (11.25
  // cut).
  return TruncatedDamage(baseDamage * multiplier);
}

void AI::Shoot() {
  if (noOfBullets <= 0.f || !SeesSomeone()) return;
  Random& random = world().random();
  const float x = random.Range(-spreadX, spreadX);
  const float y = random.Range(-spreadY, kSpreadTop);
  if (muzzleFlash) {
    muzzleFlash->SetActive(true);
    Invoke("MuzzleFlashFalse", 0.1f);
  }
  // The round is spent before the muzzle point is looked up, so a hostile without a bulletPoint
  // still flashes, sounds and uses ammunition but hits nothing.
  noOfBullets -= 1.f;
  if (gunAudioSource) {
    gunAudioSource->Stop();
    gunAudioSource->pitch = random.Range(0.9f, 1.2f);
    gunAudioSource->PlayOneShot(gunAudioClip, gunVolume);
  }
  if (!bulletPoint) return;
  const Transform& muzzle = bulletPoint->transform();
  // The scatter is added to a forward vector of length 1, so an offset of 0.1 bends the shot by at
  // most about 6 degrees.
  const glm::vec3 direction = muzzle.forward() + glm::vec3(x, y, 0.f);
  if (glm::length(direction) <= 0.f) return;
  hit = PhysicsWorld::Of(world()).Raycast(muzzle.position(), glm::normalize(direction), kShotRange,
                                          static_cast<LayerMask>(shootableMask));
  if (!hit) return;
  SceneObject& struck = hit->gameObject();
  if (struck.CompareTag(tags::kPlayer)) {
    // The upper bound is exclusive, which gives the rolls 0 to 10 that ShotDamage expects.
    const int roll = random.Range(0, 11);
    const float base = BaseDamage(glm::distance(muzzle.position(), struck.transform().position()));
    // Only the owner's copy of the player acts on it.
    if (auto* player = struck.GetComponentInParent<Player>()) player->TakeDamage(ShotDamage(base, roll));
    return;
  }
  const glm::quat facing = math::LookRotation(hit->normal);
  // The tiny lift along the normal keeps the decal from flickering against the surface it lies on.
  const glm::vec3 at = hit->point + hit->normal * 0.0001f;
  auto& pooler = MyPooler::ObjectPooling::Instance(world());
  pooler.GetFromPool(pooltags::kWoodSmoke, at, facing);
  // The decal object's own rotation is applied before the turn onto the surface; without a decal
  // object the identity rotation leaves the facing as it is.
  const glm::quat turn = woodDecal ? woodDecal->transform().rotation() : glm::quat(1.f, 0.f, 0.f, 0.f);
  pooler.GetFromPool(pooltags::kWoodDecal, at, facing * turn);
}

void AI::MuzzleFlashFalse() {
  if (muzzleFlash) muzzleFlash->SetActive(false);
}

// ---- reload ----

void AI::ReloadCompletedTrue() { ReloadCompletedTrueRPC(); }
void AI::ReloadCompletedTrueRPC() { rpc::Send<BL_CALL(AI, ReloadCompletedTrueNetwork)>(view()); }

void AI::ReloadCompletedTrueNetwork() {
  // Every client that plays the clip sends its end; one from a slower client that arrives after
  // the hostile left the reload would end its next reload at once.
  if (aiState != AiState::reload) return;
  reloadCompleted = true;
  // Here currentBullets serves as the full magazine: it is copied into noOfBullets, the count that
  // shots lower, and is not reduced itself.
  noOfBullets = currentBullets;
}

void AI::ReloadCompletedFalseRPC() { rpc::Send<BL_CALL(AI, ReloadCompletedFalseNetwork)>(view()); }
void AI::ReloadCompletedFalseNetwork() { reloadCompleted = false; }
void AI::BulletsReduceRPC() { rpc::Send<BL_CALL(AI, BulletsReduceNetwork)>(view()); }
void AI::BulletsReduceNetwork() { noOfBullets -= 1.f; }

// ---- sounds and doors ----

void AI::AIPlayFootStepSound() {
  // Leaving on an empty list matters because the draw below needs at least one clip to index.
  if (!footStepAudioSource || footStepClips.empty()) return;
  Random& random = world().random();
  const auto& clip = footStepClips[static_cast<size_t>(random.Range(0, static_cast<int>(footStepClips.size())))];
  footStepAudioSource->PlayOneShot(clip, random.Range(0.4f, 0.55f));
}

SceneObject* AI::GetNearDoor() {
  const glm::vec3 here = transform().position();
  for (const auto& door : doors) {
    if (!door) continue;
    // nearestDoor persists between calls, but its distance is measured again from where the
    // hostile stands now. A door replaces it only when strictly nearer, and the result is null
    // while no door has been found.
    if (!nearestDoor || glm::distance(here, door->transform().position()) <
                            glm::distance(here, nearestDoor->transform().position()))
      nearestDoor = door;
  }
  return nearestDoor.get();
}

void AI::DoorOpened() {
  ShootStateRPC();
  // The state change is sent as a remote call, while the agent is released only on the client
  // running this.
  if (agent) agent->isStopped = false;
}

}  // namespace bl
