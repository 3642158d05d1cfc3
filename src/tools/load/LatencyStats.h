#pragma once
// Delivery latencies of one run, kept whole (a few million samples at most), so that the
// percentiles are exact rather than read off a histogram.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bl::load {

class LatencyStats {
 public:
  void Add(int64_t microseconds);
  void Merge(const LatencyStats& other) { Merge(other.samples()); }
  void Merge(std::span<const uint32_t> microseconds);
  std::span<const uint32_t> samples() const { return samples_; }
  size_t count() const { return samples_.size(); }
  // Nearest rank; 0 when there is no sample.
  double PercentileMs(double percent);
  double MaxMs();

 private:
  void Sort();
  std::vector<uint32_t> samples_;
  bool sorted_ = true;
};

}  // namespace bl::load
