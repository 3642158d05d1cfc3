/*
 * Picks by the first matching material flag, in two different orders: concrete and metal together
 * give the concrete impact but the metal footstep.
 */
#include "effects/ImpactSelector.h"

#include "effects/PoolTags.h"

namespace bl {

std::string_view ImpactSelector::ImpactPoolTag() const {
  if (wood) return pooltags::kWoodImpact;
  if (concrete) return pooltags::kConcreteImpact;
  if (metal) return pooltags::kMetalImpact;
  return {};
}

ImpactSelector::FootstepSurface ImpactSelector::Footstep() const {
  if (wood) return FootstepSurface::Wood;
  if (metal) return FootstepSurface::Metal;
  return FootstepSurface::Concrete;
}

}  // namespace bl
