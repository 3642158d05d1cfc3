/*
 * Turns a PlanModel into a finished picture. Render first settles the layout, with the map size
 * and the legend's rows, and gives up before allocating a canvas if the result is too large. It
 * then paints back to front: ground, navigation mesh, standing boxes, outlines, links, markers,
 * room labels and finally the text round the map. Classify decides both the legend entries and the
 * paint passes, so the two agree, and View is the one mapping from world to pixels. Room sizes are
 * measured on a separate black and white mask.
 */
#include "tools/floorplan/FloorPlanRenderer.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <set>

#include <fmt/format.h>

#include "tools/floorplan/PixelFont.h"

namespace bl::floorplan {

namespace {

// The order here is also the order of the legend, because Render gathers the styles in a std::set.
enum class Style { Grass, Paving, Floor, LowWall, Fence, Cover, Wall, Glass, Overhead, Inactive };

struct Swatch {
  const char* label;
  Rgba colour;
};

// Drawing and legend share these colours, so a change here reaches both.
Swatch SwatchOf(Style s) {
  switch (s) {
    case Style::Grass: return {"GROUND", {172, 204, 142}};
    case Style::Paving: return {"PAVING, STEPS", {204, 199, 190}};
    case Style::Floor: return {"FLOOR", {238, 226, 202}};
    case Style::LowWall: return {"LOW WALL, SILL", {150, 150, 150}};
    case Style::Fence: return {"FENCE", {140, 96, 56}};
    case Style::Cover: return {"COVER", {118, 130, 66}};
    case Style::Wall: return {"WALL", {44, 44, 50}};
    case Style::Glass: return {"GLASS", {80, 186, 230}};
    case Style::Overhead: return {"OVERHEAD (LINTEL)", {118, 118, 118}};
    case Style::Inactive: return {"INACTIVE", {200, 90, 200}};
  }
  return {"", {}};
}

Swatch SwatchOf(MarkerKind k) {
  switch (k) {
    case MarkerKind::Room: return {"ROOM", {30, 30, 30}};
    case MarkerKind::Doorway: return {"DOORWAY", {240, 140, 20}};
    case MarkerKind::PlayerSpawn: return {"PLAYER SPAWN", {36, 160, 60}};
    case MarkerKind::ManagerSpawn: return {"SPAWNMANAGER POINT", {40, 90, 205}};
    case MarkerKind::Hostile: return {"HOSTILE", {215, 40, 40}};
    case MarkerKind::HostileHostage: return {"HOSTILE + HOSTAGE", {140, 20, 70}};
    case MarkerKind::Hostage: return {"HOSTAGE", {245, 200, 30}};
    case MarkerKind::Trap: return {"TRAP", {215, 40, 40}};
    case MarkerKind::BombSpot: return {"BOMB SPOT", {20, 20, 20}};
    case MarkerKind::Other: return {"MARKER", {95, 95, 95}};
  }
  return {"", {}};
}

// The low alpha lets floors show through; the legend uses a solid pale blue in its place.
constexpr Rgba kNav{60, 130, 230, 60};
constexpr Rgba kLink{220, 30, 200};
constexpr Rgba kPaper{250, 250, 247};
constexpr Rgba kMapBack{232, 232, 228};
constexpr Rgba kInk{25, 25, 25};
constexpr Rgba kWhite{255, 255, 255};

// Sills and low fences stay below the cut; thin tall-enough runs below 2 m are fences.
Style Classify(const PlanBox& b, float ground, float cut) {
  // The order of the tests matters. Inactive comes first, so a switched-off box of any layer ends
  // up as an outline and not as a fill.
  if (!b.live) return Style::Inactive;
  if (b.layer == "Ground") {
    // With the ground at 0, a top at 0 is grass, one at 0.05 is paving and one at 0.2 is floor.
    if (b.top <= ground + 0.01f) return Style::Grass;
    if (b.top <= ground + 0.1f) return Style::Paving;
    return Style::Floor;
  }
  // Glass is settled before the height tests, so a pane wholly above the cut is still filled as
  // glass.
  if (b.layer == "Glass") return Style::Glass;
  if (b.bottom > ground + cut) return Style::Overhead;
  // This precedes the cover and wall tests: a run 0.1 m wide and 1.8 m tall is a fence although it
  // crosses a 1.2 m cut.
  if (b.minWidth() <= 0.12f && b.top < ground + 2.f) return Style::Fence;
  if (b.layer == "Cover") return Style::Cover;
  if (b.top < ground + cut) return Style::LowWall;
  return Style::Wall;
}

// "Room_LivingRoom" -> "LIVING ROOM", "Room_Bedroom1" -> "BEDROOM 1".
std::string RoomLabel(std::string_view name) {
  if (name.rfind("Room_", 0) == 0) name.remove_prefix(5);
  std::string out;
  for (size_t i = 0; i < name.size(); ++i) {
    const auto c = static_cast<unsigned char>(name[i]);
    const auto prev = i ? static_cast<unsigned char>(name[i - 1]) : 0;
    // A space goes before a capital that follows a small letter and before a digit that follows a
    // letter. Runs of capitals or digits stay together, so "Room12" gives "ROOM 12" and "TVRoom"
    // gives "TVROOM".
    const bool wordStart =
        i > 0 && ((std::isupper(c) && std::islower(prev)) || (std::isdigit(c) && std::isalpha(prev)));
    if (wordStart) out += ' ';
    out += c == '_' ? ' ' : static_cast<char>(std::toupper(c));
  }
  return out;
}

struct View {
  float left = 0.f, back = 0.f;  // world x at pixel 0, world z at the map's top row
  float s = 40.f;
  int top = 0;  // first pixel row of the map
  // World z grows up the page while rows grow down, hence back - w.y. With left -1, back 9, s 40
  // and top 44, the point (2, 4) lands on pixel (120, 244).
  glm::vec2 Px(glm::vec2 w) const { return {(w.x - left) * s, static_cast<float>(top) + (back - w.y) * s}; }
  std::vector<glm::vec2> Px(const std::vector<glm::vec2>& poly) const {
    std::vector<glm::vec2> out;
    for (glm::vec2 p : poly) out.push_back(Px(p));
    return out;
  }
};

// Clear distance from p to the first solid pixel along a direction, or -1 off the map.
int Clearance(const Canvas& solid, int x, int y, int dx, int dy, int top) {
  // The count includes the starting pixel, and a start on a solid pixel gives 0. The step must not
  // be (0, 0), or a clear start would loop for ever.
  for (int n = 0;; ++n, x += dx, y += dy) {
    // This must come before At, which returns black outside the canvas and would make the
    // picture's edge look like a wall.
    if (x < 0 || y < top || x >= solid.width() || y >= solid.height()) return -1;
    if (solid.At(x, y).r == 0) return n;
  }
}

void DrawMarker(Canvas& c, const View& v, const PlanMarker& m) {
  const glm::vec2 p = v.Px(m.position);
  const glm::vec2 f(m.forward.x, -m.forward.y);  // the page's y runs down
  // An object facing +z has f = (0, -1), up the page, which gives right = (1, 0).
  const glm::vec2 right(-f.y, f.x);               // the object's +x on the page
  const Rgba colour = SwatchOf(m.kind).colour;
  const float s = v.s;
  switch (m.kind) {
    case MarkerKind::Room: break;  // labels go on last
    case MarkerKind::Doorway:
      // A bar 0.9 m long lies across the opening, and the tick below shows which way the doorway
      // faces.
      c.Line(p - right * (0.45f * s), p + right * (0.45f * s), std::max(2.f, 0.08f * s), colour);
      c.Line(p, p + f * (0.4f * s), 2.f, colour);
      break;
    case MarkerKind::PlayerSpawn:
    case MarkerKind::ManagerSpawn: {
      // The heading line goes down before the disc, which hides its inner 0.35 m and leaves 0.4 m
      // sticking out.
      c.Line(p, p + f * (0.75f * s), 3.f, colour);
      c.Disc(p, 0.35f * s, colour);
      c.Ring(p, 0.35f * s, 1.5f, kWhite);
      // An index below 0 means the object has no place in a manager's list, so no number is drawn.
      if (m.index >= 0)
        PixelFont::DrawCentred(c, static_cast<int>(p.x), static_cast<int>(p.y), std::to_string(m.index), 1, kWhite,
                               colour);
      break;
    }
    case MarkerKind::Hostile:
    case MarkerKind::HostileHostage:
      c.Line(p, p + f * (0.6f * s), 3.f, colour);
      c.Disc(p, 0.25f * s, colour);
      break;
    case MarkerKind::Hostage:
      c.Disc(p, 0.25f * s, colour);
      c.Ring(p, 0.25f * s, 2.f, kInk);
      break;
    case MarkerKind::Trap: {
      const float r = 0.25f * s;
      c.Line(p + glm::vec2(-r, -r), p + glm::vec2(r, r), 3.f, colour);
      c.Line(p + glm::vec2(-r, r), p + glm::vec2(r, -r), 3.f, colour);
      break;
    }
    case MarkerKind::BombSpot: {
      const int r = static_cast<int>(0.2f * s), x = static_cast<int>(p.x), y = static_cast<int>(p.y);
      // The larger square goes first and leaves a two-pixel border round the inner one.
      c.FillRect(x - r - 2, y - r - 2, x + r + 2, y + r + 2, SwatchOf(MarkerKind::Hostile).colour);
      c.FillRect(x - r, y - r, x + r, y + r, colour);
      break;
    }
    // The radius never drops below 2 pixels, so the dot survives small scales.
    case MarkerKind::Other: c.Disc(p, std::max(2.f, 0.08f * s), colour); break;
  }
}

void DrawRoomLabel(Canvas& c, const Canvas& solid, const View& v, const PlanMarker& m) {
  const glm::vec2 p = v.Px(m.position);
  const int x = static_cast<int>(p.x), y = static_cast<int>(p.y);
  const std::string name = RoomLabel(m.name);
  const int l = Clearance(solid, x, y, -1, 0, v.top), r = Clearance(solid, x, y, 1, 0, v.top);
  const int u = Clearance(solid, x, y, 0, -1, v.top), d = Clearance(solid, x, y, 0, 1, v.top);
  // If any of the four directions leaves the map without meeting something solid, the room has no
  // clear size: only the name is drawn, and it is fitted to the canvas width.
  const bool measured = l >= 0 && r >= 0 && u >= 0 && d >= 0;
  // Both counts include the marker's own pixel, so one is taken off. With l = 41 and r = 80 the
  // room is 120 pixels wide, or 3.0 m at 40 pixels a metre.
  const int room = measured ? l + r - 1 : c.width();
  // Double size needs 8 pixels to spare; otherwise the name is drawn at single size, even if that
  // is still too wide.
  const int scale = PixelFont::Width(name, 2) + 8 <= room ? 2 : 1;
  PixelFont::DrawCentred(c, x, y, name, scale, kInk, kWhite);
  if (!measured) return;
  // Clear sizes between wall faces, through the marker.
  const std::string size =
      fmt::format("{:.1f} x {:.1f}", static_cast<float>(l + r - 1) / v.s, static_cast<float>(u + d - 1) / v.s);
  // Under a double-size name, 14 pixels tall, the size is centred 15 pixels below the marker,
  // which keeps the two lines apart.
  PixelFont::DrawCentred(c, x, y + PixelFont::Height(scale) / 2 + 8, size, 1, kInk, kWhite);
}

}  // namespace

std::optional<Canvas> FloorPlanRenderer::Render(const PlanModel& model, std::string& error) const {
  if (model.boxes.empty()) {
    error = "The scene has no BoxCollider, so there is no plan to draw.";
    return std::nullopt;
  }
  const float s = options_.pixelsPerMetre;
  // In these two-dimensional points y holds world z, so hi.y is the far edge that goes to the top
  // of the map.
  const glm::vec2 lo = model.bounds.min - options_.margin, hi = model.bounds.max + options_.margin;
  const int mapW = static_cast<int>(std::ceil((hi.x - lo.x) * s));
  const int mapH = static_cast<int>(std::ceil((hi.y - lo.y) * s));

  // Legend entries: what this plan actually shows.
  const float ground = model.groundLevel;
  // Sets drop duplicates and fix the order, so the legend does not depend on the order of the
  // boxes.
  std::set<Style> styles;
  for (const PlanBox& b : model.boxes) styles.insert(Classify(b, ground, options_.cutHeight));
  std::set<MarkerKind> kinds;
  for (const PlanMarker& m : model.markers) kinds.insert(m.kind);
  // Rooms are named on the map itself and need no legend entry.
  kinds.erase(MarkerKind::Room);
  std::vector<Swatch> legend;
  for (Style st : styles) legend.push_back(SwatchOf(st));
  for (MarkerKind k : kinds) legend.push_back(SwatchOf(k));
  if (!model.navPolygons.empty()) legend.push_back({"NAV MESH", {150, 185, 235}});
  if (!model.links.empty()) legend.push_back({"OFF-MESH LINK", kLink});

  // A small map still gets 720 pixels, which gives the legend room; the map keeps to the left.
  const int width = std::max(mapW, 720);
  constexpr int kHeader = 44, kRow = 26, kPad = 12;
  std::vector<std::pair<int, int>> at;  // legend entry positions
  int lx = kPad, ly = 0;
  for (const Swatch& e : legend) {
    const int w = 24 + PixelFont::Width(e.label, 2) + 24;
    // An entry that would cross the right edge starts a new row. The second test keeps an entry
    // wider than the picture from leaving an empty row before it.
    if (lx + w > width - kPad && lx > kPad) lx = kPad, ly += kRow;
    at.emplace_back(lx, ly);
    lx += w;
  }
  // The 56 pixels hold the scale bar: 12 above the legend, 10 down to the bar, 14 to its captions
  // and 14 for their height make 50, with 6 to spare.
  const int legendH = ly + kRow + 56;
  const int height = kHeader + mapH + legendH;
  // Checked before any canvas exists, since up to three of this size are held during drawing.
  if (width > RenderOptions::kMaxSide || height > RenderOptions::kMaxSide) {
    error = fmt::format("At {} pixels a metre the plan would be {} x {} pixels, more than {} a side; lower --scale.",
                        s, width, height, RenderOptions::kMaxSide);
    return std::nullopt;
  }

  Canvas c(width, height, kPaper);
  View v{lo.x, hi.y, s, kHeader};
  c.FillRect(0, kHeader, mapW, kHeader + mapH, kMapBack);

  // Ground, lowest first, so floors and paths sit on the yard.
  std::vector<const PlanBox*> order;
  for (const PlanBox& b : model.boxes) order.push_back(&b);
  // Being stable, the sort keeps boxes with equal tops in model order, so overlaps come out the
  // same on every run.
  std::stable_sort(order.begin(), order.end(), [](const PlanBox* a, const PlanBox* b) { return a->top < b->top; });
  for (const PlanBox* b : order)
    if (b->live && b->layer == "Ground")
      c.FillConvex(v.Px(b->footprint), SwatchOf(Classify(*b, ground, options_.cutHeight)).colour);
  // The mesh blends once per pixel, so shared polygon edges leave no seams.
  if (!model.navPolygons.empty()) {
    Canvas nav(width, height, kWhite);
    // A pixel centre lying exactly on a shared edge is filled by both polygons; on the mask that
    // does no harm, while blending it twice would darken it.
    for (const auto& poly : model.navPolygons) nav.FillConvex(v.Px(poly), {0, 0, 0});
    for (int y = kHeader; y < kHeader + mapH; ++y)
      for (int x = 0; x < mapW; ++x)
        if (nav.At(x, y).r == 0) c.Plot(x, y, kNav);
  }
  // Standing boxes by class, then what is overhead or switched off as outlines.
  for (Style pass : {Style::LowWall, Style::Fence, Style::Cover, Style::Wall, Style::Glass})
    for (const PlanBox* b : order)
      if (b->layer != "Ground" && Classify(*b, ground, options_.cutHeight) == pass)
        c.FillConvex(v.Px(b->footprint), SwatchOf(pass).colour);
  // These passes do not leave out the ground layer, so ground that is switched off shows as an
  // outline too.
  for (Style pass : {Style::Overhead, Style::Inactive})
    for (const PlanBox* b : order)
      if (Classify(*b, ground, options_.cutHeight) == pass) c.Outline(v.Px(b->footprint), SwatchOf(pass).colour);
  for (const PlanLink& link : model.links) {
    c.Line(v.Px(link.start), v.Px(link.end), 3.f, kLink);
    c.Disc(v.Px(link.start), 4.f, kLink);
    c.Disc(v.Px(link.end), 4.f, kLink);
  }
  for (const PlanMarker& m : model.markers) DrawMarker(c, v, m);

  // Room labels measure against everything that stands or hangs above the floor.
  Canvas solid(width, height, kWhite);
  for (const PlanBox& b : model.boxes)
    if (b.live && b.layer != "Ground") solid.FillConvex(v.Px(b.footprint), {0, 0, 0});
  for (const PlanMarker& m : model.markers)
    if (m.kind == MarkerKind::Room) DrawRoomLabel(c, solid, v, m);

  // Title, legend, scale bar.
  PixelFont::Draw(c, kPad, 10, options_.title, 3, kInk);
  const std::string sub = fmt::format("{} PX/M - NORTH (+Z) UP - CUT {:.1f} M", s, options_.cutHeight);
  // The title covers rows 10 to 31, so a 7-pixel line starting at 17 sits at its middle.
  PixelFont::Draw(c, kPad + PixelFont::Width(options_.title, 3) + 24, 17, sub, 1, kInk);
  const int legendTop = kHeader + mapH + kPad;
  for (size_t i = 0; i < legend.size(); ++i) {
    const int x = at[i].first, y = legendTop + at[i].second;
    c.FillRect(x, y, x + 18, y + 14, legend[i].colour);
    c.Outline(std::vector<glm::vec2>{{x, y}, {x + 18, y}, {x + 18, y + 14}, {x, y + 14}}, kInk);
    PixelFont::Draw(c, x + 24, y, legend[i].label, 2, kInk);
  }
  // The bar is 200 pixels long at 40 pixels a metre and 100 at 10.
  const int metres = s >= 20.f ? 5 : 10;
  const int barY = legendTop + ly + kRow + 10;
  // Each end is computed from the metre number and not by adding up widths, so neighbouring
  // segments meet exactly and rounding does not build up.
  for (int m = 0; m < metres; ++m)
    c.FillRect(kPad + static_cast<int>(m * s), barY, kPad + static_cast<int>((m + 1) * s), barY + 8,
               m % 2 ? kWhite : kInk);
  const float barEnd = kPad + metres * s;
  c.Outline(std::vector<glm::vec2>{{kPad, barY}, {barEnd, barY}, {barEnd, barY + 8}, {kPad, barY + 8}}, kInk);
  PixelFont::Draw(c, kPad, barY + 14, "0", 2, kInk);
  const std::string end = fmt::format("{} M", metres);
  // Half the caption's width is taken off to centre it on the bar's end.
  PixelFont::Draw(c, kPad + static_cast<int>(metres * s) - PixelFont::Width(end, 2) / 2, barY + 14, end, 2, kInk);
  return c;
}

}  // namespace bl::floorplan
