#pragma once
// The network service of one world: connection, lobby, rooms, members and their properties,
// the master client, networked objects and remote calls. The game talks to this class only.
// Offline mode runs everything locally in one room of this client; otherwise the service
// speaks the wire protocol over a Link: the in-process hub in tests, ENet to a room server
// in real play. The three behave alike for the game.
#include <cstdint>
#include <functional>
#include <optional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/engine/Value.h"
#include "platform/engine/World.h"
#include "platform/net/Link.h"
#include "platform/net/Messages.h"
#include "platform/net/NetTypes.h"
#include "platform/net/ReplayRing.h"

namespace bl::net {

class NetworkView;

// What a component hears from the service. Override the ones you need and hold the
// Subscription that AddCallbacks returns for as long as you want to hear them.
class NetworkCallbacks {
 public:
  virtual ~NetworkCallbacks() = default;
  virtual void OnConnectedToMaster() {}
  virtual void OnJoinedLobby() {}
  virtual void OnRoomListUpdate(const std::vector<RoomListing>&) {}
  virtual void OnJoinedRoom() {}
  virtual void OnCreateRoomFailed(const std::string& /*message*/) {}
  // refusal: a full room and a wrong password are told apart from the other refusals.
  virtual void OnJoinRoomFailed(const std::string& /*message*/, JoinRefusal /*refusal*/) {}
  virtual void OnLeftRoom() {}
  virtual void OnPlayerEnteredRoom(const MemberInfo&) {}
  virtual void OnPlayerLeftRoom(const MemberInfo&) {}
  virtual void OnMasterClientSwitched(const MemberInfo&) {}
  virtual void OnPlayerPropertiesUpdate(const MemberInfo&, const Properties& /*changed*/) {}
  virtual void OnRoomPropertiesUpdate(const Properties& /*changed*/) {}
  virtual void OnDisconnected(const std::string& /*cause*/) {}
};

class NetworkService;

// Ends a callback subscription when it goes (with the component that holds it).
class Subscription {
 public:
  Subscription() = default;
  Subscription(NetworkService* service, uint64_t id) : service_(service), id_(id) {}
  Subscription(Subscription&& other) noexcept;
  Subscription& operator=(Subscription&& other) noexcept;
  ~Subscription() { Reset(); }
  void Reset();

 private:
  NetworkService* service_ = nullptr;
  uint64_t id_ = 0;
};

// Counts of what arrived and could not be used (dropped calls never reach game code), and of
// what this client sent: the server's per-connection budget counts every message.
struct NetStats {
  uint64_t messagesSent = 0;  // calls, state updates and requests handed to the link
  uint64_t callsSent = 0;     // remote calls among them
  uint64_t callsDelivered = 0;
  uint64_t droppedUnknownView = 0;
  uint64_t droppedUnknownMethod = 0;
  uint64_t droppedBadArguments = 0;
  uint64_t malformed = 0;   // messages the codec refused
  uint64_t unexpected = 0;  // well-formed messages that made no sense in the current state
};

struct Room {
  std::string name;
  RoomOptions options;
  bool isPrivate = false;
  std::string level;
};

enum class ClientState { Disconnected, Connecting, ConnectedToMaster, JoiningLobby, InLobby, Joining, InRoom, Leaving };

class NetworkService : public WorldService {
 public:
  // Without a link the service can only play offline.
  explicit NetworkService(World& world, std::unique_ptr<Link> link = nullptr);
  ~NetworkService() override;
  static NetworkService* Of(const World& world) { return world.GetService<NetworkService>(); }

  World& world() const { return world_; }

  // ---- connection and rooms ----
  // Offline mode answers every request at once, inside the call.
  bool Connect(std::string_view gameVersion, std::string_view region);
  void Disconnect();
  bool JoinLobby();
  bool LeaveLobby();
  // False when the request cannot even be made (not connected, already in a room, ...);
  // refusals by the server arrive as OnCreateRoomFailed / OnJoinRoomFailed.
  // A "password" room property is taken as the room's password: it goes to the server with
  // the request and is never listed or sent to other clients.
  bool CreateRoom(std::string_view name, const RoomOptions& options, std::string_view password = {});
  bool JoinRoom(std::string_view name, std::string_view password = {});
  bool LeaveRoom();
  // Another transport for the next connection (a server started in this process after the
  // world); only while disconnected or offline, else false and the link is dropped.
  bool SetLink(std::unique_ptr<Link> link);
  // Switches offline mode; only while disconnected or already offline.
  bool SetOfflineMode(bool offline);
  bool offlineMode() const { return offline_; }

  ClientState state() const { return state_; }
  bool IsConnected() const { return state_ != ClientState::Disconnected && state_ != ClientState::Connecting; }
  bool InLobby() const { return state_ == ClientState::InLobby; }
  bool InRoom() const { return state_ == ClientState::InRoom; }
  const Room* currentRoom() const { return InRoom() ? &room_ : nullptr; }
  // The link dropped and the service is taking its place in the room back; the game carries
  // on meanwhile, and what it sends goes out once the room has it again.
  bool reconnecting() const { return reconnecting_; }
  const std::string& gameVersion() const { return gameVersion_; }
  // The sentence of the last request the service or the server refused, or of the last
  // connection lost against this client's will; empty before any. failures() counts them, so
  // that a caller can tell whether its own request was the one that failed.
  const std::string& lastError() const { return lastError_; }
  uint64_t failures() const { return failures_; }
  const std::string& region() const { return region_; }

  // ---- members ----
  const std::string& nickName() const { return nickName_; }
  void SetNickName(std::string_view name);
  int32_t localActor() const { return localActor_; }
  int32_t masterActor() const { return masterActor_; }
  bool IsMasterClient() const { return InRoom() && localActor_ == masterActor_; }
  // In the service's member order: by actor number.
  const std::vector<MemberInfo>& members() const { return members_; }
  const MemberInfo* FindMember(int32_t actor) const;
  const MemberInfo* localMember() const { return FindMember(localActor_); }
  const MemberInfo* masterMember() const { return FindMember(masterActor_); }
  // A member whose link dropped: still in the room, and back unless its grace period ends.
  bool IsAway(int32_t actor) const;
  // Merges into the local member's properties at once; every member hears of the change.
  bool SetLocalProperties(const Properties& changed);
  // Master client only: merges into the room's properties / sets limit and flags.
  bool SetRoomProperties(const Properties& changed);
  bool SetRoomState(int32_t maxPlayers, bool isOpen, bool isVisible);
  // A master client's request to hand its role to another member; false when refused here.
  // The switch shows as OnMasterClientSwitched.
  bool SetMasterClient(int32_t actor);

  // ---- networked objects ----
  // Creates a template of the world's TemplateLibrary with a view owned by this client, and
  // the same object on every other member. Null when not in a room or the name is unknown.
  SceneObject* Instantiate(std::string_view templateName, glm::vec3 position, glm::quat rotation);
  // Destroys one of this client's created objects here and on every other member.
  bool Destroy(NetworkView& view);
  // Destroys every object this client created, in creation order, here and on every other member.
  void DestroyOwnObjects();
  // The synchronised level load: the master client's load reaches every member, and members
  // who join later load the room's level too. The level becomes the room's and goes to the
  // others only once it stands here, so a level that fails to load reaches nobody. False when
  // this client cannot start a load (not the master client, no loader); done hears how it went.
  // The loader loads the level (now, or at the end of the frame) and calls done with nothing
  // once it stands, or with the reason it did not load.
  using LevelDone = std::function<void(const std::optional<std::string>& failure)>;
  using LevelLoader = std::function<void(std::string_view level, LevelDone done)>;
  bool LoadLevel(std::string_view level, LevelDone done = {});
  void SetLevelLoader(LevelLoader loader) { levelLoader_ = std::move(loader); }

  NetworkView* FindView(int32_t viewId) const;
  // The object of a view id in that world (an acting player's, say), or null.
  static SceneObject* ObjectOfView(const World& world, int32_t viewId);

  // ---- remote calls ----
  // To all: the local receivers run at once, inside this call, then the others'. To one
  // member: the local client runs it at once when that member is this client.
  bool SendRpc(NetworkView& view, std::string_view method, RpcTarget target, int32_t targetActor,
               std::span<const Value> args);
  // The owner's state stream of a view: unreliable, and older updates than the last are dropped.
  bool SendState(NetworkView& view, std::span<const uint8_t> payload);

  Subscription AddCallbacks(NetworkCallbacks& target);
  const NetStats& stats() const { return stats_; }

 private:
  friend class NetworkView;
  friend class Subscription;

  void Register(NetworkView& view);
  void Unregister(NetworkView& view);
  void RemoveCallbacks(uint64_t id);
  bool IsSubscribed(uint64_t id) const;
  template <class F>
  void Notify(F&& f);

  void Send(const ClientMessage& message);
  void Poll();
  // Resuming the room session over a new link after the old one dropped.
  void SendNow(const ClientMessage& message);
  bool StartReconnect(const std::string& reason);
  void Reconnect();
  void FinishReconnect(uint32_t received);
  void GiveUpReconnect(std::string_view reason);
  void EndSession();
  void FollowTicket(const RoomTicket& ticket);
  // Back to the lobby after a room on a worker, or after failing to get into one; then() runs
  // once the lobby has welcomed this client again (and, with rejoinLobby, taken it back into the
  // lobby), so that the game hears of the outcome when it can act on it.
  void ReturnToLobby(bool rejoinLobby, std::function<void()> then);
  // The request the lobby's ticket was for has failed on the worker, or the worker was not reached.
  void TripFailed(const std::string& reason, JoinRefusal refusal = JoinRefusal::Other);
  void Handle(const ServerMessage& message);
  // failure: the connection went against this client's will, and the reason is its last error.
  void HandleLost(const std::string& reason, bool failure = true);
  void NoteFailure(std::string reason);
  void EnterRoom(const RoomJoined& joined);
  void ForgetRoom();
  void Deliver(int32_t viewId, std::string_view method, std::span<const Value> args);
  SceneObject* Spawn(std::string_view templateName, int32_t viewId, int32_t owner, glm::vec3 position,
                     glm::quat rotation);
  void DestroyObjectsOf(int32_t actor);
  void DestroyView(NetworkView& view);
  void RunLevelLoader(std::string_view level);
  bool StartLevelLoader(std::string_view level, LevelDone done);
  MemberInfo* FindMemberMutable(int32_t actor);

  World& world_;
  std::unique_ptr<Link> link_;
  World::HookId hook_ = 0;
  bool offline_ = false;
  bool returnToLobby_ = false;  // a failed join goes back where it came from
  ClientState state_ = ClientState::Disconnected;
  std::string gameVersion_;
  std::string region_;
  std::string nickName_;
  std::string lastError_;
  uint64_t failures_ = 0;
  std::vector<uint8_t> serverKey_;  // from Welcome: passwords are sealed to them
  std::vector<uint8_t> challenge_;
  // A room lives on a worker of the lobby: the lobby's ticket is followed there, and the client
  // goes back to the lobby after leaving the room or failing to get in. The game hears nothing of it.
  enum class Leg { Lobby, ToWorker, OnWorker, ToLobby };
  Leg leg_ = Leg::Lobby;
  struct Trip {
    bool create = false;
    std::string room;
    RoomOptions options;
    std::string password;  // sealed anew to the worker's key
    std::vector<uint8_t> ticket;
  };
  Trip trip_;
  std::function<void()> afterLobby_;
  std::vector<ClientMessage> heldForLobby_;  // sent once the lobby has welcomed this client back
  bool quietLobby_ = false;  // a return to the lobby that the game does not hear of
  Room room_;
  int32_t localActor_ = 0;
  int32_t masterActor_ = 0;
  std::vector<MemberInfo> members_;
  std::vector<RoomListing> roomList_;
  NetStats stats_;
  LevelLoader levelLoader_;
  std::vector<Link::Event> events_;
  std::vector<Link::Event> held_;  // behind a level load, for the next poll
  bool holdRest_ = false;
  // What the master sends while its own level loads (the new level's start-up calls) goes out
  // after the load message, or the others would get calls for objects they do not have yet.
  bool holdOutgoing_ = false;
  std::vector<ClientMessage> heldOutgoing_;
  ServerMessage received_;  // reused buffers: the steady state allocates nothing
  std::vector<uint8_t> sendBuffer_;
  std::string decodeError_;

  // The room session a resume continues: reliable messages are numbered from the join request
  // on (sent) and from the room's token on (received).
  bool recording_ = false;
  ReplayRing sentInSession_;
  bool counting_ = false;
  uint32_t receivedInSession_ = 0;
  std::vector<uint8_t> resumeToken_;
  double graceSeconds_ = 0;
  bool reconnecting_ = false;
  bool reopening_ = false;  // a connection attempt is under way
  double reconnectUntil_ = 0;
  uint32_t sentBeforeLoss_ = 0;  // losing any message from here on while away ends the resume
  std::string lostReason_;
  std::vector<int32_t> away_;

  std::unordered_map<int32_t, NetworkView*> views_;
  std::vector<std::pair<uint64_t, NetworkCallbacks*>> callbacks_;
  uint64_t nextSubscription_ = 1;
  int32_t nextViewSerial_ = 1;
};

}  // namespace bl::net
