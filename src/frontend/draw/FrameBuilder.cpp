/*
 * Turns a world's active objects into one frame's draw list. Build resets the list, takes the main
 * camera's frustum, then walks the objects once, gathering meshes, lights, particles, volumes and
 * scene settings. AddInstance culls against `planes_` and finds batches through the two index
 * maps, so planes and maps must belong to the current frame before it runs. Lights are sorted and
 * cut before instances get their light bits, because a bit is an index into the final list.
 */
#include "frontend/draw/FrameBuilder.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

#include "effects/ImpactSelector.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/SphereCollider.h"
#include "platform/render/Camera.h"
#include "platform/render/MeshRenderer.h"
#include "platform/render/ParticleSystem.h"
#include "platform/render/PostProcessVolume.h"
#include "platform/render/RenderSettings.h"
#include "platform/render/SkinnedMeshRenderer.h"

namespace bl::frontend {
namespace {

constexpr float kGravity = 9.81f;

// Spreads the input bits over the whole result, so that seeds or salts one apart give unrelated
// values.
uint32_t Mix(uint64_t x) {
  x ^= x >> 33;
  x *= 0xff51afd7ed558ccdULL;
  x ^= x >> 33;
  x *= 0xc4ceb9fe1a85ec53ULL;
  x ^= x >> 33;
  return static_cast<uint32_t>(x);
}

// 0 to 1 from a particle's seed and a salt, the same every frame.
float Unit(uint64_t seed, uint64_t salt) { return static_cast<float>(Mix(seed * 31 + salt) & 0xFFFFFF) / 16777215.f; }

std::string_view Material(const ImpactSelector& s) {
  // The order an impact picks its effect in, so the colour matches what a shot shows.
  if (s.wood) return "wood";
  if (s.concrete) return "concrete";
  if (s.metal) return "metal";
  return {};
}

// The planes need unit normals pointing inwards, so that the sum is a distance. A sphere fails
// only when wholly behind one plane: distance -3 fails with radius 2 but passes with radius 4. One
// outside near a corner may still pass, which costs a draw but loses nothing visible.
bool Inside(const glm::vec4 planes[6], glm::vec3 center, float radius) {
  for (int i = 0; i < 6; ++i)
    if (glm::dot(glm::vec3(planes[i]), center) + planes[i].w < -radius) return false;
  return true;
}

// Whether a local volume's colliders hold the point.
bool Holds(const SceneObject& o, glm::vec3 point) {
  // Tested in the object's own space, so its rotation and scale apply to the colliders too.
  const glm::vec3 local = o.transform().InverseTransformPoint(point);
  for (const BoxCollider* box : o.GetComponents<BoxCollider>())
    if (box->enabled() && glm::all(glm::lessThanEqual(glm::abs(local - box->center), box->size * 0.5f))) return true;
  for (const SphereCollider* sphere : o.GetComponents<SphereCollider>())
    if (sphere->enabled() && glm::length(local - sphere->center) <= sphere->radius) return true;
  return false;
}

// Moves the look from what earlier volumes left towards this one's values, so the order of calls
// matters. Saturation 1 blended with 0.5 at weight 0.5 gives 0.75. A weight that is not finite
// counts as 0, and `mix` skips a value that is not finite.
void BlendVolume(PostLook& look, const PostProcessVolume& v) {
  const float w = std::clamp(std::isfinite(v.weight) ? v.weight : 0.f, 0.f, 1.f);
  auto mix = [w](float& into, float value) {
    if (std::isfinite(value)) into += (value - into) * w;
  };
  if (v.colorGrading) {
    look.colorFilter += (glm::vec3(v.colorFilter) - look.colorFilter) * w;
    mix(look.saturation, v.saturation);
    mix(look.contrast, v.contrast);
    mix(look.exposure, v.exposure);
    mix(look.whiteOut, v.whiteOut);
  }
  if (v.grain) mix(look.grain, v.grainIntensity);
  if (v.vignette) mix(look.vignette, v.vignetteIntensity);
  mix(look.blur, v.blur);
  mix(look.scanlines, v.scanlines);
}

}  // namespace

size_t DrawList::instanceCount() const {
  size_t n = 0;
  for (const auto& b : opaque) n += b.instances.size();
  for (const auto& b : transparent) n += b.instances.size();
  return n;
}

void FrameBuilder::AddInstance(DrawList& out, const std::string& mesh, const glm::mat4& model, glm::vec4 color,
                               bool castsShadows) {
  const MeshModel& m = meshes_.Get(mesh);
  const glm::vec3 center = glm::vec3(model * glm::vec4((m.boundsMin + m.boundsMax) * 0.5f, 1.f));
  const glm::vec3 half = (m.boundsMax - m.boundsMin) * 0.5f;
  // The longest axis keeps the sphere around an unevenly scaled model: a half diagonal of 1 scaled
  // by (1, 3, 2) gives radius 3.
  const float scale = std::max({glm::length(glm::vec3(model[0])), glm::length(glm::vec3(model[1])),
                                glm::length(glm::vec3(model[2]))});
  const float radius = glm::length(half) * scale;
  if (!Inside(planes_, center, radius)) return;
  const bool see = color.a < 1.f;
  auto& index = see ? transparentIndex_ : opaqueIndex_;
  auto& batches = see ? out.transparent : out.opaque;
  // Models that let the sun through get a batch of their own, which the shadow pass skips.
  auto [it, added] = index.try_emplace(castsShadows ? mesh : mesh + "\n", batches.size());
  // The map already holds the index this batch is about to get, so the push must follow directly.
  if (added) batches.push_back({mesh, m.boundsMax.y - m.boundsMin.y < 1e-4f, castsShadows, {}, {}});
  batches[it->second].instances.push_back({model, color, 0});
  // Pushed together with the instance: Build reads both lists with the same index.
  batches[it->second].spheres.emplace_back(center, radius);
}

void FrameBuilder::Build(const World& world, DrawList& out) {
  out.opaque.clear();
  out.transparent.clear();
  out.lights.clear();
  out.particles.clear();
  opaqueIndex_.clear();
  transparentIndex_.clear();
  out.scene = SceneLook{};
  out.post = PostLook{};
  out.time = world.time().time;

  Camera* camera = Camera::Main(world);
  out.hasCamera = camera != nullptr;
  // The view fields keep whatever they held before, so a reader must check `hasCamera` first.
  if (!camera) return;
  out.view = camera->ViewMatrix();
  out.projection = camera->ProjectionMatrix();
  out.cameraPosition = camera->transform().position();
  out.cameraForward = camera->transform().forward();
  out.nearClip = camera->nearClipPlane;
  out.farClip = camera->farClipPlane;
  {
    // Gribb and Hartmann: the frustum's planes straight from the matrix.
    const glm::mat4 m = glm::transpose(out.projection * out.view);
    // After the transpose, m[i] is row i of the combined matrix. The order is left, right, bottom,
    // top, near, far.
    const glm::vec4 rows[6] = {m[3] + m[0], m[3] - m[0], m[3] + m[1], m[3] - m[1], m[3] + m[2], m[3] - m[2]};
    // Dividing by the normal's length makes w a distance that can be compared with a radius.
    for (int i = 0; i < 6; ++i) planes_[i] = rows[i] / glm::length(glm::vec3(rows[i]));
  }

  std::vector<const PostProcessVolume*> volumes;
  bool sceneSet = false;
  const double now = world.time().time;
  for (const auto& owned : world.objects()) {
    const SceneObject& o = *owned;
    if (o.destroyed() || !o.activeInHierarchy()) continue;
    bool hasRenderer = false;
    for (const auto& c : o.components()) {
      if (c->destroyed() || !c->enabled()) continue;
      if (auto* r = dynamic_cast<const Renderer*>(c.get())) {
        // Set even if the instance is then culled; otherwise a box would be tried in its place.
        hasRenderer = true;
        AddInstance(out, r->mesh, o.transform().localToWorldMatrix(), r->color, r->castShadows);
      } else if (auto* light = dynamic_cast<const Light*>(c.get())) {
        const Transform& t = o.transform();
        DrawLight l;
        l.type = light->lightType;
        l.position = t.position();
        l.direction = t.forward();
        l.color = glm::vec3(light->color) * std::max(light->intensity, 0.f);
        l.range = std::max(light->range, 0.01f);
        // `spotAngle` is the full cone: 60 degrees gives a half of 30, a `cosOuter` of about 0.866
        // and, at 24 degrees, a `cosInner` of about 0.914.
        const float half = glm::radians(std::clamp(light->spotAngle, 1.f, 179.f) * 0.5f);
        l.cosOuter = std::cos(half);
        l.cosInner = std::cos(half * 0.8f);
        l.shadows = light->shadows;
        // A directional light has no reach to test; others are kept if the sphere of their range
        // touches the view.
        if (l.type == LightType::Directional || Inside(planes_, l.position, l.range)) out.lights.push_back(l);
      } else if (auto* ps = dynamic_cast<const ParticleSystem*>(c.get())) {
        const Transform& t = o.transform();
        const glm::vec3 origin = t.position();
        const glm::vec3 up = t.up(), right = t.right(), forward = t.forward();
        // Held below 90 degrees, where the tangent has no finite value.
        const float tanSpread = std::tan(glm::radians(std::clamp(ps->spread, 0.f, 89.f)));
        const auto& expiries = ps->expiries();
        uint32_t ordinal = 0;
        for (size_t i = 0; i < expiries.size(); ++i) {
          // Tells apart neighbours that expire at the same moment: expiries 5, 5, 7 get 0, 1, 0.
          // It is counted before expired particles are skipped.
          ordinal = i > 0 && expiries[i] == expiries[i - 1] ? ordinal + 1 : 0;
          const float left = static_cast<float>(expiries[i] - now);
          if (left <= 0.f) continue;
          const float age = std::max(ps->lifetime - left, 0.f);
          // Built without the index i, so a particle keeps its path if its place in the list
          // changes. The address makes systems with equal expiries differ.
          const uint64_t seed = std::bit_cast<uint64_t>(expiries[i]) ^ (uint64_t{ordinal} << 48) ^
                                reinterpret_cast<uintptr_t>(ps);
          // The square root spreads directions evenly over the disc; without it they would crowd
          // around the middle.
          const float a = Unit(seed, 1) * 6.2831853f, r = std::sqrt(Unit(seed, 2)) * tanSpread;
          const glm::vec3 dir = glm::normalize(up + (right * std::cos(a) + forward * std::sin(a)) * r);
          const glm::vec3 velocity = dir * ps->startSpeed * (0.6f + 0.4f * Unit(seed, 3));
          // The position follows from age alone, so no state is kept per particle; moving the
          // system moves its particles along.
          const glm::vec3 p = origin + velocity * age + glm::vec3(0.f, -0.5f * kGravity * ps->gravityModifier, 0.f) * age * age;
          glm::vec4 color = ps->startColor;
          // Fades out evenly: 0.5 s left of a lifetime of 2 s leaves a quarter of the alpha.
          color.a *= std::clamp(left / ps->lifetime, 0.f, 1.f);
          out.particles.push_back({p, ps->startSize * (0.7f + 0.6f * Unit(seed, 4)), color});
        }
      } else if (auto* volume = dynamic_cast<const PostProcessVolume*>(c.get())) {
        if (volume->isGlobal || Holds(o, out.cameraPosition)) volumes.push_back(volume);
      } else if (auto* settings = dynamic_cast<const RenderSettings*>(c.get()); settings && !sceneSet) {
        sceneSet = true;
        out.scene.sky = glm::vec3(settings->skyColor);
        out.scene.ambient = glm::vec3(settings->ambientColor);
        out.scene.fogColor = glm::vec3(settings->fogColor);
        out.scene.fogDensity = settings->fog ? std::max(settings->fogDensity, 0.f) : 0.f;
      }
    }
    // Solid boxes without an enabled renderer are drawn as plain coloured boxes, if `surfaces_`
    // has a colour for their layer and material.
    if (hasRenderer) continue;
    const auto* box = o.GetComponent<BoxCollider>();
    if (!box || !box->enabled() || box->isTrigger) continue;
    const auto* selector = o.GetComponent<ImpactSelector>();
    const auto color = surfaces_.Find(world.layers().LayerToName(o.layer()),
                                      selector ? std::string(Material(*selector)) : std::string());
    if (!color) continue;
    // The size is applied before the shift to the centre, so it does not stretch that offset.
    const glm::mat4 model = glm::scale(glm::translate(o.transform().localToWorldMatrix(), box->center), box->size);
    AddInstance(out, kLevelBoxMesh, model, *color);
  }

  // Directional lights first (the sun casts the shadow), then the nearest lamps.
  const glm::vec3 eye = out.cameraPosition;
  // Equal distances keep the world's object order, so ties at the cut do not depend on the sort.
  std::stable_sort(out.lights.begin(), out.lights.end(), [eye](const DrawLight& a, const DrawLight& b) {
    const bool da = a.type == LightType::Directional, db = b.type == LightType::Directional;
    if (da != db) return da;
    return glm::length(a.position - eye) < glm::length(b.position - eye);
  });
  // With at most 8 lights left, each index fits the 32-bit mask of an instance.
  if (out.lights.size() > DrawList::kMaxLights) out.lights.resize(DrawList::kMaxLights);
  for (auto* batches : {&out.opaque, &out.transparent})
    for (MeshBatch& b : *batches)
      for (size_t k = 0; k < b.instances.size(); ++k) {
        const glm::vec3 center(b.spheres[k]);
        const float radius = b.spheres[k].w;
        for (size_t i = 0; i < out.lights.size(); ++i) {
          const DrawLight& l = out.lights[i];
          // Sphere against sphere: radius 3 and range 10 are lit at distance 12 but not at 13. A
          // spot's cone is not considered.
          if (l.type == LightType::Directional || glm::length(l.position - center) < radius + l.range)
            b.instances[k].lights |= 1u << i;
        }
      }

  // Lowest priority first, so the highest is blended last and at weight 1 replaces the finite
  // values it sets.
  std::stable_sort(volumes.begin(), volumes.end(),
                   [](const PostProcessVolume* a, const PostProcessVolume* b) { return a->priority < b->priority; });
  for (const PostProcessVolume* v : volumes) BlendVolume(out.post, *v);
}

}  // namespace bl::frontend
