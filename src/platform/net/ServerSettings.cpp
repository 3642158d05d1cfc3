/*
 * Keeps the known regions and the chosen one, which starts as the default and moves only to a
 * region on the list.
 */
#include "platform/net/ServerSettings.h"

#include <algorithm>

namespace bl::net {

namespace {
constexpr std::string_view kPreferred = "local";
}

ServerSettings::ServerSettings(std::vector<std::string> regions) : regions_(std::move(regions)) {
  // With no regions both names stay empty, and SetFixedRegion refuses whatever it is given.
  if (Knows(kPreferred))
    default_ = std::string(kPreferred);
  else if (!regions_.empty())
    default_ = regions_.front();
  fixedRegion_ = default_;
}

bool ServerSettings::Knows(std::string_view region) const {
  return std::find(regions_.begin(), regions_.end(), region) != regions_.end();
}

bool ServerSettings::SetFixedRegion(std::string_view region) {
  if (!Knows(region)) return false;
  fixedRegion_ = std::string(region);
  return true;
}

}  // namespace bl::net
