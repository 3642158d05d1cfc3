#pragma once
// What an object can see: the objects with a collider on targetMask inside a sphere, or a cone
// along the object's forward, optionally only those with a clear line of sight (a ray from
// the sensor to the target's collider centre, or to any of its SightTarget check points, not
// blocked by anything on blockingMask besides the two objects themselves).
// Updated once per frame in the physics phase, after the bodies stepped, so that Update sees
// this frame's list.
#include <cstdint>
#include <vector>

#include "platform/engine/Component.h"
#include "platform/engine/Ref.h"

namespace bl {

class Collider;
class PhysicsWorld;
class SceneObject;

class SightSensor : public Component {
  BL_COMPONENT(SightSensor, Component)
 public:
  enum class Volume : int32_t { Sphere, Cone };

  Volume volume = Volume::Sphere;
  float radius = 10.f;
  float halfAngle = 45.f;  // degrees off forward, cone only
  int32_t targetMask = -1;
  bool requireLineOfSight = true;
  int32_t blockingMask = -1;
  bool detectTriggers = false;
  int32_t maxTargets = 32;  // colliders looked at per frame

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("volume", volume);
    v("radius", radius);
    v("halfAngle", halfAngle);
    v("targetMask", targetMask);
    v("requireLineOfSight", requireLineOfSight);
    v("blockingMask", blockingMask);
    v("detectTriggers", detectTriggers);
    v("maxTargets", maxTargets);
  }

  // In creation order of the objects. An entry reads null once its object is destroyed.
  const std::vector<Ref<SceneObject>>& detected() const { return detected_; }
  // Nearest first (ties in creation order); destroyed objects left out.
  std::vector<SceneObject*> DetectedByDistance() const;
  // The first of DetectedByDistance, or null; for per-frame readers, without a list.
  SceneObject* Nearest() const;
  bool IsDetected(const SceneObject& object) const;

 protected:
  void OnEnable() override;
  void OnDisable() override;

 private:
  friend class PhysicsWorld;
  void Sense();

  PhysicsWorld* physics_ = nullptr;
  std::vector<Collider*> buffer_;
  std::vector<Ref<SceneObject>> detected_;
  std::vector<float> distances_;  // beside detected_
  std::vector<Ref<SceneObject>> nextDetected_;
  std::vector<float> nextDistances_;
  std::vector<const SceneObject*> checked_;
  int32_t warnedMaxTargets_ = 0;
};

}  // namespace bl
