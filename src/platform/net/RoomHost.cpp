/*
 * Runs the rooms of a game server as one message-driven state machine: each message of a
 * connection is matched to its client, checked against what that client may do just now, applied
 * to the shared room tables and relayed to the other members. A client must say hello first, which
 * fixes the lobby string that keys rooms, listings and reservations. Joining and creating both end
 * in Enter, or, in the lobby role, in a ticket for a worker. Every change that may alter a room's
 * listing passes through AnnounceRoom after it is made, so the lobby and the room directory stay
 * in step.
 */
#include "platform/net/RoomHost.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include <fmt/format.h>
#include <sodium.h>

#include "platform/engine/Log.h"

namespace bl::net {

namespace {
constexpr std::string_view kWrongPassword = "Wrong password.";
constexpr std::string_view kUnreadablePassword = "The password could not be read; update the game.";
constexpr size_t kMaxPasswordSources = 4096;  // a guesser from many addresses must not grow the table forever
constexpr double kForgetPasswordsAfter = 600;  // seconds without a wrong try
// A reservation outlives its ticket a little: the worker lists the room soon after it is made.
constexpr double kReservationSeconds = 40;
}  // namespace

// The place is compared field by field because it has no equality of its own; a field added to
// either struct has to be added here too.
bool PlacedRoom::operator==(const PlacedRoom& o) const {
  return lobby == o.lobby && name == o.name && listing == o.listing && isVisible == o.isVisible &&
         passwordCheck == o.passwordCheck && place.host == o.place.host && place.port == o.place.port;
}

// The keys are read from config_, not from the parameter, which has been moved from by then. This
// relies on config_ being declared before keys_, since members are initialised in the order of
// declaration.
RoomHost::RoomHost(RoomHostConfig config, Sender send, Clock clock)
    : config_(std::move(config)),
      keys_(config_.keys ? *config_.keys : ServerKeys::Generate()),
      send_(std::move(send)),
      clock_(std::move(clock)) {
  // The lobby and worker paths use the broker without testing it again, so this check is what lets
  // them.
  if (config_.role != RoomRole::Both && !config_.broker)
    throw std::invalid_argument("A lobby or a room worker needs a broker.");
}

RoomHost::~RoomHost() = default;

// The values are matched by position to the fields of RoomHostStats, so the order counts. An away
// member keeps its client entry though its link is gone, hence the subtraction: 10 clients with 2
// away are 8 connections.
RoomHostStats RoomHost::stats() const {
  return {messagesIn_, refused_,      refusedBusy_, rooms_.size(), clients_.size() - away_, ticketsRefused_,
          away_,       resumed_,      resumeRefused_, awayExpired_};
}

std::string RoomHost::RoomOf(ConnectionId id) const {
  auto it = clients_.find(id);
  return it != clients_.end() && it->second.room ? it->second.room->name : std::string();
}

// The challenge is made once per connection; Welcome hands it out, and PasswordOf opens sealed
// passwords with it. An id that is known already keeps its old client, as emplace does not
// overwrite.
void RoomHost::OnConnect(ConnectionId id, std::string source) {
  Client c;
  c.id = id;
  c.source = source.empty() ? fmt::format("connection {}", id) : std::move(source);
  c.challenge = NewChallenge();
  clients_.emplace(id, std::move(c));
}

void RoomHost::OnDisconnect(ConnectionId id) {
  Client* c = ClientOf(id);
  if (!c) return;
  if (c->session && c->session->away) --away_;
  if (c->room) Leave(*c);
  clients_.erase(id);
}

// The pointer stays good while other clients are added, even when the map rehashes; only erasing
// this client ends it.
RoomHost::Client* RoomHost::ClientOf(ConnectionId id) {
  auto it = clients_.find(id);
  return it == clients_.end() ? nullptr : &it->second;
}

// Only counts: the sender gets no answer. Requests that deserve a sentence are answered with
// Refused, CreateFailed or JoinFailed instead.
void RoomHost::Refuse() { ++refused_; }

void RoomHost::OnMessage(ConnectionId id, const ClientMessage& message) {
  ++messagesIn_;
  Client* c = ClientOf(id);
  if (!c) return;
  if (!c->greeted && !std::holds_alternative<Hello>(message)) return Refuse();
  // Counted before handling, so a refused request counts as received too. The message that brings
  // a client into a room is not counted, as its session starts only inside the handler.
  if (c->session && !IsUnreliable(message)) ++c->session->received;
  std::visit([&](const auto& m) { Handle(*c, m); }, message);
  // Comes after the handler, which holds references to the client and its room and may be looping
  // over the members; members leaving in the middle of that would invalidate them.
  LeaveOverflowed();
}

// The span points at this call's own parameter, so it is good only until Deliver returns.
void RoomHost::SendTo(ConnectionId id, const ServerMessage& m) { Deliver(std::span<const ConnectionId>(&id, 1), m); }

// The fixed array suffices because JoinRoom turns players away at limits::kMembers, whatever
// maxPlayers says; any new way into a room has to keep that bound.
void RoomHost::SendToRoom(const HostRoom& room, const ServerMessage& m, ConnectionId except) {
  ConnectionId targets[limits::kMembers];
  size_t n = 0;
  for (const Member& member : room.members)
    if (member.connection != except) targets[n++] = member.connection;
  if (n) Deliver(std::span<const ConnectionId>(targets, n), m);
}

// ---- connection and lobby ---------------------------------------------------------------

void RoomHost::Handle(Client& c, const Hello& m) {
  // A hello turned down for its protocol, its region or a busy server leaves greeted false, so the
  // client may send another on the same connection, while anything else it sends is refused.
  if (c.greeted) return Refuse();
  if (m.protocol != kProtocolVersion) {
    SendTo(c.id, Refused{fmt::format("This server speaks protocol {}, the game speaks {}; update the game.",
                                     kProtocolVersion, m.protocol)});
    return;
  }
  if (std::find(config_.regions.begin(), config_.regions.end(), m.region) == config_.regions.end()) {
    SendTo(c.id, Refused{fmt::format("This server does not serve the region \"{}\".", m.region)});
    return;
  }
  // A worker is not where newcomers are held back: the lobby places no new rooms on a busy one,
  // and the players it does get come to join a room that exists or to resume their place.
  if (busy_ && config_.role != RoomRole::Worker) {
    ++refusedBusy_;
    SendTo(c.id, Refused{std::string(kServerBusy)});
    return;
  }
  c.greeted = true;
  // Version and region together form the lobby, so players of version 1.2 in "eu" share "1.2\neu"
  // and never meet rooms of version 1.3. The same string keys the room tables and goes into
  // tickets.
  c.lobby = m.gameVersion + '\n' + m.region;
  c.nickName = m.nickName;
  const auto key = keys_.publicKey();
  SendTo(c.id, Welcome{m.region, {key.begin(), key.end()}, {c.challenge.begin(), c.challenge.end()}});
}

void RoomHost::Handle(Client& c, const JoinLobby&) {
  // A worker has no lobby: its players come with tickets.
  if (c.room || c.inLobby || config_.role == RoomRole::Worker) return Refuse();
  c.inLobby = true;
  SendTo(c.id, LobbyJoined{});
  // The whole list, in reports small enough for one message: the first replaces, the rest add.
  RoomList list{true, {}};
  auto add = [&](const RoomListing& listing) {
    list.rooms.push_back(listing);
    if (list.rooms.size() == limits::kRoomsPerReport) {
      SendTo(c.id, list);
      list = RoomList{false, {}};
    }
  };
  // Uses the flag AnnounceRoom last set, so the newcomer starts from the state the rest of the
  // lobby has been told.
  for (const auto& [key, room] : rooms_)
    if (room->lobby == c.lobby && room->listed) add(ListingOf(*room));
  for (const auto& [key, room] : placed_)
    if (room.lobby == c.lobby && IsListed(room)) add(room.listing);
  // With no rooms at all the list is still marked full, and the empty report goes out to say so.
  // When the last room exactly filled a report, the list is empty and no longer full, and nothing
  // more is sent.
  if (list.full || !list.rooms.empty()) SendTo(c.id, list);
}

// The lobby string stays, since rooms are created and joined under it without sitting in the
// lobby.
void RoomHost::Handle(Client& c, const LeaveLobby&) {
  if (!c.inLobby) return Refuse();
  c.inLobby = false;
}

// The room is not told; the new name shows in member details built later. On a worker it must
// match the ticket when that is redeemed.
void RoomHost::Handle(Client& c, const SetNickName& m) { c.nickName = m.nickName; }

// Only properties named in lobbyKeys become public, and a key without a property is skipped.
RoomListing RoomHost::ListingOf(const HostRoom& room) const {
  RoomListing l;
  l.name = room.name;
  l.memberCount = static_cast<int32_t>(room.members.size());
  l.maxPlayers = room.options.maxPlayers;
  l.isOpen = room.options.isOpen;
  l.isPrivate = !room.password.empty();
  for (const std::string& key : room.options.lobbyKeys)
    if (auto it = room.options.properties.find(key); it != room.options.properties.end())
      l.lobbyProperties.emplace(key, it->second);
  return l;
}

// A maxPlayers of 0 sets no limit here. A room with 4 of 4 players drops off the list and returns
// when one leaves.
bool RoomHost::IsListed(const HostRoom& room) {
  bool full = room.options.maxPlayers > 0 && static_cast<int32_t>(room.members.size()) >= room.options.maxPlayers;
  return room.options.isOpen && room.options.isVisible && !full && !room.members.empty();
}

bool RoomHost::IsListed(const PlacedRoom& room) {
  const RoomListing& l = room.listing;
  bool full = l.maxPlayers > 0 && l.memberCount >= l.maxPlayers;
  return l.isOpen && room.isVisible && !full && l.memberCount > 0;
}

// Call it after the change, and with gone set while the room still exists, since the listing is
// read from it. The change flag is raised even for unlisted rooms, because HeldRooms reports those
// too. A listed room that fills up goes out once, marked as removed.
void RoomHost::AnnounceRoom(HostRoom& room, bool gone) {
  roomsChanged_ = true;
  bool listed = !gone && IsListed(room);
  if (!listed && !room.listed) return;  // nobody saw it, nobody needs to hear
  room.listed = listed;
  RoomListing listing = ListingOf(room);
  listing.removedFromList = !listed;
  AnnounceListing(room.lobby, listing);
}

// Goes straight to send_ without an encoded form: clients in the lobby are in no room, so there is
// no session to keep the message for.
void RoomHost::AnnounceListing(const std::string& lobby, const RoomListing& listing) {
  std::vector<ConnectionId> targets;
  for (const auto& [id, client] : clients_)
    if (client.inLobby && client.lobby == lobby) targets.push_back(id);
  if (!targets.empty()) send_(targets, RoomList{false, {listing}}, {});
}

// Takes the complete directory, not a change to it: a room missing from the argument counts as
// gone. If a lobby and name occur twice, the first entry wins.
void RoomHost::SetPlacedRooms(std::vector<PlacedRoom> rooms) {
  std::map<std::pair<std::string, std::string>, PlacedRoom> next;
  for (PlacedRoom& room : rooms) {
    auto key = std::make_pair(room.lobby, room.name);
    reserved_.erase(key);  // it is made: the directory knows where
    next.emplace(std::move(key), std::move(room));
  }
  // Only what changed goes to the lobby: rooms listed anew or changed, and rooms no longer listed.
  for (const auto& [key, room] : next) {
    auto old = placed_.find(key);
    const bool was = old != placed_.end() && IsListed(old->second);
    if (IsListed(room)) {
      // The old entry is read only when the room was listed before, so a missing one is never
      // dereferenced. A change in place or password check alone is not announced, as players do
      // not see it.
      if (!was || !(old->second.listing == room.listing)) AnnounceListing(room.lobby, room.listing);
    } else if (was) {
      // The room still exists but has become full, closed, hidden or empty; the loop below covers
      // those that vanished altogether.
      RoomListing gone = room.listing;
      gone.removedFromList = true;
      AnnounceListing(room.lobby, gone);
    }
  }
  for (const auto& [key, room] : placed_) {
    if (next.contains(key) || !IsListed(room)) continue;
    RoomListing gone = room.listing;
    gone.removedFromList = true;
    gone.memberCount = 0;  // its last member left, or its worker is gone
    AnnounceListing(room.lobby, gone);
  }
  // Replaced only now, because both loops compare against the old directory.
  placed_ = std::move(next);
  const double now = clock_();
  // A reservation made at 100 s stays until 140 s and is dropped by the first call after that,
  // which frees the name if the room was never listed.
  std::erase_if(reserved_, [now](const auto& entry) { return now > entry.second.until; });
}

// Hidden, closed and full rooms are included: the lobby needs their names to refuse duplicates and
// to judge joins by name.
std::vector<PlacedRoom> RoomHost::HeldRooms() const {
  std::vector<PlacedRoom> held;
  held.reserve(rooms_.size());
  for (const auto& [key, room] : rooms_)
    held.push_back(PlacedRoom{room->lobby, room->name, ListingOf(*room), room->options.isVisible,
                              room->passwordCheck, {}});
  return held;
}

// The room is owned by rooms_ and does not move when others are added; the pointer ends when the
// last member leaves.
RoomHost::HostRoom* RoomHost::FindRoom(const std::string& lobby, const std::string& name) {
  auto it = rooms_.find({lobby, name});
  return it == rooms_.end() ? nullptr : it->second.get();
}

// ---- rooms -------------------------------------------------------------------------------

MemberInfo RoomHost::InfoOf(const Client& c) const { return MemberInfo{c.actor, c.nickName, c.properties}; }

// The client must be among the members already, so that it finds itself in the list.
RoomJoined RoomHost::JoinedMessage(const HostRoom& room, const Client& c) const {
  RoomJoined j;
  j.name = room.name;
  j.options = room.options;
  j.isPrivate = !room.password.empty();
  j.localActor = c.actor;
  j.masterActor = room.master;
  j.level = room.level;
  for (const Member& m : room.members) j.members.push_back(InfoOf(clients_.at(m.connection)));
  return j;
}

void RoomHost::Enter(Client& c, HostRoom& room) {
  c.inLobby = false;
  c.room = &room;
  // Numbers are not reused within a room, so a newcomer cannot inherit the view ids of someone who
  // left, and appending keeps the members in actor order.
  c.actor = room.nextActor++;
  c.properties.clear();
  room.members.push_back({c.actor, c.id});
  if (room.master == 0) room.master = c.actor;
  // RoomJoined goes first, as the objects and away notices after it refer to the room and members
  // it describes.
  SendTo(c.id, JoinedMessage(room, c));
  if (config_.graceSeconds > 0) StartSession(c);
  // Objects that exist already are created for the newcomer, in creation order.
  for (const Instantiated& object : room.objects) SendTo(c.id, object);
  // The member list does not say who is away, so the newcomer is told separately.
  for (const Member& m : room.members)
    if (const Client& other = clients_.at(m.connection); other.session && other.session->away)
      SendTo(c.id, MemberAway{m.actor, true});
  SendToRoom(room, MemberEntered{InfoOf(c)}, c.id);
  AnnounceRoom(room);
}

// The client must be in a room. It is taken out of the members before anything is sent, so the
// leaver does not hear of its own departure. Its objects go without an ObjectsDestroyed; the
// others get only MemberLeft. When the last member goes, the room is destroyed and the reference
// to it is dead, hence the early return.
void RoomHost::Leave(Client& c) {
  HostRoom& room = *c.room;
  int32_t actor = c.actor;
  std::erase_if(room.members, [&](const Member& m) { return m.connection == c.id; });
  std::erase_if(room.objects, [&](const Instantiated& o) { return o.owner == actor; });
  c.room = nullptr;
  c.actor = 0;
  c.properties.clear();
  EndSession(c);
  if (room.members.empty()) {
    AnnounceRoom(room, true);
    rooms_.erase({room.lobby, room.name});
    return;
  }
  SendToRoom(room, MemberLeft{actor});
  if (room.master == actor) {
    room.master = room.members.front().actor;  // the lowest actor number left
    SendToRoom(room, MasterSwitched{room.master});
  }
  AnnounceRoom(room);
}

void RoomHost::Handle(Client& c, const CreateRoom& m) {
  auto fail = [&](std::string reason) { SendTo(c.id, CreateFailed{std::move(reason)}); };
  if (c.room) return fail("You are in a room already.");
  // The grant is spent here, so a creation that fails on a later check needs a new ticket.
  if (config_.role == RoomRole::Worker && !TakeGrant(c, true, m.name)) return fail("A room is made through the lobby.");
  if (m.name.empty()) return fail("A room needs a name.");
  const auto key = std::make_pair(c.lobby, m.name);
  // A name is taken if the room is held here, listed by the directory, or promised to someone
  // whose worker has not reported it yet.
  if (FindRoom(c.lobby, m.name) || placed_.contains(key) || reserved_.contains(key))
    return fail(fmt::format("A room named \"{}\" exists already.", m.name));
  if (m.options.maxPlayers < 0 || m.options.maxPlayers > static_cast<int32_t>(limits::kMembers))
    return fail(fmt::format("A room takes at most {} players.", limits::kMembers));
  if (busy_) {
    ++refusedBusy_;
    return fail(std::string(kServerBusy));
  }
  std::optional<std::string> password = PasswordOf(c, m.sealedPassword);
  if (!password) return fail(std::string(kUnreadablePassword));
  if (config_.role == RoomRole::Lobby) return PlaceNewRoom(c, m, *password);
  auto room = std::make_unique<HostRoom>();
  room->lobby = c.lobby;
  room->name = m.name;
  room->options = m.options;
  room->options.properties.erase("password");  // it travels in its own field, never back out
  // Has to be worked out before the next line moves the password away.
  if (config_.broker) room->passwordCheck = config_.broker->PasswordCheck(c.lobby, m.name, *password);
  room->password = std::move(*password);
  // Taken before the pointer moves into the map; the room itself stays where it is.
  HostRoom& ref = *room;
  rooms_.emplace(key, std::move(room));
  Enter(c, ref);
}

// The reservation blocks the name and lets friends join before the directory lists the room, which
// is why it keeps the place and the password check. The ticket carries the nick name because the
// worker redeems it against that.
void RoomHost::PlaceNewRoom(Client& c, const CreateRoom& m, const std::string& password) {
  std::optional<RoomBroker::Place> place = config_.broker->ChooseWorker(c.lobby);
  if (!place) return SendTo(c.id, CreateFailed{"No room server can take a new room now; try again later."});
  reserved_[{c.lobby, m.name}] = {*place, config_.broker->PasswordCheck(c.lobby, m.name, password),
                                  clock_() + kReservationSeconds};
  SendTo(c.id, RoomTicket{place->host, place->port, config_.broker->Issue({true, c.lobby, m.name, c.nickName}, *place)});
}

void RoomHost::Handle(Client& c, const JoinRoom& m) {
  auto fail = [&](std::string reason, JoinRefusal refusal = JoinRefusal::Other) {
    SendTo(c.id, JoinFailed{std::move(reason), refusal});
  };
  if (c.room) return fail("You are in a room already.");
  if (config_.role == RoomRole::Lobby) return SendToPlacedRoom(c, m);
  // A ticket is the lobby's word that the password was right.
  const bool ticketed = config_.role == RoomRole::Worker;
  if (ticketed && !TakeGrant(c, false, m.name)) return fail("A room is joined through the lobby.");
  HostRoom* room = FindRoom(c.lobby, m.name);
  if (!room) return fail(fmt::format("There is no room named \"{}\".", m.name));
  if (!room->options.isOpen) return fail(fmt::format("The room \"{}\" is closed.", m.name));
  // Applies even when maxPlayers is 0, so the number of members never exceeds limits::kMembers.
  bool hardFull = room->members.size() >= limits::kMembers;
  if (hardFull || (room->options.maxPlayers > 0 && static_cast<int32_t>(room->members.size()) >= room->options.maxPlayers))
    return fail(fmt::format("The room \"{}\" is full.", m.name), JoinRefusal::Full);
  if (!ticketed && !room->password.empty()) {
    auto failure = CheckPassword(c, room->name, PasswordOf(c, m.sealedPassword),
                                 [&](const std::string& password) { return password == room->password; });
    if (failure) return fail(std::move(failure->first), failure->second);
  }
  Enter(c, *room);
}

void RoomHost::SendToPlacedRoom(Client& c, const JoinRoom& m) {
  auto fail = [&](std::string reason, JoinRefusal refusal = JoinRefusal::Other) {
    SendTo(c.id, JoinFailed{std::move(reason), refusal});
  };
  const auto key = std::make_pair(c.lobby, m.name);
  auto placed = placed_.find(key);
  // A room just handed out is not in the directory yet: its worker decides whether it is there.
  auto pending = placed == placed_.end() ? reserved_.find(key) : reserved_.end();
  // From here on exactly one of the two iterators is valid, and the choices below test placed to
  // pick it. For a reserved room only the password is judged.
  if (placed == placed_.end() && pending == reserved_.end())
    return fail(fmt::format("There is no room named \"{}\".", m.name));
  if (placed != placed_.end()) {
    const RoomListing& l = placed->second.listing;
    if (!l.isOpen) return fail(fmt::format("The room \"{}\" is closed.", m.name));
    if (l.memberCount >= static_cast<int32_t>(limits::kMembers) || (l.maxPlayers > 0 && l.memberCount >= l.maxPlayers))
      return fail(fmt::format("The room \"{}\" is full.", m.name), JoinRefusal::Full);
  }
  const std::vector<uint8_t>& check = placed != placed_.end() ? placed->second.passwordCheck : pending->second.passwordCheck;
  if (!check.empty()) {
    // The lobby does not know the room's password, so it computes the check for the one offered
    // and compares the results. The sizes are compared first because sodium_memcmp reads the same
    // length from both.
    auto failure = CheckPassword(c, m.name, PasswordOf(c, m.sealedPassword), [&](const std::string& password) {
      std::vector<uint8_t> mine = config_.broker->PasswordCheck(c.lobby, m.name, password);
      return mine.size() == check.size() && sodium_memcmp(mine.data(), check.data(), check.size()) == 0;
    });
    if (failure) return fail(std::move(failure->first), failure->second);
  }
  const RoomBroker::Place& place = placed != placed_.end() ? placed->second.place : pending->second.place;
  SendTo(c.id, RoomTicket{place.host, place.port, config_.broker->Issue({false, c.lobby, m.name, c.nickName}, place)});
}

std::optional<std::pair<std::string, JoinRefusal>> RoomHost::CheckPassword(
    Client& c, const std::string& room, const std::optional<std::string>& password,
    const std::function<bool(const std::string&)>& right) {
  const double now = clock_();
  PasswordTries& tries = TriesOf(c, now);
  // While blocked, even the right password is turned away, and the try is not counted. Rounding up
  // means a remaining 0.2 s reads as 1 s, never 0.
  if (now < tries.blockedUntil)
    return std::make_pair(fmt::format("Too many wrong passwords; try again in {} s.",
                                      static_cast<int>(std::ceil(tries.blockedUntil - now))),
                          JoinRefusal::Other);
  if (password && right(*password)) {
    // Success wipes the source's whole count. The tries reference is dead after this.
    passwordTries_.erase(c.source);
    return std::nullopt;
  }
  ++tries.wrong;
  tries.last = now;
  // With 3 free tries and a limit of 30 s, the third wrong one gives over = 0 and a wait of 1 s,
  // the next ones 2, 4, 8 and 16 s, and the eighth 30 s instead of 32. An unreadable password
  // counts as wrong too.
  const int over = tries.wrong - config_.freePasswordTries;
  double wait = 0;
  if (over >= 0) {
    wait = std::min(config_.maxPasswordDelay, std::pow(2.0, over));
    tries.blockedUntil = now + wait;
  }
  // Who and how often, never what: the password stays out of the log.
  log::Info("A wrong password for the room \"{}\" from {}: {} in a row from there{}.", room, c.source, tries.wrong,
            wait > 0 ? fmt::format("; the next try waits {:.0f} s", wait) : "");
  if (!password) return std::make_pair(std::string(kUnreadablePassword), JoinRefusal::Other);
  return std::make_pair(std::string(kWrongPassword), JoinRefusal::WrongPassword);
}

// A grant serves one request; one that does not match leaves it in place for the right request.
bool RoomHost::TakeGrant(Client& c, bool create, const std::string& room) {
  if (!c.grant || c.grant->create != create || c.grant->room != room) return false;
  c.grant.reset();
  return true;
}

// The ticket is checked against the lobby and nick name from the hello. A newer valid ticket
// replaces an unused one.
void RoomHost::Handle(Client& c, const RedeemTicket& m) {
  if (config_.role != RoomRole::Worker || c.room) return Refuse();
  std::string why;
  std::optional<RoomBroker::Grant> grant = config_.broker->Redeem(m.ticket, c.lobby, c.nickName, why);
  if (!grant) {
    ++ticketsRefused_;
    log::Info("A room ticket from {} was refused: {}", c.source, why);
    return SendTo(c.id, Refused{std::move(why)});
  }
  c.grant = std::move(grant);
}

// An empty string means no password was sent, while nothing means it could not be opened; callers
// treat the two differently.
std::optional<std::string> RoomHost::PasswordOf(const Client& c, const std::vector<uint8_t>& sealed) const {
  if (sealed.empty()) return std::string();
  return keys_.Open(sealed, c.challenge);
}

RoomHost::PasswordTries& RoomHost::TriesOf(const Client& c, double now) {
  // The sweep runs only when a new source meets a full table, so it cannot remove the caller's own
  // entry. A source last wrong at 100 s may go after 700 s, once its block has passed.
  if (passwordTries_.size() >= kMaxPasswordSources && !passwordTries_.contains(c.source))
    std::erase_if(passwordTries_, [now](const auto& entry) {
      return now > entry.second.blockedUntil && now - entry.second.last > kForgetPasswordsAfter;
    });
  return passwordTries_[c.source];
}

void RoomHost::Handle(Client& c, const LeaveRoom&) {
  if (!c.room) return Refuse();
  Leave(c);
  SendTo(c.id, RoomLeft{});
}

void RoomHost::Handle(Client& c, const SetMemberProperties& m) {
  if (!c.room) return Refuse();
  // Merged into a copy so that a refusal leaves the old set whole. The limit applies to the
  // result: a member at the limit can still change existing keys. The sender gets the change as
  // well.
  Properties merged = c.properties;
  for (const auto& [key, value] : m.properties) merged[key] = value;
  if (merged.size() > limits::kProperties) return Refuse();  // so that a room of full members still fits a message
  c.properties = std::move(merged);
  SendToRoom(*c.room, MemberPropertiesChanged{c.actor, m.properties});
}

void RoomHost::Handle(Client& c, const SetRoomProperties& m) {
  if (!c.room || c.room->master != c.actor) return Refuse();
  HostRoom& room = *c.room;
  Properties changed = m.properties;
  // Removed before merging, so the password is neither stored among the properties nor relayed.
  changed.erase("password");
  Properties merged = room.options.properties;
  for (const auto& [key, value] : changed) merged[key] = value;
  if (merged.size() > limits::kProperties) return Refuse();
  room.options.properties = std::move(merged);
  SendToRoom(room, RoomStateChanged{changed, room.options.maxPlayers, room.options.isOpen, room.options.isVisible},
             c.id);
  AnnounceRoom(room);
}

// A limit below the present number of members is accepted: nobody is put out, the room just counts
// as full.
void RoomHost::Handle(Client& c, const SetRoomState& m) {
  if (!c.room || c.room->master != c.actor) return Refuse();
  if (m.maxPlayers < 0 || m.maxPlayers > static_cast<int32_t>(limits::kMembers)) return Refuse();
  HostRoom& room = *c.room;
  room.options.maxPlayers = m.maxPlayers;
  room.options.isOpen = m.isOpen;
  room.options.isVisible = m.isVisible;
  SendToRoom(room, RoomStateChanged{{}, m.maxPlayers, m.isOpen, m.isVisible}, c.id);
  AnnounceRoom(room);
}

// Only the master can pass the role on, and everybody hears of it, the old master included.
void RoomHost::Handle(Client& c, const RequestMaster& m) {
  if (!c.room || c.room->master != c.actor) return Refuse();
  HostRoom& room = *c.room;
  bool present = std::any_of(room.members.begin(), room.members.end(), [&](const Member& x) { return x.actor == m.actor; });
  if (!present) return Refuse();
  room.master = m.actor;
  SendToRoom(room, MasterSwitched{m.actor});
}

void RoomHost::Handle(Client& c, const Instantiate& m) {
  if (!c.room) return Refuse();
  // Each actor has its own block of view ids: if kViewIdsPerActor were 1000, actor 2 could use
  // 2001 to 2999. The product is taken in 64 bits so that a high actor number cannot overflow it.
  int64_t first = static_cast<int64_t>(c.actor) * kViewIdsPerActor;
  if (m.viewId <= first || m.viewId >= first + kViewIdsPerActor) return Refuse();
  HostRoom& room = *c.room;
  if (room.objects.size() >= config_.maxObjectsPerRoom) return Refuse();
  if (std::any_of(room.objects.begin(), room.objects.end(), [&](const auto& o) { return o.viewId == m.viewId; }))
    return Refuse();
  Instantiated made{c.actor, m.templateName, m.viewId, m.position, m.rotation};
  // Kept so that Enter can create it for later members, until its owner destroys it or leaves, or
  // a level is loaded.
  room.objects.push_back(made);
  SendToRoom(room, made, c.id);
}

void RoomHost::Handle(Client& c, const DestroyObject& m) {
  if (!c.room) return Refuse();
  auto& objects = c.room->objects;
  auto it = std::find_if(objects.begin(), objects.end(), [&](const auto& o) { return o.viewId == m.viewId; });
  // Only the creator may destroy an object; being master gives no right to it.
  if (it == objects.end() || it->owner != c.actor) return Refuse();
  objects.erase(it);
  SendToRoom(*c.room, ObjectsDestroyed{{m.viewId}}, c.id);
}

void RoomHost::Handle(Client& c, const LoadLevel& m) {
  if (!c.room || c.room->master != c.actor) return Refuse();
  // Kept for those who join later, who get it in RoomJoined.
  c.room->level = m.level;
  // Loading a level takes every object of the old one away on each client.
  c.room->objects.clear();
  SendToRoom(*c.room, LevelLoad{m.level}, c.id);
}

void RoomHost::Handle(Client& c, const RemoteCall& m) {
  if (!c.room) return Refuse();
  RemoteCallRelayed relayed{c.actor, m.viewId, m.method, m.args};
  if (m.target == RpcTarget::Member) {
    for (const Member& member : c.room->members)
      if (member.actor == m.targetActor && member.connection != c.id) return SendTo(member.connection, relayed);
    return;  // a member who left meanwhile: dropped, as the game expects
  }
  // To all: the sender ran its own copy already.
  SendToRoom(*c.room, relayed, c.id);
}

void RoomHost::Handle(Client& c, const StateUpdate& m) {
  if (!c.room) return Refuse();
  // Only a view's owner streams it: created objects by their creator, scene objects by the master.
  int32_t owner = m.viewId < kViewIdsPerActor ? c.room->master : m.viewId / kViewIdsPerActor;
  // With blocks of 1000, view 2003 belongs to actor 2 and view 5 to the current master, so scene
  // objects change hands as soon as the master does.
  if (owner != c.actor) return Refuse();
  SendToRoom(*c.room, StateRelayed{c.actor, m.viewId, m.sequence, m.payload}, c.id);
}

}  // namespace bl::net
