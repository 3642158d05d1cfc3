// libFuzzer target for the wire decoder: any bytes either decode or are refused with a reason,
// and whatever decodes survives another encode and decode unchanged. Built and run by
// scripts/fuzz. With WIRE_FUZZ_SEEDS=DIR set, it writes a few valid frames to DIR and exits.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <vector>

#include "platform/net/WireCodec.h"

namespace {

using namespace bl::net;

// Aborts instead of returning an error, because libFuzzer treats the abort signal as a crash and
// keeps the input that caused it.
[[noreturn]] void Die(const char* what, const std::string& detail) {
  std::fprintf(stderr, "wire_decode_fuzz: %s: %s\n", what, detail.c_str());
  std::abort();
}

// The caller names Variant and the compiler deduces DecodeFn, so one body checks both message
// directions. The checks build on each other: each one relies on the values the earlier ones have
// already accepted.
template <class Variant, class DecodeFn>
void Check(std::span<const uint8_t> input, DecodeFn decode) {
  const DecodeResult<Variant> first = decode(input);
  if (!first) {
    // A refusal is a normal outcome for random bytes and ends the check; only a refusal with an
    // empty error text counts as a failure.
    if (first.error.empty()) Die("refused without a reason", "");
    return;
  }
  std::vector<uint8_t> bytes;
  std::string error;
  // Fails when the decoder lets through a value that the encoder refuses, which means the two
  // disagree on a rule.
  if (!EncodeInto(*first.message, bytes, &error)) Die("a decoded message does not encode", error);
  // Every message has one encoding, so whatever the decoder accepts must be exactly that.
  if (!std::equal(bytes.begin(), bytes.end(), input.begin(), input.end())) {
    // The four-iterator std::equal compares lengths too, so a decoder that ignores trailing bytes
    // is caught: 10 bytes in and 9 bytes out ends here.
    Die("re-encoding changed the bytes", std::string(MessageName(*first.message)));
  }
  const DecodeResult<Variant> second = decode(bytes);
  if (!second) Die("a re-encoded message does not decode", second.error);
  // The bytes compare NaN bit for bit; == is only trusted when the message equals itself.
  if (Encode(*second.message) != bytes) Die("a second round trip changed the bytes", std::string(MessageName(*first.message)));
  // A message holding a NaN is not equal to itself, so the first comparison skips it and the byte
  // comparison above is its only check.
  if (*first.message == *first.message && !(*second.message == *first.message)) {
    Die("a round trip changed the message", std::string(MessageName(*first.message)));
  }
}

// Binary mode keeps the bytes exact on platforms that translate line ends. The directory must
// already exist, since fopen does not create it and a failed open aborts the run.
void WriteSeed(const std::string& dir, int n, const std::vector<uint8_t>& bytes) {
  const std::string path = dir + "/seed-" + std::to_string(n);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) Die("cannot write", path);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
}

void WriteSeeds(const std::string& dir) {
  const Properties props{{"score", int32_t{12}}, {"speed", 2.5f},      {"ready", true},
                         {"team", std::string("Blue")}, {"spawn", glm::vec3(1.f, 2.f, 3.f)},
                         {"facing", glm::quat(1.f, 0.f, 0.f, 0.f)}};
  const RoomOptions options{8, true, true, props, {"mode", "map"}};
  const std::vector<ClientMessage> client = {
      Hello{kProtocolVersion, "0.1.0", "eu", "Kilo-1"},
      CreateRoom{"Warehouse", options, std::vector<uint8_t>(limits::kSealedPassword - 10, 0xA5)},
      JoinRoom{"Warehouse", std::vector<uint8_t>(limits::kSealedPassword, 0x3C)},
      SetMemberProperties{props},
      SetRoomState{8, false, true},
      Instantiate{"Swat/Officer", 100001, {1.f, 0.f, -2.f}, {1.f, 0.f, 0.f, 0.f}},
      RemoteCall{100001, "Fire", RpcTarget::Member, 2, {int32_t{3}, glm::vec3(0.f, 1.f, 0.f)}},
      StateUpdate{100001, 7, {1, 2, 3, 4}},
      RedeemTicket{std::vector<uint8_t>(96, 0x5A)},
      Resume{std::vector<uint8_t>(limits::kToken, 0x11), 40},
  };
  const std::vector<ServerMessage> server = {
      Welcome{"eu", std::vector<uint8_t>(limits::kServerKey, 0x42), std::vector<uint8_t>(limits::kChallenge, 0x17)},
      Refused{"The server is full."},
      RoomList{true, {{"Warehouse", 3, 8, true, false, false, {{"mode", std::string("hostage")}}}}},
      RoomJoined{"Warehouse", options, false, 2, 1, {{1, "Lead", props}, {2, "Kilo-2", {}}}, "Levels/Warehouse"},
      RoomStateChanged{props, 6, true, false},
      ObjectsDestroyed{{100001, 100002}},
      RemoteCallRelayed{2, 100001, "Fire", {glm::quat(1.f, 0.f, 0.f, 0.f), 0.5f}},
      RoomTicket{"", 27961, std::vector<uint8_t>(96, 0x22)},
      ResumeToken{std::vector<uint8_t>(limits::kToken, 0x33), 10000},
      MemberAway{3, true},
  };
  // The number runs on across both lists so that no server frame overwrites a client frame: the
  // ten client messages become seed-0 to seed-9, the server ones seed-10 to seed-19.
  int n = 0;
  for (const auto& m : client) WriteSeed(dir, n++, Encode(m));
  for (const auto& m : server) WriteSeed(dir, n++, Encode(m));
}

}  // namespace

// libFuzzer calls this once before the first input, so exiting here writes the seeds without any
// fuzzing.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (const char* dir = std::getenv("WIRE_FUZZ_SEEDS")) {
    WriteSeeds(dir);
    std::exit(0);
  }
  return 0;
}

// Nothing in the input says which direction it belongs to, so the same bytes go through both
// decoders.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> input(data, size);
  Check<ClientMessage>(input, [](std::span<const uint8_t> b) { return DecodeClientMessage(b); });
  Check<ServerMessage>(input, [](std::span<const uint8_t> b) { return DecodeServerMessage(b); });
  return 0;
}
