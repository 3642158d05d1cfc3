#pragma once
namespace bl {
// Makes the hostiles' and their support objects' component classes known by name for data files.
void RegisterAiComponents();
}  // namespace bl
