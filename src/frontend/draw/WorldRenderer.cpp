/*
 * Draws a world and its interface with OpenGL, one frame per call of Draw. The builder turns the
 * world into list_, whose instances go into one shared buffer; the shadow and scene passes then
 * draw slices of that buffer. The scene goes straight to the window, or into a texture that the
 * post pass filters onto it, and the interface is laid on top. The passes hand results on through
 * members such as shadowMatrix_ and sceneColor_, so their order matters. Creation, drawing and
 * destruction need the same OpenGL objects, hence a current context.
 */
#include "frontend/draw/WorldRenderer.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <fmt/format.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>

#include "frontend/draw/Shaders.h"
#include "platform/engine/Log.h"
#include "platform/render/QualitySettings.h"

namespace bl::frontend {
namespace {

// The sun's shadow covers this far round the view (metres), enough for rooms and the yard.
constexpr float kShadowRadius = 22.f;
// The light's eye stands half of this behind the centre of the view, so casters up to 60 m towards
// the sun, and ground up to 60 m beyond, fall inside the map.
constexpr float kShadowDepth = 120.f;

// Must match the three attribute pointers set for uiVao_ in Init: 0 is the position in pixels, 1
// the atlas corner, 2 the colour.
struct UiVertex {
  glm::vec2 position;
  glm::vec2 uv;
  glm::vec4 color;
};

// Sent once per particle as attributes 1 and 2; the size travels in the w of centerSize.
struct ParticleInstance {
  glm::vec4 centerSize;
  glm::vec4 color;
};

}  // namespace

// builder_ is made from meshes_, and C++ initialises members in the order of their declaration, so
// meshes_ has to be declared first.
WorldRenderer::WorldRenderer(const std::filesystem::path& gameData, SurfaceColors surfaces)
    : meshes_(gameData / "meshes"), builder_(meshes_, std::move(surfaces)) {}

// Returns null at the first step that fails, with that step's reason in error. The font must be
// loaded before ui_, which is built on it, and Init comes last, so a missing file is reported
// before OpenGL is touched.
std::unique_ptr<WorldRenderer> WorldRenderer::Create(const std::filesystem::path& gameData, std::string& error) {
  auto surfaces = SurfaceColors::Load(gameData / "surfaces.json", error);
  if (!surfaces) return nullptr;
  std::unique_ptr<WorldRenderer> r(new WorldRenderer(gameData, std::move(*surfaces)));
  auto fontFile = UiFont::FindSystemFont(error);
  if (!fontFile) return nullptr;
  r->font_ = UiFont::Load(*fontFile, error);
  if (!r->font_) return nullptr;
  r->ui_ = std::make_unique<UiBuilder>(*r->font_);
  if (!r->Init(error)) return nullptr;
  return r;
}

// Each program is built only if the one before it succeeded. That keeps the first failure's text
// in error and makes the test of uiProgram_ enough: if the shadow depth program fails, the
// particle, post-processing and interface programs stay null too.
bool WorldRenderer::Init(std::string& error) {
  meshProgram_ = GlProgram::Build("mesh", shaders::kMeshVertex, shaders::kMeshFragment, error);
  depthProgram_ = meshProgram_ ? GlProgram::Build("shadow depth", shaders::kDepthVertex, shaders::kDepthFragment, error)
                               : nullptr;
  particleProgram_ =
      depthProgram_ ? GlProgram::Build("particles", shaders::kParticleVertex, shaders::kParticleFragment, error) : nullptr;
  postProgram_ =
      particleProgram_ ? GlProgram::Build("post-processing", shaders::kScreenVertex, shaders::kPostFragment, error) : nullptr;
  uiProgram_ = postProgram_ ? GlProgram::Build("interface", shaders::kUiVertex, shaders::kUiFragment, error) : nullptr;
  if (!uiProgram_) return false;

  glGenBuffers(1, &instanceBuffer_);

  // A unit square around zero in strip order: bottom left, bottom right, top left, top right.
  // ScenePass draws these four corners once per particle, as two triangles.
  const glm::vec2 corners[] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {-0.5f, 0.5f}, {0.5f, 0.5f}};
  glGenVertexArrays(1, &particleVao_);
  glBindVertexArray(particleVao_);
  glGenBuffers(1, &particleCorners_);
  glBindBuffer(GL_ARRAY_BUFFER, particleCorners_);
  glBufferData(GL_ARRAY_BUFFER, sizeof corners, corners, GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(glm::vec2), nullptr);
  glGenBuffers(1, &particleBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, particleBuffer_);
  // Attribute 1 starts at byte 0 of an instance and attribute 2 at byte 16. The array object
  // remembers particleBuffer_ from here, so ScenePass can refill that buffer without setting the
  // pointers again.
  for (GLuint a = 1; a <= 2; ++a) {
    glEnableVertexAttribArray(a);
    glVertexAttribPointer(a, 4, GL_FLOAT, GL_FALSE, sizeof(ParticleInstance),
                          reinterpret_cast<void*>(static_cast<uintptr_t>((a - 1) * sizeof(glm::vec4))));
    // Step once per particle rather than once per corner.
    glVertexAttribDivisor(a, 1);
  }

  // Has no attributes; the core profile still demands a bound array object for the post pass's
  // draw.
  glGenVertexArrays(1, &screenVao_);

  glGenVertexArrays(1, &uiVao_);
  glBindVertexArray(uiVao_);
  glGenBuffers(1, &uiBuffer_);
  glBindBuffer(GL_ARRAY_BUFFER, uiBuffer_);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, uv)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, sizeof(UiVertex), reinterpret_cast<void*>(offsetof(UiVertex, color)));
  glBindVertexArray(0);

  // Only the name and the sampling are set here; UiPass sends the image the first time it finds
  // the font dirty.
  glGenTextures(1, &atlas_);
  glBindTexture(GL_TEXTURE_2D, atlas_);
  // The default minifying filter expects mipmaps. This texture has one level, so without this line
  // it would be incomplete and could not be sampled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);

  // OpenGL holds an error until it is asked for, so one check at the end covers the setup above.
  if (GLenum e = glGetError(); e != GL_NO_ERROR) {
    error = fmt::format("OpenGL refused to set up the renderer (error 0x{:x}).", e);
    return false;
  }
  return true;
}

// Needs the context to be current. OpenGL ignores the name 0, so a renderer that never made a
// shadow map or a scene texture is destroyed the same way. The counts passed must match the
// lengths of the arrays.
WorldRenderer::~WorldRenderer() {
  for (auto& [name, m] : gpuMeshes_) {
    glDeleteVertexArrays(1, &m.vao);
    glDeleteBuffers(1, &m.vertices);
    glDeleteBuffers(1, &m.indices);
  }
  const GLuint buffers[] = {instanceBuffer_, particleCorners_, particleBuffer_, uiBuffer_};
  glDeleteBuffers(4, buffers);
  const GLuint arrays[] = {particleVao_, screenVao_, uiVao_};
  glDeleteVertexArrays(3, arrays);
  const GLuint textures[] = {atlas_, sceneColor_, shadowMap_};
  glDeleteTextures(3, textures);
  glDeleteRenderbuffers(1, &sceneDepth_);
  const GLuint fbos[] = {sceneFbo_, shadowFbo_};
  glDeleteFramebuffers(2, fbos);
}

// Uploads a mesh the first time it is drawn and returns the stored copy after that, so later
// changes to the model would not reach the GPU. A model without indices is remembered as well, and
// DrawBatches skips it by its indexCount of 0.
WorldRenderer::GpuMesh& WorldRenderer::Mesh(const std::string& name) {
  auto [it, added] = gpuMeshes_.try_emplace(name);
  GpuMesh& g = it->second;
  if (!added) return g;
  const MeshModel& model = meshes_.Get(name);
  glGenVertexArrays(1, &g.vao);
  glBindVertexArray(g.vao);
  glGenBuffers(1, &g.vertices);
  glBindBuffer(GL_ARRAY_BUFFER, g.vertices);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(model.vertices.size() * sizeof(MeshVertex)),
               model.vertices.data(), GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, position)));
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, normal)));
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(2, 3, GL_FLOAT, GL_FALSE, sizeof(MeshVertex), reinterpret_cast<void*>(offsetof(MeshVertex, color)));
  glGenBuffers(1, &g.indices);
  // The index buffer binding belongs to the array object, so this has to happen while g.vao is
  // bound.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.indices);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(model.indices.size() * sizeof(uint32_t)),
               model.indices.data(), GL_STATIC_DRAW);
  g.indexCount = static_cast<GLsizei>(model.indices.size());
  // The per-instance attributes are pointed at each batch's slice of the instance buffer.
  for (GLuint a = 3; a <= 8; ++a) {
    // 3 to 6 are the four matrix columns, 7 the colour and 8 the lights; each steps once per
    // instance.
    glEnableVertexAttribArray(a);
    glVertexAttribDivisor(a, 1);
  }
  // Unbound so that a later index buffer binding cannot end up in this mesh.
  glBindVertexArray(0);
  return g;
}

// Joins the instances of the batches, opaque first, and notes where each batch begins, counted in
// instances. Opaque batches of 3, 0 and 5 get offsets 0, 3 and 3, and the first transparent batch
// starts at 8. An empty batch gets an offset too, which keeps offsets[i] paired with batches[i].
void WorldRenderer::UploadInstances() {
  instanceData_.clear();
  auto gather = [this](const std::vector<MeshBatch>& batches, std::vector<size_t>& offsets) {
    offsets.clear();
    for (const MeshBatch& b : batches) {
      offsets.push_back(instanceData_.size());
      instanceData_.insert(instanceData_.end(), b.instances.begin(), b.instances.end());
    }
  };
  gather(list_.opaque, opaqueOffsets_);
  gather(list_.transparent, transparentOffsets_);
  glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
  // New storage each frame lets the driver leave the old data to draws still in flight instead of
  // waiting for them.
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(instanceData_.size() * sizeof(DrawInstance)),
               instanceData_.data(), GL_STREAM_DRAW);
}

// Draws the batches whose flat flag equals the argument, with the program and state the caller has
// set. The offsets must come from UploadInstances for this same list, otherwise a batch would read
// another one's instances. Shadow draws are counted in stats along with the visible ones.
void WorldRenderer::DrawBatches(const std::vector<MeshBatch>& batches, const std::vector<size_t>& offsets, bool flat,
                                FrameStats& stats, bool shadowPass) {
  for (size_t i = 0; i < batches.size(); ++i) {
    const MeshBatch& b = batches[i];
    if (b.flat != flat || b.instances.empty() || (shadowPass && !b.castsShadows)) continue;
    // On first use Mesh changes the bound array object and buffer, so both are bound after this
    // call.
    GpuMesh& g = Mesh(b.mesh);
    if (g.indexCount == 0) continue;
    glBindVertexArray(g.vao);
    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer_);
    // The draw call below has no argument for the first instance, so the batch's slice is chosen
    // by moving the pointers. The four matrix columns are read from the very start of
    // DrawInstance, so the matrix must stay its first member.
    const size_t base = offsets[i] * sizeof(DrawInstance);
    for (GLuint c = 0; c < 4; ++c)
      glVertexAttribPointer(3 + c, 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                            reinterpret_cast<void*>(base + c * sizeof(glm::vec4)));
    glVertexAttribPointer(7, 4, GL_FLOAT, GL_FALSE, sizeof(DrawInstance),
                          reinterpret_cast<void*>(base + offsetof(DrawInstance, color)));
    // The integer form hands the bits over unchanged; glVertexAttribPointer would turn them into
    // floats.
    glVertexAttribIPointer(8, 1, GL_UNSIGNED_INT, sizeof(DrawInstance),
                           reinterpret_cast<void*>(base + offsetof(DrawInstance, lights)));
    const auto count = static_cast<GLsizei>(b.instances.size());
    glDrawElementsInstanced(GL_TRIANGLES, g.indexCount, GL_UNSIGNED_INT, nullptr, count);
    ++stats.drawCalls;
    // Widened before the multiplication, so large batches do not overflow 32 bits. 300 indices and
    // 10 instances count as 1000 triangles.
    stats.triangles += static_cast<int64_t>(g.indexCount / 3) * count;
    stats.instances += count;
  }
}

// Gives the existing texture new storage when the size changes; its name and the framebuffer are
// made once and kept.
void WorldRenderer::ResizeShadowMap(int size) {
  if (size == shadowSize_) return;
  shadowSize_ = size;
  if (!shadowMap_) {
    glGenTextures(1, &shadowMap_);
    glGenFramebuffers(1, &shadowFbo_);
  }
  glBindTexture(GL_TEXTURE_2D, shadowMap_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_DEPTH_COMPONENT24, std::max(size, 1), std::max(size, 1), 0, GL_DEPTH_COMPONENT,
               GL_FLOAT, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // With comparison on, a lookup returns how far the given depth passes the test, not the depth
  // itself. LEQUAL means lit when the point is no farther from the sun than the stored surface,
  // and linear filtering can blend neighbouring results.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_TEXTURE_2D, shadowMap_, 0);
  // There is no colour attachment, and some OpenGL versions call such a framebuffer incomplete
  // unless drawing and reading colour are both off. The setting belongs to the framebuffer, so it
  // is made while that is bound.
  glDrawBuffer(GL_NONE);
  glReadBuffer(GL_NONE);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Draws the depth seen from the first directional light that casts shadows, and leaves
// shadowMatrix_ and shadowLight_ for ScenePass. shadowLight_ is set to -1 first, so the early
// returns mean no shadow this frame instead of last frame's light.
void WorldRenderer::ShadowPass(const World& world, FrameStats& stats) {
  shadowLight_ = -1;
  auto* quality = world.GetService<QualitySettings>();
  const int level = quality ? quality->GetQualityLevel() : 3;
  constexpr int kLevels = static_cast<int>(std::size(kShadowMapSizes));
  // Without a quality service level 3 is asked for; the clamp keeps a level outside the table on
  // its nearest entry. A size of 0 turns shadows off.
  const int size = kShadowMapSizes[std::clamp(level, 0, kLevels - 1)];
  if (size == 0) return;
  for (size_t i = 0; i < list_.lights.size(); ++i)
    if (list_.lights[i].type == LightType::Directional && list_.lights[i].shadows != LightShadows::None) {
      shadowLight_ = static_cast<int>(i);
      break;
    }
  if (shadowLight_ < 0) return;
  const DrawLight& sun = list_.lights[static_cast<size_t>(shadowLight_)];
  shadowSoft_ = sun.shadows == LightShadows::Soft;
  ResizeShadowMap(size);

  const glm::vec3 dir = glm::normalize(sun.direction);
  // lookAt breaks down when the view direction and up are parallel, so a sun within about 8
  // degrees of vertical uses the z axis instead.
  const glm::vec3 up = std::abs(dir.y) > 0.99f ? glm::vec3(0.f, 0.f, 1.f) : glm::vec3(0.f, 1.f, 0.f);
  // Centred 11 m ahead of the camera, so more of the map is spent on what is in front of it than
  // behind.
  glm::vec3 center = list_.cameraPosition + list_.cameraForward * (kShadowRadius * 0.5f);
  glm::mat4 view = glm::lookAt(center - dir * (kShadowDepth * 0.5f), center, up);
  // Whole texels only, so the shadow's edges do not crawl as the view moves.
  const float texel = 2.f * kShadowRadius / static_cast<float>(size);
  glm::vec4 origin = view * glm::vec4(center, 1.f);
  const glm::vec2 snap = glm::vec2(origin) - glm::floor(glm::vec2(origin) / texel) * texel;
  view = glm::translate(glm::mat4(1.f), glm::vec3(-snap, 0.f)) * view;
  const glm::mat4 projection = glm::ortho(-kShadowRadius, kShadowRadius, -kShadowRadius, kShadowRadius, 0.f, kShadowDepth);
  const glm::mat4 lightViewProjection = projection * view;
  // Clip space runs from -1 to 1 but texture coordinates and stored depth from 0 to 1: -1 * 0.5 +
  // 0.5 is 0 and 1 * 0.5 + 0.5 is 1. The depth pass itself draws with the matrix without this
  // step.
  const glm::mat4 bias = glm::translate(glm::mat4(1.f), glm::vec3(0.5f)) * glm::scale(glm::mat4(1.f), glm::vec3(0.5f));
  shadowMatrix_ = bias * lightViewProjection;

  glBindFramebuffer(GL_FRAMEBUFFER, shadowFbo_);
  glViewport(0, 0, size, size);
  glClear(GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  // Both sides cast, so a thin or open mesh still blocks the sun when its back faces it.
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  // Pushes the stored depth a little away from the sun; without it, rounding would make lit
  // surfaces shadow themselves in stripes.
  glPolygonOffset(3.f, 8.f);
  depthProgram_->Use();
  glUniformMatrix4fv(depthProgram_->Uniform("uLightViewProjection"), 1, GL_FALSE, glm::value_ptr(lightViewProjection));
  // Flat batches and transparent ones are left out of the map.
  DrawBatches(list_.opaque, opaqueOffsets_, false, stats, true);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// Remakes the storage of the scene's picture and depth when the window size changes. The colour is
// a texture because PostPass samples it; the depth is not read later, so a renderbuffer will do.
void WorldRenderer::ResizeTargets(glm::ivec2 pixels) {
  if (pixels == targetSize_) return;
  targetSize_ = pixels;
  if (!sceneFbo_) {
    glGenFramebuffers(1, &sceneFbo_);
    glGenTextures(1, &sceneColor_);
    glGenRenderbuffers(1, &sceneDepth_);
  }
  glBindTexture(GL_TEXTURE_2D, sceneColor_);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, pixels.x, pixels.y, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindRenderbuffer(GL_RENDERBUFFER, sceneDepth_);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, pixels.x, pixels.y);
  glBindFramebuffer(GL_FRAMEBUFFER, sceneFbo_);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, sceneColor_, 0);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, sceneDepth_);
  // targetSize_ is already set, so the message comes once per change of size and not once per
  // frame.
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    log::Error("The picture buffer of {}x{} pixels is incomplete; the frame will be empty.", pixels.x, pixels.y);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Draws into the window when direct, otherwise into sceneFbo_ for PostPass. The order is opaque,
// marks on walls, transparent, particles, so that blended things find the finished picture and
// depth behind them.
void WorldRenderer::ScenePass(glm::ivec2 pixels, bool direct, FrameStats& stats) {
  if (!direct) ResizeTargets(pixels);
  glBindFramebuffer(GL_FRAMEBUFFER, direct ? 0 : sceneFbo_);
  glViewport(0, 0, pixels.x, pixels.y);
  // Under fog the background takes the fog's colour, so distant objects fade into it without an
  // outline.
  const glm::vec3 sky = list_.scene.fogDensity > 0.f ? list_.scene.fogColor : list_.scene.sky;
  glClearColor(sky.r, sky.g, sky.b, 1.f);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  // The clear comes before this return, so a world without a camera shows the sky and not an old
  // frame.
  if (!list_.hasCamera) return;

  const glm::mat4 viewProjection = list_.projection * list_.view;
  meshProgram_->Use();
  glUniformMatrix4fv(meshProgram_->Uniform("uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
  glUniformMatrix4fv(meshProgram_->Uniform("uShadowMatrix"), 1, GL_FALSE, glm::value_ptr(shadowMatrix_));
  glUniform3fv(meshProgram_->Uniform("uAmbient"), 1, glm::value_ptr(list_.scene.ambient));
  glUniform3fv(meshProgram_->Uniform("uCamera"), 1, glm::value_ptr(list_.cameraPosition));
  glUniform3fv(meshProgram_->Uniform("uFogColor"), 1, glm::value_ptr(list_.scene.fogColor));
  glUniform1f(meshProgram_->Uniform("uFogDensity"), list_.scene.fogDensity);
  const int count = static_cast<int>(list_.lights.size());
  // Sized for kMaxLights, so list_.lights must not be longer than that.
  glm::vec4 positions[DrawList::kMaxLights], colors[DrawList::kMaxLights], directions[DrawList::kMaxLights];
  float inner[DrawList::kMaxLights];
  for (int i = 0; i < count; ++i) {
    const DrawLight& l = list_.lights[static_cast<size_t>(i)];
    // The spare fourth components carry the light's type, its range and its outer cone, which
    // saves three uniform arrays.
    positions[i] = glm::vec4(l.position, static_cast<float>(static_cast<int32_t>(l.type)));
    colors[i] = glm::vec4(l.color, l.range);
    directions[i] = glm::vec4(glm::normalize(l.direction), l.cosOuter);
    inner[i] = l.cosInner;
  }
  glUniform1i(meshProgram_->Uniform("uLightCount"), count);
  if (count > 0) {
    glUniform4fv(meshProgram_->Uniform("uLightPosition"), count, glm::value_ptr(positions[0]));
    glUniform4fv(meshProgram_->Uniform("uLightColor"), count, glm::value_ptr(colors[0]));
    glUniform4fv(meshProgram_->Uniform("uLightDirection"), count, glm::value_ptr(directions[0]));
    glUniform1fv(meshProgram_->Uniform("uLightInner"), count, inner);
  }
  // An index into the light arrays above, or -1 for no shadow.
  glUniform1i(meshProgram_->Uniform("uShadowLight"), shadowLight_);
  glUniform1i(meshProgram_->Uniform("uShadowSoft"), shadowSoft_ ? 1 : 0);
  glUniform2f(meshProgram_->Uniform("uShadowTexel"), 1.f / std::max(shadowSize_, 1), 1.f / std::max(shadowSize_, 1));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, shadowMap_);
  glUniform1i(meshProgram_->Uniform("uShadowMap"), 0);

  // Stated in full because the post and interface passes switch depth testing and culling off.
  glEnable(GL_DEPTH_TEST);
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glFrontFace(GL_CCW);
  DrawBatches(list_.opaque, opaqueOffsets_, false, stats);
  // Holes and marks lie on their walls: pull them forward in depth instead of in space.
  glDisable(GL_CULL_FACE);
  glEnable(GL_POLYGON_OFFSET_FILL);
  glPolygonOffset(-1.f, -4.f);
  DrawBatches(list_.opaque, opaqueOffsets_, true, stats);
  glDisable(GL_POLYGON_OFFSET_FILL);

  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  // Blended surfaces are still tested against the walls but write no depth, so one does not cut
  // out another behind it.
  glDepthMask(GL_FALSE);
  DrawBatches(list_.transparent, transparentOffsets_, false, stats);
  DrawBatches(list_.transparent, transparentOffsets_, true, stats);

  if (!list_.particles.empty()) {
    std::vector<ParticleInstance> particles;
    particles.reserve(list_.particles.size());
    for (const DrawParticle& p : list_.particles) particles.push_back({glm::vec4(p.position, p.size), p.color});
    glBindBuffer(GL_ARRAY_BUFFER, particleBuffer_);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(particles.size() * sizeof(ParticleInstance)), particles.data(),
                 GL_STREAM_DRAW);
    particleProgram_->Use();
    glUniformMatrix4fv(particleProgram_->Uniform("uViewProjection"), 1, GL_FALSE, glm::value_ptr(viewProjection));
    // The camera's right and up in the world: the first two rows of the view's rotation.
    const glm::vec3 right(list_.view[0][0], list_.view[1][0], list_.view[2][0]);
    // glm indexes the column first, so [0][1], [1][1], [2][1] is the second row. The rotation's
    // inverse is its transpose, which is why its rows are the camera's axes in the world.
    const glm::vec3 up(list_.view[0][1], list_.view[1][1], list_.view[2][1]);
    glUniform3fv(particleProgram_->Uniform("uRight"), 1, glm::value_ptr(right));
    glUniform3fv(particleProgram_->Uniform("uUp"), 1, glm::value_ptr(up));
    glBindVertexArray(particleVao_);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, static_cast<GLsizei>(particles.size()));
    ++stats.drawCalls;
    stats.triangles += static_cast<int64_t>(particles.size()) * 2;
  }
  // glClear respects the depth mask: left off, the next frame's depth clears would do nothing.
  glDepthMask(GL_TRUE);
  glDisable(GL_BLEND);
}

// Filters sceneColor_ onto the window. Blending is off and the triangle has to cover the whole
// window, as nothing clears it on this path.
void WorldRenderer::PostPass(glm::ivec2 pixels, FrameStats& stats) {
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, pixels.x, pixels.y);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_BLEND);
  postProgram_->Use();
  const PostLook& p = list_.post;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, sceneColor_);
  glUniform1i(postProgram_->Uniform("uScene"), 0);
  glUniform2f(postProgram_->Uniform("uResolution"), static_cast<float>(pixels.x), static_cast<float>(pixels.y));
  glUniform3fv(postProgram_->Uniform("uFilter"), 1, glm::value_ptr(p.colorFilter));
  glUniform1f(postProgram_->Uniform("uSaturation"), p.saturation);
  glUniform1f(postProgram_->Uniform("uContrast"), p.contrast);
  glUniform1f(postProgram_->Uniform("uExposure"), p.exposure);
  glUniform1f(postProgram_->Uniform("uWhiteOut"), p.whiteOut);
  glUniform1f(postProgram_->Uniform("uGrain"), p.grain);
  glUniform1f(postProgram_->Uniform("uVignette"), p.vignette);
  glUniform1f(postProgram_->Uniform("uBlur"), p.blur);
  glUniform1f(postProgram_->Uniform("uScanlines"), p.scanlines);
  // Wrapped in double precision first: at 100000 seconds a float moves in steps of about 0.008,
  // while below 1000 the steps stay under 0.0001. 3725.5 becomes 725.5.
  glUniform1f(postProgram_->Uniform("uTime"), static_cast<float>(std::fmod(list_.time, 1000.0)));
  glBindVertexArray(screenVao_);
  // No vertex data is bound, so the vertex shader has to place the three corners by their number.
  glDrawArrays(GL_TRIANGLES, 0, 3);
  ++stats.drawCalls;
  stats.triangles += 1;
}

void WorldRenderer::UiPass(const World& world, glm::ivec2 pixels, float uiScale, const TextInput* focus,
                           FrameStats& stats) {
  // Must come before the upload below: laying out text can bake a new size and change the atlas.
  ui_->Build(world, uiScale, focus, uiQuads_);
  // Done before the early return, since TakeDirty clears the flag and a skipped upload would be
  // lost.
  if (font_->TakeDirty()) {
    glBindTexture(GL_TEXTURE_2D, atlas_);
    // Rows are taken as tightly packed bytes, whatever the atlas width; the default expects them
    // to start at multiples of 4.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_R8, UiFont::kAtlasSize, UiFont::kAtlasSize, 0, GL_RED, GL_UNSIGNED_BYTE,
                 font_->pixels().data());
  }
  if (uiQuads_.empty()) return;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glViewport(0, 0, pixels.x, pixels.y);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  std::vector<UiVertex> vertices;
  vertices.reserve(uiQuads_.size() * 6);
  for (const UiQuad& q : uiQuads_) {
    const UiVertex a{q.min, q.uv.uvMin, q.color}, b{{q.max.x, q.min.y}, {q.uv.uvMax.x, q.uv.uvMin.y}, q.color},
        c{q.max, q.uv.uvMax, q.color}, d{{q.min.x, q.max.y}, {q.uv.uvMin.x, q.uv.uvMax.y}, q.color};
    // Two triangles share the diagonal from a to c. The vertices keep the order of uiQuads_, and
    // with no depth test later quads cover earlier ones.
    vertices.insert(vertices.end(), {a, b, c, a, c, d});
  }
  glBindBuffer(GL_ARRAY_BUFFER, uiBuffer_);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(UiVertex)), vertices.data(),
               GL_STREAM_DRAW);
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  uiProgram_->Use();
  glUniform2f(uiProgram_->Uniform("uScreen"), static_cast<float>(pixels.x), static_cast<float>(pixels.y));
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, atlas_);
  glUniform1i(uiProgram_->Uniform("uAtlas"), 0);
  glBindVertexArray(uiVao_);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(vertices.size()));
  ++stats.drawCalls;
  stats.triangles += static_cast<int64_t>(uiQuads_.size()) * 2;
  glDisable(GL_BLEND);
}

// Runs the passes in the order they depend on each other: the list, the instance buffer, the
// shadow map, the scene, the filter, the interface.
FrameStats WorldRenderer::Draw(const World& world, glm::ivec2 pixels, float uiScale, const TextInput* focus) {
  FrameStats stats;
  // A minimised window can report 0 by 0, which would ask for a picture without pixels.
  pixels = glm::max(pixels, glm::ivec2(1));
  builder_.Build(world, list_);
  UploadInstances();
  // The shadow map is placed around the camera, so without one there is nowhere to put it.
  if (list_.hasCamera) ShadowPass(world, stats);
  // A picture in between costs a full-screen pass; skip it when there is nothing to do to it.
  const bool direct = list_.post.IsNeutral();
  ScenePass(pixels, direct, stats);
  if (!direct) PostPass(pixels, stats);
  UiPass(world, pixels, uiScale, focus, stats);
  glBindVertexArray(0);
  return stats;
}

// Reads the back buffer as RGBA, four bytes a pixel. Call it after Draw and before the buffers are
// swapped, because the back buffer's content is undefined after a swap.
std::vector<uint8_t> WorldRenderer::ReadPixels(glm::ivec2 pixels) const {
  std::vector<uint8_t> rows(static_cast<size_t>(pixels.x) * pixels.y * 4);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, pixels.x, pixels.y, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
  // OpenGL reads from the bottom; pictures start at the top.
  const size_t stride = static_cast<size_t>(pixels.x) * 4;
  // Swaps rows from both ends towards the middle. Of 5 rows, 0 trades with 4 and 1 with 3, and row
  // 2 stays where it is.
  for (int y = 0; y < pixels.y / 2; ++y)
    std::swap_ranges(rows.begin() + static_cast<ptrdiff_t>(y * stride), rows.begin() + static_cast<ptrdiff_t>((y + 1) * stride),
                     rows.begin() + static_cast<ptrdiff_t>((pixels.y - 1 - y) * stride));
  return rows;
}

}  // namespace bl::frontend
