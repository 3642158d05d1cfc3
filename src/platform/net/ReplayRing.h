#pragma once
// The recent reliable messages one side of a room session sent, as encoded bytes, numbered
// from 0 in sending order. When a link drops, the other side says how many it received and
// the rest goes again from here. The oldest messages make room for new ones; the storage
// grows up to its capacity and is reused after, so the steady state allocates nothing.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace bl::net {

class ReplayRing {
 public:
  // capacity: bytes kept, each message with a 4-byte length. A message larger than that
  // cannot be kept, and nothing before it can be replayed any more.
  explicit ReplayRing(size_t capacity);

  // Keeps one message as number next(), dropping the oldest to make room.
  void Push(std::span<const uint8_t> bytes);
  // Forgets every message and numbers from 0 again.
  void Clear();

  uint32_t next() const { return next_; }  // how many were pushed since the last Clear
  uint32_t oldest() const { return next_ - count_; }
  size_t capacity() const { return capacity_; }
  size_t bytes() const { return used_; }
  // Every message from number `from` on is still here (from == next(): nothing to replay).
  bool Holds(uint32_t from) const { return from >= oldest() && from <= next_; }

  // Calls f(span of bytes) for each message numbered `from` on, in order; false (and no calls)
  // when some of them are gone.
  template <class F>
  bool ReplayFrom(uint32_t from, F&& f) const {
    if (!Holds(from)) return false;
    size_t at = head_;
    for (uint32_t n = oldest(); n < next_; ++n) {
      const uint32_t size = ReadLength(at);
      at = Advance(at, sizeof(uint32_t));
      if (n >= from) f(View(at, size));
      at = Advance(at, size);
    }
    return true;
  }

 private:
  uint32_t ReadLength(size_t at) const;
  void Write(size_t at, const uint8_t* bytes, size_t size);
  size_t Advance(size_t at, size_t by) const {  // by is at most the store's size
    const size_t to = at + by;
    return to >= store_.size() ? to - store_.size() : to;
  }
  // Contiguous bytes of a message, copied into scratch when it wraps around the end.
  std::span<const uint8_t> View(size_t at, size_t size) const;
  void DropOldest();
  void Grow(size_t atLeast);

  size_t capacity_;
  std::vector<uint8_t> store_;
  size_t head_ = 0;  // the oldest message's length
  size_t used_ = 0;
  uint32_t count_ = 0;
  uint32_t next_ = 0;
  mutable std::vector<uint8_t> scratch_;
};

}  // namespace bl::net
