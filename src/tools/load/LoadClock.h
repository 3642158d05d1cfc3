#pragma once
// Microseconds since the run began, on one steady clock. Every client and server of a run
// lives in this process and reads the same clock, so a one-way time needs no clock sync.
#include <chrono>
#include <cstdint>

namespace bl::load {

class LoadClock {
 public:
  LoadClock() : origin_(std::chrono::steady_clock::now()) {}
  int64_t NowUs() const {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - origin_).count();
  }

 private:
  std::chrono::steady_clock::time_point origin_;
};

}  // namespace bl::load
