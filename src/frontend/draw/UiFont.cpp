/*
 * Bakes a TrueType font and a few drawn masks into one 8-bit atlas and turns text into quads that
 * point into it. Load draws the fixed masks into the first rows and opens the packer on the rows
 * after them. Measuring and laying out text go through Glyphs, which bakes a pixel size on first
 * request and keeps it until Reset empties the glyph area. Changes to the pixels raise a flag that
 * TakeDirty hands to whoever uploads the atlas.
 */
#include "frontend/draw/UiFont.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <stb/stb_rect_pack.h>
#include <stb/stb_truetype.h>

#include "platform/engine/Log.h"

namespace bl::frontend {
namespace {

constexpr int kFirstChar = 32;
constexpr int kCharCount = 224;  // space to ÿ
// The band above the glyphs holds the white block and the sprites.
constexpr int kReservedRows = 260;
constexpr int kBloodSize = 256;
constexpr int kLargestSize = 256;

// The next code point of UTF-8 text; a broken sequence reads as one '?'.
uint32_t NextCodePoint(std::string_view text, size_t& i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char c = byte(i++);
  if (c < 0x80) return c;
  int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : -1;
  if (extra < 0) return '?';
  // The shift keeps just the payload bits of the lead byte. For é, bytes C3 A9: 0xC3 & 0x1F is 3,
  // and 3 << 6 | 0x29 gives 233.
  uint32_t cp = c & (0x3F >> extra);
  for (; extra > 0; --extra) {
    // The offending byte is not consumed, so a character that starts there is still read by the
    // next call.
    if (i >= text.size() || (byte(i) & 0xC0) != 0x80) return '?';
    cp = (cp << 6) | (byte(i++) & 0x3F);
  }
  return cp;
}

}  // namespace

// State of stb_truetype. info keeps a pointer into fontData_, so that vector must not change once
// Load has filled it; packing is true while pack holds memory that stbtt_PackEnd has to free.
struct UiFont::Face {
  stbtt_fontinfo info{};
  stbtt_pack_context pack{};
  bool packing = false;
};

struct UiFont::SizeGlyphs {
  std::array<stbtt_packedchar, kCharCount> chars{};
  float ascent = 0.f, descent = 0.f;
};

std::optional<std::filesystem::path> UiFont::FindSystemFont(std::string& error) {
  static const char* const kCandidates[] = {
      "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/TTF/DejaVuSans.ttf",
      "/usr/share/fonts/dejavu/DejaVuSans.ttf",
      "/usr/share/fonts/truetype/liberation/LiberationSans-Regular.ttf",
  };
  for (const char* c : kCandidates)
    if (std::ifstream(c).good()) return std::filesystem::path(c);
  error = "No interface font was found; install Debian's fonts-dejavu-core (DejaVuSans.ttf).";
  return std::nullopt;
}

std::unique_ptr<UiFont> UiFont::Load(const std::filesystem::path& file, std::string& error) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    error = fmt::format("The font \"{}\" cannot be read.", file.string());
    return nullptr;
  }
  std::unique_ptr<UiFont> font(new UiFont());
  font->fontData_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  font->face_ = std::make_unique<Face>();
  const unsigned char* data = font->fontData_.data();
  const int offset = font->fontData_.size() > 4 ? stbtt_GetFontOffsetForIndex(data, 0) : -1;
  if (offset < 0 || !stbtt_InitFont(&font->face_->info, data, offset)) {
    error = fmt::format("\"{}\" is not a TrueType font.", file.string());
    return nullptr;
  }
  font->pixels_.assign(static_cast<size_t>(kAtlasSize) * kAtlasSize, 0);
  // The white block, and the blood overlay: clear in the middle, thick at the edges.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) font->pixels_[static_cast<size_t>(y) * kAtlasSize + x] = 255;
  const float texel = 1.f / kAtlasSize;
  // The corners sit on texel centres inside the 4x4 block, so linear filtering mixes white with
  // white.
  font->white_ = {{1.5f * texel, 1.5f * texel}, {2.5f * texel, 2.5f * texel}};
  for (int y = 0; y < kBloodSize; ++y)
    for (int x = 0; x < kBloodSize; ++x) {
      const float u = (x + 0.5f) / kBloodSize * 2.f - 1.f, v = (y + 0.5f) / kBloodSize * 2.f - 1.f;
      // At the middle of a side (u = 1, v = 0) edge is 0.95, and (0.95 - 0.35) / 0.5 = 1.2 clamps
      // to full; at the centre it is 0 and clamps to clear. The rag of at most 0.08 changes
      // neither.
      const float edge = std::pow(std::max(std::abs(u), std::abs(v)), 3.f) * 0.6f + (u * u + v * v) * 0.35f;
      // A ragged rim, so it reads as blood rather than a frame.
      const float rag = 0.08f * std::sin(u * 23.f + std::cos(v * 17.f) * 2.f) * std::sin(v * 19.f + u * 5.f);
      const float a = std::clamp((edge + rag - 0.35f) / 0.5f, 0.f, 1.f);
      font->pixels_[static_cast<size_t>(y) * kAtlasSize + 4 + x] = static_cast<unsigned char>(a * 255.f);
    }
  font->blood_ = {{(4.f + 0.5f) * texel, 0.5f * texel}, {(4.f + kBloodSize - 0.5f) * texel, (kBloodSize - 0.5f) * texel}};
  if (!font->Reset()) {
    error = "The font atlas could not be set up.";
    return nullptr;
  }
  return font;
}

UiFont::~UiFont() {
  if (face_ && face_->packing) stbtt_PackEnd(&face_->pack);
}

// The old packing is ended first, or its memory would leak. sizes_ is dropped because its entries
// point at erased places; the white block and the blood mask stay. Pointers got from Glyphs are
// dead afterwards.
bool UiFont::Reset() {
  if (face_->packing) stbtt_PackEnd(&face_->pack);
  sizes_.clear();
  std::fill(pixels_.begin() + static_cast<ptrdiff_t>(kReservedRows) * kAtlasSize, pixels_.end(), 0);
  face_->packing = stbtt_PackBegin(&face_->pack, pixels_.data() + static_cast<size_t>(kReservedRows) * kAtlasSize,
                                   kAtlasSize, kAtlasSize - kReservedRows, kAtlasSize, 1, nullptr) != 0;
  dirty_ = true;
  return face_->packing;
}

// The clamped size is the key, so requests for 2 and 4 share one entry. Null means the size did
// not fit even an emptied atlas; nothing is stored then, and the next request tries again.
UiFont::SizeGlyphs* UiFont::Glyphs(int pixelSize) {
  pixelSize = std::clamp(pixelSize, 4, kLargestSize);
  if (auto it = sizes_.find(pixelSize); it != sizes_.end()) return it->second.get();
  auto glyphs = std::make_unique<SizeGlyphs>();
  auto pack = [&] {
    return face_->packing && stbtt_PackFontRange(&face_->pack, fontData_.data(), 0, static_cast<float>(pixelSize),
                                                 kFirstChar, kCharCount, glyphs->chars.data()) != 0;
  };
  if (!pack()) {
    // The atlas is full (a window resized many times): start it again with this size.
    if (!Reset() || !pack()) {
      log::Warn("The interface font cannot hold text of {} pixels; it is not drawn.", pixelSize);
      return nullptr;
    }
  }
  // The glyphs were placed below the reserved band.
  for (auto& c : glyphs->chars) {
    // For instance, y0 = 10 in the packer's area is row 270 of the whole atlas.
    c.y0 = static_cast<unsigned short>(c.y0 + kReservedRows);
    c.y1 = static_cast<unsigned short>(c.y1 + kReservedRows);
  }
  int ascent = 0, descent = 0, gap = 0;
  stbtt_GetFontVMetrics(&face_->info, &ascent, &descent, &gap);
  const float scale = stbtt_ScaleForPixelHeight(&face_->info, static_cast<float>(pixelSize));
  glyphs->ascent = static_cast<float>(ascent) * scale;
  glyphs->descent = static_cast<float>(-descent) * scale;
  dirty_ = true;
  return sizes_.emplace(pixelSize, std::move(glyphs)).first->second.get();
}

std::vector<AtlasQuad> UiFont::Layout(std::string_view text, int pixelSize, glm::vec2 origin) {
  std::vector<AtlasQuad> out;
  SizeGlyphs* g = Glyphs(pixelSize);
  if (!g) return out;
  // stb_truetype lays out with y down; our screen has y up.
  float x = origin.x, y = 0.f;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = NextCodePoint(text, i);
    if (cp < kFirstChar || cp >= kFirstChar + kCharCount) cp = '?';
    stbtt_aligned_quad q;
    stbtt_GetPackedQuad(g->chars.data(), kAtlasSize, kAtlasSize, static_cast<int>(cp) - kFirstChar, &x, &y, &q, 0);
    // A space has no picture, but x has already moved past it.
    if (q.x1 <= q.x0) continue;
    // With origin.y = 100, a glyph from y = -10 to 2 covers 98 to 110; its bottom edge takes t1,
    // the larger atlas row.
    out.push_back({{q.x0, origin.y - q.y1}, {q.x1, origin.y - q.y0}, {{q.s0, q.t1}, {q.s1, q.t0}}});
  }
  return out;
}

// Walks the text as Layout does, so both agree on '?' and on spaces, trailing ones included.
float UiFont::Width(std::string_view text, int pixelSize) {
  SizeGlyphs* g = Glyphs(pixelSize);
  if (!g) return 0.f;
  float x = 0.f, y = 0.f;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = NextCodePoint(text, i);
    if (cp < kFirstChar || cp >= kFirstChar + kCharCount) cp = '?';
    stbtt_aligned_quad q;
    stbtt_GetPackedQuad(g->chars.data(), kAtlasSize, kAtlasSize, static_cast<int>(cp) - kFirstChar, &x, &y, &q, 0);
  }
  return x;
}

float UiFont::Ascent(int pixelSize) {
  SizeGlyphs* g = Glyphs(pixelSize);
  return g ? g->ascent : 0.f;
}

float UiFont::Descent(int pixelSize) {
  SizeGlyphs* g = Glyphs(pixelSize);
  return g ? g->descent : 0.f;
}

std::optional<AtlasRect> UiFont::Sprite(std::string_view name) const {
  if (name == "blood_overlay") return blood_;
  // The magazine count is a row of plain bars.
  if (name == "magazine") return white_;
  return std::nullopt;
}

// Reading clears the flag, so a single caller must own the upload. It starts true, which makes the
// first call report the whole atlas as new.
bool UiFont::TakeDirty() {
  const bool was = dirty_;
  dirty_ = false;
  return was;
}

}  // namespace bl::frontend
