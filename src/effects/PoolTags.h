#pragma once
// The pool tags the game asks the pooler for. The designer's pool list
// (data/templates/ObjectPooler.json) must define each of them; keep the two in step.
#include <string_view>

namespace bl::pooltags {
// A player's shot, by the surface's material (ImpactSelector).
inline constexpr std::string_view kWoodImpact = "WoodImpact";
inline constexpr std::string_view kConcreteImpact = "ConcreteImpact";
inline constexpr std::string_view kMetalImpact = "MetalImpact";
inline constexpr std::string_view kBloodFlow = "BloodFlow";
// Hostile shots.
inline constexpr std::string_view kWoodSmoke = "WoodSmoke";
inline constexpr std::string_view kWoodDecal = "WoodDecal";
// Advanced hostile shots.
inline constexpr std::string_view kDirtImpact = "WFX_BImpact Dirt";

inline constexpr std::string_view kAll[] = {kWoodImpact, kConcreteImpact, kMetalImpact, kBloodFlow,
                                            kWoodSmoke,  kWoodDecal,      kDirtImpact};
}  // namespace bl::pooltags
