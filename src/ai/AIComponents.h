#pragma once
namespace bl {
// Makes the hostiles' component classes and their support objects known by name for data files.
void RegisterAIComponents();
}  // namespace bl
