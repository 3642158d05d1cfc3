#pragma once
// The interface's font: a TrueType file (DejaVu Sans from Debian's fonts-dejavu-core, found at
// run time) baked with stb_truetype into one 8-bit atlas, one set of glyphs per pixel size as
// sizes are asked for. The atlas also holds a white block for plain rectangles and the grey
// masks of the sprites the frontend draws itself, so the whole interface draws from one
// texture.
#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

namespace bl::frontend {

struct AtlasRect {
  glm::vec2 uvMin{0.f}, uvMax{0.f};
};

// A glyph or sprite placed on the screen: pixel corners (y up) and atlas corners.
struct AtlasQuad {
  glm::vec2 min{0.f}, max{0.f};
  AtlasRect uv;
};

class UiFont {
 public:
  static constexpr int kAtlasSize = 2048;

  // The first readable font of the usual places; nothing, and why, when there is none.
  static std::optional<std::filesystem::path> FindSystemFont(std::string& error);
  // Nothing, and why, when the file is no font.
  static std::unique_ptr<UiFont> Load(const std::filesystem::path& file, std::string& error);
  ~UiFont();

  // Quads of a line of UTF-8 text with its baseline's left end at `origin` (pixels, y up).
  // Characters outside Latin-1 draw as '?'.
  std::vector<AtlasQuad> Layout(std::string_view text, int pixelSize, glm::vec2 origin);
  float Width(std::string_view text, int pixelSize);
  // Distance from the baseline up to the top of capitals, and down below it.
  float Ascent(int pixelSize);
  float Descent(int pixelSize);

  AtlasRect white() const { return white_; }
  // A sprite the frontend draws itself ("blood_overlay", "magazine"); nothing for others.
  std::optional<AtlasRect> Sprite(std::string_view name) const;

  const std::vector<unsigned char>& pixels() const { return pixels_; }
  // Whether the atlas changed since the last call (a new size was baked).
  bool TakeDirty();

 private:
  struct Face;
  struct SizeGlyphs;
  UiFont() = default;
  SizeGlyphs* Glyphs(int pixelSize);
  bool Reset();

  std::vector<unsigned char> fontData_;
  std::vector<unsigned char> pixels_;
  std::unique_ptr<Face> face_;
  std::map<int, std::unique_ptr<SizeGlyphs>> sizes_;
  AtlasRect white_;
  AtlasRect blood_;
  bool dirty_ = true;
};

}  // namespace bl::frontend
