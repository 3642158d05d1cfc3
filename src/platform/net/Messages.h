#pragma once
// The wire protocol between clients and the room server, declared once. Each message is a
// struct; WireCodec encodes and decodes them with bounded, checked reads. The server stamps
// the sender of everything it relays: nothing a client sends names its own sender.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/engine/Value.h"
#include "platform/net/NetTypes.h"

namespace bl::net {

// The variant orders below are the wire format: add new messages at the end only, and keep
// Hello first with `protocol` as its first field, so that any version can refuse any other.
// 2: passwords travel sealed to the server's key (PasswordSeal.h), which Welcome hands out.
// 3: a refused join says which rule turned it away (JoinRefusal).
// 4: rooms live on room workers that the lobby hands out tickets to; a member whose link drops
//    resumes its place (RoomTicket, RedeemTicket, ResumeToken, Resume, Resumed, MemberAway).
constexpr uint16_t kProtocolVersion = 4;

// ---- client to server -------------------------------------------------------------------

struct Hello {
  uint16_t protocol = kProtocolVersion;
  std::string gameVersion;
  std::string region;
  std::string nickName;
  bool operator==(const Hello&) const = default;
};
struct JoinLobby {
  bool operator==(const JoinLobby&) const = default;
};
struct LeaveLobby {
  bool operator==(const LeaveLobby&) const = default;
};
// Passwords go sealed to the key and challenge of Welcome; empty: none (a public room).
struct CreateRoom {
  std::string name;
  RoomOptions options;
  std::vector<uint8_t> sealedPassword;
  bool operator==(const CreateRoom&) const = default;
};
struct JoinRoom {
  std::string name;
  std::vector<uint8_t> sealedPassword;
  bool operator==(const JoinRoom&) const = default;
};
struct LeaveRoom {
  bool operator==(const LeaveRoom&) const = default;
};
struct SetNickName {
  std::string nickName;
  bool operator==(const SetNickName&) const = default;
};
// The sender's own member properties; set keys overwrite, other keys stay.
struct SetMemberProperties {
  Properties properties;
  bool operator==(const SetMemberProperties&) const = default;
};
// Master client only.
struct SetRoomProperties {
  Properties properties;
  bool operator==(const SetRoomProperties&) const = default;
};
// Master client only.
struct SetRoomState {
  int32_t maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  bool operator==(const SetRoomState&) const = default;
};
// Master client only: hand the role to another member.
struct RequestMaster {
  int32_t actor = 0;
  bool operator==(const RequestMaster&) const = default;
};
// A networked object the sender created; the id must be in the sender's range.
struct Instantiate {
  std::string templateName;
  int32_t viewId = 0;
  glm::vec3 position{0.f};
  glm::quat rotation{1.f, 0.f, 0.f, 0.f};
  bool operator==(const Instantiate&) const = default;
};
// One of the sender's own networked objects is gone.
struct DestroyObject {
  int32_t viewId = 0;
  bool operator==(const DestroyObject&) const = default;
};
// Master client only: every member loads this level.
struct LoadLevel {
  std::string level;
  bool operator==(const LoadLevel&) const = default;
};
struct RemoteCall {
  int32_t viewId = 0;
  std::string method;
  RpcTarget target = RpcTarget::All;
  int32_t targetActor = 0;  // RpcTarget::Member only
  std::vector<Value> args;  // int, float, vector or rotation; at most two
  bool operator==(const RemoteCall&) const = default;
};
// Unreliable, sequenced: the owner's stream of one view's state.
struct StateUpdate {
  int32_t viewId = 0;
  uint32_t sequence = 0;
  std::vector<uint8_t> payload;
  bool operator==(const StateUpdate&) const = default;
};

// On a room worker, after Hello: the lobby's ticket, followed by the CreateRoom or JoinRoom it
// was issued for.
struct RedeemTicket {
  std::vector<uint8_t> ticket;
  bool operator==(const RedeemTicket&) const = default;
};
// On a room worker, after Hello: back into the room that handed out the token, having received
// `received` of the room's messages on the lost link.
struct Resume {
  std::vector<uint8_t> token;
  uint32_t received = 0;
  bool operator==(const Resume&) const = default;
};

using ClientMessage = std::variant<Hello, JoinLobby, LeaveLobby, CreateRoom, JoinRoom, LeaveRoom, SetNickName,
                                   SetMemberProperties, SetRoomProperties, SetRoomState, RequestMaster, Instantiate,
                                   DestroyObject, LoadLevel, RemoteCall, StateUpdate, RedeemTicket, Resume>;

// ---- server to client -------------------------------------------------------------------

struct Welcome {
  std::string region;
  std::vector<uint8_t> publicKey;  // the server's, for sealing passwords
  std::vector<uint8_t> challenge;  // this connection's, sealed with them
  bool operator==(const Welcome&) const = default;
};
// The connection is refused or closed; the reason is a sentence for the player.
struct Refused {
  std::string reason;
  bool operator==(const Refused&) const = default;
};
struct LobbyJoined {
  bool operator==(const LobbyJoined&) const = default;
};
// full: the whole list; otherwise only the rooms that changed (removedFromList marks the gone).
struct RoomList {
  bool full = true;
  std::vector<RoomListing> rooms;
  bool operator==(const RoomList&) const = default;
};
struct RoomJoined {
  std::string name;
  RoomOptions options;  // properties without the password
  bool isPrivate = false;
  int32_t localActor = 0;
  int32_t masterActor = 0;
  std::vector<MemberInfo> members;  // in actor order, the local member included
  std::string level;                // the level the room is in, empty before the first load
  bool operator==(const RoomJoined&) const = default;
};
struct CreateFailed {
  std::string reason;
  bool operator==(const CreateFailed&) const = default;
};
// Why a join was turned away, so that the menu can answer a full room and a wrong password in
// the lobby itself; the reason is the sentence for the player either way. Keep the numbers.
enum class JoinRefusal : uint8_t { Other = 0, Full = 1, WrongPassword = 2 };
struct JoinFailed {
  std::string reason;
  JoinRefusal refusal = JoinRefusal::Other;
  bool operator==(const JoinFailed&) const = default;
};
struct RoomLeft {
  bool operator==(const RoomLeft&) const = default;
};
struct MemberEntered {
  MemberInfo member;
  bool operator==(const MemberEntered&) const = default;
};
struct MemberLeft {
  int32_t actor = 0;
  bool operator==(const MemberLeft&) const = default;
};
struct MasterSwitched {
  int32_t actor = 0;
  bool operator==(const MasterSwitched&) const = default;
};
struct MemberPropertiesChanged {
  int32_t actor = 0;
  Properties changed;
  bool operator==(const MemberPropertiesChanged&) const = default;
};
struct RoomStateChanged {
  Properties changed;
  int32_t maxPlayers = 0;
  bool isOpen = true;
  bool isVisible = true;
  bool operator==(const RoomStateChanged&) const = default;
};
struct Instantiated {
  int32_t owner = 0;
  std::string templateName;
  int32_t viewId = 0;
  glm::vec3 position{0.f};
  glm::quat rotation{1.f, 0.f, 0.f, 0.f};
  bool operator==(const Instantiated&) const = default;
};
struct ObjectsDestroyed {
  std::vector<int32_t> viewIds;
  bool operator==(const ObjectsDestroyed&) const = default;
};
struct LevelLoad {
  std::string level;
  bool operator==(const LevelLoad&) const = default;
};
struct RemoteCallRelayed {
  int32_t sender = 0;
  int32_t viewId = 0;
  std::string method;
  std::vector<Value> args;
  bool operator==(const RemoteCallRelayed&) const = default;
};
struct StateRelayed {
  int32_t sender = 0;
  int32_t viewId = 0;
  uint32_t sequence = 0;
  std::vector<uint8_t> payload;
  bool operator==(const StateRelayed&) const = default;
};

// The lobby's answer to CreateRoom and JoinRoom: the room is on this worker, and the ticket lets
// this client in once, shortly. An empty host is the lobby's own.
struct RoomTicket {
  std::string host;
  uint16_t port = 0;
  std::vector<uint8_t> ticket;
  bool operator==(const RoomTicket&) const = default;
};
// From a worker, right after RoomJoined: what takes this member back into the room after its
// link dropped, and for how long the room keeps its place.
struct ResumeToken {
  std::vector<uint8_t> token;
  uint32_t graceMs = 0;
  bool operator==(const ResumeToken&) const = default;
};
// The room took this connection back; `received` of the client's messages had arrived before.
struct Resumed {
  uint32_t received = 0;
  bool operator==(const Resumed&) const = default;
};
// A member's link dropped (away) or is back; it stays a member meanwhile.
struct MemberAway {
  int32_t actor = 0;
  bool away = false;
  bool operator==(const MemberAway&) const = default;
};

using ServerMessage = std::variant<Welcome, Refused, LobbyJoined, RoomList, RoomJoined, CreateFailed, JoinFailed,
                                   RoomLeft, MemberEntered, MemberLeft, MasterSwitched, MemberPropertiesChanged,
                                   RoomStateChanged, Instantiated, ObjectsDestroyed, LevelLoad, RemoteCallRelayed,
                                   StateRelayed, RoomTicket, ResumeToken, Resumed, MemberAway>;

// State streams travel unreliably; everything else reliably and in order.
inline bool IsUnreliable(const ClientMessage& m) { return std::holds_alternative<StateUpdate>(m); }
inline bool IsUnreliable(const ServerMessage& m) { return std::holds_alternative<StateRelayed>(m); }

}  // namespace bl::net
