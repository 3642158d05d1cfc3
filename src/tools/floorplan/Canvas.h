#pragma once
// An RGBA picture in memory with the few drawing operations a floor plan needs, written out
// as PNG. Drawing clips to the picture; colours with alpha below 255 blend over what is there.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include <glm/vec2.hpp>

namespace bl::floorplan {

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

class Canvas {
 public:
  Canvas(int width, int height, Rgba background);

  int width() const { return width_; }
  int height() const { return height_; }
  Rgba At(int x, int y) const;

  void Plot(int x, int y, Rgba c);
  void FillRect(int x0, int y0, int x1, int y1, Rgba c);  // inclusive-exclusive
  // A convex polygon in pixel coordinates; a pixel is inside when its centre is.
  void FillConvex(std::span<const glm::vec2> points, Rgba c);
  void Outline(std::span<const glm::vec2> points, Rgba c);
  void Line(glm::vec2 a, glm::vec2 b, float thickness, Rgba c);
  void Disc(glm::vec2 centre, float radius, Rgba c);
  void Ring(glm::vec2 centre, float radius, float thickness, Rgba c);

  // False with the reason when the file cannot be written.
  bool WritePng(const std::string& path, std::string& error) const;

 private:
  int width_;
  int height_;
  std::vector<uint8_t> pixels_;  // RGBA rows, top first
};

}  // namespace bl::floorplan
