#pragma once
namespace bl {
// Makes the game core's component classes known by name for data files.
void RegisterCoreComponents();
}  // namespace bl
