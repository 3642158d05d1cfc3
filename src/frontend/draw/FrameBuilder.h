#pragma once
// Turns the active scene of a world into a DrawList: every drawn MeshRenderer and
// SkinnedMeshRenderer, level geometry (see SurfaceColors.h), live particles, the lights, the
// scene's RenderSettings and the post-processing volumes that apply at the camera, all seen
// from the main camera. Instances outside the view are left out.
#include <string>
#include <unordered_map>

#include "frontend/draw/DrawList.h"
#include "frontend/draw/SurfaceColors.h"
#include "frontend/mesh/MeshLibrary.h"
#include "platform/engine/World.h"

namespace bl::frontend {

class FrameBuilder {
 public:
  FrameBuilder(MeshLibrary& meshes, SurfaceColors surfaces) : meshes_(meshes), surfaces_(std::move(surfaces)) {}

  // The model level geometry is drawn with: a white unit box, tinted per surface.
  static constexpr const char* kLevelBoxMesh = "Cube";

  // Fills `out` (its storage is reused from frame to frame). Without an active camera the
  // list has no camera and nothing to draw but the sky.
  void Build(const World& world, DrawList& out);

 private:
  void AddInstance(DrawList& out, const std::string& mesh, const glm::mat4& model, glm::vec4 color,
                   bool castsShadows = true);

  MeshLibrary& meshes_;
  SurfaceColors surfaces_;
  std::unordered_map<std::string, size_t> opaqueIndex_, transparentIndex_;
  glm::vec4 planes_[6];  // the view's frustum, normals inwards
};

}  // namespace bl::frontend
