/*
 * Walks the objects of a world and turns the colliders that pass its filters into one triangle
 * soup in world space. Boxes and meshes are placed by the object's own matrix, while spheres and
 * capsules have their size scaled first and are then placed by a pose without scale. A mesh is
 * checked before its triangles are added, so a broken one is skipped and the rest still goes in.
 */
#include "platform/nav/NavGeometryCollector.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>

#include "platform/engine/SceneObject.h"
#include "platform/engine/World.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/CapsuleCollider.h"
#include "platform/physics/MeshCollider.h"
#include "platform/physics/Rigidbody.h"
#include "platform/physics/SphereCollider.h"

namespace bl {

namespace {

// Holds no scale, because the sphere and capsule sizes used with it are already scaled;
// localToWorldMatrix would scale them a second time.
glm::mat4 Pose(glm::vec3 position, glm::quat rotation) {
  return glm::translate(glm::mat4(1.f), position) * glm::mat4_cast(rotation);
}

// Empty when the mesh can be used, else why not.
std::string MeshProblem(const MeshCollider& mesh) {
  if (mesh.triangles.size() % 3 != 0)
    return fmt::format("triangles has {} indices, but a multiple of 3 was expected", mesh.triangles.size());
  for (size_t i = 0; i < mesh.vertices.size(); ++i) {
    const glm::vec3 v = mesh.vertices[i];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z))
      return fmt::format("vertices[{}] is not a finite point", i);
  }
  // The sign is tested before the cast, since the indices later become uint32_t, where -1 would
  // turn into a huge index.
  for (size_t i = 0; i < mesh.triangles.size(); ++i)
    if (mesh.triangles[i] < 0 || static_cast<size_t>(mesh.triangles[i]) >= mesh.vertices.size())
      return fmt::format("triangles[{}] is {}, but vertex indices run from 0 to {}", i, mesh.triangles[i],
                         static_cast<long>(mesh.vertices.size()) - 1);
  return {};
}

}  // namespace

NavGeometry NavGeometryCollector::CollectStaticColliders(const World& world, std::vector<std::string>* warnings,
                                                     LayerMask layers) {
  NavGeometry g;
  for (const auto& object : world.objects()) {
    if (object->destroyed() || !object->activeInHierarchy()) continue;
    if ((layers & Layers::MaskOf(object->layer())) == 0) continue;
    bool moves = false;
    // Starts at the object itself and climbs to the root, because a Rigidbody on a parent carries
    // the colliders below it along.
    for (const SceneObject* o = object.get(); o && !moves; o = o->parent()) moves = o->GetComponent<Rigidbody>();
    if (moves) continue;
    const Transform& t = object->transform();
    for (Collider* collider : object->GetComponents<Collider>()) {
      if (!collider->isActiveAndEnabled() || collider->isTrigger) continue;
      const glm::vec3 scale = glm::abs(t.lossyScale());
      if (auto* box = dynamic_cast<BoxCollider*>(collider)) {
        g.AddBox(t.localToWorldMatrix(), box->center, box->size);
      } else if (auto* sphere = dynamic_cast<SphereCollider*>(collider)) {
        // The largest axis counts: radius 0.5 under scale (1, 2, 3) gives r = 1.5 and a cube with
        // sides of 3.
        const float r = std::fabs(sphere->radius) * std::max({scale.x, scale.y, scale.z});
        g.AddBox(Pose(t.TransformPoint(sphere->center), t.rotation()), glm::vec3(0.f), glm::vec3(2.f * r));
      } else if (auto* capsule = dynamic_cast<CapsuleCollider*>(collider)) {
        const int axis = std::clamp(capsule->direction, 0, 2);
        // The two axes across the capsule set its thickness. With direction 1, radius 0.5, height
        // 2 and scale (1, 2, 3), radial is 3 and r is 1.5, so the box is 3 x 4 x 3.
        const float radial = std::max(scale[(axis + 1) % 3], scale[(axis + 2) % 3]);
        const float r = std::fabs(capsule->radius) * radial;
        glm::vec3 size(2.f * r);
        size[axis] = std::max(std::fabs(capsule->height) * scale[axis], 2.f * r);
        g.AddBox(Pose(t.TransformPoint(capsule->center), t.rotation()), glm::vec3(0.f), size);
      } else if (auto* mesh = dynamic_cast<MeshCollider*>(collider)) {
        if (std::string problem = MeshProblem(*mesh); !problem.empty()) {
          if (warnings)
            warnings->push_back(fmt::format("MeshCollider on \"{}\": {}; the nav mesh leaves it out.",
                                            object->path(), problem));
          continue;
        }
        std::vector<uint32_t> indices(mesh->triangles.begin(), mesh->triangles.end());
        // The centre is a local offset, so it is applied before the object's own matrix.
        g.AddMesh(t.localToWorldMatrix() * glm::translate(glm::mat4(1.f), mesh->center), mesh->vertices, indices);
      }
    }
  }
  return g;
}

}  // namespace bl
