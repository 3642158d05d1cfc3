/*
 * Builds the small scenes that physics tests query and step. A scene owns a world and uses the
 * physics attached to it; its helpers create an object, place it, add a collider, fill in the
 * fields and sync, so the shape can be queried as soon as the helper returns. A test that changes
 * a collider further through the returned reference has to sync or step again itself. Trigger
 * calls can be recorded as text in a vector that the test owns.
 */
#pragma once
// One world with its physics, and quick ways to put shapes in it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/engine/MathUtil.h"
#include "platform/engine/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/CharacterController.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace bl::test {

// Each axis is compared on its own, so a failure shows which one is off; what is printed with it
// to name the case.
inline void ExpectNear(glm::vec3 actual, glm::vec3 expected, float tolerance, const std::string& what = "") {
  EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
  EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
  EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

// Writes "<object> enter <other>" / "<object> exit <other>" for every trigger call it gets.
class TriggerLog : public Component {
  BL_COMPONENT(TriggerLog, Component)
 public:
  // Only the address is kept, so the vector must outlive this component.
  explicit TriggerLog(std::vector<std::string>& log) : log_(&log) {}
  void OnTriggerEnter(Collider& other) override { Note("enter", other); }
  void OnTriggerExit(Collider& other) override { Note("exit", other); }

 private:
  void Note(const char* what, Collider& other) {
    log_->push_back(gameObject().name() + " " + what + " " + other.gameObject().name());
  }
  std::vector<std::string>* log_;
};

struct PhysicsScene {
  World world;
  // Initialised from world, so it must stay declared after it.
  PhysicsWorld& physics = PhysicsWorld::Of(world);

  SceneObject& Object(const std::string& name, glm::vec3 position, glm::vec3 euler = glm::vec3(0.f)) {
    SceneObject& o = world.CreateObject(name);
    o.transform().SetPosition(position);
    o.transform().SetEulerAngles(euler);
    return o;
  }
  BoxCollider& Box(const std::string& name, glm::vec3 position, glm::vec3 size, int layer = 0,
                   glm::vec3 euler = glm::vec3(0.f)) {
    SceneObject& o = Object(name, position, euler);
    o.SetLayer(layer);
    auto& box = o.AddComponent<BoxCollider>();
    box.size = size;
    physics.SyncTransforms();  // the size was set after the collider went in
    return box;
  }
  SphereCollider& Sphere(const std::string& name, glm::vec3 position, float radius, int layer = 0) {
    SceneObject& o = Object(name, position);
    o.SetLayer(layer);
    auto& sphere = o.AddComponent<SphereCollider>();
    sphere.radius = radius;
    physics.SyncTransforms();
    return sphere;
  }
  // A 40 m floor whose top is at y = 0.
  BoxCollider& Floor() { return Box("Floor", {0.f, -0.5f, 0.f}, {40.f, 1.f, 40.f}); }
  // One Step per frame; zero or a negative n does nothing.
  void Frames(int n) {
    for (int i = 0; i < n; ++i) world.Step();
  }
};

}  // namespace bl::test
