/*
 * Runs one client's side of a multiplayer session: connecting, lobby, rooms, members, networked
 * objects, remote calls and streamed state, with an offline mode that answers locally. Public
 * calls check state_, change local data and hand messages to Send; a frame hook runs Poll, whose
 * events reach Handle and become state changes and NetworkCallbacks. state_ decides what the game
 * may ask for, while leg_ tells which server the link is at or heading for, since a join can move
 * from lobby to worker and back. Queues hold messages during a lobby return or a level load, and a
 * ring of sent bytes lets a dropped link resume.
 */
#include "platform/net/NetworkService.h"

#include <algorithm>
#include <chrono>

#include "platform/engine/Log.h"
#include "platform/engine/TemplateLibrary.h"
#include "platform/net/NetworkView.h"
#include "platform/net/PasswordSeal.h"
#include "platform/net/WireCodec.h"

namespace bl::net {

namespace {
constexpr std::string_view kPasswordKey = "password";
constexpr std::string_view kOfflineRoomAnswer = "Offline mode has one room; leave it first.";
constexpr std::string_view kNoOfflineRooms = "There are no rooms to join in offline mode.";
constexpr size_t kReplayBytes = 256 * 1024;  // what the game may send while its link is down

// Adds new keys and overwrites existing ones; a key absent from the change keeps its value, so
// nothing is removed this way.
void Merge(Properties& into, const Properties& changed) {
  for (const auto& [key, value] : changed) into[key] = value;
}
}  // namespace

// The source is left with a null service, so its later Reset does nothing and the registration has
// one holder.
Subscription::Subscription(Subscription&& other) noexcept
    : service_(std::exchange(other.service_, nullptr)), id_(other.id_) {}

// Drops the registration held so far before taking over the other one. Without the self check,
// assigning a subscription to itself would cancel it.
Subscription& Subscription::operator=(Subscription&& other) noexcept {
  if (this != &other) {
    Reset();
    service_ = std::exchange(other.service_, nullptr);
    id_ = other.id_;
  }
  return *this;
}

void Subscription::Reset() {
  // The service is held as a bare pointer, so it must still exist when an active subscription is
  // reset. A second Reset finds null and does nothing.
  if (service_) service_->RemoveCallbacks(id_);
  service_ = nullptr;
}

NetworkService::NetworkService(World& world, std::unique_ptr<Link> link)
    : world_(world), link_(std::move(link)), sentInSession_(kReplayBytes) {
  // The hook captures this, which is why the destructor removes it before anything else.
  hook_ = world_.AddFrameHook(FramePhase::Network, [this] { Poll(); });
}

NetworkService::~NetworkService() {
  world_.RemoveFrameHook(hook_);
  // Views can outlive the service. Clearing their back pointer makes a later Unregister return
  // early and keeps them from pointing at a dead service.
  for (auto& [id, view] : views_) view->registeredWith_ = nullptr;
  if (link_) link_->Close();
}

// ---- connection and rooms -------------------------------------------------------------

bool NetworkService::SetOfflineMode(bool offline) {
  if (offline == offline_) return true;
  if (offline) {
    // Only a disconnected client may switch, so no open connection or online room is carried into
    // offline play.
    if (state_ != ClientState::Disconnected) {
      log::Warn("Offline mode can only be switched on while disconnected.");
      return false;
    }
    // The client counts as connected to the master at once, so the game's usual path from
    // OnConnectedToMaster to CreateRoom works without a link.
    offline_ = true;
    state_ = ClientState::ConnectedToMaster;
    Notify([](NetworkCallbacks& c) { c.OnConnectedToMaster(); });
    return true;
  }
  // Leaving offline mode destroys the objects created in the room and raises no callback, unlike
  // LeaveRoom.
  ForgetRoom();
  offline_ = false;
  state_ = ClientState::Disconnected;
  return true;
}

bool NetworkService::SetLink(std::unique_ptr<Link> link) {
  // Offline the link waits unused until offline mode ends.
  if (!offline_ && state_ != ClientState::Disconnected) return false;
  if (link_) link_->Close();
  link_ = std::move(link);
  return true;
}

// Returning true means only that the link began to open. The state stays Connecting until the
// server's Welcome arrives in Handle, which raises OnConnectedToMaster.
bool NetworkService::Connect(std::string_view gameVersion, std::string_view region) {
  if (offline_) return true;
  if (state_ != ClientState::Disconnected) return false;
  if (!link_) {
    log::Warn("This client has no connection to a room server; only offline play is possible.");
    return false;
  }
  // Both are kept because later Hello messages repeat them, and ReturnToLobby opens the same
  // region again.
  gameVersion_ = std::string(gameVersion);
  region_ = std::string(region);
  if (!link_->Open(region)) return false;
  state_ = ClientState::Connecting;
  return true;
}

void NetworkService::Disconnect() {
  if (offline_ || state_ == ClientState::Disconnected) return;
  if (link_) link_->Close();
  // The false argument keeps a wanted disconnect out of lastError_ and the failure count;
  // OnDisconnected is still raised.
  HandleLost("The client disconnected.", false);
}

bool NetworkService::JoinLobby() {
  if (offline_ || state_ != ClientState::ConnectedToMaster) return false;
  // Set before the answer can come: the LobbyJoined handler counts the message as unexpected in
  // any other state.
  state_ = ClientState::JoiningLobby;
  Send(net::JoinLobby{});
  return true;
}

bool NetworkService::LeaveLobby() {
  if (offline_ || state_ != ClientState::InLobby) return false;
  // Leaving does not wait for an answer. A room list still on its way then meets the wrong state
  // and is counted as unexpected.
  state_ = ClientState::ConnectedToMaster;
  roomList_.clear();
  Send(net::LeaveLobby{});
  return true;
}

bool NetworkService::CreateRoom(std::string_view name, const RoomOptions& options, std::string_view password) {
  // Offline the state is ConnectedToMaster until a room is entered, so the first room passes this
  // test and a second one is refused with a callback. Online, a call in the wrong state returns
  // false without one.
  if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::InLobby) {
    if (offline_ && InRoom()) {
      NoteFailure(std::string(kOfflineRoomAnswer));
      Notify([](NetworkCallbacks& c) { c.OnCreateRoomFailed(std::string(kOfflineRoomAnswer)); });
    }
    return false;
  }
  RoomOptions sent = options;
  std::string secret(password);
  // The password may come as an argument or as a room property, and the argument wins. The
  // property is erased from the copy in either case, even if it is not a string, so it never
  // travels as readable room data.
  if (auto it = sent.properties.find(kPasswordKey); it != sent.properties.end()) {
    if (const auto* text = std::get_if<std::string>(&it->second); text && secret.empty()) secret = *text;
    sent.properties.erase(it);
  }
  std::erase(sent.lobbyKeys, std::string(kPasswordKey));
  // Offline the join answer is made up here and passed to the same EnterRoom as a server's answer.
  // The client is actor 1, the only member and the master.
  if (offline_) {
    RoomJoined joined;
    joined.name = std::string(name);
    joined.options = options;  // offline, the password is this client's own business
    joined.isPrivate = !secret.empty();
    joined.localActor = 1;
    joined.masterActor = 1;
    joined.members.push_back(MemberInfo{1, nickName_, {}});
    EnterRoom(joined);
    return true;
  }
  // Remembered so that a failed attempt puts the client back in the state it asked from, InLobby
  // or ConnectedToMaster.
  returnToLobby_ = state_ == ClientState::InLobby;
  state_ = ClientState::Joining;
  // The request is kept with its unsealed password, because a RoomTicket may send the client to
  // another server, where the password must be sealed again with that server's key and challenge.
  trip_ = Trip{true, std::string(name), sent, secret, {}};
  Send(net::CreateRoom{std::string(name), std::move(sent), SealPassword(secret, serverKey_, challenge_)});
  return true;
}

bool NetworkService::JoinRoom(std::string_view name, std::string_view password) {
  if (offline_) {
    // There are no other rooms to join offline.
    NoteFailure(std::string(kNoOfflineRooms));
    Notify([](NetworkCallbacks& c) { c.OnJoinRoomFailed(std::string(kNoOfflineRooms), JoinRefusal::Other); });
    return false;
  }
  if (state_ != ClientState::ConnectedToMaster && state_ != ClientState::InLobby) return false;
  returnToLobby_ = state_ == ClientState::InLobby;
  state_ = ClientState::Joining;
  // As for CreateRoom, the request is kept so it can be repeated to a worker; false marks it as a
  // join, which decides the failure callback.
  trip_ = Trip{false, std::string(name), {}, std::string(password), {}};
  Send(net::JoinRoom{std::string(name), SealPassword(password, serverKey_, challenge_)});
  return true;
}

bool NetworkService::LeaveRoom() {
  if (!InRoom()) return false;
  if (offline_) {
    ForgetRoom();
    state_ = ClientState::ConnectedToMaster;
    Notify([](NetworkCallbacks& c) { c.OnLeftRoom(); });
    return true;
  }
  // Online the room data and objects stay until RoomLeft arrives; its handler accepts the message
  // only in this state and then calls ForgetRoom.
  state_ = ClientState::Leaving;
  Send(net::LeaveRoom{});
  return true;
}

// ---- members ---------------------------------------------------------------------------

void NetworkService::SetNickName(std::string_view name) {
  // The name is cut to limits::kName bytes. Set before connecting, it reaches the server in the
  // Hello message, and outside a room there is no member entry to update.
  nickName_ = std::string(name.substr(0, limits::kName));
  if (MemberInfo* me = FindMemberMutable(localActor_)) me->nickName = nickName_;
  if (!offline_ && IsConnected()) Send(net::SetNickName{nickName_});
}

const MemberInfo* NetworkService::FindMember(int32_t actor) const {
  for (const MemberInfo& m : members_)
    if (m.actor == actor) return &m;
  return nullptr;
}

MemberInfo* NetworkService::FindMemberMutable(int32_t actor) {
  return const_cast<MemberInfo*>(FindMember(actor));
}

bool NetworkService::SetLocalProperties(const Properties& changed) {
  MemberInfo* me = FindMemberMutable(localActor_);
  if (!InRoom() || !me) return false;
  // The change applies locally at once. Online no callback is raised here;
  // OnPlayerPropertiesUpdate then comes from the MemberPropertiesChanged handler.
  Merge(me->properties, changed);
  if (offline_) {
    // Callbacks get a copy, since one of them may leave the room and empty members_ while others
    // are still to be called.
    MemberInfo copy = *me;
    Notify([&](NetworkCallbacks& c) { c.OnPlayerPropertiesUpdate(copy, changed); });
  } else {
    Send(SetMemberProperties{changed});
  }
  return true;
}

bool NetworkService::SetRoomProperties(const Properties& changed) {
  if (!IsMasterClient()) return false;
  Merge(room_.options.properties, changed);
  if (offline_)
    Notify([&](NetworkCallbacks& c) { c.OnRoomPropertiesUpdate(changed); });
  else
    Send(net::SetRoomProperties{changed});
  return true;
}

// Only the master may change these values, and a negative limit is refused. They take effect
// locally before the server hears of them, and no callback is raised.
bool NetworkService::SetRoomState(int32_t maxPlayers, bool isOpen, bool isVisible) {
  if (!IsMasterClient() || maxPlayers < 0) return false;
  room_.options.maxPlayers = maxPlayers;
  room_.options.isOpen = isOpen;
  room_.options.isVisible = isVisible;
  if (!offline_) Send(net::SetRoomState{maxPlayers, isOpen, isVisible});
  return true;
}

bool NetworkService::SetMasterClient(int32_t actor) {
  if (!IsMasterClient() || !FindMember(actor) || offline_) return false;
  if (actor == localActor_) return true;
  // masterActor_ does not change here. It follows when the server answers with MasterSwitched, so
  // this client goes on acting as master until then.
  Send(RequestMaster{actor});
  return true;
}

// ---- networked objects ------------------------------------------------------------------

SceneObject* NetworkService::Instantiate(std::string_view templateName, glm::vec3 position, glm::quat rotation) {
  if (!InRoom()) {
    log::Warn("\"{}\" cannot be created through the network outside a room.", templateName);
    return nullptr;
  }
  if (nextViewSerial_ >= kViewIdsPerActor) {
    log::Warn("This client has used up its view ids; \"{}\" is not created.", templateName);
    return nullptr;
  }
  // Each actor has its own block of ids, so clients can create objects without asking the server.
  // Actor 2's first object gets 2 * kViewIdsPerActor + 1; the serial must stay below
  // kViewIdsPerActor or the id would run into actor 3's block.
  int32_t viewId = localActor_ * kViewIdsPerActor + nextViewSerial_;
  SceneObject* object = Spawn(templateName, viewId, localActor_, position, rotation);
  if (!object) return nullptr;
  // Counted only after a successful spawn, so an unknown template uses up no id and sends nothing.
  ++nextViewSerial_;
  if (!offline_) Send(net::Instantiate{std::string(templateName), viewId, position, rotation});
  return object;
}

// Only the owner may destroy, and scene views are refused. The message goes out first, then the
// local object is taken down through DestroyView.
bool NetworkService::Destroy(NetworkView& view) {
  if (view.isSceneView() || view.ownerActor() != localActor_ || !InRoom()) return false;
  if (!offline_) Send(DestroyObject{view.viewId()});
  DestroyView(view);
  return true;
}

void NetworkService::DestroyOwnObjects() {
  // Collected first, because Destroy erases from views_ and would upset a loop running over it.
  std::vector<NetworkView*> mine;
  for (const auto& [id, view] : views_)
    if (!view->isSceneView() && view->ownerActor() == localActor_) mine.push_back(view);
  // Ids rise with each creation, so this sends the destroy messages in the order the objects were
  // created.
  std::sort(mine.begin(), mine.end(), [](const NetworkView* a, const NetworkView* b) { return a->viewId() < b->viewId(); });
  for (NetworkView* view : mine) Destroy(*view);
}

bool NetworkService::LoadLevel(std::string_view level, LevelDone done) {
  if (!IsMasterClient()) return false;
  // Messages sent while the level loads, such as those creating its objects, must reach others
  // after the load message. From here Send queues them in heldOutgoing_ until the loader reports
  // back.
  holdOutgoing_ = true;
  const bool started = StartLevelLoader(level, [this, level = std::string(level), done = std::move(done)](const auto& failure) {
    // The hold must end before the Send calls below, or they would land in the queue again. With
    // objects A and B created during the load, the wire order is LoadLevel, A, B.
    holdOutgoing_ = false;
    std::vector<ClientMessage> held;
    held.swap(heldOutgoing_);
    // The room may have gone while the load waited for the end of the frame. A level that
    // failed takes what its objects sent with it.
    if (!failure && IsMasterClient()) {
      room_.level = level;
      if (!offline_) Send(net::LoadLevel{level});
      for (const ClientMessage& m : held) Send(m);
    }
    if (done) done(failure);
  });
  // The loader was never called, so its callback will not release the hold; it has to be lifted
  // here.
  if (!started) holdOutgoing_ = false;
  return started;
}

// Used when the server names the level, either on joining or through LevelLoad. The room takes the
// level's name before loading, whereas LoadLevel records it only after success.
void NetworkService::RunLevelLoader(std::string_view level) {
  room_.level = std::string(level);
  StartLevelLoader(level, {});
}

bool NetworkService::StartLevelLoader(std::string_view level, LevelDone done) {
  if (!levelLoader_) {
    log::Warn("The level \"{}\" should load, but this world has no level loader.", level);
    return false;
  }
  // Tells Poll to stop after the current event and keep the rest for the next poll. It is set
  // before the loader runs, as the load finishes only later in the frame.
  holdRest_ = true;
  levelLoader_(level, std::move(done));
  return true;
}

// Creates the object locally for both own and remote creations, and sends nothing itself. Returns
// null if the world has no template library or the library lacks the template.
SceneObject* NetworkService::Spawn(std::string_view templateName, int32_t viewId, int32_t owner, glm::vec3 position,
                                   glm::quat rotation) {
  auto* library = world_.GetService<TemplateLibrary>();
  if (!library || !library->Has(templateName)) {
    log::Warn("There is no template \"{}\" to create for member {}.", templateName, owner);
    return nullptr;
  }
  // The guard covers the whole set-up, so position, view id, owner and template name are in place
  // before it ends. A view without a positive id would be turned away by Register.
  World::AwakeGuard guard(world_);
  SceneObject* object = library->Create(templateName);
  object->transform().SetPositionAndRotation(position, rotation);
  auto* view = object->GetComponent<NetworkView>();
  if (!view) view = &object->AddComponent<NetworkView>();
  view->SetViewId(viewId);
  view->SetOwnerActor(owner);
  view->SetTemplateName(std::string(templateName));
  return object;
}

void NetworkService::DestroyView(NetworkView& view) {
  Unregister(view);  // nothing more reaches it, although it goes only at the end of the frame
  world_.Destroy(view.gameObject());
}

void NetworkService::DestroyObjectsOf(int32_t actor) {
  // Gathered before destroying, since DestroyView removes entries from views_. Scene views stay
  // when a member leaves.
  std::vector<NetworkView*> doomed;
  for (const auto& [id, view] : views_)
    if (!view->isSceneView() && view->ownerActor() == actor) doomed.push_back(view);
  for (NetworkView* view : doomed) DestroyView(*view);
}

void NetworkService::Register(NetworkView& view) {
  if (view.viewId() <= 0) {
    log::Warn("The network view of \"{}\" has no view id and cannot be reached.", view.gameObject().path());
    return;
  }
  // The first view to claim an id keeps it. A second one is not marked as registered, so when it
  // goes, Unregister leaves the first view's entry alone.
  auto [it, added] = views_.emplace(view.viewId(), &view);
  if (!added) {
    log::Warn("View id {} of \"{}\" is already taken by \"{}\".", view.viewId(), view.gameObject().path(),
              it->second->gameObject().path());
    return;
  }
  view.registeredWith_ = this;
}

void NetworkService::Unregister(NetworkView& view) {
  // Covers views that were refused by Register or already removed, and makes a second call
  // harmless.
  if (view.registeredWith_ != this) return;
  views_.erase(view.viewId());
  view.registeredWith_ = nullptr;
}

NetworkView* NetworkService::FindView(int32_t viewId) const {
  auto it = views_.find(viewId);
  return it == views_.end() ? nullptr : it->second;
}

// Returns null both when the world has no network service and when no view has this id.
SceneObject* NetworkService::ObjectOfView(const World& world, int32_t viewId) {
  const NetworkService* service = Of(world);
  NetworkView* view = service ? service->FindView(viewId) : nullptr;
  return view ? &view->gameObject() : nullptr;
}

// ---- remote calls ------------------------------------------------------------------------

bool NetworkService::SendRpc(NetworkView& view, std::string_view method, RpcTarget target, int32_t targetActor,
                             std::span<const Value> args) {
  if (!InRoom()) return false;
  if (args.size() > limits::kRpcArgs || method.size() > limits::kName ||
      std::any_of(args.begin(), args.end(), [](const Value& v) { return TypeOf(v) == ValueType::String; })) {
    log::Warn("The remote call \"{}\" of \"{}\" cannot be sent: at most two int, float, vector or rotation arguments.",
              method, view.gameObject().path());
    return false;
  }
  const int32_t viewId = view.viewId();
  // All runs here and is sent out. Member runs here only if it names this client: with local actor
  // 3, a call to member 3 is not sent, while one to member 5 is only sent. Other targets are sent
  // without a local run.
  bool runHere = target == RpcTarget::All || (target == RpcTarget::Member && targetActor == localActor_);
  bool sendOut = !offline_ && !(target == RpcTarget::Member && targetActor == localActor_);
  // Sent before the local run, so that calls the receiver sends in turn follow it everywhere.
  if (sendOut) Send(RemoteCall{viewId, std::string(method), target, targetActor, {args.begin(), args.end()}});
  // The result of the local run shows up only in the statistics; SendRpc returns true once the
  // call was accepted.
  if (runHere) Deliver(viewId, method, args);
  return true;
}

// Shared by local runs and calls from the wire. The view is looked up by id, as it may be gone by
// the time a relayed call arrives; such a call is counted and dropped.
void NetworkService::Deliver(int32_t viewId, std::string_view method, std::span<const Value> args) {
  NetworkView* view = FindView(viewId);
  if (!view) {
    ++stats_.droppedUnknownView;
    return;
  }
  CallResult refusal = CallResult::Ok;
  // Only methods of the RemoteCall kind may run, so a message cannot start other methods by name.
  // If several run, the call still counts once.
  int ran = view->gameObject().SendMethod(method, args, static_cast<MethodKinds>(MethodKind::RemoteCall), &refusal);
  if (ran > 0)
    ++stats_.callsDelivered;
  else if (refusal == CallResult::WrongArguments)
    ++stats_.droppedBadArguments;
  else
    ++stats_.droppedUnknownMethod;
}

bool NetworkService::SendState(NetworkView& view, std::span<const uint8_t> payload) {
  if (!InRoom() || !view.isMine() || payload.size() > limits::kStatePayload) return false;
  // The number rises with each update sent, and the receiving side hands it to ReceiveState with
  // the payload. Offline it does not advance.
  if (!offline_) Send(StateUpdate{view.viewId(), ++view.stateSequence_, {payload.begin(), payload.end()}});
  return true;
}

// ---- callbacks ---------------------------------------------------------------------------

Subscription NetworkService::AddCallbacks(NetworkCallbacks& target) {
  // Ids are not reused, so an old subscription cannot remove a newer one. The target is kept as a
  // pointer and must live as long as its subscription.
  uint64_t id = nextSubscription_++;
  callbacks_.emplace_back(id, &target);
  return Subscription(this, id);
}

void NetworkService::RemoveCallbacks(uint64_t id) {
  std::erase_if(callbacks_, [id](const auto& entry) { return entry.first == id; });
}

bool NetworkService::IsSubscribed(uint64_t id) const {
  return std::any_of(callbacks_.begin(), callbacks_.end(), [id](const auto& e) { return e.first == id; });
}

template <class F>
void NetworkService::Notify(F&& f) {
  // A callback may subscribe or unsubscribe others: walk a snapshot and skip the removed.
  auto snapshot = callbacks_;
  // The check runs before each call, so a target removed by an earlier callback in this round is
  // not touched. One added during the round is not in the snapshot and hears only the next event.
  for (const auto& [id, target] : snapshot)
    if (IsSubscribed(id)) f(*target);
}

// ---- the wire ----------------------------------------------------------------------------

void NetworkService::Send(const ClientMessage& message) {
  if (!link_ || offline_) return;
  // On the way back to the lobby requests wait for its Welcome. Hello is let through, because that
  // Welcome comes in answer to it and holding it would stall the return.
  if (leg_ == Leg::ToLobby && !std::holds_alternative<Hello>(message)) {
    heldForLobby_.push_back(message);
    return;
  }
  if (holdOutgoing_) {
    heldOutgoing_.push_back(message);
    return;
  }
  std::string why;
  if (!EncodeInto(message, sendBuffer_, &why)) {
    log::Warn("A {} message could not be sent: {}", MessageName(message), why);
    return;
  }
  const bool reliable = !IsUnreliable(message);
  const bool joins = std::holds_alternative<net::CreateRoom>(message) || std::holds_alternative<net::JoinRoom>(message);
  // Recorded before the reconnecting check below, so reliable messages made while the link is down
  // are in the ring and go out with the replay.
  if (recording_ && reliable && !joins) sentInSession_.Push(sendBuffer_);
  if (reconnecting_) return;  // reliable ones go after the resume; state updates are stale by then
  link_->Send(sendBuffer_, reliable);
  ++stats_.messagesSent;
  if (std::holds_alternative<RemoteCall>(message)) ++stats_.callsSent;
  // The join itself is not part of the session. Clearing after it makes the next reliable message
  // the first one recorded, and drops what an earlier leg, such as the lobby or RedeemTicket, had
  // put in the ring.
  if (joins) {
    sentInSession_.Clear();
    recording_ = true;
  }
}

void NetworkService::Poll() {
  if (!link_ || offline_) return;
  // What a level load held back in the last poll comes first, in order.
  events_.clear();
  // held_ is left empty and its events lead this round; the link then adds its new ones behind
  // them.
  std::swap(events_, held_);
  holdRest_ = false;
  if (reconnecting_) Reconnect();
  // Reconnect may just have given up, which leaves the client disconnected; the link has nothing
  // to deliver then.
  if (state_ == ClientState::Disconnected) return;
  link_->Poll(events_);
  for (size_t i = 0; i < events_.size(); ++i) {
    Link::Event& e = events_[i];
    switch (e.kind) {
      case Link::Event::Kind::Connected:
        // A first connection, a move to a worker and a return to the lobby all begin with Hello.
        // The server's Welcome then decides, by leg_, what follows.
        if (state_ == ClientState::Connecting || leg_ == Leg::ToWorker || leg_ == Leg::ToLobby)
          Send(Hello{kProtocolVersion, gameVersion_, region_, nickName_});
        // These go through SendNow because Send would hold them back while reconnecting_ is set.
        // Resume carries the token and how many messages were received, so the server can tell
        // where to go on.
        if (reconnecting_) {
          SendNow(Hello{kProtocolVersion, gameVersion_, region_, nickName_});
          SendNow(Resume{resumeToken_, receivedInSession_});
        }
        break;
      case Link::Event::Kind::Lost:
        // Losing a worker before the join is done is a failed join, not a lost session: the client
        // goes back to the lobby and the game hears of a failed request.
        if (leg_ == Leg::ToWorker) {
          TripFailed("The room's server could not be reached; try again.");
          break;
        }
        if (!StartReconnect(e.reason)) HandleLost(e.reason);
        break;
      case Link::Event::Kind::Message: {
        if (!DecodeInto(e.bytes, received_, decodeError_)) {
          ++stats_.malformed;
          log::Debug("A message from the server was dropped: {}", decodeError_);
          break;
        }
        // This count is sent in Resume, so it takes in only what belongs to the numbered stream:
        // unreliable messages and the Resumed answer stay out. It rises before Handle, which lets
        // the ResumeToken handler set it back to 0.
        if (counting_ && !IsUnreliable(received_) && !std::holds_alternative<Resumed>(received_)) ++receivedInSession_;
        Handle(received_);
        break;
      }
    }
    if (state_ == ClientState::Disconnected) break;  // the rest belongs to a dead connection
    // A level loads at the end of the frame; what follows its load message belongs to the new
    // level's objects, so it waits for the next poll.
    if (holdRest_) {
      holdRest_ = false;
      // With six events and the load message at index 2, events 3 to 5 move to held_ and the next
      // poll starts with them.
      held_.assign(std::make_move_iterator(events_.begin() + static_cast<std::ptrdiff_t>(i) + 1),
                   std::make_move_iterator(events_.end()));
      break;
    }
  }
}

void NetworkService::NoteFailure(std::string reason) {
  lastError_ = std::move(reason);
  ++failures_;
}

// Only the link moves; state_ stays Joining. The leg is set before Follow, so the coming
// Connected, Welcome and Lost events are read as belonging to the worker.
void NetworkService::FollowTicket(const RoomTicket& ticket) {
  trip_.ticket = ticket.ticket;
  leg_ = Leg::ToWorker;
  if (!link_->Follow(ticket.host, ticket.port)) TripFailed("The room's server could not be reached; try again.");
}

void NetworkService::TripFailed(const std::string& reason, JoinRefusal refusal) {
  // Read before the trip is cleared. The callback below runs only after the lobby's answer, so it
  // holds copies; the reason passed in may belong to a message that has been overwritten by then.
  const bool create = trip_.create;
  trip_ = Trip{};
  // The game hears of the failure once the client is back where it asked from.
  ReturnToLobby(returnToLobby_, [this, create, reason, refusal] {
    state_ = returnToLobby_ ? ClientState::InLobby : ClientState::ConnectedToMaster;
    NoteFailure(reason);
    if (create)
      Notify([&](NetworkCallbacks& c) { c.OnCreateRoomFailed(reason); });
    else
      Notify([&](NetworkCallbacks& c) { c.OnJoinRoomFailed(reason, refusal); });
  });
}

// Leaves the current server and opens the region again. The follow-up runs on Welcome or, if the
// lobby must be rejoined, on LobbyJoined, without raising OnJoinedLobby. If the link cannot open,
// HandleLost discards it and reports a disconnect.
void NetworkService::ReturnToLobby(bool rejoinLobby, std::function<void()> then) {
  leg_ = Leg::ToLobby;
  quietLobby_ = rejoinLobby;
  afterLobby_ = std::move(then);
  link_->Close();
  if (!link_->Open(region_)) HandleLost(fmt::format("The lobby of the region \"{}\" could not be reached.", region_));
}

void NetworkService::HandleLost(const std::string& reason, bool failure) {
  leg_ = Leg::Lobby;
  trip_ = Trip{};
  heldForLobby_.clear();
  afterLobby_ = nullptr;
  quietLobby_ = false;
  // Taken before the state changes, so a call on a client that is already disconnected tidies up
  // without a second callback or failure.
  bool wasConnected = state_ != ClientState::Disconnected;
  if (wasConnected && failure) NoteFailure(reason);
  ForgetRoom();
  roomList_.clear();
  // Set before the callbacks run, so one of them can call Connect again at once.
  state_ = ClientState::Disconnected;
  if (wasConnected) Notify([&](NetworkCallbacks& c) { c.OnDisconnected(reason); });
}

void NetworkService::EnterRoom(const RoomJoined& joined) {
  room_ = Room{joined.name, joined.options, joined.isPrivate, joined.level};
  localActor_ = joined.localActor;
  masterActor_ = joined.masterActor;
  members_ = joined.members;
  // Kept in actor order; the MemberEntered handler relies on this to find the place for a
  // newcomer.
  std::sort(members_.begin(), members_.end(), [](const auto& a, const auto& b) { return a.actor < b.actor; });
  // Serials start anew in every room, which cannot clash because ForgetRoom destroyed the objects
  // created in the last one. Starting at 1 leaves the first id of the block unused.
  nextViewSerial_ = 1;
  roomList_.clear();
  state_ = ClientState::InRoom;
  // The room is fully set up before this call. A callback may leave it again, hence the second
  // InRoom test before the level loads.
  Notify([](NetworkCallbacks& c) { c.OnJoinedRoom(); });
  // Members who join later load the level the room is in.
  if (!joined.level.empty() && InRoom()) RunLevelLoader(joined.level);
}

void NetworkService::ForgetRoom() {
  // Objects created through the network go with the room, while scene views stay registered. They
  // are collected first because DestroyView changes views_.
  std::vector<NetworkView*> created;
  for (const auto& [id, view] : views_)
    if (!view->isSceneView()) created.push_back(view);
  for (NetworkView* view : created) DestroyView(*view);
  room_ = Room{};
  members_.clear();
  localActor_ = 0;
  masterActor_ = 0;
  EndSession();
}

namespace {
// Joins the lambdas given to std::visit into one object with an overload for each message type. A
// type added to ServerMessage needs a lambda that accepts it, or the build fails.
template <class... F>
struct Overloaded : F... {
  using F::operator()...;
};
template <class... F>
Overloaded(F...) -> Overloaded<F...>;
}  // namespace

void NetworkService::Handle(const ServerMessage& message) {
  // Handlers use this for a message that does not fit the current state: it is counted and
  // otherwise ignored.
  auto unexpected = [this] { ++stats_.unexpected; };
  std::visit(
      Overloaded{
          [&](const Welcome& m) {
            // While resuming, only the new key and challenge are taken. The client is still in its
            // room, so neither the state nor the game's callbacks may change; Resumed finishes the
            // work.
            if (reconnecting_) {
              serverKey_ = m.publicKey;
              challenge_ = m.challenge;
              return;
            }
            if (state_ != ClientState::Connecting && leg_ != Leg::ToWorker && leg_ != Leg::ToLobby)
              return unexpected();
            serverKey_ = m.publicKey;
            challenge_ = m.challenge;
            // The first request went to the lobby, which answered with a ticket. The worker gets
            // the ticket and the same request again, and its RoomJoined ends the trip.
            if (leg_ == Leg::ToWorker) {
              // The ticket, then the request it was issued for, its password sealed to this server.
              Send(RedeemTicket{trip_.ticket});
              std::vector<uint8_t> sealed = SealPassword(trip_.password, serverKey_, challenge_);
              if (trip_.create)
                Send(net::CreateRoom{trip_.room, trip_.options, std::move(sealed)});
              else
                Send(net::JoinRoom{trip_.room, std::move(sealed)});
              return;
            }
            if (leg_ == Leg::ToLobby) {
              // Changed before anything is sent, or Send would put the messages back into
              // heldForLobby_.
              leg_ = Leg::Lobby;
              // The game was in the lobby when it asked, so that is restored first; afterLobby_
              // stays set and runs when LobbyJoined arrives.
              if (quietLobby_) {
                state_ = ClientState::JoiningLobby;
                Send(net::JoinLobby{});
                return;
              }
              if (auto then = std::exchange(afterLobby_, nullptr)) then();
              // A request made on the way carries a password sealed for the lobby, not the worker.
              for (ClientMessage& held : std::exchange(heldForLobby_, {})) {
                if (auto* create = std::get_if<net::CreateRoom>(&held))
                  create->sealedPassword = SealPassword(trip_.password, serverKey_, challenge_);
                if (auto* join = std::get_if<net::JoinRoom>(&held))
                  join->sealedPassword = SealPassword(trip_.password, serverKey_, challenge_);
                Send(held);
              }
              return;
            }
            state_ = ClientState::ConnectedToMaster;
            Notify([](NetworkCallbacks& c) { c.OnConnectedToMaster(); });
          },
          [&](const Refused& m) {
            // A refusal by a worker fails only the join, whereas one from any other server ends
            // the connection.
            if (leg_ == Leg::ToWorker) return TripFailed(m.reason);
            if (link_) link_->Close();
            HandleLost(m.reason);
          },
          [&](const LobbyJoined&) {
            if (state_ != ClientState::JoiningLobby) return unexpected();
            state_ = ClientState::InLobby;
            // A silent rejoin after a failed trip: the stored step reports the failure instead of
            // OnJoinedLobby. The flag is cleared so the next join is announced as usual.
            if (std::exchange(quietLobby_, false)) {
              if (auto then = std::exchange(afterLobby_, nullptr)) then();
              return;
            }
            Notify([](NetworkCallbacks& c) { c.OnJoinedLobby(); });
          },
          [&](const RoomList& m) {
            if (state_ != ClientState::InLobby) return unexpected();
            // A full list replaces the old one; otherwise the entries are changes matched by name.
            // From A and B, a message removing A and adding C leaves B and C, and the report holds
            // B, C and then A, marked as removed.
            if (m.full) roomList_.clear();
            std::vector<RoomListing> removed;
            for (const RoomListing& r : m.rooms) {
              auto it = std::find_if(roomList_.begin(), roomList_.end(), [&](const auto& x) { return x.name == r.name; });
              if (r.removedFromList) {
                if (it != roomList_.end()) roomList_.erase(it);
                removed.push_back(r);
              } else if (it != roomList_.end()) {
                *it = r;
              } else {
                roomList_.push_back(r);
              }
            }
            // Every report carries the whole list, and the rooms just gone, marked as such.
            std::vector<RoomListing> report = roomList_;
            report.insert(report.end(), removed.begin(), removed.end());
            Notify([&](NetworkCallbacks& c) { c.OnRoomListUpdate(report); });
          },
          [&](const RoomJoined& m) {
            if (state_ != ClientState::Joining) return unexpected();
            // Remembered for RoomLeft: a room reached through a ticket means going back to the
            // lobby afterwards, while a room on the lobby's own server needs no move.
            if (leg_ == Leg::ToWorker) leg_ = Leg::OnWorker;
            trip_ = Trip{};
            EnterRoom(m);
          },
          [&](const CreateFailed& m) {
            if (state_ != ClientState::Joining) return unexpected();
            // The worker has refused, so the client must travel back before the game is told.
            // Without a move the state can be restored on the spot.
            if (leg_ == Leg::ToWorker) return TripFailed(m.reason);
            state_ = returnToLobby_ ? ClientState::InLobby : ClientState::ConnectedToMaster;
            NoteFailure(m.reason);
            Notify([&](NetworkCallbacks& c) { c.OnCreateRoomFailed(m.reason); });
          },
          [&](const JoinFailed& m) {
            if (state_ != ClientState::Joining) return unexpected();
            if (leg_ == Leg::ToWorker) return TripFailed(m.reason, m.refusal);
            state_ = returnToLobby_ ? ClientState::InLobby : ClientState::ConnectedToMaster;
            NoteFailure(m.reason);
            Notify([&](NetworkCallbacks& c) { c.OnJoinRoomFailed(m.reason, m.refusal); });
          },
          [&](const RoomLeft&) {
            if (state_ != ClientState::Leaving) return unexpected();
            // Off a worker the client goes back to the lobby; what the game asks meanwhile waits
            // for the lobby's welcome.
            if (leg_ == Leg::OnWorker) {
              ReturnToLobby(false, nullptr);
              // Opening the lobby failed, and HandleLost has already cleared the room and raised
              // OnDisconnected. Going on would mark the client as connected again.
              if (state_ == ClientState::Disconnected) return;
            }
            ForgetRoom();
            state_ = ClientState::ConnectedToMaster;
            Notify([](NetworkCallbacks& c) { c.OnLeftRoom(); });
            // As after connecting: the client is back on the master server.
            if (state_ == ClientState::ConnectedToMaster) Notify([](NetworkCallbacks& c) { c.OnConnectedToMaster(); });
          },
          [&](const MemberEntered& m) {
            // A member already known is not added twice. For a new one, upper_bound keeps the
            // order: actor 2 goes between 1 and 3.
            if (!InRoom() || FindMember(m.member.actor)) return unexpected();
            auto at = std::upper_bound(members_.begin(), members_.end(), m.member.actor,
                                       [](int32_t actor, const MemberInfo& x) { return actor < x.actor; });
            members_.insert(at, m.member);
            Notify([&](NetworkCallbacks& c) { c.OnPlayerEnteredRoom(m.member); });
          },
          [&](const MemberLeft& m) {
            auto it = std::find_if(members_.begin(), members_.end(), [&](const auto& x) { return x.actor == m.actor; });
            if (!InRoom() || it == members_.end() || m.actor == localActor_) return unexpected();
            // Copied because erasing ends the entry, while the callback still needs the member's
            // data. The member's objects are already unregistered when the callback runs.
            MemberInfo gone = *it;
            members_.erase(it);
            DestroyObjectsOf(gone.actor);
            std::erase(away_, gone.actor);
            Notify([&](NetworkCallbacks& c) { c.OnPlayerLeftRoom(gone); });
          },
          [&](const MasterSwitched& m) {
            const MemberInfo* master = FindMember(m.actor);
            if (!InRoom() || !master) return unexpected();
            masterActor_ = m.actor;
            MemberInfo copy = *master;
            Notify([&](NetworkCallbacks& c) { c.OnMasterClientSwitched(copy); });
          },
          [&](const MemberPropertiesChanged& m) {
            MemberInfo* member = FindMemberMutable(m.actor);
            if (!InRoom() || !member) return unexpected();
            Merge(member->properties, m.changed);
            MemberInfo copy = *member;
            Notify([&](NetworkCallbacks& c) { c.OnPlayerPropertiesUpdate(copy, m.changed); });
          },
          [&](const RoomStateChanged& m) {
            if (!InRoom()) return unexpected();
            Merge(room_.options.properties, m.changed);
            room_.options.maxPlayers = m.maxPlayers;
            room_.options.isOpen = m.isOpen;
            room_.options.isVisible = m.isVisible;
            if (!m.changed.empty()) Notify([&](NetworkCallbacks& c) { c.OnRoomPropertiesUpdate(m.changed); });
          },
          [&](const Instantiated& m) {
            // The client's own creations are refused, as Instantiate has spawned them already; a
            // second copy would claim the same view id.
            if (!InRoom() || !FindMember(m.owner) || m.owner == localActor_) return unexpected();
            Spawn(m.templateName, m.viewId, m.owner, m.position, m.rotation);
          },
          [&](const ObjectsDestroyed& m) {
            if (!InRoom()) return unexpected();
            // Ids that are unknown are skipped, and so are the client's own views, which go
            // through Destroy.
            for (int32_t id : m.viewIds)
              if (NetworkView* view = FindView(id); view && !view->isMine()) DestroyView(*view);
          },
          [&](const LevelLoad& m) {
            if (!InRoom()) return unexpected();
            RunLevelLoader(m.level);
          },
          [&](const RemoteCallRelayed& m) {
            if (!InRoom()) return unexpected();
            Deliver(m.viewId, m.method, m.args);
          },
          [&](const StateRelayed& m) {
            NetworkView* view = InRoom() ? FindView(m.viewId) : nullptr;
            if (!view) return;  // streams race with creation and destruction; not worth counting
            // A scene view is streamed by the current master, other views by their owner. If actor
            // 3 owns a view, an update from actor 2 is counted as unexpected and not applied.
            int32_t streamer = view->isSceneView() ? masterActor_ : view->ownerActor();
            if (m.sender != streamer) return unexpected();  // only the owner speaks for a view
            view->ReceiveState(m.sequence, m.payload);
          },
          [&](const RoomTicket& m) {
            if (state_ != ClientState::Joining || leg_ != Leg::Lobby || trip_.room.empty()) return unexpected();
            FollowTicket(m);
          },
          [&](const ResumeToken& m) {
            // An empty token is refused because StartReconnect reads an empty resumeToken_ as
            // having no way to resume.
            if (!InRoom() || m.token.empty()) return unexpected();
            resumeToken_ = m.token;
            // Dividing by a double keeps fractions: 1500 ms becomes 1.5 seconds.
            graceSeconds_ = m.graceMs / 1000.0;
            counting_ = true;
            // Counting starts after this message, so the token itself is not in the number later
            // sent in Resume.
            receivedInSession_ = 0;
          },
          [&](const Resumed& m) {
            if (!reconnecting_) return unexpected();
            FinishReconnect(m.received);
          },
          [&](const MemberAway& m) {
            if (!InRoom() || !FindMember(m.actor) || m.actor == localActor_) return unexpected();
            // Removed first in either case, so a repeated notice does not list the member twice.
            std::erase(away_, m.actor);
            if (m.away) away_.push_back(m.actor);
          },
      },
      message);
}

// ---- resuming a dropped link ---------------------------------------------------------------

namespace {
double Seconds() {
  // Real time, not the world's: the room's grace period runs on the server's clock.
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
}  // namespace

bool NetworkService::IsAway(int32_t actor) const { return std::find(away_.begin(), away_.end(), actor) != away_.end(); }

// Ends recording, counting and any running reconnect together. Clearing the token matters most:
// with an old one left, a later loss could try to resume a room the client has left.
void NetworkService::EndSession() {
  recording_ = counting_ = reconnecting_ = reopening_ = false;
  sentInSession_.Clear();
  receivedInSession_ = 0;
  resumeToken_.clear();
  away_.clear();
}

// Past the ring and the hold of a level load: the resume handshake goes out at once.
void NetworkService::SendNow(const ClientMessage& message) {
  if (!EncodeInto(message, sendBuffer_)) return;
  link_->Send(sendBuffer_, true);
  ++stats_.messagesSent;
}

bool NetworkService::StartReconnect(const std::string& reason) {
  if (reconnecting_) {  // this attempt failed; the next poll tries again
    // Frees Reconnect to call Reopen on the next poll. The deadline and the mark in the ring stay
    // as they were at the first loss.
    reopening_ = false;
    return true;
  }
  // Resuming needs a room, a token, a positive grace period and a link that can reopen. If one is
  // missing, Poll treats the loss as final.
  if (state_ != ClientState::InRoom || resumeToken_.empty() || graceSeconds_ <= 0 || !link_->Reopen()) return false;
  log::Info("The connection to the server dropped ({}); taking the place in the room \"{}\" back.", reason,
            room_.name);
  // state_ stays InRoom, so the game plays on; its reliable messages gather in the ring and its
  // state updates are dropped.
  reconnecting_ = reopening_ = true;
  reconnectUntil_ = Seconds() + graceSeconds_;
  // The number the next recorded message will get, which makes it the first one written while the
  // link is down.
  sentBeforeLoss_ = sentInSession_.next();
  lostReason_ = reason;
  return true;
}

void NetworkService::Reconnect() {
  // The server cannot have messages written after the loss. With a mark of 40 and an oldest entry
  // of 41, message 40 has been pushed out of the ring, so no replay could be complete.
  if (sentInSession_.oldest() > sentBeforeLoss_)
    return GiveUpReconnect("The game sent more while its connection was down than it can keep.");
  if (Seconds() >= reconnectUntil_) return GiveUpReconnect(lostReason_);
  // Starts a new attempt only if none is running, so one that is under way is left to finish over
  // several polls.
  if (!reopening_) reopening_ = link_->Reopen();
}

void NetworkService::FinishReconnect(uint32_t received) {
  // The server says how many messages it received. More than were sent cannot be right, and if the
  // ring no longer holds the next one needed, the replay would have a gap; either way the session
  // ends.
  if (received > sentInSession_.next() || !sentInSession_.Holds(received))
    return GiveUpReconnect("The connection to the server dropped and what it lost could not be sent again.");
  reconnecting_ = reopening_ = false;
  log::Info("Back in the room \"{}\"; {} messages sent again.", room_.name, sentInSession_.next() - received);
  // With 7 received and next() at 10, three messages go out again. They are sent as stored bytes
  // straight to the link, since Send would record them a second time.
  sentInSession_.ReplayFrom(received, [this](std::span<const uint8_t> bytes) {
    link_->Send(bytes, true);
    ++stats_.messagesSent;
  });
}

void NetworkService::GiveUpReconnect(std::string_view reason) {
  // HandleLost does not close the link itself, so that happens here. The state it leaves makes
  // Poll skip the events that remain.
  link_->Close();
  HandleLost(std::string(reason));
}

}  // namespace bl::net
