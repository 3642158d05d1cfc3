#pragma once
// Shakes the object it is on, normally a "shake pivot" child of the camera rig, so that the
// player's own look and movement (written to the parent) and the shake never fight over one
// transform. Shakes run on game time (a pause holds them) and overlapping ones add up.
//
// With applyToTransform (the default) the shaker owns its object's local pose while a shake
// runs: the pose at the moment the first shake starts is the rest pose, every LateUpdate
// writes rest + offset (the position offset in the rest pose's frame, the rotation after the
// rest rotation), and when the last shake ends the rest pose comes back exactly. Without it,
// the game reads CurrentOffset() and applies it itself.
#include <vector>

#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

#include "platform/engine/World.h"
#include "platform/kits/BounceShake.h"

namespace bl {

class CameraShaker : public Component {
  BL_COMPONENT(CameraShaker, Component)
 public:
  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("applyToTransform", applyToTransform);
  }

  // Starts a shake from a source at that world position, weakened by its distance from this
  // object. False (with a warning for bad parameters) when nothing would shake.
  bool AddShake(const BounceShakeParams& params, glm::vec3 sourcePosition);
  // Starts a shake made elsewhere, as it is.
  void AddShake(const BounceShake& shake);
  // Ends every shake; the rest pose comes back.
  void StopAll();

  // The sum of the running shakes at the current game time.
  ShakeOffset CurrentOffset() const;
  size_t activeShakes() const { return shakes_.size(); }

  bool applyToTransform = true;

 protected:
  void LateUpdate() override;
  void OnDisable() override { StopAll(); }

 private:
  struct Running {
    BounceShake shake;
    double start;
  };
  void Begin();
  void Apply();

  std::vector<Running> shakes_;
  bool posed_ = false;  // the transform holds an offset pose
  glm::vec3 restPosition_{0.f};
  glm::quat restRotation_{1.f, 0.f, 0.f, 0.f};
};

}  // namespace bl
