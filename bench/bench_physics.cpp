// Scene queries and step cost on a 40 m x 40 m floor with 300 boxes of random sizes (fixed
// seed): ray casts of about 20 m with a layer mask, line-of-sight checks and sphere casts, and
// one frame with 10 rigid bodies kept moving among the boxes; four ragdolls of eleven bones in a
// room, posed or falling.
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/engine/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/PhysicsWorld.h"
#include "platform/physics/Ragdoll.h"
#include "platform/physics/Rigidbody.h"

namespace {

constexpr int kGround = 15, kWall = 16, kCover = 17;

struct Ray {
  glm::vec3 origin, direction;
};

struct BoxScene {
  bl::World world;
  bl::PhysicsWorld& physics = bl::PhysicsWorld::Of(world);
  std::vector<bl::Rigidbody*> movers;
  std::mt19937 rng{20240611};

  float Uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng); }

  bl::BoxCollider& Box(glm::vec3 position, glm::vec3 size, float yaw, int layer) {
    bl::SceneObject& o = world.CreateObject("Box");
    o.SetLayer(layer);
    o.transform().SetPosition(position);
    o.transform().SetEulerAngles({0.f, yaw, 0.f});
    auto& box = o.AddComponent<bl::BoxCollider>();
    box.size = size;
    return box;
  }

  explicit BoxScene(int moverCount) {
    Box({0.f, -0.5f, 0.f}, {40.f, 1.f, 40.f}, 0.f, kGround);
    for (int i = 0; i < 300; ++i) {
      const glm::vec3 size(Uniform(0.5f, 3.f), Uniform(0.5f, 3.f), Uniform(0.5f, 3.f));
      Box({Uniform(-19.f, 19.f), size.y * 0.5f, Uniform(-19.f, 19.f)}, size, Uniform(0.f, 360.f),
          i % 2 ? kWall : kCover);
    }
    for (int i = 0; i < moverCount; ++i) {
      auto& box = Box({Uniform(-15.f, 15.f), Uniform(4.f, 8.f), Uniform(-15.f, 15.f)}, glm::vec3(0.4f), 0.f, 0);
      movers.push_back(&box.gameObject().AddComponent<bl::Rigidbody>());
    }
    for (int i = 0; i < 5; ++i) world.Step();  // as after a level load
  }

  // Keeps the bodies bouncing about instead of going to sleep.
  void Kick() {
    for (bl::Rigidbody* b : movers)
      if (glm::length(b->velocity()) < 1.f) b->SetVelocity({Uniform(-4.f, 4.f), Uniform(3.f, 6.f), Uniform(-4.f, 4.f)});
  }

  std::vector<Ray> Rays(int n) {
    std::vector<Ray> rays;
    for (int i = 0; i < n; ++i) {
      const float angle = Uniform(0.f, 6.2831853f);
      const glm::vec3 dir = glm::normalize(glm::vec3(std::cos(angle), Uniform(-0.15f, 0.1f), std::sin(angle)));
      rays.push_back({{Uniform(-18.f, 18.f), Uniform(0.5f, 2.5f), Uniform(-18.f, 18.f)}, dir});
    }
    return rays;
  }
};

// state.range(0): 0 = every solid layer in the mask, 1 = walls only (half the boxes).
void BM_Raycast20m(benchmark::State& state) {
  BoxScene scene(0);
  const auto rays = scene.Rays(4096);
  const bl::LayerMask mask = state.range(0) == 0 ? bl::Layers::MaskOf(kGround) | bl::Layers::MaskOf(kWall) |
                                                        bl::Layers::MaskOf(kCover)
                                                  : bl::Layers::MaskOf(kWall);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const Ray& r = rays[i++ & 4095];
    hits += scene.physics.Raycast(r.origin, r.direction, 20.f, mask).has_value();
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
  state.counters["hit_ratio"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_Raycast20m)->Arg(0)->Arg(1);

void BM_LineOfSight20m(benchmark::State& state) {
  BoxScene scene(0);
  const auto rays = scene.Rays(4096);
  const bl::LayerMask mask = bl::Layers::MaskOf(kWall) | bl::Layers::MaskOf(kCover);
  size_t i = 0, clear = 0;
  for (auto _ : state) {
    const Ray& r = rays[i++ & 4095];
    clear += scene.physics.CheckLineOfSight(r.origin, r.origin + r.direction * 20.f, mask);
  }
  benchmark::DoNotOptimize(clear);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_LineOfSight20m);

void BM_SphereCast20m(benchmark::State& state) {
  BoxScene scene(0);
  const auto rays = scene.Rays(4096);
  const bl::LayerMask mask = bl::Layers::MaskOf(kGround) | bl::Layers::MaskOf(kWall) | bl::Layers::MaskOf(kCover);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const Ray& r = rays[i++ & 4095];
    hits += scene.physics.SphereCast(r.origin, 0.2f, r.direction, 20.f, mask).has_value();
  }
  benchmark::DoNotOptimize(hits);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_SphereCast20m);

// One 1/60 s frame (two sub-steps) of the scene; state.range(0) bodies kept moving.
void BM_StepWithMovingBodies(benchmark::State& state) {
  BoxScene scene(static_cast<int>(state.range(0)));
  for (int i = 0; i < 60; ++i) {
    scene.Kick();
    scene.world.Step();
  }
  for (auto _ : state) {
    scene.Kick();
    scene.world.Step();
  }
}
BENCHMARK(BM_StepWithMovingBodies)->Arg(0)->Arg(10)->Unit(benchmark::kMicrosecond);

// A person of eleven bones: hips, spine, head, and two arms and legs of two bones each.
bl::Ragdoll& Person(bl::World& world, glm::vec3 at) {
  bl::World::AwakeGuard guard(world);  // the bone list is whole before the ragdoll wakes
  bl::SceneObject& root = world.CreateObject("Person");
  root.transform().SetPosition(at);
  auto& ragdoll = root.AddComponent<bl::Ragdoll>();
  auto part = [&](const char* name, bl::SceneObject* parent, glm::vec3 local) -> bl::SceneObject& {
    bl::SceneObject& o = world.CreateObject(name, parent ? parent : &root);
    o.transform().SetLocalPosition(local);
    return o;
  };
  auto bone = [&](bl::SceneObject& o, bl::SceneObject* parent, float radius, float length, glm::vec3 down,
                  const char* joint, float mass) {
    bl::RagdollBone b;
    b.bone = &o;
    b.parent = parent;
    b.radius = radius;
    b.height = length;
    b.direction = down.x != 0.f ? 0 : 1;
    b.center = down * (0.5f * length);
    b.mass = mass;
    b.joint = joint;
    b.axis = down.x != 0.f ? glm::vec3(0, 0, 1) : glm::vec3(1, 0, 0);
    if (b.joint == "hinge") b.maxAngle = 100.f;
    if (b.joint == "coneTwist") b.axis = down;
    ragdoll.bones.push_back(b);
  };
  bl::SceneObject& hips = part("Hips", nullptr, {0, 1, 0});
  bl::SceneObject& spine = part("Spine", &hips, {0, 0.15f, 0});
  bl::SceneObject& head = part("Head", &spine, {0, 0.5f, 0});
  bone(hips, nullptr, 0.12f, 0.34f, {1, 0, 0}, "coneTwist", 10.f);
  bone(spine, &hips, 0.14f, 0.45f, {0, 1, 0}, "coneTwist", 15.f);
  bone(head, &spine, 0.11f, 0.22f, {0, 1, 0}, "coneTwist", 4.f);
  for (float side : {-1.f, 1.f}) {
    bl::SceneObject& arm = part("Arm", &spine, {side * 0.2f, 0.4f, 0});
    bl::SceneObject& forearm = part("Forearm", &arm, {side * 0.28f, 0, 0});
    bl::SceneObject& thigh = part("Thigh", &hips, {side * 0.1f, -0.05f, 0});
    bl::SceneObject& shin = part("Shin", &thigh, {0, -0.45f, 0});
    bone(arm, &spine, 0.05f, 0.28f, {side, 0, 0}, "coneTwist", 2.f);
    bone(forearm, &arm, 0.045f, 0.28f, {side, 0, 0}, "hinge", 1.5f);
    bone(thigh, &hips, 0.07f, 0.45f, {0, -1, 0}, "coneTwist", 7.f);
    bone(shin, &thigh, 0.06f, 0.45f, {0, -1, 0}, "hinge", 4.f);
  }
  return ragdoll;
}

// One 1/60 s frame of four ragdolls in a 6 m room: posed (kinematic, range 0) or in the first
// second and a half after the switch, tumbling against each other and the walls (range 1).
void BM_StepFourRagdolls(benchmark::State& state) {
  bl::World world;
  bl::PhysicsWorld& physics = bl::PhysicsWorld::Of(world);
  auto wall = [&](glm::vec3 at, glm::vec3 size) {
    bl::SceneObject& o = world.CreateObject("Wall");
    o.transform().SetPosition(at);
    o.AddComponent<bl::BoxCollider>().size = size;
  };
  wall({0, -0.5f, 0}, {6, 1, 6});
  wall({3.05f, 1.5f, 0}, {0.1f, 3, 6});
  wall({-3.05f, 1.5f, 0}, {0.1f, 3, 6});
  wall({0, 1.5f, 3.05f}, {6, 3, 0.1f});
  wall({0, 1.5f, -3.05f}, {6, 3, 0.1f});
  const bool falling = state.range(0) == 1;
  std::vector<bl::Ragdoll*> people;
  int frames = 0;
  auto fresh = [&] {
    for (bl::Ragdoll* r : people) world.Destroy(r->gameObject());
    people.clear();
    world.Step();
    const glm::vec3 spots[] = {{-1.2f, 0, -1.2f}, {1.2f, 0, -1.2f}, {-1.2f, 0, 1.2f}, {1.2f, 0, 1.2f}};
    for (glm::vec3 at : spots) people.push_back(&Person(world, at));
    world.Step();
    if (!falling) return;
    for (bl::Ragdoll* r : people) {
      r->Activate();
      // Thrown towards the middle so that they land on each other.
      for (const bl::RagdollBone& b : r->bones)
        b.bone->GetComponent<bl::Rigidbody>()->SetVelocity(-0.8f * r->transform().position() + glm::vec3(0, 1, 0));
    }
    frames = 0;
  };
  fresh();
  for (auto _ : state) {
    if (falling && ++frames > 90) {
      state.PauseTiming();
      fresh();
      state.ResumeTiming();
    }
    world.Step();
  }
  state.counters["joints"] = static_cast<double>(physics.jointCount());
}
BENCHMARK(BM_StepFourRagdolls)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
