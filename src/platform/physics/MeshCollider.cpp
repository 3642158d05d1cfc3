/*
 * Turns lists of points and vertex indices into a Bullet triangle tree for fixed geometry. A
 * changed key leads to BuildShape, which checks and copies the lists only when the mesh itself
 * changed, then wraps the tree in the wanted scale. Wrapper, tree and index array each point into
 * the one before, so the copied lists must stay put while a shape is in use.
 */
#include "platform/physics/MeshCollider.h"

#include <cmath>

#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>

#include "platform/engine/Log.h"
#include "platform/engine/SceneObject.h"
#include "platform/physics/PhysicsInternal.h"

namespace bl {

MeshCollider::MeshCollider() = default;
MeshCollider::~MeshCollider() = default;

// Equal keys mean no rebuild. Moving one of 300 vertices in place leaves both sizes as they were,
// so only a generation_ raised by RebuildMesh tells of it.
detail::ShapeKey MeshCollider::Key(glm::vec3 scale) const {
  return {generation_, static_cast<float>(vertices.size()), static_cast<float>(triangles.size()),
          scale.x, scale.y, scale.z, 0.f, 0.f};
}

bool MeshCollider::Validate() const {
  const std::string path = gameObject().path();
  if (triangles.empty() && vertices.empty()) return false;  // not filled in yet: nothing to collide with
  if (triangles.empty()) {
    log::Warn("MeshCollider on \"{}\" has no triangles; it collides with nothing.", path);
    return false;
  }
  if (triangles.size() % 3 != 0) {
    log::Warn("MeshCollider on \"{}\": triangles has {} indices, but a multiple of 3 was expected; it collides "
              "with nothing.", path, triangles.size());
    return false;
  }
  for (size_t i = 0; i < vertices.size(); ++i) {
    const glm::vec3 v = vertices[i];
    if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
      log::Warn("MeshCollider on \"{}\": vertices[{}] is not a finite point; it collides with nothing.", path, i);
      return false;
    }
  }
  for (size_t i = 0; i < triangles.size(); ++i) {
    if (triangles[i] < 0 || static_cast<size_t>(triangles[i]) >= vertices.size()) {
      // Signed, because with no vertices size() - 1 would wrap round to a huge number instead of
      // giving -1.
      log::Warn("MeshCollider on \"{}\": triangles[{}] is {}, but vertex indices run from 0 to {}; it collides "
                "with nothing.", path, i, triangles[i], static_cast<long>(vertices.size()) - 1);
      return false;
    }
  }
  return true;
}

std::unique_ptr<btCollisionShape> MeshCollider::BuildShape(glm::vec3 scale, detail::QueryShape& query) {
  query.kind = detail::QueryShape::Kind::None;
  // The tree belongs to the component, not to shape_, so disabling and enabling an unchanged mesh
  // costs only a new wrapper.
  const bool sameMesh = bvh_ && builtGeneration_ == generation_ && meshIndices_.size() == triangles.size() &&
                        meshVertices_.size() == vertices.size() * 3;
  if (!sameMesh) {
    // The tree goes before the array it reads. If Validate then fails, bvh_ stays null and the
    // next build checks the lists afresh.
    bvh_.reset();
    mesh_.reset();
    if (!Validate()) return nullptr;
    meshVertices_.clear();
    for (const glm::vec3& v : vertices) meshVertices_.insert(meshVertices_.end(), {v.x, v.y, v.z});
    meshIndices_.assign(triangles.begin(), triangles.end());
    mesh_ = std::make_unique<btTriangleIndexVertexArray>(
        static_cast<int>(meshIndices_.size() / 3), meshIndices_.data(), static_cast<int>(3 * sizeof(int)),
        static_cast<int>(vertices.size()), meshVertices_.data(), static_cast<int>(3 * sizeof(float)));
    bvh_ = std::make_unique<btBvhTriangleMeshShape>(mesh_.get(), true);
    bvh_->setMargin(detail::kTriangleMargin);
    builtGeneration_ = generation_;
  }
  // Scale goes in a wrapper so that a new scale does not rebuild the tree.
  auto scaled = std::make_unique<btScaledBvhTriangleMeshShape>(bvh_.get(), detail::ToBt(scale));
  scaled->setMargin(detail::kTriangleMargin);
  query.kind = detail::QueryShape::Kind::Mesh;
  return scaled;
}

}  // namespace bl
