#pragma once
// The room server's logic, apart from any transport: connections say hello with a game
// version and a region, sit in the lobby, create and join rooms, and have their calls,
// objects and properties relayed to the other members. The in-process hub and the ENet
// server both drive one of these. It never runs game logic.
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/net/Messages.h"
#include "platform/net/PasswordSeal.h"
#include "platform/net/ReplayRing.h"

namespace bl::net {

using ConnectionId = uint32_t;

// What a lobby in front of room workers, and a worker behind one, ask of the deployment
// (server/RoomBroker): where a new room goes, the tickets that let a player in there, and the
// keyed password checks by which the lobby judges joins to rooms it does not hold.
class RoomBroker {
 public:
  struct Grant {
    bool create = false;  // a new room, else a join
    std::string lobby;
    std::string room;
    std::string nickName;
  };
  struct Place {
    std::string host;  // empty: the lobby's own
    uint16_t port = 0;
  };
  virtual ~RoomBroker() = default;
  // Lobby: the worker for a new room of this lobby; nothing when none can take one now.
  virtual std::optional<Place> ChooseWorker(const std::string& lobby) = 0;
  virtual std::vector<uint8_t> Issue(const Grant& grant, const Place& place) = 0;
  virtual std::vector<uint8_t> PasswordCheck(const std::string& lobby, const std::string& room,
                                             std::string_view password) = 0;
  // Worker: the grant of a ticket shown here by a player of that lobby and nick name, or nothing
  // and the sentence for the player in why. A ticket shown by another player stays good.
  virtual std::optional<Grant> Redeem(std::span<const uint8_t> ticket, const std::string& lobby,
                                      const std::string& nickName, std::string& why) = 0;
};

// A room as the room directory tells of it: held by a worker, listed by the lobby.
struct PlacedRoom {
  std::string lobby;
  std::string name;
  RoomListing listing;
  bool isVisible = true;
  std::vector<uint8_t> passwordCheck;  // empty: no password
  RoomBroker::Place place;
  bool operator==(const PlacedRoom&) const;
};

enum class RoomRole {
  Both,    // lobby and rooms in one host: the in-process hub and the game's own LAN host
  Lobby,   // hands rooms out to workers through the broker
  Worker,  // holds rooms; takes players only with a lobby's ticket
};

struct RoomHostConfig {
  RoomRole role = RoomRole::Both;
  RoomBroker* broker = nullptr;  // for the lobby and worker roles; must outlive the host
  std::vector<std::string> regions{"local"};
  size_t maxObjectsPerRoom = 4096;  // networked objects kept for members who join later
  int freePasswordTries = 3;        // wrong passwords from one address before its joins are slowed down
  double maxPasswordDelay = 30.0;   // seconds
  std::optional<ServerKeys> keys;   // passwords are sealed to these; made afresh when none are given
  // A member whose link drops keeps its place this long and may resume it; 0: it leaves at once.
  double graceSeconds = 0;
  // Per member: the recent reliable messages to it, kept for a resume. One that misses more
  // than this while away cannot resume and leaves at once. Most reliable traffic is small calls:
  // this holds about a quarter of a minute of a busy load-test member's.
  size_t replayBytes = 64 * 1024;
};

inline constexpr size_t kResumeTokenBytes = 32;
// What a client whose resume is refused hears.
inline constexpr std::string_view kPlaceGone = "Your place in the room is gone.";

// What a newcomer hears while the server is busy.
inline constexpr std::string_view kServerBusy = "The server is busy; try again later.";

struct RoomHostStats {
  uint64_t messagesIn = 0;
  uint64_t refused = 0;      // well-formed requests the sender was not allowed to make
  uint64_t refusedBusy = 0;  // hellos and new rooms turned away while busy
  size_t rooms = 0;
  size_t connections = 0;
  uint64_t ticketsRefused = 0;  // forged, expired, replayed or another's
  size_t away = 0;             // members whose link dropped, in their grace period
  uint64_t resumed = 0;        // members back in their room on a new link
  uint64_t resumeRefused = 0;  // wrong, expired or unreplayable resume tokens
  uint64_t awayExpired = 0;    // members gone when their grace ended or their replay overflowed
};

class RoomHost {
 public:
  // Sends one message to several connections. `encoded` is its wire form when the room logic
  // has made it already (for the replay of reliable messages), else empty: the transport encodes
  // it once.
  using Sender =
      std::function<void(std::span<const ConnectionId>, const ServerMessage&, std::span<const uint8_t> encoded)>;
  using Clock = std::function<double()>;  // seconds

  RoomHost(RoomHostConfig config, Sender send, Clock clock);
  ~RoomHost();

  // `source` is where the connection comes from (an IP address): wrong passwords are counted per
  // source, so that reconnecting gives no fresh tries. Empty: the connection is its own source.
  void OnConnect(ConnectionId id, std::string source = {});
  void OnMessage(ConnectionId id, const ClientMessage& message);
  // A clean goodbye and a lost connection look alike: the member leaves its room.
  void OnDisconnect(ConnectionId id);
  // A connection that dropped without a goodbye: with a grace period, its member is away from
  // its room until it resumes or the grace ends; without, as OnDisconnect.
  void OnLost(ConnectionId id);

  // What resuming members need of the transport: encoded bytes sent as they are (the replay of
  // what the lost link dropped), and a quiet close of the old connection a resume took over.
  // The close may come inside a call of the host; the transport must not call back into it then.
  using RawSender = std::function<void(ConnectionId, std::span<const uint8_t>)>;
  using Closer = std::function<void(ConnectionId)>;
  void SetResumeHooks(RawSender raw, Closer close);
  // Away members whose grace ended leave their rooms; the transport calls this often.
  void ExpireAway();

  // While busy, hellos and new rooms are refused with kServerBusy; rooms that exist carry on
  // and take joins as before.
  void SetBusy(bool busy) { busy_ = busy; }
  bool busy() const { return busy_; }

  RoomHostStats stats() const;
  // For operators and tests: the room a connection is in, or empty.
  std::string RoomOf(ConnectionId id) const;

  // Lobby: the rooms of every worker, as the directory last told; the lobby's members hear
  // what changed in their lobby's list.
  void SetPlacedRooms(std::vector<PlacedRoom> rooms);
  // Worker: its rooms for the directory (the place is the caller's to fill in), and whether
  // they changed since the last call.
  std::vector<PlacedRoom> HeldRooms() const;
  bool TakeRoomsChanged() { return std::exchange(roomsChanged_, false); }

 private:
  struct Member {
    int32_t actor;
    ConnectionId connection;
  };
  // A member's side of its room session, for resuming it over another link.
  struct Session {
    explicit Session(size_t replayBytes) : sent(replayBytes) {}
    std::array<uint8_t, kResumeTokenBytes> token{};
    ReplayRing sent;        // the reliable messages to the member
    uint32_t received = 0;  // reliable messages from the member
    bool away = false;
    double awayUntil = 0;
    uint32_t awayFrom = 0;  // the first message sent while away; losing it ends the session
  };
  struct HostRoom {
    std::string lobby;  // game version and region: rooms of other versions are never seen
    std::string name;
    RoomOptions options;
    std::string password;
    std::vector<Member> members;  // in actor order
    int32_t nextActor = 1;
    int32_t master = 0;
    std::string level;
    std::vector<Instantiated> objects;
    bool listed = false;
    std::vector<uint8_t> passwordCheck;  // for the directory, on a worker
  };
  struct Client {
    ConnectionId id = 0;
    bool greeted = false;
    std::string lobby{};
    std::string nickName{};
    Properties properties{};
    bool inLobby = false;
    HostRoom* room = nullptr;
    int32_t actor = 0;
    std::string source{};
    Challenge challenge{};
    std::optional<RoomBroker::Grant> grant{};  // a worker's: the ticket shown, until used
    std::unique_ptr<Session> session{};        // in a room with a grace period
  };
  // A room the lobby has sent somebody to create, until the directory lists it.
  struct Reservation {
    RoomBroker::Place place;
    std::vector<uint8_t> passwordCheck;
    double until = 0;
  };
  struct PasswordTries {
    int wrong = 0;
    double blockedUntil = 0;
    double last = 0;
  };

  void Handle(Client& c, const Hello& m);
  void Handle(Client& c, const JoinLobby& m);
  void Handle(Client& c, const LeaveLobby& m);
  void Handle(Client& c, const CreateRoom& m);
  void Handle(Client& c, const JoinRoom& m);
  void Handle(Client& c, const LeaveRoom& m);
  void Handle(Client& c, const SetNickName& m);
  void Handle(Client& c, const SetMemberProperties& m);
  void Handle(Client& c, const SetRoomProperties& m);
  void Handle(Client& c, const SetRoomState& m);
  void Handle(Client& c, const RequestMaster& m);
  void Handle(Client& c, const Instantiate& m);
  void Handle(Client& c, const DestroyObject& m);
  void Handle(Client& c, const LoadLevel& m);
  void Handle(Client& c, const RemoteCall& m);
  void Handle(Client& c, const StateUpdate& m);
  void Handle(Client& c, const RedeemTicket& m);
  void Handle(Client& c, const Resume& m);

  void SendTo(ConnectionId id, const ServerMessage& m);
  void Deliver(std::span<const ConnectionId> ids, const ServerMessage& m);
  void StartSession(Client& c);
  void EndSession(Client& c);
  void GoAway(Client& c);
  Client* SessionOf(const std::vector<uint8_t>& token);
  void LeaveAway(ConnectionId id, std::string_view why);
  void LeaveOverflowed();
  void SendToRoom(const HostRoom& room, const ServerMessage& m, ConnectionId except = 0);
  void Enter(Client& c, HostRoom& room);
  void Leave(Client& c);
  RoomJoined JoinedMessage(const HostRoom& room, const Client& c) const;
  MemberInfo InfoOf(const Client& c) const;
  RoomListing ListingOf(const HostRoom& room) const;
  static bool IsListed(const HostRoom& room);
  static bool IsListed(const PlacedRoom& room);
  void AnnounceRoom(HostRoom& room, bool gone = false);
  HostRoom* FindRoom(const std::string& lobby, const std::string& name);
  Client* ClientOf(ConnectionId id);
  void Refuse();
  void PlaceNewRoom(Client& c, const CreateRoom& m, const std::string& password);
  void SendToPlacedRoom(Client& c, const JoinRoom& m);
  bool TakeGrant(Client& c, bool create, const std::string& room);
  // The sentence for a wrong or throttled password, or nothing when it is right.
  std::optional<std::pair<std::string, JoinRefusal>> CheckPassword(Client& c, const std::string& room,
                                                                   const std::optional<std::string>& password,
                                                                   const std::function<bool(const std::string&)>& right);
  void AnnounceListing(const std::string& lobby, const RoomListing& listing);
  std::optional<std::string> PasswordOf(const Client& c, const std::vector<uint8_t>& sealed) const;
  PasswordTries& TriesOf(const Client& c, double now);

  RoomHostConfig config_;
  ServerKeys keys_;
  Sender send_;
  Clock clock_;
  std::unordered_map<ConnectionId, Client> clients_;
  std::map<std::pair<std::string, std::string>, std::unique_ptr<HostRoom>> rooms_;  // (lobby, name)
  uint64_t messagesIn_ = 0;
  uint64_t refused_ = 0;
  uint64_t refusedBusy_ = 0;
  uint64_t ticketsRefused_ = 0;
  bool busy_ = false;
  std::unordered_map<std::string, PasswordTries> passwordTries_;  // by source
  bool roomsChanged_ = false;
  std::map<std::pair<std::string, std::string>, PlacedRoom> placed_;  // (lobby, name), lobby role
  std::map<std::pair<std::string, std::string>, Reservation> reserved_;

  RawSender raw_;
  Closer close_;
  std::vector<uint8_t> replayBuffer_;         // reused: each reliable message to members, encoded once
  std::vector<ConnectionId> present_;         // reused: the targets of a message that are not away
  std::vector<ConnectionId> overflowed_;      // away members whose replay lost a message
  uint64_t resumed_ = 0;
  uint64_t resumeRefused_ = 0;
  uint64_t awayExpired_ = 0;
  size_t away_ = 0;
  // Sessions by the first bytes of their token, so that finding one costs the same with any
  // number of members; the whole token is then compared in constant time.
  std::unordered_map<uint64_t, ConnectionId> sessions_;
};

}  // namespace bl::net
