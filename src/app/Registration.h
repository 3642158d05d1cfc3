#pragma once
namespace bl {
// Makes every component class of the engine known by name, so that data files can use it.
// A class that scenes may name goes on this list.
void RegisterPlatformComponents();
}  // namespace bl
