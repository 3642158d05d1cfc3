#pragma once
// One frame of a world as the GPU will draw it, built on the CPU (FrameBuilder) so that what
// is drawn can be tested without a window: meshes grouped by model for instanced drawing,
// the lights that reach the view, particles, the scene's sky, ambient and fog, and the
// blended post-processing of the active volumes.
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/render/Light.h"

namespace bl::frontend {

struct DrawInstance {
  glm::mat4 model{1.f};
  glm::vec4 color{1.f};  // multiplies the model's own colours
  // Bit i set: lights[i] can reach the instance, so its pixels light with it. Per instance,
  // so that the many pixels beyond a lamp's range do not pay for it.
  uint32_t lights = 0;
};

// Every instance of one model in one pass: one draw call.
struct MeshBatch {
  std::string mesh;
  bool flat = false;  // no thickness (decals, bullet holes): drawn pulled towards the camera
  bool castsShadows = true;
  std::vector<DrawInstance> instances;
  std::vector<glm::vec4> spheres;  // each instance's world bounding sphere (centre, radius), for the lights
};

struct DrawLight {
  LightType type = LightType::Point;
  glm::vec3 position{0.f};
  glm::vec3 direction{0.f, 0.f, 1.f};  // where it shines (directional and spot)
  glm::vec3 color{1.f};                // colour times intensity
  float range = 10.f;
  float cosOuter = 0.f;  // spot cone edge
  float cosInner = 0.f;  // full light inside
  LightShadows shadows = LightShadows::None;
};

struct DrawParticle {
  glm::vec3 position{0.f};
  float size = 0.05f;
  glm::vec4 color{1.f};
};

struct SceneLook {
  glm::vec3 sky{0.55f, 0.68f, 0.85f};
  glm::vec3 ambient{0.35f, 0.35f, 0.38f};
  glm::vec3 fogColor{0.6f, 0.65f, 0.7f};
  float fogDensity = 0.f;  // 0: no fog
};

// The blend of the active post-processing volumes; the neutral values change nothing.
struct PostLook {
  glm::vec3 colorFilter{1.f};
  float saturation = 1.f;
  float contrast = 1.f;
  float exposure = 1.f;
  float whiteOut = 0.f;
  float grain = 0.f;
  float vignette = 0.f;
  float blur = 0.f;  // pixels of a 1080-line picture
  float scanlines = 0.f;

  bool IsNeutral() const {
    return colorFilter == glm::vec3(1.f) && saturation == 1.f && contrast == 1.f && exposure == 1.f && whiteOut == 0.f &&
           grain == 0.f && vignette == 0.f && blur == 0.f && scanlines == 0.f;
  }
};

struct DrawList {
  static constexpr size_t kMaxLights = 8;

  bool hasCamera = false;
  glm::mat4 view{1.f};
  glm::mat4 projection{1.f};
  glm::vec3 cameraPosition{0.f};
  glm::vec3 cameraForward{0.f, 0.f, 1.f};
  float nearClip = 0.1f;
  float farClip = 1000.f;

  std::vector<MeshBatch> opaque;
  std::vector<MeshBatch> transparent;  // instances whose colour alpha is below 1
  std::vector<DrawLight> lights;       // directional lights first, then the nearest
  std::vector<DrawParticle> particles;
  SceneLook scene;
  PostLook post;
  double time = 0.0;  // game time, for the grain

  size_t instanceCount() const;
};

}  // namespace bl::frontend
