#pragma once
// Draws a world with OpenGL 3.3 into the current context: a shadow map for the sun when its
// shadow mode and the quality level ask for one, the lit meshes (one instanced draw call per
// model and pass), bullet holes pulled onto their walls, particles, see-through surfaces, the
// post-processing of the active volumes, and the interface over it all. Without any
// post-processing to do, the scene is drawn straight to the screen.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <GL/glew.h>
#include <glm/vec2.hpp>

#include "frontend/draw/DrawList.h"
#include "frontend/draw/FrameBuilder.h"
#include "frontend/draw/GlProgram.h"
#include "frontend/draw/UiBuilder.h"
#include "frontend/draw/UiFont.h"
#include "frontend/mesh/MeshLibrary.h"
#include "platform/engine/World.h"

namespace bl {
class TextInput;
}

namespace bl::frontend {

struct FrameStats {
  int drawCalls = 0;
  int64_t triangles = 0;
  int64_t instances = 0;
};

class WorldRenderer {
 public:
  // Shadow map sides per quality level, lowest first; 0 draws no shadows. Levels past the end
  // take the last.
  static constexpr int kShadowMapSizes[] = {0, 512, 1024, 1024, 2048, 4096};

  // Null, and why, when a data file, the font or a shader is missing or bad.
  static std::unique_ptr<WorldRenderer> Create(const std::filesystem::path& gameData, std::string& error);
  ~WorldRenderer();
  WorldRenderer(const WorldRenderer&) = delete;
  WorldRenderer& operator=(const WorldRenderer&) = delete;

  // The whole frame into the default framebuffer at `pixels`; `uiScale` is pixels per
  // interface unit, `focus` the text input that has the typing.
  FrameStats Draw(const World& world, glm::ivec2 pixels, float uiScale, const TextInput* focus);
  // The last drawn frame as RGBA rows from the top (before the buffers are swapped).
  std::vector<uint8_t> ReadPixels(glm::ivec2 pixels) const;
  void SetTouchControlsShown(bool shown) { ui_->SetTouchControlsShown(shown); }


 private:
  struct GpuMesh {
    GLuint vao = 0, vertices = 0, indices = 0;
    GLsizei indexCount = 0;
  };

  explicit WorldRenderer(const std::filesystem::path& gameData, SurfaceColors surfaces);
  bool Init(std::string& error);
  GpuMesh& Mesh(const std::string& name);
  void UploadInstances();
  // The batches that are flat or not; in the shadow pass only those that cast shadows.
  void DrawBatches(const std::vector<MeshBatch>& batches, const std::vector<size_t>& offsets, bool flat,
                   FrameStats& stats, bool shadowPass = false);
  void ShadowPass(const World& world, FrameStats& stats);
  void ScenePass(glm::ivec2 pixels, bool direct, FrameStats& stats);
  void PostPass(glm::ivec2 pixels, FrameStats& stats);
  void UiPass(const World& world, glm::ivec2 pixels, float uiScale, const TextInput* focus, FrameStats& stats);
  void ResizeTargets(glm::ivec2 pixels);
  void ResizeShadowMap(int size);

  MeshLibrary meshes_;
  FrameBuilder builder_;
  DrawList list_;
  std::unique_ptr<UiFont> font_;
  std::unique_ptr<UiBuilder> ui_;
  std::vector<UiQuad> uiQuads_;

  std::unique_ptr<GlProgram> meshProgram_, depthProgram_, particleProgram_, postProgram_, uiProgram_;
  std::unordered_map<std::string, GpuMesh> gpuMeshes_;
  GLuint instanceBuffer_ = 0;
  std::vector<DrawInstance> instanceData_;
  std::vector<size_t> opaqueOffsets_, transparentOffsets_;
  GLuint particleVao_ = 0, particleCorners_ = 0, particleBuffer_ = 0;
  GLuint screenVao_ = 0;
  GLuint uiVao_ = 0, uiBuffer_ = 0, atlas_ = 0;

  GLuint sceneFbo_ = 0, sceneColor_ = 0, sceneDepth_ = 0;
  glm::ivec2 targetSize_{0};
  GLuint shadowFbo_ = 0, shadowMap_ = 0;
  int shadowSize_ = 0;
  int shadowLight_ = -1;
  bool shadowSoft_ = false;
  glm::mat4 shadowMatrix_{1.f};
};

}  // namespace bl::frontend
