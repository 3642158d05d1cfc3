#pragma once
// The network service's connection settings of one world: the fixed region that the next
// connection asks for, among the regions this build knows (data/regions.json). A world service,
// so that a region chosen in the menu holds across scene loads until the program ends.
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/World.h"

namespace bl::net {

class ServerSettings : public WorldService {
 public:
  // The fixed region starts as "local" when it is among the regions, else the first of them.
  explicit ServerSettings(std::vector<std::string> regions);
  static ServerSettings* Of(const World& world) { return world.GetService<ServerSettings>(); }

  const std::vector<std::string>& regions() const { return regions_; }
  bool Knows(std::string_view region) const;
  const std::string& defaultRegion() const { return default_; }
  const std::string& fixedRegion() const { return fixedRegion_; }
  // False, changing nothing, for a region that is not among the regions.
  bool SetFixedRegion(std::string_view region);

 private:
  std::vector<std::string> regions_;
  std::string default_;
  std::string fixedRegion_;
};

}  // namespace bl::net
