#pragma once
// Copies a scene object with its children and components, as a designer's template entry is
// copied once per row of a list (a room list, a member list). Declared fields are copied
// value by value; references into the copied objects point at the copies, references outside
// stay as they were. The copy wakes once all of it stands, as a loaded template does.
#include "platform/engine/World.h"

namespace bl {

// The copy, under `parent` (null: a root), with the original's name, tag, layer, active flags
// and local transform. Components whose class cannot be created by name are left out.
SceneObject& CloneObject(const SceneObject& original, SceneObject* parent);

}  // namespace bl
