#pragma once
// How console commands name objects. A path goes from the scene's roots ("House/Hall/Door1"),
// but every character is a root named "Player", so on a client with several characters the
// plain name finds the first one made. Two more roots name characters by who drives them:
// "@me" is this client's own character and "@K" member K's character on this client, and a
// path may go on below them ("@me/PlayerUI/PlayButtons/Fire", "@2/Body").
#include <string_view>

#include "platform/engine/World.h"

namespace bl {

// Active or not, like the scene's own lookups; null when nothing has that path.
SceneObject* FindConsoleObject(const World& world, std::string_view path);

}  // namespace bl
