/*
 * Collects latencies in microseconds and answers percentiles and the maximum in milliseconds,
 * sorting only when a question finds the samples possibly out of order. With no samples both
 * answers are 0.
 */
#include "tools/load/LatencyStats.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace bl::load {

void LatencyStats::Add(int64_t microseconds) {
  // Clamped so that the 32-bit casts below cannot wrap.
  auto clamped = std::clamp<int64_t>(microseconds, 0, std::numeric_limits<uint32_t>::max());
  if (!samples_.empty() && static_cast<uint32_t>(clamped) < samples_.back()) sorted_ = false;
  samples_.push_back(static_cast<uint32_t>(clamped));
}

void LatencyStats::Merge(std::span<const uint32_t> microseconds) {
  samples_.insert(samples_.end(), microseconds.begin(), microseconds.end());
  sorted_ = false;
}

void LatencyStats::Sort() {
  if (!sorted_) std::sort(samples_.begin(), samples_.end());
  sorted_ = true;
}

double LatencyStats::PercentileMs(double percent) {
  if (samples_.empty()) return 0;
  Sort();
  // Nearest rank: 50 percent of 5 samples gives 2.5, rounded up to rank 3, index 2.
  auto rank = static_cast<size_t>(std::ceil(percent / 100.0 * static_cast<double>(samples_.size())));
  size_t index = std::clamp<size_t>(rank, 1, samples_.size()) - 1;
  return samples_[index] / 1000.0;
}

double LatencyStats::MaxMs() {
  if (samples_.empty()) return 0;
  Sort();
  return samples_.back() / 1000.0;
}

}  // namespace bl::load
