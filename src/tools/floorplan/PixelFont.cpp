/*
 * Draws text on a Canvas from a built-in table of small bitmaps. Draw looks up each character with
 * RowsOf, fills one square block for each set bit and moves on by a fixed advance. DrawCentred
 * finds its corner from Width and Height, then calls Draw nine times, eight for the halo and one
 * for the text. Text is handled byte by byte on a single line, with no kerning or line breaks.
 */
#include "tools/floorplan/PixelFont.h"

#include <array>
#include <cctype>

namespace bl::floorplan {

namespace {

struct Glyph {
  char c;
  // The rows run from top to bottom. Only the low five bits are drawn.
  std::array<uint8_t, PixelFont::kGlyphHeight> rows;  // bit 4 is the leftmost column
};

// The table is searched from the start, so its order is free and the first match wins. Letters
// must be listed as capitals, because RowsOf converts its input before it compares.
constexpr Glyph kGlyphs[] = {
    {'A', {0b01110, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'B', {0b11110, 0b10001, 0b10001, 0b11110, 0b10001, 0b10001, 0b11110}},
    {'C', {0b01110, 0b10001, 0b10000, 0b10000, 0b10000, 0b10001, 0b01110}},
    {'D', {0b11100, 0b10010, 0b10001, 0b10001, 0b10001, 0b10010, 0b11100}},
    {'E', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b11111}},
    {'F', {0b11111, 0b10000, 0b10000, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'G', {0b01110, 0b10001, 0b10000, 0b10111, 0b10001, 0b10001, 0b01111}},
    {'H', {0b10001, 0b10001, 0b10001, 0b11111, 0b10001, 0b10001, 0b10001}},
    {'I', {0b01110, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'J', {0b00111, 0b00010, 0b00010, 0b00010, 0b00010, 0b10010, 0b01100}},
    {'K', {0b10001, 0b10010, 0b10100, 0b11000, 0b10100, 0b10010, 0b10001}},
    {'L', {0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b10000, 0b11111}},
    {'M', {0b10001, 0b11011, 0b10101, 0b10101, 0b10001, 0b10001, 0b10001}},
    {'N', {0b10001, 0b10001, 0b11001, 0b10101, 0b10011, 0b10001, 0b10001}},
    {'O', {0b01110, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'P', {0b11110, 0b10001, 0b10001, 0b11110, 0b10000, 0b10000, 0b10000}},
    {'Q', {0b01110, 0b10001, 0b10001, 0b10001, 0b10101, 0b10010, 0b01101}},
    {'R', {0b11110, 0b10001, 0b10001, 0b11110, 0b10100, 0b10010, 0b10001}},
    {'S', {0b01111, 0b10000, 0b10000, 0b01110, 0b00001, 0b00001, 0b11110}},
    {'T', {0b11111, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100, 0b00100}},
    {'U', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01110}},
    {'V', {0b10001, 0b10001, 0b10001, 0b10001, 0b10001, 0b01010, 0b00100}},
    {'W', {0b10001, 0b10001, 0b10001, 0b10101, 0b10101, 0b10101, 0b01010}},
    {'X', {0b10001, 0b10001, 0b01010, 0b00100, 0b01010, 0b10001, 0b10001}},
    {'Y', {0b10001, 0b10001, 0b10001, 0b01010, 0b00100, 0b00100, 0b00100}},
    {'Z', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0b11111}},
    {'0', {0b01110, 0b10001, 0b10011, 0b10101, 0b11001, 0b10001, 0b01110}},
    {'1', {0b00100, 0b01100, 0b00100, 0b00100, 0b00100, 0b00100, 0b01110}},
    {'2', {0b01110, 0b10001, 0b00001, 0b00010, 0b00100, 0b01000, 0b11111}},
    {'3', {0b11111, 0b00010, 0b00100, 0b00010, 0b00001, 0b10001, 0b01110}},
    {'4', {0b00010, 0b00110, 0b01010, 0b10010, 0b11111, 0b00010, 0b00010}},
    {'5', {0b11111, 0b10000, 0b11110, 0b00001, 0b00001, 0b10001, 0b01110}},
    {'6', {0b00110, 0b01000, 0b10000, 0b11110, 0b10001, 0b10001, 0b01110}},
    {'7', {0b11111, 0b00001, 0b00010, 0b00100, 0b01000, 0b01000, 0b01000}},
    {'8', {0b01110, 0b10001, 0b10001, 0b01110, 0b10001, 0b10001, 0b01110}},
    {'9', {0b01110, 0b10001, 0b10001, 0b01111, 0b00001, 0b00010, 0b01100}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
    {'.', {0, 0, 0, 0, 0, 0b01100, 0b01100}},
    {',', {0, 0, 0, 0, 0b01100, 0b00100, 0b01000}},
    {'-', {0, 0, 0, 0b11111, 0, 0, 0}},
    {'_', {0, 0, 0, 0, 0, 0, 0b11111}},
    {':', {0, 0b01100, 0b01100, 0, 0b01100, 0b01100, 0}},
    {'/', {0, 0b00001, 0b00010, 0b00100, 0b01000, 0b10000, 0}},
    {'(', {0b00010, 0b00100, 0b01000, 0b01000, 0b01000, 0b00100, 0b00010}},
    {')', {0b01000, 0b00100, 0b00010, 0b00010, 0b00010, 0b00100, 0b01000}},
    {'+', {0, 0b00100, 0b00100, 0b11111, 0b00100, 0b00100, 0}},
    {'=', {0, 0, 0b11111, 0, 0b11111, 0, 0}},
    {'\'', {0b01100, 0b00100, 0b01000, 0, 0, 0, 0}},
};

constexpr std::array<uint8_t, PixelFont::kGlyphHeight> kMissing = {0b11111, 0b10001, 0b10001, 0b10001,
                                                                   0b10001, 0b10001, 0b11111};

// The reference points into constant tables that last for the whole program, so callers may keep
// it.
const std::array<uint8_t, PixelFont::kGlyphHeight>& RowsOf(char c) {
  // The cast matters: std::toupper is undefined for negative values, which a plain char can hold
  // for bytes above 127.
  const char upper = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  for (const Glyph& g : kGlyphs)
    if (g.c == upper) return g.rows;
  return kMissing;
}

}  // namespace

int PixelFont::Width(std::string_view text, int scale) {
  // Without this, empty text would have a width of -scale.
  if (text.empty()) return 0;
  // The last character needs no space after it, so one column comes off: four characters at scale
  // 2 take (4 * 6 - 1) * 2 = 46 pixels.
  return (static_cast<int>(text.size()) * kAdvance - 1) * scale;
}

void PixelFont::Draw(Canvas& canvas, int x, int y, std::string_view text, int scale, Rgba color) {
  for (char c : text) {
    const auto& rows = RowsOf(c);
    // Column 0 tests bit 4 and column 4 tests bit 0. At scale 2 with x = 10, column 1 fills pixels
    // 12 and 13. FillRect clips, so text may run off the canvas.
    for (int row = 0; row < kGlyphHeight; ++row)
      for (int col = 0; col < kGlyphWidth; ++col)
        if (rows[static_cast<size_t>(row)] & (1u << (kGlyphWidth - 1 - col)))
          canvas.FillRect(x + col * scale, y + row * scale, x + (col + 1) * scale, y + (row + 1) * scale, color);
    // x is the method's own copy and serves as the pen position.
    x += kAdvance * scale;
  }
}

void PixelFont::DrawCentred(Canvas& canvas, int cx, int cy, std::string_view text, int scale, Rgba color, Rgba halo) {
  // Text 46 pixels wide centred on 100 starts at 77 and ends just before 123.
  const int x = cx - Width(text, scale) / 2;
  const int y = cy - Height(scale) / 2;
  // The halo is the text itself shifted one pixel in each of the eight directions, and stays one
  // pixel wide at any scale. It must be drawn first, or it would cover the strokes.
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (dx || dy) Draw(canvas, x + dx, y + dy, text, scale, halo);
  Draw(canvas, x, y, text, scale, color);
}

}  // namespace bl::floorplan
