/*
 * Checks the byte format of the client and server messages in both directions: what is encoded
 * decodes to the same message, the layout stays fixed, and input that breaks a rule is refused
 * with a text that says why. The sample lists hold at least one of each message and feed the round
 * trip, the truncation and the repeated-decode tests, so a new message belongs there first. Frame
 * builds bytes without the encoder, for the layout test and for malformed input. Many expected
 * error texts spell out the numbers in limits and must follow when a bound changes.
 */
#include "platform/net/WireCodec.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace bl::net {
namespace {

using ::testing::HasSubstr;

// NaN is unequal to itself, so it stays out of the sample lists, whose tests compare whole
// messages with ==. Infinities compare equal and may appear there.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Every property type, with values at the edges of their range.
Properties AllKinds() {
  // The text is given its length of 14 because it contains a zero byte: built from the literal
  // alone it would end after 12. The last entry has a key and a text of exactly the longest length
  // allowed, so a bound that is off by one refuses it.
  return {{"score", int32_t{std::numeric_limits<int32_t>::min()}},
          {"speed", -0.0f},
          {"far", kInf},
          {"ready", true},
          {"team", std::string("Blue \xC3\xA9quipe\0x", 14)},
          {"spawn", glm::vec3(1.5f, -2.f, 1e30f)},
          {"facing", glm::quat(0.5f, -0.5f, 0.5f, -0.5f)},
          {std::string(limits::kName, 'k'), std::string(limits::kText, 't')}};
}

MemberInfo Member(int32_t actor, std::string nick) {
  // The kills depend on the actor, 3 for actor 1 and 6 for actor 2, so members mixed up within a
  // list would compare unequal.
  return {actor, std::move(nick), {{"kills", int32_t{actor * 3}}, {"alive", false}}};
}

RoomOptions Options() {
  // The two flags differ, so a codec that swapped them would fail the comparison.
  return {12, false, true, AllKinds(), {"mode", "map", std::string(limits::kName, 'x')}};
}

struct ClientSample {
  std::string name;
  ClientMessage message;
};
struct ServerSample {
  std::string name;
  ServerMessage message;
};

// At least one of every client message; names are what MessageName must say.
std::vector<ClientSample> ClientSamples() {
  // Fields filled to their limit check that the bound itself is still allowed; the empty ones
  // check that a length of 0 is. Some numbers sit at the ends of the integer ranges, where a wrong
  // width or sign would show.
  return {
      {"Hello", Hello{65535, std::string(limits::kText, 'v'), "eu", "Kilo-1"}},
      {"Hello", Hello{}},
      {"JoinLobby", JoinLobby{}},
      {"LeaveLobby", LeaveLobby{}},
      {"CreateRoom", CreateRoom{"Warehouse", Options(), std::vector<uint8_t>(limits::kSealedPassword, 0x5A)}},
      {"JoinRoom", JoinRoom{"Warehouse", {1, 2, 3}}},
      {"JoinRoom", JoinRoom{"Warehouse", {}}},
      {"LeaveRoom", LeaveRoom{}},
      {"SetNickName", SetNickName{std::string(limits::kName, 'n')}},
      {"SetMemberProperties", SetMemberProperties{AllKinds()}},
      {"SetMemberProperties", SetMemberProperties{{{"x", int32_t{1}}}}},
      {"SetRoomProperties", SetRoomProperties{{{"round", int32_t{3}}, {"phase", std::string("breach")}}}},
      {"SetRoomState", SetRoomState{-1, false, true}},
      {"RequestMaster", RequestMaster{std::numeric_limits<int32_t>::max()}},
      {"Instantiate", Instantiate{"Swat/Officer", 2100007, {1.f, -2.5f, 1e-38f}, {0.f, 0.f, 1.f, 0.f}}},
      {"DestroyObject", DestroyObject{-7}},
      {"LoadLevel", LoadLevel{"Levels/Warehouse"}},
      {"RemoteCall", RemoteCall{100001, "Fire", RpcTarget::Member, 4, {int32_t{-3}, glm::vec3(0.f, kInf, -kInf)}}},
      {"RemoteCall", RemoteCall{5, "OpenDoor", RpcTarget::Others, 0, {glm::quat(1.f, 0.f, 0.f, 0.f), 0.25f}}},
      {"RemoteCall", RemoteCall{0, "", RpcTarget::All, 0, {}}},
      {"StateUpdate", StateUpdate{42, 0xFFFFFFFFu, std::vector<uint8_t>(limits::kStatePayload, 0xA5)}},
      {"StateUpdate", StateUpdate{42, 1, {}}},
      {"RedeemTicket", RedeemTicket{std::vector<uint8_t>(limits::kTicket, 0x5A)}},
      {"Resume", Resume{std::vector<uint8_t>(limits::kToken, 0x11), 0xFFFFFFFFu}},
  };
}

std::vector<ServerSample> ServerSamples() {
  // The two listings are opposite in all three flags, so a flag that was always read the same
  // would fail on one of them.
  RoomListing open{"Warehouse", 3, 8, true, false, false, {{"mode", std::string("hostage")}}};
  RoomListing gone{"Docks", 0, 0, false, true, true, {}};
  return {
      {"Welcome", Welcome{"us-west", std::vector<uint8_t>(limits::kServerKey, 7), std::vector<uint8_t>(limits::kChallenge, 9)}},
      {"Welcome", Welcome{"us-west", {}, {}}},
      {"Refused", Refused{std::string(limits::kText, 'r')}},
      {"LobbyJoined", LobbyJoined{}},
      {"RoomList", RoomList{true, {open, gone}}},
      {"RoomList", RoomList{false, {}}},
      {"RoomJoined", RoomJoined{"Warehouse", Options(), true, 2, 1,
                                {Member(1, "Lead"), Member(2, "Kilo-2")}, "Levels/Warehouse"}},
      {"CreateFailed", CreateFailed{"A room of that name exists."}},
      {"JoinFailed", JoinFailed{"The room is full.", JoinRefusal::Full}},
      {"JoinFailed", JoinFailed{"Wrong password.", JoinRefusal::WrongPassword}},
      {"RoomLeft", RoomLeft{}},
      {"MemberEntered", MemberEntered{Member(3, "Kilo-3")}},
      {"MemberLeft", MemberLeft{3}},
      {"MasterSwitched", MasterSwitched{2}},
      {"MemberPropertiesChanged", MemberPropertiesChanged{2, AllKinds()}},
      {"RoomStateChanged", RoomStateChanged{{{"round", int32_t{4}}}, 6, true, false}},
      {"Instantiated", Instantiated{2, "Swat/Officer", 200001, {-1.f, 0.f, 3.f}, {0.7f, 0.f, 0.7f, 0.f}}},
      {"ObjectsDestroyed", ObjectsDestroyed{{1, -2, 200001, std::numeric_limits<int32_t>::min()}}},
      {"ObjectsDestroyed", ObjectsDestroyed{std::vector<int32_t>(limits::kViewIds, 9)}},
      {"LevelLoad", LevelLoad{""}},
      {"RemoteCallRelayed", RemoteCallRelayed{2, 200001, "Fire", {glm::vec3(1.f, 2.f, 3.f), int32_t{7}}}},
      {"StateRelayed", StateRelayed{2, 200001, 77, {1, 2, 3, 0, 255}}},
      {"RoomTicket", RoomTicket{"", 27961, std::vector<uint8_t>(limits::kTicket, 0x22)}},
      {"RoomTicket", RoomTicket{std::string(limits::kText, 'h'), 65535, {}}},
      {"ResumeToken", ResumeToken{std::vector<uint8_t>(limits::kToken, 0x33), 10000}},
      {"Resumed", Resumed{12}},
      {"MemberAway", MemberAway{3, true}},
  };
}

// Takes either message variant. A failed encode is reported with its error and gives back what
// EncodeInto left, which is empty.
std::vector<uint8_t> EncodeOrFail(const auto& message) {
  std::vector<uint8_t> bytes;
  std::string error;
  EXPECT_TRUE(EncodeInto(message, bytes, &error)) << error;
  return bytes;
}

// Builds frames by hand, to pin the format and to forge what our encoder would never send.
struct Frame {
  std::vector<uint8_t> bytes;
  Frame& u8(uint8_t x) {
    bytes.push_back(x);
    return *this;
  }
  Frame& u32(uint32_t x) {
    // Lowest byte first whatever the machine's own order: 0x01020304 gives 04 03 02 01.
    for (int i = 0; i < 4; ++i) u8(static_cast<uint8_t>(x >> (8 * i)));
    return *this;
  }
  // The cast keeps the two's complement bits, so -2 becomes FE FF FF FF.
  Frame& i32(int32_t x) { return u32(static_cast<uint32_t>(x)); }
  // The float's bits unchanged, so NaN and infinity can be written too: 1.0 is 0x3F800000 and
  // gives 00 00 80 3F.
  Frame& f32(float x) { return u32(std::bit_cast<uint32_t>(x)); }
  Frame& varint(uint64_t n) {
    // Seven bits to a byte, lowest first, with the high bit set while more follow. 300 gives AC
    // 02: its low seven bits are 0x2C, plus 0x80, and 300 >> 7 is 2. Values below 0x80 skip the
    // loop and take one byte.
    for (; n >= 0x80; n >>= 7) u8(static_cast<uint8_t>(n) | 0x80);
    return u8(static_cast<uint8_t>(n));
  }
  Frame& text(std::string_view s) {
    varint(s.size());
    bytes.insert(bytes.end(), s.begin(), s.end());
    return *this;
  }
  // For bytes the other steps can't produce, such as a length that isn't in its shortest form.
  Frame& raw(std::initializer_list<uint8_t> b) {
    bytes.insert(bytes.end(), b);
    return *this;
  }
};

// Positions in the ClientMessage variant, which are also the first byte of a frame. They are
// written out rather than taken from the variant, so moving one of these messages breaks the tests
// instead of quietly changing the format.
constexpr uint8_t kHello = 0, kCreateRoom = 3, kSetMemberProperties = 7, kSetRoomState = 9, kInstantiate = 11,
                  kRemoteCall = 14, kStateUpdate = 15;
// The server's messages count from 0 again: 3 is RoomList here and CreateRoom above, so the reader
// must know which side sent the bytes.
constexpr uint8_t kRoomList = 3, kJoinFailed = 6, kInstantiated = 13, kObjectsDestroyed = 14, kRemoteCallRelayed = 16;

TEST(WireCodec, EveryMessageRoundTrips) {
  std::vector<bool> seenClient(std::variant_size_v<ClientMessage>), seenServer(std::variant_size_v<ServerMessage>);
  for (const auto& [name, message] : ClientSamples()) {
    SCOPED_TRACE(name);
    seenClient[message.index()] = true;
    EXPECT_EQ(MessageName(message), name);
    const auto bytes = EncodeOrFail(message);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], message.index());
    EXPECT_EQ(Encode(message), bytes);
    const auto decoded = DecodeClientMessage(bytes);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(*decoded.message, message);
    EXPECT_TRUE(decoded.error.empty());
  }
  for (const auto& [name, message] : ServerSamples()) {
    SCOPED_TRACE(name);
    seenServer[message.index()] = true;
    EXPECT_EQ(MessageName(message), name);
    const auto bytes = EncodeOrFail(message);
    ASSERT_FALSE(bytes.empty());
    EXPECT_EQ(bytes[0], message.index());
    const auto decoded = DecodeServerMessage(bytes);
    ASSERT_TRUE(decoded) << decoded.error;
    EXPECT_EQ(*decoded.message, message);
  }
  // Fails for a message that was added to the variant without a sample, which the loops above
  // could not notice.
  for (size_t i = 0; i < seenClient.size(); ++i) EXPECT_TRUE(seenClient[i]) << "no client sample of index " << i;
  for (size_t i = 0; i < seenServer.size(); ++i) EXPECT_TRUE(seenServer[i]) << "no server sample of index " << i;
}

// Other programs (the room server, tools) read these bytes: the layout must not drift.
TEST(WireCodec, LayoutIsLittleEndianWithVarintLengths) {
  // The view id has four different bytes and the member is negative, so byte order and sign both
  // show in the output.
  const RemoteCall call{0x01020304, "Fire", RpcTarget::Others, -2, {int32_t{5}, 1.0f}};
  // In order: message type, view id, method with its length, target 1 for Others, member -2,
  // argument count, then each argument behind a byte for its type, 0 for int32 and 1 for float.
  const auto expected = Frame{}
                            .u8(kRemoteCall)
                            .raw({0x04, 0x03, 0x02, 0x01})
                            .raw({4, 'F', 'i', 'r', 'e'})
                            .u8(1)
                            .raw({0xFE, 0xFF, 0xFF, 0xFF})
                            .u8(2)
                            .raw({0, 5, 0, 0, 0})
                            .raw({1, 0x00, 0x00, 0x80, 0x3F})
                            .bytes;
  EXPECT_EQ(Encode(ClientMessage{call}), expected);

  // A 200-byte text takes a two-byte length.
  const auto hello = Encode(ClientMessage{Hello{1, std::string(200, 'v'), "", ""}});
  ASSERT_GE(hello.size(), 5u);
  // Bytes 0 to 2 are the type and the two-byte protocol version, so the length starts at 3. 200
  // has 0x48 in its low seven bits, which with 0x80 gives C8, and 200 >> 7 leaves 1.
  EXPECT_EQ(hello[3], 0xC8);
  EXPECT_EQ(hello[4], 0x01);
}

TEST(WireCodec, NonFiniteValuesSurviveBitForBit) {
  // A quiet NaN with extra bits set, so a codec that replaced it by the usual 0x7FC00000 would be
  // caught.
  const float nan = std::bit_cast<float>(0x7FC01234u);
  const auto bytes = EncodeOrFail(ClientMessage{SetMemberProperties{{{"v", nan}, {"w", glm::vec3(kNaN, 0.f, 0.f)}}}});
  const auto decoded = DecodeClientMessage(bytes);
  ASSERT_TRUE(decoded) << decoded.error;
  const auto& props = std::get<SetMemberProperties>(*decoded.message).properties;
  // Compared as bits because NaN == NaN is false. Properties and call arguments may carry NaN,
  // while positions and rotations may not, as the malformed frames show.
  EXPECT_EQ(std::bit_cast<uint32_t>(std::get<float>(props.at("v"))), 0x7FC01234u);
  EXPECT_TRUE(std::isnan(std::get<glm::vec3>(props.at("w")).x));

  const auto call = DecodeClientMessage(EncodeOrFail(ClientMessage{RemoteCall{1, "Aim", RpcTarget::All, 0, {kNaN}}}));
  ASSERT_TRUE(call) << call.error;
  EXPECT_TRUE(std::isnan(std::get<float>(std::get<RemoteCall>(*call.message).args.at(0))));
}

TEST(WireCodec, EveryTruncationIsRefused) {
  auto check = [](const std::vector<uint8_t>& bytes, auto decode) {
    // Every length from 0 to one byte short. Cutting a frame anywhere must leave it incomplete,
    // which holds because each list and text announces its length in front.
    for (size_t n = 0; n < bytes.size(); ++n) {
      const auto result = decode(std::span(bytes.data(), n));
      EXPECT_FALSE(result.message.has_value()) << "prefix of " << n << " bytes";
      EXPECT_FALSE(result.error.empty()) << "prefix of " << n << " bytes";
    }
  };
  for (const auto& [name, message] : ClientSamples()) {
    SCOPED_TRACE(name);
    check(EncodeOrFail(message), [](auto b) { return DecodeClientMessage(b); });
  }
  for (const auto& [name, message] : ServerSamples()) {
    SCOPED_TRACE(name);
    check(EncodeOrFail(message), [](auto b) { return DecodeServerMessage(b); });
  }
}

struct Malformed {
  const char* what;
  bool server;
  std::vector<uint8_t> bytes;
  std::string error;  // a part of the expected error text
};

std::vector<Malformed> MalformedFrames() {
  // A RemoteCall that is complete up to the argument count; the caller appends the count and the
  // arguments.
  auto remoteCall = [](uint8_t target) {
    return Frame{}.u8(kRemoteCall).i32(1).text("Fire").u8(target).i32(0);
  };
  // All fields are valid except, as the caller chooses, the first coordinate of the position; the
  // last four floats are the rotation.
  auto instantiate = [](float x) {
    return Frame{}.u8(kInstantiate).text("Crate").i32(5).f32(x).f32(0).f32(0).f32(0).f32(0).f32(0).f32(1);
  };
  // A whole valid message with one byte too many behind it: the decoder must use up its input
  // exactly.
  auto trailing = Encode(ClientMessage{RemoteCall{1, "Fire", RpcTarget::All, 0, {int32_t{1}}}});
  trailing.push_back(0);
  // 18 and 22 are the first numbers past the two variants, which run from 0 to 17 and from 0 to
  // 21, so adding a message means raising them and their texts. A count is checked against its
  // bound and against the bytes left. Of the malformed lengths, 81 00 says 1 in two bytes where
  // one would do, and FF FF FF FF 1F carries 28 plus 5 bits, one more than 32. Keys must ascend
  // strictly, so a repeated key is refused as well.
  return {
      {"empty buffer", false, {}, "empty message."},
      {"empty buffer", true, {}, "empty message."},
      {"unknown client type", false, {18}, "unknown client message type 18."},
      {"unknown server type", true, {22}, "unknown server message type 22."},
      {"type 255", true, {255, 0, 0}, "unknown server message type 255."},
      {"larger than a message may be", false, std::vector<uint8_t>(limits::kMessage + 1, 0), "longer than " + std::to_string(limits::kMessage)},
      {"overlong text", false, Frame{}.u8(kHello).raw({1, 0}).text("").text("").varint(300).raw({'a', 'b'}).bytes,
       "Hello.nickName: text of 300 bytes is longer than 64."},
      {"text past the end", false, Frame{}.u8(kHello).raw({1, 0}).varint(200).raw({'a'}).bytes,
       "Hello.gameVersion: the message ends early."},
      {"count of 2^31 properties", false, Frame{}.u8(kSetMemberProperties).varint(1u << 31).bytes,
       "SetMemberProperties.properties: 2147483648 properties are more than 32."},
      {"count of 2^31 view ids", true, Frame{}.u8(kObjectsDestroyed).varint(1u << 31).bytes,
       "ObjectsDestroyed.viewIds: 2147483648 entries are more than 1024."},
      {"count larger than the bytes left", true, Frame{}.u8(kRoomList).u8(1).varint(512).raw({0, 0}).bytes,
       "RoomList.rooms: 512 entries announced but the message ends early."},
      {"length of six bytes", false, Frame{}.u8(kSetMemberProperties).raw({0x80, 0x80, 0x80, 0x80, 0x80, 0}).bytes,
       "SetMemberProperties.properties: the length prefix is malformed."},
      {"length beyond 32 bits", false, Frame{}.u8(kSetMemberProperties).raw({0xFF, 0xFF, 0xFF, 0xFF, 0x1F}).bytes,
       "length prefix is malformed"},
      {"length not in shortest form", false, Frame{}.u8(kSetMemberProperties).raw({0x81, 0x00}).bytes,
       "length prefix is malformed"},
      {"bool byte 2", false, Frame{}.u8(kSetRoomState).i32(4).u8(2).u8(1).bytes,
       "SetRoomState.isOpen: bool byte 2 is neither 0 nor 1."},
      {"bool byte 2 in a property", false, Frame{}.u8(kSetMemberProperties).varint(1).text("ready").u8(2).u8(2).bytes,
       "SetMemberProperties.properties[0].value: bool byte 2 is neither 0 nor 1."},
      {"bad property type", false, Frame{}.u8(kSetMemberProperties).varint(1).text("x").u8(6).i32(0).bytes,
       "SetMemberProperties.properties[0].value: property type 6 is unknown"},
      {"duplicate property key", false,
       Frame{}.u8(kSetMemberProperties).varint(2).text("x\n").u8(0).i32(1).text("x\n").u8(0).i32(2).bytes,
       "SetMemberProperties.properties[1].key: \"x\\x0a\" appears twice."},
      {"property keys out of order", false,
       Frame{}.u8(kSetMemberProperties).varint(2).text("b").u8(0).i32(1).text("a").u8(0).i32(2).bytes,
       "SetMemberProperties.properties[1].key: \"a\" comes after \"b\"; keys go in ascending byte order."},
      {"overlong property key in a nested struct", false,
       Frame{}.u8(kCreateRoom).text("Room").i32(4).u8(1).u8(1).varint(1).text(std::string(65, 'k')).bytes,
       "CreateRoom.options.properties[0].key: text of 65 bytes is longer than 64."},
      {"bad RpcTarget", false, remoteCall(3).varint(0).bytes, "RemoteCall.target: target 3 is unknown"},
      {"unknown join refusal", true, Frame{}.u8(kJoinFailed).text("No.").u8(3).bytes,
       "JoinFailed.refusal: refusal 3 is unknown (0 to 2)."},
      {"text value in rpc args", false, remoteCall(0).varint(1).u8(4).text("boom").bytes,
       "RemoteCall.args[0]: text is not allowed in remote-call arguments."},
      {"text value in relayed args", true,
       Frame{}.u8(kRemoteCallRelayed).i32(2).i32(1).text("Fire").varint(2).u8(0).i32(1).u8(4).text("x").bytes,
       "RemoteCallRelayed.args[1]: text is not allowed in remote-call arguments."},
      {"unknown arg type", false, remoteCall(0).varint(1).u8(9).i32(0).bytes, "RemoteCall.args[0]: argument type 9"},
      {"three args", false, remoteCall(0).varint(3).u8(0).i32(1).u8(0).i32(2).u8(0).i32(3).bytes,
       "RemoteCall.args: 3 arguments are more than 2."},
      {"payload over its bound", false, Frame{}.u8(kStateUpdate).i32(1).u32(1).varint(513).bytes,
       "StateUpdate.payload: 513 bytes are more than 512."},
      {"NaN in a position", false, instantiate(kNaN).bytes, "Instantiate.position: position is not finite."},
      {"infinity in a position", false, instantiate(-kInf).bytes, "Instantiate.position: position is not finite."},
      {"infinity in a rotation", true,
       Frame{}.u8(kInstantiated).i32(2).text("Crate").i32(5).f32(0).f32(0).f32(0).f32(0).f32(kInf).f32(0).f32(1).bytes,
       "Instantiated.rotation: rotation is not finite."},
      {"trailing byte", false, trailing, "RemoteCall: 1 byte left over after the message."},
  };
}

TEST(WireCodec, MalformedInputIsRefusedWithAReason) {
  for (const auto& c : MalformedFrames()) {
    SCOPED_TRACE(c.what);
    if (c.server) {
      const auto result = DecodeServerMessage(c.bytes);
      EXPECT_FALSE(result.message.has_value());
      EXPECT_THAT(result.error, HasSubstr(c.error));
    } else {
      const auto result = DecodeClientMessage(c.bytes);
      EXPECT_FALSE(result.message.has_value());
      EXPECT_THAT(result.error, HasSubstr(c.error));
    }
  }
}

// The sender learns about a message the other side would refuse, with the same words.
TEST(WireCodec, EncoderRefusesWhatTheDecoderWould) {
  // Every part is within its own bound, yet the whole is too large: 512 rooms with 8 texts of 256
  // bytes are 1048576 bytes before any key or name.
  RoomList huge{true, {}};
  for (int i = 0; i < 512; ++i) {
    Properties published;
    for (size_t k = 0; k < limits::kLobbyKeys; ++k) published["mode" + std::to_string(k)] = std::string(limits::kText, 'm');
    huge.rooms.push_back({std::string(limits::kName, 'r'), 1, 2, true, false, false, published});
  }
  Properties tooMany;
  // The <= makes one more than allowed: 33 entries for a bound of 32.
  for (size_t i = 0; i <= limits::kProperties; ++i) tooMany["k" + std::to_string(i)] = int32_t(i);

  struct Case {
    const char* what;
    // A variant of the two variants, so one table holds cases for both directions.
    std::variant<ClientMessage, ServerMessage> message;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"long method", ClientMessage{RemoteCall{1, std::string(300, 'm'), RpcTarget::All, 0, {}}},
       "RemoteCall.method: text of 300 bytes is longer than 64."},
      {"text arg", ClientMessage{RemoteCall{1, "Say", RpcTarget::All, 0, {int32_t{1}, std::string("hi")}}},
       "RemoteCall.args[1]: text is not allowed in remote-call arguments."},
      {"three args", ServerMessage{RemoteCallRelayed{1, 1, "Fire", {1, 2, 3}}},
       "RemoteCallRelayed.args: 3 arguments are more than 2."},
      {"bad target", ClientMessage{RemoteCall{1, "Fire", static_cast<RpcTarget>(7), 0, {}}},
       "RemoteCall.target: target 7 is unknown."},
      {"NaN position", ClientMessage{Instantiate{"Crate", 1, {0.f, kNaN, 0.f}, {}}},
       "Instantiate.position: position is not finite."},
      {"infinite rotation", ServerMessage{Instantiated{1, "Crate", 1, {}, {kInf, 0.f, 0.f, 0.f}}},
       "Instantiated.rotation: rotation is not finite."},
      {"too many properties", ClientMessage{SetRoomProperties{tooMany}},
       "SetRoomProperties.properties: 33 properties are more than 32."},
      {"long text property", ServerMessage{MemberEntered{{1, "A", {{"bio", std::string(257, 'b')}}}}},
       "MemberEntered.member.properties[0].value: text of 257 bytes is longer than 256."},
      {"lobby properties over the lobby keys", ServerMessage{RoomList{true, {{"R", 1, 2, true, false, false, tooMany}}}},
       "RoomList.rooms[0].lobbyProperties: 33 properties are more than 8."},
      {"too many lobby keys", ClientMessage{CreateRoom{"R", {0, true, true, {}, std::vector<std::string>(9, "k")}, {}}},
       "CreateRoom.options.lobbyKeys: 9 entries are more than 8."},
      {"a sealed password over its bound",
       ClientMessage{JoinRoom{"R", std::vector<uint8_t>(limits::kSealedPassword + 1, 1)}},
       "JoinRoom.sealedPassword: 129 bytes are more than 128."},
      {"a public key over its bound", ServerMessage{Welcome{"eu", std::vector<uint8_t>(limits::kServerKey + 1, 1), {}}},
       "Welcome.publicKey: 33 bytes are more than 32."},
      {"too many members", ServerMessage{RoomJoined{"R", {}, false, 1, 1, std::vector<MemberInfo>(17), ""}},
       "RoomJoined.members: 17 entries are more than 16."},
      {"long payload", ClientMessage{StateUpdate{1, 1, std::vector<uint8_t>(513)}},
       "StateUpdate.payload: 513 bytes are more than 512."},
      {"too many view ids", ServerMessage{ObjectsDestroyed{std::vector<int32_t>(limits::kViewIds + 1)}},
       "ObjectsDestroyed.viewIds: 1025 entries are more than 1024."},
      {"larger than a message", ServerMessage{huge},
       "bytes are more than a message may have (" + std::to_string(limits::kMessage) + ")."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Filled beforehand so that the check below shows a failed encode empties the buffer, and a
    // caller can't send the old bytes by mistake.
    std::vector<uint8_t> out{1, 2, 3};
    std::string error;
    // Takes off the outer variant only; m is then a ClientMessage or a ServerMessage, which picks
    // the overload.
    std::visit(
        [&](const auto& m) {
          EXPECT_TRUE(Encode(m).empty());
          EXPECT_FALSE(EncodeInto(m, out, &error));
        },
        c.message);
    EXPECT_TRUE(out.empty());
    EXPECT_THAT(error, HasSubstr(c.error));
  }
}

// The hub decodes into one message again and again; nothing of the last one may leak into the next.
TEST(WireCodec, DecodeIntoLeavesNothingOfThePreviousMessage) {
  // The message out lives through all the pairs; a fresh one for each would hide leftovers. The
  // argument passed for it gives the type and an empty start.
  auto check = [](const auto& samples, auto out) {
    std::string error;
    // All ordered pairs, each sample after itself included: 24 client samples make 576 pairs and
    // 27 server samples 729. Pairs of one type matter too: JoinRoom with {1, 2, 3} followed by
    // JoinRoom with {} must end up with no bytes.
    for (const auto& previous : samples) {
      for (const auto& next : samples) {
        ASSERT_TRUE(DecodeInto(EncodeOrFail(previous.message), out, error)) << error;
        ASSERT_TRUE(DecodeInto(EncodeOrFail(next.message), out, error)) << error;
        EXPECT_EQ(out, next.message) << previous.name << " then " << next.name;
      }
    }
    EXPECT_FALSE(DecodeInto({}, out, error));
    EXPECT_EQ(error, "empty message.");
  };
  check(ClientSamples(), ClientMessage{});
  check(ServerSamples(), ServerMessage{});
}

}  // namespace
}  // namespace bl::net
