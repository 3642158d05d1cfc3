#include "platform/net/ReplayRing.h"

#include <algorithm>
#include <cstring>

namespace bl::net {

namespace {
constexpr size_t kHeader = sizeof(uint32_t);
constexpr size_t kFirstStore = 4096;
}  // namespace

ReplayRing::ReplayRing(size_t capacity) : capacity_(capacity) {}

void ReplayRing::Clear() {
  head_ = used_ = 0;
  count_ = next_ = 0;
}

uint32_t ReplayRing::ReadLength(size_t at) const {
  uint8_t raw[kHeader];
  const size_t first = std::min(kHeader, store_.size() - at);
  std::memcpy(raw, store_.data() + at, first);
  std::memcpy(raw + first, store_.data(), kHeader - first);
  uint32_t size;
  std::memcpy(&size, raw, kHeader);
  return size;
}

void ReplayRing::Write(size_t at, const uint8_t* bytes, size_t size) {
  const size_t first = std::min(size, store_.size() - at);
  std::memcpy(store_.data() + at, bytes, first);
  std::memcpy(store_.data(), bytes + first, size - first);
}

std::span<const uint8_t> ReplayRing::View(size_t at, size_t size) const {
  if (at + size <= store_.size()) return {store_.data() + at, size};
  scratch_.resize(size);
  const size_t first = store_.size() - at;
  std::memcpy(scratch_.data(), store_.data() + at, first);
  std::memcpy(scratch_.data() + first, store_.data(), size - first);
  return scratch_;
}

void ReplayRing::DropOldest() {
  const size_t size = kHeader + ReadLength(head_);
  head_ = Advance(head_, size);
  used_ -= size;
  --count_;
}

// Lays the messages out from the start of a larger store, so that the ring grows to what a
// member really sends instead of its capacity at once.
void ReplayRing::Grow(size_t atLeast) {
  size_t size = std::max(store_.size(), kFirstStore);
  while (size < atLeast) size *= 2;
  size = std::min(size, capacity_);
  if (size <= store_.size()) return;
  std::vector<uint8_t> grown(size);
  // Every member of a room grows at about the same moment: two copies, not a loop per byte.
  const size_t first = std::min(used_, store_.size() - head_);
  if (first) std::memcpy(grown.data(), store_.data() + head_, first);
  if (used_ > first) std::memcpy(grown.data() + first, store_.data(), used_ - first);
  store_.swap(grown);
  head_ = 0;
}

void ReplayRing::Push(std::span<const uint8_t> bytes) {
  const size_t need = kHeader + bytes.size();
  if (need > capacity_) {  // cannot be kept at all: nothing before it can be replayed either
    while (count_) DropOldest();
    head_ = 0;
    ++next_;
    return;
  }
  if (used_ + need > store_.size()) Grow(used_ + need);
  while (used_ + need > store_.size()) DropOldest();
  const size_t tail = store_.empty() ? 0 : (head_ + used_) % store_.size();
  const auto size = static_cast<uint32_t>(bytes.size());
  uint8_t header[kHeader];
  std::memcpy(header, &size, kHeader);
  Write(tail, header, kHeader);
  Write(Advance(tail, kHeader), bytes.data(), bytes.size());
  used_ += need;
  ++count_;
  ++next_;
}

}  // namespace bl::net
