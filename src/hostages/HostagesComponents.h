#pragma once
namespace bl {
// Makes the arrest and report interactables known by name for data files.
void RegisterHostagesComponents();
}  // namespace bl
