#include "frontend/mesh/MeshShapes.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <glm/geometric.hpp>
#include <glm/gtc/constants.hpp>

namespace bl::frontend {
namespace {

// Writes vertices through the part's placement.
class PartWriter {
 public:
  PartWriter(const MeshPart& part, MeshModel& model) : part_(part), model_(model) {}

  uint32_t Vertex(glm::vec3 position, glm::vec3 normal) {
    const auto index = static_cast<uint32_t>(model_.vertices.size());
    model_.vertices.push_back(
        {part_.position + part_.rotation * position, glm::normalize(part_.rotation * normal), part_.color});
    return index;
  }

  // Orders the corners so that the face is counter-clockwise seen from the side its normals
  // point to, which keeps every shape below free of hand-checked windings. The engine's axes
  // are left-handed (+x right, +y up, +z into the screen), so counter-clockwise on screen
  // means that cross(b - a, c - a), worked out in numbers, points away from the viewer.
  void Triangle(uint32_t a, uint32_t b, uint32_t c) {
    const auto& v = model_.vertices;
    const glm::vec3 face = glm::cross(v[b].position - v[a].position, v[c].position - v[a].position);
    const glm::vec3 outward = v[a].normal + v[b].normal + v[c].normal;
    if (glm::dot(face, outward) > 0.f) std::swap(b, c);
    model_.indices.insert(model_.indices.end(), {a, b, c});
  }

  // A flat quad of four corners in order around it.
  void Quad(glm::vec3 p0, glm::vec3 p1, glm::vec3 p2, glm::vec3 p3, glm::vec3 normal) {
    const uint32_t a = Vertex(p0, normal), b = Vertex(p1, normal), c = Vertex(p2, normal), d = Vertex(p3, normal);
    Triangle(a, b, c);
    Triangle(a, c, d);
  }

 private:
  const MeshPart& part_;
  MeshModel& model_;
};

void Box(PartWriter& out, glm::vec3 h) {
  // Each face: its normal and two edge directions across it.
  const glm::vec3 axes[3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int axis = 0; axis < 3; ++axis)
    for (const float side : {1.f, -1.f}) {
      const glm::vec3 n = axes[axis] * side;
      const glm::vec3 u = axes[(axis + 1) % 3] * h, w = axes[(axis + 2) % 3] * h;
      const glm::vec3 c = n * h;
      out.Quad(c - u - w, c + u - w, c + u + w, c - u + w, n);
    }
}

void Wedge(PartWriter& out, glm::vec3 h) {
  out.Quad({-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, -h.y, h.z}, {-h.x, -h.y, h.z}, {0, -1, 0});
  out.Quad({-h.x, -h.y, -h.z}, {h.x, -h.y, -h.z}, {h.x, h.y, -h.z}, {-h.x, h.y, -h.z}, {0, 0, -1});
  out.Quad({-h.x, h.y, -h.z}, {h.x, h.y, -h.z}, {h.x, -h.y, h.z}, {-h.x, -h.y, h.z},
           glm::normalize(glm::vec3(0.f, h.z, h.y)));
  for (const float side : {1.f, -1.f}) {
    const glm::vec3 n(side, 0.f, 0.f);
    out.Triangle(out.Vertex({side * h.x, -h.y, -h.z}, n), out.Vertex({side * h.x, -h.y, h.z}, n),
                 out.Vertex({side * h.x, h.y, -h.z}, n));
  }
}

void Plane(PartWriter& out, glm::vec3 h) {
  out.Quad({-h.x, 0, -h.z}, {h.x, 0, -h.z}, {h.x, 0, h.z}, {-h.x, 0, h.z}, {0, 1, 0});
}

// One ring of a round shape's profile: rho is the distance from the y axis as a share of the
// radius (x and z scale it apart, so round shapes may be oval), normal is in the same terms.
struct Ring {
  float rho, y, normalRho, normalY;
};

// Turns bands of rings about the y axis. Rings of one band share smooth normals; separate
// bands meet at a hard edge (a cylinder's rim). A ring of rho 0 is a single pole vertex.
void Lathe(PartWriter& out, const std::vector<std::vector<Ring>>& bands, glm::vec3 h, int segments) {
  const float a = h.x, b = h.z;
  for (const auto& band : bands) {
    std::vector<std::vector<uint32_t>> rings;
    for (const Ring& r : band) {
      std::vector<uint32_t> ring;
      const int count = r.rho == 0.f ? 1 : segments;
      for (int j = 0; j < count; ++j) {
        const float t = glm::two_pi<float>() * static_cast<float>(j) / static_cast<float>(segments);
        const float c = std::cos(t), s = std::sin(t);
        ring.push_back(out.Vertex({a * r.rho * c, r.y, b * r.rho * s},
                                  {r.normalRho * c / a, r.normalY, r.normalRho * s / b}));
      }
      rings.push_back(std::move(ring));
    }
    for (size_t k = 0; k + 1 < rings.size(); ++k) {
      const auto& lo = rings[k];
      const auto& hi = rings[k + 1];
      for (int j = 0; j < segments; ++j) {
        const auto next = static_cast<size_t>((j + 1) % segments), at = static_cast<size_t>(j);
        if (lo.size() == 1) {
          out.Triangle(lo[0], hi[at], hi[next]);
        } else if (hi.size() == 1) {
          out.Triangle(lo[at], lo[next], hi[0]);
        } else {
          out.Triangle(lo[at], lo[next], hi[next]);
          out.Triangle(lo[at], hi[next], hi[at]);
        }
      }
    }
  }
}

void Cylinder(PartWriter& out, glm::vec3 h, int segments) {
  Lathe(out,
        {{{0, -h.y, 0, -1}, {1, -h.y, 0, -1}}, {{1, -h.y, 1, 0}, {1, h.y, 1, 0}}, {{1, h.y, 0, 1}, {0, h.y, 0, 1}}},
        h, segments);
}

// A quarter of an ellipse from the equator (k = 0) to the pole (k = steps), of height c above
// or below y0, with its normals.
void Cap(std::vector<Ring>& band, float y0, float c, float side, int steps, bool fromPole) {
  for (int i = 0; i <= steps; ++i) {
    const int k = fromPole ? steps - i : i;
    const float phi = glm::half_pi<float>() * static_cast<float>(k) / static_cast<float>(steps);
    const float rho = k == steps ? 0.f : std::cos(phi);
    band.push_back({rho, y0 + side * c * std::sin(phi), rho, side * std::sin(phi) / c});
  }
}

void Sphere(PartWriter& out, glm::vec3 h, int segments) {
  // An even number of latitude steps puts a ring on the equator.
  const int steps = std::max(1, segments / 4);
  std::vector<Ring> band;
  Cap(band, 0.f, h.y, -1.f, steps, true);
  band.pop_back();  // the equator comes again with the upper half
  Cap(band, 0.f, h.y, 1.f, steps, false);
  Lathe(out, {band}, h, segments);
}

void Capsule(PartWriter& out, glm::vec3 h, int segments) {
  const float c = std::min({h.x, h.z, h.y});  // the caps' height; a short capsule is all caps
  const float m = h.y - c;                     // half the straight middle
  const int steps = std::max(1, segments / 4);
  std::vector<Ring> band;
  Cap(band, -m, c, -1.f, steps, true);
  if (m <= 0.f) band.pop_back();  // no middle: both halves share the equator
  Cap(band, m, c, 1.f, steps, false);
  Lathe(out, {band}, h, segments);
}

}  // namespace

void AppendPart(const MeshPart& part, MeshModel& model) {
  const size_t first = model.vertices.size();
  PartWriter out(part, model);
  const glm::vec3 h = part.size * 0.5f;
  const int segments = std::clamp(part.segments, kMinSegments, kMaxSegments);
  switch (part.shape) {
    case MeshShape::Box: Box(out, h); break;
    case MeshShape::Wedge: Wedge(out, h); break;
    case MeshShape::Plane: Plane(out, h); break;
    case MeshShape::Cylinder: Cylinder(out, h, segments); break;
    case MeshShape::Sphere: Sphere(out, h, segments); break;
    case MeshShape::Capsule: Capsule(out, h, segments); break;
  }
  if (first == 0 && !model.vertices.empty()) model.boundsMin = model.boundsMax = model.vertices[0].position;
  for (size_t i = first; i < model.vertices.size(); ++i) {
    model.boundsMin = glm::min(model.boundsMin, model.vertices[i].position);
    model.boundsMax = glm::max(model.boundsMax, model.vertices[i].position);
  }
}

}  // namespace bl::frontend
