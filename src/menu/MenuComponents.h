#pragma once
#include <string>

namespace bl {

class SceneObject;
class World;

// Makes the menu's component classes known by name for data files.
void RegisterMenuComponents();

// The loadout record of the run, made once per world from the template "StartUpInventory"
// of the world's template library (the designer's starting loadout), filled from the world's
// stored settings when it has them. Returns the object of
// the record already registered when there is one; null and the message when the template
// is missing or holds no StartUpInventory.
SceneObject* CreateStartUpInventory(World& world, std::string& error);

}  // namespace bl
