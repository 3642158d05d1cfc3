#pragma once
// The binary form of the messages in Messages.h. Little-endian; a frame is one byte with the
// message's index in its variant, then the message's fields in declaration order:
//
//   int32, uint32, uint16   fixed width
//   float                   IEEE-754 bits, 4 bytes
//   bool                    one byte, 0 or 1
//   length or count         unsigned LEB128 varint, shortest form, at most 5 bytes
//   text, bytes             length, then the bytes
//   list                    count, then the elements
//   vector, rotation        3 or 4 floats (rotation as x, y, z, w)
//   property value, arg     one byte with the variant index, then the value
//   properties              count, then key and value of each entry, keys in ascending byte order
//
// Every message has exactly one encoding. Every length and count has a bound from limits::,
// and a whole frame is at most limits::kMessage bytes. The decoder refuses anything out of
// bounds, truncated, out of order or followed by extra bytes, with a sentence that names the
// message and the field. The encoder applies the same checks, so it never produces a frame the
// other side would refuse.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/Messages.h"

namespace bl::net {

template <class T>
struct DecodeResult {
  std::optional<T> message;  // set on success
  std::string error;         // set on failure, e.g. "RemoteCall.method: text of 300 bytes is longer than 64."
  bool ok() const { return message.has_value(); }
  explicit operator bool() const { return ok(); }
};

// An empty vector when the message breaks a bound (no valid frame is empty); EncodeInto says why.
std::vector<uint8_t> Encode(const ClientMessage& message);
std::vector<uint8_t> Encode(const ServerMessage& message);

// Replaces the contents of out, keeping its capacity. False when the message breaks a bound:
// out is then empty and error (when given) holds the reason.
[[nodiscard]] bool EncodeInto(const ClientMessage& message, std::vector<uint8_t>& out, std::string* error = nullptr);
[[nodiscard]] bool EncodeInto(const ServerMessage& message, std::vector<uint8_t>& out, std::string* error = nullptr);

DecodeResult<ClientMessage> DecodeClientMessage(std::span<const uint8_t> bytes) noexcept;
DecodeResult<ServerMessage> DecodeServerMessage(std::span<const uint8_t> bytes) noexcept;

// Decodes into out, reusing its storage when it already holds the same kind of message. On
// failure out is left in an unspecified but valid state and error holds the reason.
[[nodiscard]] bool DecodeInto(std::span<const uint8_t> bytes, ClientMessage& out, std::string& error) noexcept;
[[nodiscard]] bool DecodeInto(std::span<const uint8_t> bytes, ServerMessage& out, std::string& error) noexcept;

// The struct's name, for logs.
std::string_view MessageName(const ClientMessage& message);
std::string_view MessageName(const ServerMessage& message);

}  // namespace bl::net
