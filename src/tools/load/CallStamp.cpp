/*
 * Packs a CallStamp into a rotation or into 16 plain bytes and unpacks it again. Both readers
 * check ranges and return nothing for input that does not fit, which matters because CallLedger
 * uses the member as an array index.
 */
#include "tools/load/CallStamp.h"

#include <cmath>
#include <cstring>

namespace bl::load {

namespace {
constexpr int64_t kMicrosPerSecond = 1'000'000;
constexpr float kExactLimit = 16777216.f;  // 2^24: the floats up to here are whole numbers exactly
constexpr uint32_t kSequenceWrap = 1u << 24;

// NaN fails the first comparison, so it is turned away as well.
bool Whole(float f, float below) { return f >= 0.f && f < below && std::floor(f) == f; }
}  // namespace

// Seconds and the microseconds left over travel apart to stay exact: 3,250,000 becomes w = 3 and x
// = 250,000.
glm::quat StampToRotation(const CallStamp& stamp) {
  // glm::quat takes w first.
  return glm::quat(static_cast<float>(stamp.sentUs / kMicrosPerSecond),
                   static_cast<float>(stamp.sentUs % kMicrosPerSecond),
                   static_cast<float>(stamp.sequence % kSequenceWrap), static_cast<float>(stamp.member));
}

std::optional<CallStamp> StampFromRotation(const glm::quat& r) {
  if (!Whole(r.w, kExactLimit) || !Whole(r.x, static_cast<float>(kMicrosPerSecond)) || !Whole(r.y, kExactLimit) ||
      !Whole(r.z, static_cast<float>(kRoomSize)))
    return std::nullopt;
  CallStamp s;
  s.sentUs = static_cast<int64_t>(r.w) * kMicrosPerSecond + static_cast<int64_t>(r.x);
  s.sequence = static_cast<uint32_t>(r.y);
  s.member = static_cast<int32_t>(r.z);
  return s;
}

// The fields are copied in the machine's own byte order, so writer and reader must share it.
void WriteStamp(const CallStamp& stamp, std::span<uint8_t> out) {
  std::memcpy(out.data(), &stamp.sentUs, 8);
  std::memcpy(out.data() + 8, &stamp.sequence, 4);
  std::memcpy(out.data() + 12, &stamp.member, 4);
}

std::optional<CallStamp> ReadStamp(std::span<const uint8_t> bytes) {
  if (bytes.size() < kStampBytes) return std::nullopt;
  CallStamp s;
  std::memcpy(&s.sentUs, bytes.data(), 8);
  std::memcpy(&s.sequence, bytes.data() + 8, 4);
  std::memcpy(&s.member, bytes.data() + 12, 4);
  if (s.member < 0 || s.member >= kRoomSize || s.sentUs < 0) return std::nullopt;
  return s;
}

}  // namespace bl::load
