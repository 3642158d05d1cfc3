#pragma once
// Microseconds since the run began, on one steady clock. Every client and server of a run
// lives on this machine and reads the same clock (CLOCK_MONOTONIC is one for all processes),
// so a one-way time needs no clock sync, even between load processes.
#include <chrono>
#include <cstdint>

namespace bl::load {

class LoadClock {
 public:
  LoadClock() : origin_(std::chrono::steady_clock::now()) {}
  // Another process's clock: its origin, as originNs() there gave it.
  explicit LoadClock(int64_t originNs) : origin_(std::chrono::nanoseconds(originNs)) {}
  int64_t NowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - origin_).count();
  }
  int64_t originNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(origin_.time_since_epoch()).count();
  }

 private:
  std::chrono::steady_clock::time_point origin_;
};

}  // namespace bl::load
