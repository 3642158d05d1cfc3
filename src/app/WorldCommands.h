#pragma once
namespace bl {
class Console;
class World;
// Scene, input, interface, sound and network commands of a client world.
void RegisterWorldCommands(Console& console, World& world);
}  // namespace bl
