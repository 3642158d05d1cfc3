#include "world/DoorCamera.h"

#include "platform/render/PostProcessVolume.h"

namespace bl {

void DoorCamera::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("postProcessVolume", postProcessVolume);
}

void DoorCamera::SetLook(bool on) {
  if (!postProcessVolume) return;
  postProcessVolume->colorGrading = on;
  postProcessVolume->grain = on;
}

}  // namespace bl
