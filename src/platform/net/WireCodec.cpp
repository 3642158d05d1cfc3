/*
 * Turns messages into bytes and back: one type byte, which is the message's index in its variant,
 * then the fields in a fixed order. One Fields template per struct lists those fields, and three
 * visitors run through it. To encode, EncodeAny runs the Sizer, which checks the bounds and adds
 * up the length, then the Writer, which relies on those checks and fills a buffer of that length.
 * To decode, DecodeAny picks a function by the type byte and runs the Reader, which checks each
 * read itself. The first error stops the message and names the field at fault.
 */
#include "platform/net/WireCodec.h"

#include <array>
#include <bit>
#include <cassert>
#include <cmath>
#include <concepts>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>
#include <variant>

namespace bl::net {
namespace {

// ---- the fields of every message, declared once ---------------------------------------------
// V is the Sizer (measures and checks bounds), the Writer or the Reader below. M is the struct,
// const when encoding.

template <class M, class T>
concept Is = std::same_as<std::remove_const_t<M>, T>;

// Is<MemberInfo> accepts the struct both const and not, so one definition serves encoding and
// decoding. The order of the calls is the order on the wire: moving, adding or dropping one
// changes the format for both ends. The quoted names appear in errors and are not sent.
template <class V, Is<MemberInfo> M>
void Fields(V& v, M& m) {
  v("actor", m.actor);
  v.Text("nickName", m.nickName, limits::kName);
  v.Props("properties", m.properties, limits::kProperties);
}
template <class V, Is<RoomListing> M>
void Fields(V& v, M& m) {
  v.Text("name", m.name, limits::kName);
  v("memberCount", m.memberCount);
  v("maxPlayers", m.maxPlayers);
  v("isOpen", m.isOpen);
  v("isPrivate", m.isPrivate);
  v("removedFromList", m.removedFromList);
  // A room publishes at most kLobbyKeys of its properties.
  v.Props("lobbyProperties", m.lobbyProperties, limits::kLobbyKeys);
}
template <class V, Is<RoomOptions> M>
void Fields(V& v, M& m) {
  v("maxPlayers", m.maxPlayers);
  v("isOpen", m.isOpen);
  v("isVisible", m.isVisible);
  v.Props("properties", m.properties, limits::kProperties);
  // The key has an empty name because List has already put lobbyKeys and the index into the error
  // path, and Fail adds nothing for an empty field name.
  v.List("lobbyKeys", m.lobbyKeys, limits::kLobbyKeys, [](V& v, auto& key) { v.Text("", key, limits::kName); });
}

// Client to server.
template <class V, Is<Hello> M>
void Fields(V& v, M& m) {
  v("protocol", m.protocol);
  v.Text("gameVersion", m.gameVersion, limits::kText);
  v.Text("region", m.region, limits::kName);
  v.Text("nickName", m.nickName, limits::kName);
}
// A message without fields is its type byte alone; DecodeAny refuses any byte that follows it.
template <class V, Is<JoinLobby> M>
void Fields(V&, M&) {}
template <class V, Is<LeaveLobby> M>
void Fields(V&, M&) {}
template <class V, Is<CreateRoom> M>
void Fields(V& v, M& m) {
  v.Text("name", m.name, limits::kName);
  // Struct puts no length or marker on the wire: the fields of the options follow the name
  // directly, and the sealed password follows them.
  v.Struct("options", m.options);
  v.Bytes("sealedPassword", m.sealedPassword, limits::kSealedPassword);
}
template <class V, Is<JoinRoom> M>
void Fields(V& v, M& m) {
  v.Text("name", m.name, limits::kName);
  v.Bytes("sealedPassword", m.sealedPassword, limits::kSealedPassword);
}
template <class V, Is<LeaveRoom> M>
void Fields(V&, M&) {}
template <class V, Is<SetNickName> M>
void Fields(V& v, M& m) {
  v.Text("nickName", m.nickName, limits::kName);
}
template <class V, Is<SetMemberProperties> M>
void Fields(V& v, M& m) {
  v.Props("properties", m.properties, limits::kProperties);
}
template <class V, Is<SetRoomProperties> M>
void Fields(V& v, M& m) {
  v.Props("properties", m.properties, limits::kProperties);
}
template <class V, Is<SetRoomState> M>
void Fields(V& v, M& m) {
  v("maxPlayers", m.maxPlayers);
  v("isOpen", m.isOpen);
  v("isVisible", m.isVisible);
}
template <class V, Is<RequestMaster> M>
void Fields(V& v, M& m) {
  v("actor", m.actor);
}
template <class V, Is<Instantiate> M>
void Fields(V& v, M& m) {
  v.Text("templateName", m.templateName, limits::kName);
  v("viewId", m.viewId);
  v.Position("position", m.position);
  v.Rotation("rotation", m.rotation);
}
template <class V, Is<DestroyObject> M>
void Fields(V& v, M& m) {
  v("viewId", m.viewId);
}
template <class V, Is<LoadLevel> M>
void Fields(V& v, M& m) {
  v.Text("level", m.level, limits::kName);
}
template <class V, Is<RemoteCall> M>
void Fields(V& v, M& m) {
  v("viewId", m.viewId);
  v.Text("method", m.method, limits::kName);
  // targetActor is sent whatever the target is. No field in these lists depends on the value of
  // another, which is what lets one list serve all three visitors.
  v("target", m.target);
  v("targetActor", m.targetActor);
  v.Args("args", m.args);
}
template <class V, Is<StateUpdate> M>
void Fields(V& v, M& m) {
  v("viewId", m.viewId);
  v("sequence", m.sequence);
  // The payload is opaque here: its length is checked, its content is passed on as it stands.
  v.Bytes("payload", m.payload, limits::kStatePayload);
}
template <class V, Is<RedeemTicket> M>
void Fields(V& v, M& m) {
  v.Bytes("ticket", m.ticket, limits::kTicket);
}
template <class V, Is<Resume> M>
void Fields(V& v, M& m) {
  // Only the upper bound is checked here. RoomHost::SessionOf later refuses a token that is not
  // exactly kResumeTokenBytes long.
  v.Bytes("token", m.token, limits::kToken);
  v("received", m.received);
}

// Server to client.
template <class V, Is<Welcome> M>
void Fields(V& v, M& m) {
  v.Text("region", m.region, limits::kName);
  v.Bytes("publicKey", m.publicKey, limits::kServerKey);
  v.Bytes("challenge", m.challenge, limits::kChallenge);
}
template <class V, Is<Refused> M>
void Fields(V& v, M& m) {
  v.Text("reason", m.reason, limits::kText);
}
template <class V, Is<LobbyJoined> M>
void Fields(V&, M&) {}
template <class V, Is<RoomList> M>
void Fields(V& v, M& m) {
  v("full", m.full);
  // Calls Fields rather than Struct, because List has already pushed the path segment for this
  // entry; Struct would add a second one to every error.
  v.List("rooms", m.rooms, limits::kListedRooms, [](V& v, auto& room) { Fields(v, room); });
}
template <class V, Is<RoomJoined> M>
void Fields(V& v, M& m) {
  v.Text("name", m.name, limits::kName);
  v.Struct("options", m.options);
  v("isPrivate", m.isPrivate);
  v("localActor", m.localActor);
  v("masterActor", m.masterActor);
  v.List("members", m.members, limits::kMembers, [](V& v, auto& member) { Fields(v, member); });
  v.Text("level", m.level, limits::kName);
}
template <class V, Is<CreateFailed> M>
void Fields(V& v, M& m) {
  v.Text("reason", m.reason, limits::kText);
}
template <class V, Is<JoinFailed> M>
void Fields(V& v, M& m) {
  v.Text("reason", m.reason, limits::kText);
  v("refusal", m.refusal);
}
template <class V, Is<RoomLeft> M>
void Fields(V&, M&) {}
template <class V, Is<MemberEntered> M>
void Fields(V& v, M& m) {
  v.Struct("member", m.member);
}
template <class V, Is<MemberLeft> M>
void Fields(V& v, M& m) {
  v("actor", m.actor);
}
template <class V, Is<MasterSwitched> M>
void Fields(V& v, M& m) {
  v("actor", m.actor);
}
template <class V, Is<MemberPropertiesChanged> M>
void Fields(V& v, M& m) {
  v("actor", m.actor);
  v.Props("changed", m.changed, limits::kProperties);
}
template <class V, Is<RoomStateChanged> M>
void Fields(V& v, M& m) {
  v.Props("changed", m.changed, limits::kProperties);
  v("maxPlayers", m.maxPlayers);
  v("isOpen", m.isOpen);
  v("isVisible", m.isVisible);
}
template <class V, Is<Instantiated> M>
void Fields(V& v, M& m) {
  v("owner", m.owner);
  v.Text("templateName", m.templateName, limits::kName);
  v("viewId", m.viewId);
  v.Position("position", m.position);
  v.Rotation("rotation", m.rotation);
}
template <class V, Is<ObjectsDestroyed> M>
void Fields(V& v, M& m) {
  v.List("viewIds", m.viewIds, limits::kViewIds, [](V& v, auto& id) { v("", id); });
}
template <class V, Is<LevelLoad> M>
void Fields(V& v, M& m) {
  v.Text("level", m.level, limits::kName);
}
template <class V, Is<RemoteCallRelayed> M>
void Fields(V& v, M& m) {
  v("sender", m.sender);
  v("viewId", m.viewId);
  v.Text("method", m.method, limits::kName);
  v.Args("args", m.args);
}
template <class V, Is<StateRelayed> M>
void Fields(V& v, M& m) {
  v("sender", m.sender);
  v("viewId", m.viewId);
  v("sequence", m.sequence);
  v.Bytes("payload", m.payload, limits::kStatePayload);
}
template <class V, Is<RoomTicket> M>
void Fields(V& v, M& m) {
  v.Text("host", m.host, limits::kText);
  v("port", m.port);
  v.Bytes("ticket", m.ticket, limits::kTicket);
}
template <class V, Is<ResumeToken> M>
void Fields(V& v, M& m) {
  v.Bytes("token", m.token, limits::kToken);
  v("graceMs", m.graceMs);
}
template <class V, Is<Resumed> M>
void Fields(V& v, M& m) {
  v("received", m.received);
}
template <class V, Is<MemberAway> M>
void Fields(V& v, M& m) {
  v("actor", m.actor);
  v("away", m.away);
}

// ---- names ----------------------------------------------------------------------------------

template <class T>
constexpr std::string_view kName{};
// The name is the struct's own, made by #T, so renaming a struct changes the error texts but not
// the bytes. The order of the lines below does not matter, since names are looked up by type.
#define BL_MESSAGE_NAME(T) \
  template <>              \
  constexpr std::string_view kName<T> = #T;
BL_MESSAGE_NAME(Hello)
BL_MESSAGE_NAME(JoinLobby)
BL_MESSAGE_NAME(LeaveLobby)
BL_MESSAGE_NAME(CreateRoom)
BL_MESSAGE_NAME(JoinRoom)
BL_MESSAGE_NAME(LeaveRoom)
BL_MESSAGE_NAME(SetNickName)
BL_MESSAGE_NAME(SetMemberProperties)
BL_MESSAGE_NAME(SetRoomProperties)
BL_MESSAGE_NAME(SetRoomState)
BL_MESSAGE_NAME(RequestMaster)
BL_MESSAGE_NAME(Instantiate)
BL_MESSAGE_NAME(DestroyObject)
BL_MESSAGE_NAME(LoadLevel)
BL_MESSAGE_NAME(RemoteCall)
BL_MESSAGE_NAME(StateUpdate)
BL_MESSAGE_NAME(Welcome)
BL_MESSAGE_NAME(Refused)
BL_MESSAGE_NAME(LobbyJoined)
BL_MESSAGE_NAME(RoomList)
BL_MESSAGE_NAME(RoomJoined)
BL_MESSAGE_NAME(CreateFailed)
BL_MESSAGE_NAME(JoinFailed)
BL_MESSAGE_NAME(RoomLeft)
BL_MESSAGE_NAME(MemberEntered)
BL_MESSAGE_NAME(MemberLeft)
BL_MESSAGE_NAME(MasterSwitched)
BL_MESSAGE_NAME(MemberPropertiesChanged)
BL_MESSAGE_NAME(RoomStateChanged)
BL_MESSAGE_NAME(Instantiated)
BL_MESSAGE_NAME(ObjectsDestroyed)
BL_MESSAGE_NAME(LevelLoad)
BL_MESSAGE_NAME(RemoteCallRelayed)
BL_MESSAGE_NAME(StateRelayed)
BL_MESSAGE_NAME(RedeemTicket)
BL_MESSAGE_NAME(Resume)
BL_MESSAGE_NAME(RoomTicket)
BL_MESSAGE_NAME(ResumeToken)
BL_MESSAGE_NAME(Resumed)
BL_MESSAGE_NAME(MemberAway)
#undef BL_MESSAGE_NAME

template <class Variant, size_t... I>
constexpr auto NamesOf(std::index_sequence<I...>) {
  // A message added to a variant without its BL_MESSAGE_NAME line keeps the empty primary kName,
  // and the build stops here. The array follows the variant's order, so the type byte indexes it
  // directly.
  static_assert((!kName<std::variant_alternative_t<I, Variant>>.empty() && ...), "a message without a name");
  return std::array<std::string_view, sizeof...(I)>{kName<std::variant_alternative_t<I, Variant>>...};
}
template <class Variant>
constexpr auto kNames = NamesOf<Variant>(std::make_index_sequence<std::variant_size_v<Variant>>{});

// ---- helpers shared by the visitors ---------------------------------------------------------

constexpr size_t VarintSize(size_t n) {
  // Each byte carries seven bits of the number: 0 to 127 take one byte, and 300 takes two, since
  // 300 >> 7 is 2 and the loop ends. This must agree with Writer::Varint, because the buffer is
  // sized from it.
  size_t size = 1;
  while (n >= 0x80) {
    n >>= 7;
    ++size;
  }
  return size;
}

// One NaN or infinite component is enough to refuse the whole value. The Sizer asks this before
// sending and the Reader after reading, so neither end passes such a value on.
bool Finite(const glm::vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool Finite(const glm::quat& q) {
  return std::isfinite(q.x) && std::isfinite(q.y) && std::isfinite(q.z) && std::isfinite(q.w);
}

std::string TooLong(size_t size, size_t bound) {
  return "text of " + std::to_string(size) + " bytes is longer than " + std::to_string(bound);
}
std::string TooMany(size_t count, size_t bound, const char* what) {
  return std::to_string(count) + " " + what + " are more than " + std::to_string(bound);
}

// Keys come from the network and end up in logs: control bytes are shown, not sent on.
std::string Quoted(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "\"";
  for (const char c : text) {
    // char may be signed; without the cast, bytes from 0x80 up would be negative, count as below
    // 0x20 and give a wrong index into kHex.
    const auto b = static_cast<uint8_t>(c);
    // A newline comes out as \x0a. The quote and the backslash are escaped too, so that a key
    // cannot appear to end early or imitate an escape. Bytes from 0x80 up pass unchanged, which
    // keeps UTF-8 text readable.
    if (b < 0x20 || b == 0x7F || c == '"' || c == '\\') {
      out += "\\x";
      out += kHex[b >> 4];
      out += kHex[b & 0xF];
    } else {
      out += c;
    }
  }
  return out + '"';
}

constexpr uint8_t kPropertyTypes = std::variant_size_v<PropertyValue>;
constexpr uint8_t kTextValue = static_cast<uint8_t>(ValueType::String);
// One-byte enumerations and their last value: anything above it is refused.
template <class T>
constexpr uint8_t kLastOf = 0;
// This works while the enumerators run from 0 to the last without gaps. One added after Member
// must be named here, or the Sizer and the Reader both refuse it.
template <>
constexpr uint8_t kLastOf<RpcTarget> = static_cast<uint8_t>(RpcTarget::Member);
template <>
constexpr uint8_t kLastOf<JoinRefusal> = static_cast<uint8_t>(JoinRefusal::WrongPassword);
template <class T>
constexpr const char* kNounOf = "value";
template <>
constexpr const char* kNounOf<RpcTarget> = "target";
template <>
constexpr const char* kNounOf<JoinRefusal> = "refusal";
// An enumeration has to be listed here to be a field at all; otherwise the visitors' static_assert
// stops the build. It also needs its own kLastOf, since the primary one lets only 0 through.
template <class T>
concept WireEnum = std::is_same_v<T, RpcTarget> || std::is_same_v<T, JoinRefusal>;
// Text is the last alternative of Value, and Args refuses it in a case of its own. An alternative
// added to Value stops the build here, as a reminder that Args in the Sizer, the Writer and the
// Reader each need a case for it.
static_assert(std::variant_size_v<Value> == kTextValue + 1, "remote-call args are every Value type but text");

// Where in the message a visitor is, so that an error can name the field: "RoomList.rooms[3].name".
class Walker {
 public:
  explicit Walker(std::string_view message) : message_(message) {}
  bool failed() const { return failed_; }
  std::string& error() { return error_; }

 protected:
  void Push(const char* name) {
    // Levels beyond kDepth are counted but not stored, so each Pop still matches its Push. An
    // index of -1 means no entry yet, and Fail then prints the name without brackets.
    if (depth_ < kDepth) path_[depth_] = {name, -1};
    ++depth_;
  }
  void Index(size_t i) {
    // Changes the innermost segment in place, so a loop calls it for each entry without another
    // Push.
    if (depth_ > 0 && depth_ <= kDepth) path_[depth_ - 1].index = static_cast<int64_t>(i);
  }
  void Pop() { --depth_; }

  // The first error wins; what follows it is usually a consequence. Kept out of line so that
  // the checks in the hot paths stay small.
  [[gnu::cold, gnu::noinline]] void Fail(const char* field, std::string_view problem) {
    if (failed_) return;
    failed_ = true;
    error_.assign(message_);
    // For a bad key in a joined room, the segments {"members", 2} and {"properties", 0} with the
    // field "key" give "RoomJoined.members[2].properties[0].key: ", followed by the problem and a
    // full stop.
    for (size_t i = 0; i < depth_ && i < kDepth; ++i) {
      error_ += '.';
      error_ += path_[i].name;
      if (path_[i].index >= 0) error_ += '[' + std::to_string(path_[i].index) + ']';
    }
    if (*field != '\0') {
      error_ += '.';
      error_ += field;
    }
    error_ += ": ";
    error_ += problem;
    error_ += '.';
  }

  bool failed_ = false;

 private:
  struct Segment {
    const char* name;
    int64_t index;
  };
  static constexpr size_t kDepth = 6;  // deeper than any message nests
  // A view into the static kNames table, so it stays valid as long as the visitor does. The
  // segment names are string literals and are not copied either.
  std::string_view message_;
  std::array<Segment, kDepth> path_;  // left uninitialised: only [0, depth_) is read
  size_t depth_ = 0;
  std::string error_;
};

// ---- encoding: measure and check, then write into a buffer of exactly that size -------------

class Sizer : public Walker {
 public:
  using Walker::Walker;
  size_t size() const { return size_; }

  template <class T>
  void operator()(const char* name, const T& x) {
    if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t>) {
      size_ += 4;
    } else if constexpr (std::is_same_v<T, uint16_t>) {
      size_ += 2;
    } else if constexpr (std::is_same_v<T, bool>) {
      size_ += 1;
    } else if constexpr (WireEnum<T>) {
      // The sender is held to the same range as the receiver, so a value cast from a stray number
      // fails here and not at the other end.
      if (static_cast<uint8_t>(x) > kLastOf<T>) Fail(name, std::string(kNounOf<T>) + " " + std::to_string(static_cast<int>(x)) + " is unknown");
      size_ += 1;
    } else {
      // The condition depends on T, so it fires only when a field of an unlisted type is really
      // used. Such a field, a uint64_t for instance, stops the build instead of being narrowed
      // silently.
      static_assert(!sizeof(T), "no wire form for this field type");
    }
  }
  void Position(const char* name, const glm::vec3& p) {
    if (!Finite(p)) Fail(name, "position is not finite");
    size_ += 12;
  }
  void Rotation(const char* name, const glm::quat& q) {
    if (!Finite(q)) Fail(name, "rotation is not finite");
    size_ += 16;
  }
  void Text(const char* name, const std::string& s, size_t bound) {
    // A failure leaves size_ too small, which does no harm: EncodeAny drops the size once failed()
    // is true. The text "Ana" adds 4 bytes, one for the length and three for the letters.
    if (s.size() > bound) return Fail(name, TooLong(s.size(), bound));
    size_ += VarintSize(s.size()) + s.size();
  }
  void Bytes(const char* name, const std::vector<uint8_t>& bytes, size_t bound) {
    if (bytes.size() > bound) return Fail(name, TooMany(bytes.size(), bound, "bytes"));
    size_ += VarintSize(bytes.size()) + bytes.size();
  }
  template <class T>
  void Struct(const char* name, const T& s) {
    Push(name);
    Fields(*this, s);
    Pop();
  }
  template <class T, class Each>
  void List(const char* name, const std::vector<T>& list, size_t bound, Each each) {
    // Checked before Push, so that the error names the list itself and not an entry of it.
    if (list.size() > bound) return Fail(name, TooMany(list.size(), bound, "entries"));
    size_ += VarintSize(list.size());
    Push(name);
    for (size_t i = 0; i < list.size() && !failed_; ++i) {
      Index(i);
      each(*this, list[i]);
    }
    Pop();
  }
  void Props(const char* name, const Properties& props, size_t bound) {
    if (props.size() > bound) return Fail(name, TooMany(props.size(), bound, "properties"));
    size_ += VarintSize(props.size());
    Push(name);
    size_t i = 0;
    for (const auto& [key, value] : props) {
      Index(i++);
      Text("key", key, limits::kName);
      size_ += 1;
      // The variant index is the type byte on the wire: int32, float, bool, text, vec3 and
      // quaternion, from 0 to 5. These sizes must match what Writer::Props writes and GetProperty
      // reads; a difference would put the Writer's end off the buffer's.
      switch (value.index()) {
        case 0: size_ += 4; break;
        case 1: size_ += 4; break;
        case 2: size_ += 1; break;
        case 3: Text("value", *std::get_if<std::string>(&value), limits::kText); break;
        case 4: size_ += 12; break;
        case 5: size_ += 16; break;
        // Reached by a variant left valueless by an exception, whose index is variant_npos and
        // could not be sent as a type.
        default: Fail("value", "the value is empty"); break;
      }
      if (failed_) break;
    }
    Pop();
  }
  void Args(const char* name, const std::vector<Value>& args) {
    if (args.size() > limits::kRpcArgs) return Fail(name, TooMany(args.size(), limits::kRpcArgs, "arguments"));
    size_ += VarintSize(args.size());
    Push(name);
    for (size_t i = 0; i < args.size(); ++i) {
      Index(i);
      size_ += 1;
      // These numbers are not those of Props: Value has no bool, so 2 is a vec3 here and a bool
      // there, and 3 is a quaternion here and text there.
      switch (args[i].index()) {
        case 0: size_ += 4; break;
        case 1: size_ += 4; break;
        case 2: size_ += 12; break;
        case 3: size_ += 16; break;
        case kTextValue: Fail("", "text is not allowed in remote-call arguments"); break;
        default: Fail("", "the value is empty"); break;
      }
    }
    Pop();
  }

 private:
  size_t size_ = 0;
};

// Writes what the Sizer measured and checked; no bounds are checked here.
class Writer {
 public:
  explicit Writer(uint8_t* out) : p_(out) {}
  uint8_t* end() const { return p_; }

  template <class T>
  void operator()(const char*, const T& x) {
    if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t>) {
      Put32(static_cast<uint32_t>(x));
    } else if constexpr (std::is_same_v<T, uint16_t>) {
      // Low byte first, as with the 32-bit fields: 0x1234 goes out as 0x34, 0x12, whatever the
      // byte order of the machine.
      p_[0] = static_cast<uint8_t>(x);
      p_[1] = static_cast<uint8_t>(x >> 8);
      p_ += 2;
    } else if constexpr (std::is_same_v<T, bool> || WireEnum<T>) {
      *p_++ = static_cast<uint8_t>(x);
    } else {
      static_assert(!sizeof(T), "no wire form for this field type");
    }
  }
  void Position(const char*, const glm::vec3& v) { Put(v); }
  void Rotation(const char*, const glm::quat& q) { Put(q); }
  void Text(const char*, const std::string& s, size_t) { PutBytes(s.data(), s.size()); }
  void Bytes(const char*, const std::vector<uint8_t>& b, size_t) { PutBytes(b.data(), b.size()); }
  template <class T>
  void Struct(const char*, const T& s) {
    Fields(*this, s);
  }
  template <class T, class Each>
  void List(const char*, const std::vector<T>& list, size_t, Each each) {
    Varint(list.size());
    for (const T& element : list) each(*this, element);
  }
  void Props(const char*, const Properties& props, size_t) {
    Varint(props.size());
    for (const auto& [key, value] : props) {
      PutBytes(key.data(), key.size());
      *p_++ = static_cast<uint8_t>(value.index());
      std::visit(
          [this](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            // Text carries its own length. A bool needs its own branch because Put would promote
            // it to int32_t and write four bytes where the Sizer counted one.
            if constexpr (std::is_same_v<T, std::string>) {
              PutBytes(x.data(), x.size());
            } else if constexpr (std::is_same_v<T, bool>) {
              *p_++ = x ? 1 : 0;
            } else {
              Put(x);
            }
          },
          value);
    }
  }
  void Args(const char*, const std::vector<Value>& args) {
    Varint(args.size());
    for (const Value& arg : args) {
      *p_++ = static_cast<uint8_t>(arg.index());
      // A text argument would match none of these and leave a type byte with no value after it.
      // That cannot happen after the Sizer's pass, which fails the message first.
      if (const auto* i = std::get_if<int32_t>(&arg)) {
        Put(*i);
      } else if (const auto* f = std::get_if<float>(&arg)) {
        Put(*f);
      } else if (const auto* v = std::get_if<glm::vec3>(&arg)) {
        Put(*v);
      } else if (const auto* q = std::get_if<glm::quat>(&arg)) {
        Put(*q);
      }
    }
  }

 private:
  // One store rather than four: byte stores may alias p_ itself, which forces a reload each time.
  void Put32(uint32_t x) {
    // The wire is little-endian, so a big-endian machine swaps first. memcpy is used because p_
    // may stand at any address, aligned or not.
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap32(x);
    std::memcpy(p_, &x, 4);
    p_ += 4;
  }
  void Put(int32_t x) { Put32(static_cast<uint32_t>(x)); }
  // The bits go out unchanged, so the other end gets exactly the same float, including the sign of
  // a zero.
  void Put(float f) { Put32(std::bit_cast<uint32_t>(f)); }
  void Put(const glm::vec3& v) {
    Put(v.x);
    Put(v.y);
    Put(v.z);
  }
  void Put(const glm::quat& q) {
    // The parts are written by name in the order x, y, z, w, so the order in which glm keeps them
    // in memory has no effect on the wire. Reader::Get reads them in the same order.
    Put(q.x);
    Put(q.y);
    Put(q.z);
    Put(q.w);
  }
  void Varint(size_t n) {
    // Low seven bits first, with 0x80 set on each byte that has another after it. For 300 the loop
    // writes 0x2C | 0x80 = 0xAC and leaves n = 2, which ends it as 0x02.
    while (n >= 0x80) {
      *p_++ = static_cast<uint8_t>(n) | 0x80;
      n >>= 7;
    }
    *p_++ = static_cast<uint8_t>(n);
  }
  void PutBytes(const void* data, size_t n) {
    Varint(n);
    // data may be null for an empty vector, and memcpy must not be given a null pointer even for
    // zero bytes. The length 0 has been written by then.
    if (n > 0) std::memcpy(p_, data, n);
    p_ += n;
  }

  uint8_t* p_;
};

template <class Variant>
bool EncodeAny(const Variant& message, std::vector<uint8_t>& out, std::string* error) {
  // Emptied first, so that after a failure out holds no bytes of an earlier message. Its capacity
  // stays, which lets a caller reuse one buffer for many messages.
  out.clear();
  // error may be null for a caller that needs only the result.
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  // Has to come before index() is used below, since a valueless variant's index lies outside
  // kNames.
  if (message.valueless_by_exception()) return fail("the message holds nothing.");
  Sizer sizer(kNames<Variant>[message.index()]);
  std::visit([&](const auto& m) { Fields(sizer, m); }, message);
  if (sizer.failed()) return fail(std::move(sizer.error()));
  // The 1 is the type byte. SetNickName with "Ana" makes 1 + 1 + 3 = 5 bytes in all.
  const size_t total = 1 + sizer.size();
  if (total > limits::kMessage) {
    return fail(std::string(kNames<Variant>[message.index()]) + ": " + std::to_string(total) +
                " bytes are more than a message may have (" + std::to_string(limits::kMessage) + ").");
  }
  out.resize(total);
  out[0] = static_cast<uint8_t>(message.index());
  Writer writer(out.data() + 1);
  std::visit([&](const auto& m) { Fields(writer, m); }, message);
  // Catches a visitor pair out of step: a type whose size in the Sizer differs from what the
  // Writer puts out.
  assert(writer.end() == out.data() + out.size());
  return true;
}

// ---- decoding -------------------------------------------------------------------------------

class Reader : public Walker {
 public:
  Reader(std::string_view message, const uint8_t* begin, const uint8_t* end)
      : Walker(message), p_(begin), end_(end) {}
  // p_ never passes end_, because each read is preceded by a check of the bytes left; the
  // difference is therefore not negative.
  size_t remaining() const { return static_cast<size_t>(end_ - p_); }

  template <class T>
  void operator()(const char* name, T& x) {
    if constexpr (std::is_same_v<T, int32_t> || std::is_same_v<T, uint32_t>) {
      if (Need(name, 4)) x = static_cast<T>(Get32());
    } else if constexpr (std::is_same_v<T, uint16_t>) {
      if (!Need(name, 2)) return;
      x = static_cast<uint16_t>(p_[0] | p_[1] << 8);
      p_ += 2;
    } else if constexpr (std::is_same_v<T, bool>) {
      GetBool(name, x);
    } else if constexpr (WireEnum<T>) {
      if (!Need(name, 1)) return;
      const uint8_t b = *p_++;
      // Checked before the cast, so x does not take a value outside the enumeration.
      if (b > kLastOf<T>)
        return Fail(name, std::string(kNounOf<T>) + " " + std::to_string(b) + " is unknown (0 to " +
                              std::to_string(kLastOf<T>) + ")");
      x = static_cast<T>(b);
    } else {
      static_assert(!sizeof(T), "no wire form for this field type");
    }
  }
  void Position(const char* name, glm::vec3& v) {
    if (!Need(name, 12)) return;
    Get(v);
    if (!Finite(v)) Fail(name, "position is not finite");
  }
  void Rotation(const char* name, glm::quat& q) {
    if (!Need(name, 16)) return;
    Get(q);
    if (!Finite(q)) Fail(name, "rotation is not finite");
  }
  void Text(const char* name, std::string& s, size_t bound) {
    uint32_t n = 0;
    if (!Length(name, n)) return;
    // The announced length is held against the bound first, then against the bytes left, and only
    // then is memory taken for it.
    if (n > bound) return Fail(name, TooLong(n, bound));
    if (!Need(name, n)) return;
    s.assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
  }
  void Bytes(const char* name, std::vector<uint8_t>& bytes, size_t bound) {
    uint32_t n = 0;
    if (!Length(name, n)) return;
    if (n > bound) return Fail(name, TooMany(n, bound, "bytes"));
    if (!Need(name, n)) return;
    bytes.assign(p_, p_ + n);
    p_ += n;
  }
  template <class T>
  void Struct(const char* name, T& s) {
    Push(name);
    Fields(*this, s);
    Pop();
  }
  template <class T, class Each>
  void List(const char* name, std::vector<T>& list, size_t bound, Each each) {
    uint32_t n = 0;
    if (!Count(name, n, bound, "entries")) return;
    // Entries already in a reused list keep their old content until Fields overwrites them, so the
    // list is meaningful only if decoding succeeds.
    list.resize(n);
    Push(name);
    for (size_t i = 0; i < n && !failed_; ++i) {
      Index(i);
      each(*this, list[i]);
    }
    Pop();
  }
  void Props(const char* name, Properties& props, size_t bound) {
    uint32_t n = 0;
    if (!Count(name, n, bound, "properties")) return;
    props.clear();
    Push(name);
    std::string key;
    for (size_t i = 0; i < n && !failed_; ++i) {
      Index(i);
      Text("key", key, limits::kName);
      if (failed_) break;
      // Keys come in the map's own order, so that every set of properties has one encoding.
      if (!props.empty() && !(props.rbegin()->first < key)) {
        const std::string& last = props.rbegin()->first;
        // With "c" read before it, "b" is refused as coming after "c"; a second "c" is refused as
        // appearing twice. Comparing with the last key alone is enough, because the earlier ones
        // are in ascending order already.
        Fail("key", last == key ? Quoted(key) + " appears twice"
                                : Quoted(key) + " comes after " + Quoted(last) + "; keys go in ascending byte order");
        break;
      }
      PropertyValue value;
      if (!GetProperty(value)) break;
      // The check above makes this key the greatest so far, so the hint at the end is right and no
      // search is needed.
      props.emplace_hint(props.end(), std::move(key), std::move(value));
      // A moved-from string is valid but its content is unspecified; clearing it gives the next
      // round a known start.
      key.clear();
    }
    Pop();
  }
  void Args(const char* name, std::vector<Value>& args) {
    uint32_t n = 0;
    if (!Count(name, n, limits::kRpcArgs, "arguments")) return;
    args.resize(n);
    Push(name);
    for (size_t i = 0; i < n && !failed_; ++i) {
      Index(i);
      if (!Need("", 1)) break;
      const uint8_t type = *p_++;
      // The same numbers as in Sizer::Args. Each case that succeeds replaces whatever a reused
      // args[i] held before, its type included.
      switch (type) {
        case 0:
          if (Need("", 4)) args[i] = static_cast<int32_t>(Get32());
          break;
        case 1:
          if (Need("", 4)) args[i] = GetFloat();
          break;
        case 2:
          if (Need("", 12)) Get(args[i].emplace<glm::vec3>());
          break;
        case 3:
          if (Need("", 16)) Get(args[i].emplace<glm::quat>());
          break;
        case kTextValue: Fail("", "text is not allowed in remote-call arguments"); break;
        default: Fail("", "argument type " + std::to_string(type) + " is unknown"); break;
      }
    }
    Pop();
  }

  // Hides Walker::Fail, which is not virtual, so the calls in this class come here. With end_ at
  // p_ no bytes remain: the fields still to come in Fields fail at their first check without
  // reading, and their errors are ignored because the first one is kept.
  [[gnu::cold, gnu::noinline]] void Fail(const char* field, std::string_view problem) {
    Walker::Fail(field, problem);
    end_ = p_;  // nothing after the first error is read
  }

 private:
  bool Need(const char* name, size_t n) {
    // Compares counts and not pointers, since forming p_ + n beyond the end of the buffer would
    // itself be undefined.
    if (remaining() >= n) [[likely]] return true;
    Fail(name, "the message ends early");
    return false;
  }
  uint32_t Get32() {
    uint32_t x;
    std::memcpy(&x, p_, 4);
    if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap32(x);
    p_ += 4;
    return x;
  }
  float GetFloat() { return std::bit_cast<float>(Get32()); }
  void Get(glm::vec3& v) {
    v.x = GetFloat();
    v.y = GetFloat();
    v.z = GetFloat();
  }
  void Get(glm::quat& q) {
    q.x = GetFloat();
    q.y = GetFloat();
    q.z = GetFloat();
    q.w = GetFloat();
  }
  void GetBool(const char* name, bool& x) {
    if (!Need(name, 1)) return;
    const uint8_t b = *p_++;
    // Refusing 2 to 255 keeps a single encoding for true.
    if (b > 1) return Fail(name, "bool byte " + std::to_string(b) + " is neither 0 nor 1");
    x = b == 1;
  }
  // Shortest-form LEB128, so that every value has one encoding.
  bool Length(const char* name, uint32_t& out) {
    // Lengths below 128 fit in one byte and take this short way. It also accepts a lone zero byte,
    // the proper form of 0, so the zero check in the loop concerns later bytes only.
    if (p_ < end_ && *p_ < 0x80) {
      out = *p_++;
      return true;
    }
    uint32_t value = 0;
    for (int i = 0; i < 5; ++i) {
      if (!Need(name, 1)) return false;
      const uint8_t b = *p_++;
      // Four bytes give 28 bits, so the fifth may add just 4 more. Anything above 0x0F would
      // overflow 32 bits or announce a sixth byte.
      if (i == 4 && b > 0x0F) break;
      // For 0xAC 0x02 the first round gives 0x2C = 44 and the second adds 2 << 7 = 256, which
      // makes 300.
      value |= static_cast<uint32_t>(b & 0x7F) << (7 * i);
      if ((b & 0x80) == 0) {
        // 0x80 0x00 would be a second way to write 0, and 0x85 0x00 a second way to write 5; both
        // are refused.
        if (b == 0) break;  // a needless zero byte
        out = value;
        return true;
      }
    }
    Fail(name, "the length prefix is malformed");
    return false;
  }
  // Checks the count before anything is allocated for it: against the bound, and against
  // the bytes left, since every element takes at least one.
  bool Count(const char* name, uint32_t& n, size_t bound, const char* what) {
    if (!Length(name, n)) return false;
    if (n > bound) {
      Fail(name, TooMany(n, bound, what));
      return false;
    }
    // A short message announcing 200 entries with 10 bytes left stops here, before the caller
    // resizes its list to 200.
    if (n > remaining()) {
      Fail(name, std::to_string(n) + " " + what + " announced but the message ends early");
      return false;
    }
    return true;
  }
  bool GetProperty(PropertyValue& value) {
    if (!Need("value", 1)) return false;
    const uint8_t type = *p_++;
    switch (type) {
      case 0:
        if (Need("value", 4)) value = static_cast<int32_t>(Get32());
        break;
      case 1:
        if (Need("value", 4)) value = GetFloat();
        break;
      // emplace switches the variant to the right alternative first, and the value is then read
      // into it in place; text and vectors below work the same way.
      case 2: GetBool("value", value.emplace<bool>()); break;
      case 3: Text("value", value.emplace<std::string>(), limits::kText); break;
      case 4:
        if (Need("value", 12)) Get(value.emplace<glm::vec3>());
        break;
      case 5:
        if (Need("value", 16)) Get(value.emplace<glm::quat>());
        break;
      default:
        Fail("value", "property type " + std::to_string(type) + " is unknown (0 to " +
                          std::to_string(kPropertyTypes - 1) + ")");
        break;
    }
    // The cases only break, even when a read failed, so this one test covers them all.
    return !failed_;
  }

  // Both pointers lead into the caller's bytes, which must outlive the Reader; decoded text and
  // vectors are copies.
  const uint8_t* p_;
  const uint8_t* end_;
};

template <class Variant, size_t I>
void DecodeAlternative(Reader& reader, Variant& out) {
  // When out already holds this kind of message it is kept, so its strings and vectors can reuse
  // their memory. A valueless variant has a different index and is rebuilt.
  if (out.index() != I) out.template emplace<I>();
  Fields(reader, *std::get_if<I>(&out));
}
template <class Variant, size_t... I>
constexpr auto DecodersOf(std::index_sequence<I...>) {
  // One function per alternative, in variant order, so that DecodeAny turns a run-time type byte
  // into a compile-time type with one indexed call.
  return std::array<void (*)(Reader&, Variant&), sizeof...(I)>{&DecodeAlternative<Variant, I>...};
}
template <class Variant>
constexpr auto kDecoders = DecodersOf<Variant>(std::make_index_sequence<std::variant_size_v<Variant>>{});

template <class Variant>
bool DecodeAny(std::span<const uint8_t> bytes, Variant& out, std::string& error, const char* side) noexcept {
  try {
    if (bytes.empty()) {
      error = "empty message.";
      return false;
    }
    if (bytes.size() > limits::kMessage) {
      error = "message of " + std::to_string(bytes.size()) + " bytes is longer than " +
              std::to_string(limits::kMessage) + ".";
      return false;
    }
    const size_t type = bytes[0];
    // Must precede the lookups in kNames and kDecoders, which do not check their index.
    if (type >= std::variant_size_v<Variant>) {
      error = "unknown " + std::string(side) + " message type " + std::to_string(type) + ".";
      return false;
    }
    Reader reader(kNames<Variant>[type], bytes.data() + 1, bytes.data() + bytes.size());
    kDecoders<Variant>[type](reader, out);
    if (reader.failed()) {
      error = std::move(reader.error());
      return false;
    }
    // A message must use up its bytes exactly. Otherwise two different byte strings could decode
    // to the same message, and a format mismatch between the ends could go unnoticed.
    if (reader.remaining() > 0) {
      const size_t extra = reader.remaining();
      error = std::string(kNames<Variant>[type]) + ": " + std::to_string(extra) + (extra == 1 ? " byte" : " bytes") +
              " left over after the message.";
      return false;
    }
    return true;
  } catch (...) {
    // Only allocation can throw here, and the bounds keep every allocation small.
    error = "out of memory.";
    return false;
  }
}

template <class Variant>
DecodeResult<Variant> DecodeResultOf(std::span<const uint8_t> bytes, const char* side) noexcept {
  DecodeResult<Variant> result;
  // Gives DecodeAny a variant to fill in place, which saves moving the finished message. It is
  // reset on failure, so message has a value exactly when decoding succeeded.
  result.message.emplace();
  if (!DecodeAny(bytes, *result.message, result.error, side)) result.message.reset();
  return result;
}

}  // namespace

// An empty vector means the message could not be encoded, as a valid one has at least its type
// byte. EncodeInto gives the reason as well.
std::vector<uint8_t> Encode(const ClientMessage& message) {
  std::vector<uint8_t> out;
  (void)EncodeAny(message, out, nullptr);
  return out;
}
std::vector<uint8_t> Encode(const ServerMessage& message) {
  std::vector<uint8_t> out;
  (void)EncodeAny(message, out, nullptr);
  return out;
}
bool EncodeInto(const ClientMessage& message, std::vector<uint8_t>& out, std::string* error) {
  return EncodeAny(message, out, error);
}
bool EncodeInto(const ServerMessage& message, std::vector<uint8_t>& out, std::string* error) {
  return EncodeAny(message, out, error);
}

DecodeResult<ClientMessage> DecodeClientMessage(std::span<const uint8_t> bytes) noexcept {
  return DecodeResultOf<ClientMessage>(bytes, "client");
}
DecodeResult<ServerMessage> DecodeServerMessage(std::span<const uint8_t> bytes) noexcept {
  return DecodeResultOf<ServerMessage>(bytes, "server");
}
// When this returns false, out may already hold part of the refused message, or still an earlier
// one; use it only after true.
bool DecodeInto(std::span<const uint8_t> bytes, ClientMessage& out, std::string& error) noexcept {
  return DecodeAny(bytes, out, error, "client");
}
bool DecodeInto(std::span<const uint8_t> bytes, ServerMessage& out, std::string& error) noexcept {
  return DecodeAny(bytes, out, error, "server");
}

std::string_view MessageName(const ClientMessage& message) {
  // A valueless variant has no index to look up, so it gets a placeholder name.
  return message.valueless_by_exception() ? std::string_view("?") : kNames<ClientMessage>[message.index()];
}
std::string_view MessageName(const ServerMessage& message) {
  return message.valueless_by_exception() ? std::string_view("?") : kNames<ServerMessage>[message.index()];
}

}  // namespace bl::net
