#pragma once
namespace bl {
// Makes the player character and what it carries known to data files by class name.
void RegisterPlayerComponents();
}  // namespace bl
