#pragma once

namespace bl {

// Makes the effect classes (ObjectPooling, GenericObject, ImpactSelector) known by name to
// data files. Call before the data is read.
void RegisterEffectsComponents();

}  // namespace bl
