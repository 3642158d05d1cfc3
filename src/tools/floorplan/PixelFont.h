#pragma once
// A 5x7 pixel font for plan labels: capitals, digits and a little punctuation. Lower case
// draws as capitals; anything else as a hollow box, so a missing glyph shows rather than
// vanishing.
#include <string_view>

#include "tools/floorplan/Canvas.h"

namespace bl::floorplan {

class PixelFont {
 public:
  static constexpr int kGlyphWidth = 5;
  static constexpr int kGlyphHeight = 7;
  static constexpr int kAdvance = 6;  // glyph plus one column of space

  // Pixels the text takes at this scale (each font pixel a scale x scale block).
  static int Width(std::string_view text, int scale);
  static int Height(int scale) { return kGlyphHeight * scale; }
  // Draws with the top-left corner at (x, y).
  static void Draw(Canvas& canvas, int x, int y, std::string_view text, int scale, Rgba color);
  // Centred on (cx, cy), with a one-pixel halo so it reads on any fill.
  static void DrawCentred(Canvas& canvas, int cx, int cy, std::string_view text, int scale, Rgba color, Rgba halo);
};

}  // namespace bl::floorplan
