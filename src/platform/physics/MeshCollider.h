#pragma once
// A fixed triangle mesh: level geometry. `vertices` are local points, `triangles` three
// vertex indices per triangle. It never joins a moving body (on an object with a Rigidbody it
// follows the transform on its own). Rays and sweeps hit both sides of its triangles.
#include <vector>

#include "platform/physics/Collider.h"

class btBvhTriangleMeshShape;
class btTriangleIndexVertexArray;

namespace bl {

class MeshCollider : public Collider {
  BL_COMPONENT(MeshCollider, Collider)
 public:
  MeshCollider();
  ~MeshCollider() override;

  std::vector<glm::vec3> vertices;
  std::vector<int32_t> triangles;

  void Visit(FieldVisitor& v) override {
    Super::Visit(v);
    v("vertices", vertices);
    v("triangles", triangles);
  }

  // Resizing the lists is noticed by the next physics sync; editing them in place needs this.
  void RebuildMesh() { ++generation_; }

 protected:
  detail::ShapeKey Key(glm::vec3 scale) const override;
  std::unique_ptr<btCollisionShape> BuildShape(glm::vec3 scale, detail::QueryShape& query) override;
  bool convex() const override { return false; }

 private:
  bool Validate() const;

  float generation_ = 0.f;
  float builtGeneration_ = -1.f;
  // Bullet reads the mesh from these copies for as long as the shape lives.
  std::vector<float> meshVertices_;
  std::vector<int> meshIndices_;
  std::unique_ptr<btTriangleIndexVertexArray> mesh_;
  std::unique_ptr<btBvhTriangleMeshShape> bvh_;
};

}  // namespace bl
