#pragma once
// A scene's frame-rate cap: the touch kit's limiter under the name the scenes give it, with
// its rate in `fps`.
#include "platform/kits/FrameRateLimiter.h"

namespace bl {

class FrameCap : public FrameRateLimiter {
  BL_COMPONENT(FrameCap, FrameRateLimiter)
 public:
  void Visit(FieldVisitor& v) override {
    // The limiter's one field, renamed; declared once so that a dump shows one rate.
    Component::Visit(v);
    v("fps", targetFrameRate);
  }
};

}  // namespace bl
