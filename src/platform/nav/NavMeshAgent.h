#pragma once
// Moves its object along paths of the world's nav mesh: accelerates up to `speed`, turns
// towards where it goes at `angularSpeed`, brakes to arrive `stoppingDistance` short of the
// destination and crosses off-mesh links in a straight line at its speed. Paths are found at
// once (pathPending is always false). Steering is our own path following on Detour's path
// corridor, so that stops, links and arrival behave exactly as described here; agents do not
// steer around one another.
//
// The agent owns its object's position while it moves. Moving the object from outside while
// the agent is enabled moves the agent along the mesh to it (or re-places it there if that
// is out of reach), keeping its path. Disable the agent to place the object freely.
#include <cstdint>
#include <optional>

#include <glm/vec3.hpp>

#include "platform/engine/Component.h"
#include "platform/nav/DetourHandles.h"
#include "platform/nav/NavMesh.h"

namespace bl {

// The off-mesh link an agent is crossing.
struct NavLinkTraversal {
  int32_t linkId = -1;
  glm::vec3 start{0.f};
  glm::vec3 end{0.f};
  Ref<OffMeshLink> component;  // when the link came from a scene's OffMeshLink
};

class NavMeshAgent : public Component {
  BL_COMPONENT(NavMeshAgent, Component)
 public:
  NavMeshAgent();
  ~NavMeshAgent() override;

  float speed = 3.5f;          // metres per second
  float acceleration = 8.f;    // metres per second squared
  float angularSpeed = 120.f;  // degrees per second
  float stoppingDistance = 0.f;
  float radius = 0.35f;
  float height = 1.8f;
  float baseOffset = 0.f;  // the object's pivot above the mesh surface
  bool autoBraking = true;
  bool autoTraverseOffMeshLink = true;
  bool isStopped = false;  // holds still but keeps the path; clear it to resume

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("speed", speed);
    v("acceleration", acceleration);
    v("angularSpeed", angularSpeed);
    v("stoppingDistance", stoppingDistance);
    v("radius", radius);
    v("height", height);
    v("baseOffset", baseOffset);
    v("autoBraking", autoBraking);
    v("autoTraverseOffMeshLink", autoTraverseOffMeshLink);
    v("isStopped", isStopped);
  }

  // False when the agent is disabled, off the mesh, or the point is not near the mesh. A
  // point it cannot reach gives a Partial path to the nearest place it can.
  bool SetDestination(glm::vec3 target);
  void ResetPath();
  // Moves the agent to the mesh point nearest `position`, dropping its path.
  bool Warp(glm::vec3 position);
  // Ends the link being crossed: the agent stands at its far end and goes on.
  void CompleteOffMeshLink();

  bool hasPath() const { return hasPath_; }
  bool pathPending() const { return false; }
  NavPathStatus pathStatus() const { return pathStatus_; }
  // Along the path; past the next few corners it counts the straight line to the end.
  float remainingDistance() const { return remainingDistance_; }
  glm::vec3 velocity() const { return velocity_; }
  glm::vec3 destination() const { return destination_; }
  // The agent's place on the mesh (its object sits baseOffset above it).
  glm::vec3 nextPosition() const { return position_; }
  bool isOnNavMesh() const { return onMesh_; }
  bool isOnOffMeshLink() const { return link_.has_value(); }
  std::optional<NavLinkTraversal> currentOffMeshLinkData() const;

 protected:
  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  friend class NavMesh;
  struct Link {
    NavLinkTraversal data;
    bool reachedStart = false;
  };
  // The next corners of the path. Finding them is most of an agent's frame, so they are kept
  // while the agent stays in the same polygon and away from the first one.
  static constexpr int kMaxCorners = 4;
  struct Corners {
    float points[kMaxCorners * 3];
    unsigned char flags[kMaxCorners];
    uint32_t polys[kMaxCorners];
    int count = 0;
    uint32_t firstPoly = 0;
    int age = 0;
    bool valid = false;
  };

  void OnMeshChanged();
  bool Place(glm::vec3 point);
  bool Plan(glm::vec3 target);
  void Steer(float dt);
  void FindCorners(float dt);
  float RemainingDistance() const;
  void StartLink(uint32_t polygon);
  void TraverseLink(float dt);
  void Arrive(bool atEnd);
  void FollowTransform();
  void WriteTransform(float dt);
  glm::vec3 pivotOffset() const { return glm::vec3(0.f, baseOffset, 0.f); }

  NavMesh* nav_ = nullptr;
  DetourCorridorPtr corridor_;
  glm::vec3 position_{0.f};
  glm::vec3 velocity_{0.f};
  glm::vec3 destination_{0.f};
  glm::vec3 lastWritten_{0.f};
  float remainingDistance_ = 0.f;
  NavPathStatus pathStatus_ = NavPathStatus::Invalid;
  bool onMesh_ = false;
  bool hasPath_ = false;
  bool replanAfterLink_ = false;
  bool warnedUnplaced_ = false;
  std::optional<Link> link_;
  Corners corners_;
};

}  // namespace bl
