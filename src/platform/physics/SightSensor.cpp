/*
 * Keeps the list of objects a sensor sees, refreshed by Sense while the sensor is registered with
 * the physics world. Sense gathers colliders in a sphere, drops the sensor's own and repeated
 * objects, tests cone and line of sight, and builds new lists that it swaps in at the end.
 * detected_ and distances_ run in parallel, so they must change together. Sense uses physics_
 * unchecked and needs it set.
 */
#include "platform/physics/SightSensor.h"

#include <algorithm>
#include <cmath>

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/physics/Collider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/SightTarget.h"

namespace bl {

void SightSensor::OnEnable() { PhysicsWorld::Of(world()).Add(*this); }

// Both lists are emptied so that a disabled sensor reports nothing, rather than its last view.
void SightSensor::OnDisable() {
  if (physics_) physics_->Remove(*this);
  detected_.clear();
  distances_.clear();
}

void SightSensor::Sense() {
  size_t capacity = static_cast<size_t>(std::max(maxTargets, 1));
  if (maxTargets < 1 && warnedMaxTargets_ != maxTargets) {
    log::Warn("SightSensor on \"{}\": maxTargets is {}, but at least 1 was expected; using 1.", gameObject().path(),
              maxTargets);
    warnedMaxTargets_ = maxTargets;
  }
  if (buffer_.size() != capacity) buffer_.assign(capacity, nullptr);

  const SceneObject& self = gameObject();
  const Transform& t = transform();
  const glm::vec3 origin = t.position();
  const glm::vec3 forward = t.forward();
  // Cosines are compared instead of angles. Cosine falls steadily from 0 to 180 degrees, so the
  // clamp keeps the comparison valid; 180 gives -1, which lets every direction through.
  const float cosHalfAngle = std::cos(glm::radians(std::clamp(halfAngle, 0.f, 180.f)));
  const int found = physics_->OverlapSphere(origin, std::max(radius, 0.f), buffer_, static_cast<LayerMask>(targetMask),
                                            detectTriggers ? QueryTriggers::Collide : QueryTriggers::Ignore);
  if (static_cast<size_t>(found) == capacity && warnedMaxTargets_ != -maxTargets - 1) {
    log::Warn("SightSensor on \"{}\" found {} colliders in range, its maxTargets; farther ones in creation order "
              "were not looked at.", self.path(), found);
    // Remembers that this limit was reported: 32 is stored as -33, so a sensor that stays full
    // does not log again each frame.
    warnedMaxTargets_ = -maxTargets - 1;
  }

  nextDetected_.clear();
  nextDistances_.clear();
  checked_.clear();
  for (int i = 0; i < found; ++i) {
    Collider& c = *buffer_[i];
    SceneObject& o = c.gameObject();
    if (o.transform().IsChildOf(self.transform())) continue;  // itself and what it carries
    if (std::find(checked_.begin(), checked_.end(), &o) != checked_.end()) continue;
    // Noted before the visibility test, so an object with several colliders is judged once, by the
    // first one found, even if it turns out hidden.
    checked_.push_back(&o);

    const glm::vec3 centre = c.bounds().center();
    auto sees = [&](glm::vec3 p) {
      if (volume == Volume::Cone) {
        const glm::vec3 to = p - origin;
        const float length = glm::length(to);
        // The angle test comes before the ray, so points outside the cone cost no physics query. A
        // point practically at the sensor has no direction and passes.
        if (length > 1e-5f && glm::dot(to / length, forward) < cosHalfAngle) return false;
      }
      return !requireLineOfSight ||
             physics_->CheckLineOfSight(origin, p, static_cast<LayerMask>(blockingMask), {&self, &o});
    };
    bool visible = false;
    const SightTarget* target = o.GetComponent<SightTarget>();
    // One visible point is enough. Points face the cone and line of sight but not the radius,
    // which was tested on the collider only.
    if (target && !target->checkPoints.empty()) {
      for (const glm::vec3& local : target->checkPoints)
        if (sees(o.transform().TransformPoint(local))) {
          visible = true;
          break;
        }
    } else {
      visible = sees(centre);
    }
    if (!visible) continue;

    // Walks back from the end to keep creation order: with 3 and 8 listed, 5 goes in between them.
    size_t at = nextDetected_.size();
    while (at > 0 && nextDetected_[at - 1]->creationIndex() > o.creationIndex()) --at;
    nextDetected_.insert(nextDetected_.begin() + static_cast<std::ptrdiff_t>(at), Ref<SceneObject>(o));
    // Measured to the collider's centre even when a check point was what was seen.
    nextDistances_.insert(nextDistances_.begin() + static_cast<std::ptrdiff_t>(at), glm::length(centre - origin));
  }
  // The old lists keep their storage for the next call.
  detected_.swap(nextDetected_);
  distances_.swap(nextDistances_);
}

std::vector<SceneObject*> SightSensor::DetectedByDistance() const {
  std::vector<std::pair<float, SceneObject*>> order;
  for (size_t i = 0; i < detected_.size(); ++i)
    if (SceneObject* o = detected_[i].get()) order.emplace_back(distances_[i], o);
  // Compares distances alone; comparing whole pairs would settle ties by address instead of
  // creation order.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<SceneObject*> out;
  out.reserve(order.size());
  for (const auto& entry : order) out.push_back(entry.second);
  return out;
}

SceneObject* SightSensor::Nearest() const {
  SceneObject* best = nullptr;
  float bestDistance = 0.f;
  for (size_t i = 0; i < detected_.size(); ++i) {
    SceneObject* o = detected_[i].get();
    // Strictly nearer only, so a tie keeps creation order as the sorted list does.
    if (o && (!best || distances_[i] < bestDistance)) {
      best = o;
      bestDistance = distances_[i];
    }
  }
  return best;
}

bool SightSensor::IsDetected(const SceneObject& object) const {
  // An entry whose object is destroyed reads null, so it cannot match.
  return std::any_of(detected_.begin(), detected_.end(), [&](const Ref<SceneObject>& r) { return r.get() == &object; });
}

}  // namespace bl
