#pragma once
namespace bl {
// Makes the doors' and devices' component classes known by name for data files.
void RegisterWorldComponents();
}  // namespace bl
