#pragma once
// What a floor plan shows of a loaded scene, in world metres on the ground plane (x right,
// z up the page): every BoxCollider's footprint with its height range and layer, the
// markers (empty objects, spawn points, the mission manager's lists), off-mesh links and,
// once baked, the navigation mesh.
#include <string>
#include <vector>

#include <glm/vec2.hpp>

namespace bl {
class NavMesh;
class World;
}  // namespace bl

namespace bl::floorplan {

struct PlanBox {
  std::string path;
  std::string layer;
  std::vector<glm::vec2> footprint;  // convex, counter-clockwise in (x, z)
  float bottom = 0.f, top = 0.f;     // world heights
  bool live = true;                  // on an active object and enabled
  float minWidth() const;            // the footprint's narrowest horizontal extent
};

enum class MarkerKind {
  Room,            // "Room_<Name>": a label
  Doorway,         // "Doorway_<Room>": an opening for a door
  PlayerSpawn,     // a PlayerSpawner's spawn point
  ManagerSpawn,    // a SpawnManager's spawn point
  Hostile,         // a GameManager's removable hostile
  HostileHostage,  // a GameManager's hostile holding a hostage
  Hostage,         // "HostageSpot_<Room>"
  Trap,            // a GameManager's trap
  BombSpot,        // a GameManager's bomb spot
  Other,           // any other empty object
};

struct PlanMarker {
  MarkerKind kind = MarkerKind::Other;
  std::string name;
  glm::vec2 position{0.f};
  glm::vec2 forward{0.f, 1.f};  // the object's +z on the ground plane
  int index = -1;               // place in its list, for spawn points
};

struct PlanLink {
  glm::vec2 start{0.f}, end{0.f};
};

struct PlanBounds {
  glm::vec2 min{0.f}, max{0.f};
  bool empty = true;
  void Add(glm::vec2 p);
};

class PlanModel {
 public:
  // Reads the world's objects. Call while the scene's objects have not woken yet, so the
  // mission manager's lists are still as the designer wrote them (its start arms traps).
  static PlanModel Collect(const World& world);
  // Adds the polygons of the world's baked navigation mesh, if there is one.
  void AddNavMesh(const NavMesh& mesh);

  std::vector<PlanBox> boxes;
  std::vector<PlanMarker> markers;
  std::vector<PlanLink> links;
  std::vector<std::vector<glm::vec2>> navPolygons;
  // The lowest top of a "Ground" box: the level the yard sits at.
  float groundLevel = 0.f;
  PlanBounds bounds;
};

}  // namespace bl::floorplan
