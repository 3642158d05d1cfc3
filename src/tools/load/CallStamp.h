#pragma once
// What every measured call carries: when it was sent, by which member of its room, and its
// sequence number. In a remote call it rides in a rotation argument (floats hold integers
// below 2^24 exactly); in a bare ENet packet it is plain bytes.
#include <cstdint>
#include <optional>
#include <span>

#include <glm/gtc/quaternion.hpp>

namespace bl::load {

constexpr int kRoomSize = 4;

struct CallStamp {
  int64_t sentUs = 0;
  uint32_t sequence = 0;
  int32_t member = 0;  // 0 to kRoomSize - 1
  bool operator==(const CallStamp&) const = default;
};

glm::quat StampToRotation(const CallStamp& stamp);
// Nothing for a rotation that is not a stamp.
std::optional<CallStamp> StampFromRotation(const glm::quat& rotation);

constexpr size_t kStampBytes = 16;
void WriteStamp(const CallStamp& stamp, std::span<uint8_t> out);  // at least kStampBytes
std::optional<CallStamp> ReadStamp(std::span<const uint8_t> bytes);

}  // namespace bl::load
