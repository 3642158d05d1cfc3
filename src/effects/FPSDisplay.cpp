#include "effects/FPSDisplay.h"

#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "platform/ui/Label.h"

namespace bl {

void FPSDisplay::Visit(FieldVisitor& v) {
  Super::Visit(v);
  v("avgFrameRate", avgFrameRate);
  v("display_Text", display_Text);
}

void FPSDisplay::Update() {
  // Real time, so a paused game still shows how fast it draws.
  const float frame = world().time().unscaledDeltaTime;
  if (!(frame > 0.f)) return;  // no time passed: there is no rate to show
  // A frame of 1/60 s held in a float is a hair longer than that; it still shows 60.
  const double rate = std::trunc(1.0 / frame + 1e-4);
  avgFrameRate = rate < std::numeric_limits<int32_t>::max() ? static_cast<int32_t>(rate)
                                                            : std::numeric_limits<int32_t>::max();
  if (Label* label = display_Text.get()) label->text = fmt::format("{} FPS", avgFrameRate);
}

}  // namespace bl
