/*
 * Rasterises simple shapes into one row-major buffer of four bytes a pixel. The shapes all end in
 * Plot, the one place that clips single pixels and blends: Line builds a quad for FillConvex,
 * Outline is a closed run of Lines, and Disc is a Ring with no hole. Later shapes cover or tint
 * earlier ones, so callers draw back to front.
 */
#include "tools/floorplan/Canvas.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <glm/geometric.hpp>
#include <stb/stb_image_write.h>

namespace bl::floorplan {

Canvas::Canvas(int width, int height, Rgba background)
    : width_(width), height_(height), pixels_(static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
  for (size_t i = 0; i < pixels_.size(); i += 4) {
    pixels_[i] = background.r;
    pixels_[i + 1] = background.g;
    pixels_[i + 2] = background.b;
    pixels_[i + 3] = background.a;
  }
}

Rgba Canvas::At(int x, int y) const {
  // Outside the picture this gives the default Rgba, opaque black, so a caller that takes black to
  // mean something must check the bounds first.
  if (x < 0 || y < 0 || x >= width_ || y >= height_) return {};
  const uint8_t* p = &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void Canvas::Plot(int x, int y, Rgba c) {
  if (x < 0 || y < 0 || x >= width_ || y >= height_ || c.a == 0) return;
  uint8_t* p = &pixels_[(static_cast<size_t>(y) * static_cast<size_t>(width_) + static_cast<size_t>(x)) * 4];
  if (c.a == 255) {
    p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = 255;
    return;
  }
  const int a = c.a;
  // Adding 127 rounds to nearest: source 60 at alpha 60 over 232 gives (3600 + 45240 + 127) / 255
  // = 192.
  auto mix = [a](uint8_t dst, uint8_t src) { return static_cast<uint8_t>((src * a + dst * (255 - a) + 127) / 255); };
  p[0] = mix(p[0], c.r);
  p[1] = mix(p[1], c.g);
  p[2] = mix(p[2], c.b);
  // Keeping the larger alpha leaves an opaque pixel opaque under a tint.
  p[3] = static_cast<uint8_t>(std::max<int>(p[3], a));
}

void Canvas::FillRect(int x0, int y0, int x1, int y1, Rgba c) {
  x0 = std::max(x0, 0), y0 = std::max(y0, 0);
  x1 = std::min(x1, width_), y1 = std::min(y1, height_);
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) Plot(x, y, c);
}

void Canvas::FillConvex(std::span<const glm::vec2> points, Rgba c) {
  if (points.size() < 3) return;
  float minY = points[0].y, maxY = points[0].y;
  for (glm::vec2 p : points) minY = std::min(minY, p.y), maxY = std::max(maxY, p.y);
  const int y0 = std::max(0, static_cast<int>(std::floor(minY)));
  const int y1 = std::min(height_ - 1, static_cast<int>(std::ceil(maxY)));
  // Each row gets one span, from the leftmost to the rightmost crossing of its centre line; that
  // suits convex shapes only, in either winding.
  for (int y = y0; y <= y1; ++y) {
    const float sy = static_cast<float>(y) + 0.5f;
    float left = INFINITY, right = -INFINITY;
    for (size_t i = 0; i < points.size(); ++i) {
      glm::vec2 a = points[i], b = points[(i + 1) % points.size()];
      if ((sy < a.y && sy < b.y) || (sy > a.y && sy > b.y)) continue;
      // A level edge on the centre line would divide by zero below, so both its ends count
      // instead.
      if (a.y == b.y) {
        left = std::min({left, a.x, b.x});
        right = std::max({right, a.x, b.x});
        continue;
      }
      const float x = a.x + (sy - a.y) * (b.x - a.x) / (b.y - a.y);
      left = std::min(left, x);
      right = std::max(right, x);
    }
    if (left > right) continue;
    // Pixels whose centres lie in [left, right].
    const int x0 = std::max(0, static_cast<int>(std::ceil(left - 0.5f)));
    // A span from 1.2 to 3.6 fills pixels 1 to 3, whose centres are 1.5, 2.5 and 3.5.
    const int x1 = std::min(width_ - 1, static_cast<int>(std::floor(right - 0.5f)));
    for (int x = x0; x <= x1; ++x) Plot(x, y, c);
  }
}

void Canvas::Outline(std::span<const glm::vec2> points, Rgba c) {
  for (size_t i = 0; i < points.size(); ++i) Line(points[i], points[(i + 1) % points.size()], 1.f, c);
}

void Canvas::Line(glm::vec2 a, glm::vec2 b, float thickness, Rgba c) {
  // At 1.2 pixels or more, a line cannot slip between pixel centres and leave gaps.
  const float half = std::max(thickness, 1.2f) * 0.5f;
  glm::vec2 d = b - a;
  const float length = glm::length(d);
  glm::vec2 along = length > 1e-4f ? d / length : glm::vec2(1.f, 0.f);
  glm::vec2 side(-along.y * half, along.x * half);
  // A line of no length has no direction, so it is stretched by half each way into a small square.
  glm::vec2 ext = along * (length > 1e-4f ? 0.f : half);
  const glm::vec2 quad[] = {a - side - ext, b - side + ext, b + side + ext, a + side - ext};
  FillConvex(quad, c);
}

void Canvas::Disc(glm::vec2 centre, float radius, Rgba c) { Ring(centre, radius, radius, c); }

void Canvas::Ring(glm::vec2 centre, float radius, float thickness, Rgba c) {
  const int x0 = static_cast<int>(std::floor(centre.x - radius)), x1 = static_cast<int>(std::ceil(centre.x + radius));
  const int y0 = static_cast<int>(std::floor(centre.y - radius)), y1 = static_cast<int>(std::ceil(centre.y + radius));
  // Thickness is measured inwards from the radius.
  const float inner = std::max(0.f, radius - thickness);
  for (int y = y0; y <= y1; ++y)
    for (int x = x0; x <= x1; ++x) {
      const float d = glm::length(glm::vec2(static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f) - centre);
      if (d <= radius && (thickness >= radius || d >= inner)) Plot(x, y, c);
    }
}

bool Canvas::WritePng(const std::string& path, std::string& error) const {
  if (stbi_write_png(path.c_str(), width_, height_, 4, pixels_.data(), width_ * 4) == 0) {
    error = fmt::format("The picture cannot be written to \"{}\"; check that its folder exists and is writable.", path);
    return false;
  }
  return true;
}

}  // namespace bl::floorplan
