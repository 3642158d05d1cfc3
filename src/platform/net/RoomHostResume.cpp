// Members whose link drops: away for a grace period, then back on a new link with their
// actor, properties and objects, and nothing reliable lost or doubled either way.
#include <algorithm>
#include <cmath>
#include <cstring>

#include <sodium.h>

#include "platform/engine/Log.h"
#include "platform/net/RoomHost.h"
#include "platform/net/WireCodec.h"

namespace bl::net {

namespace {
uint64_t PrefixOf(const uint8_t* token) {
  uint64_t prefix;
  std::memcpy(&prefix, token, sizeof prefix);
  return prefix;
}
}  // namespace

void RoomHost::SetResumeHooks(RawSender raw, Closer close) {
  raw_ = std::move(raw);
  close_ = std::move(close);
}

// Every message to members passes here: the reliable ones go into each session's replay,
// encoded once, and away members get theirs only from there.
void RoomHost::Deliver(std::span<const ConnectionId> ids, const ServerMessage& m) {
  if (config_.graceSeconds <= 0) return send_(ids, m, {});
  const bool reliable = !IsUnreliable(m);
  bool encoded = false;
  present_.clear();
  for (ConnectionId id : ids) {
    Client* c = ClientOf(id);
    Session* s = c ? c->session.get() : nullptr;
    if (s && reliable) {
      // A message that cannot be encoded reaches nobody; the transport says so.
      if (!encoded && !EncodeInto(m, replayBuffer_)) return send_(ids, m, {});
      encoded = true;
      s->sent.Push(replayBuffer_);
      if (s->away && s->sent.oldest() > s->awayFrom) overflowed_.push_back(id);
    }
    if (!s || !s->away) present_.push_back(id);
  }
  if (!present_.empty()) send_(present_, m, encoded ? std::span<const uint8_t>(replayBuffer_) : std::span<const uint8_t>());
}

void RoomHost::OnLost(ConnectionId id) {
  Client* c = ClientOf(id);
  if (!c || !c->session) return OnDisconnect(id);
  if (!c->session->away) GoAway(*c);
  LeaveOverflowed();
}

void RoomHost::StartSession(Client& c) {
  auto session = std::make_unique<Session>(config_.replayBytes);
  do randombytes_buf(session->token.data(), session->token.size());
  while (!sessions_.emplace(PrefixOf(session->token.data()), c.id).second);
  const auto graceMs = static_cast<uint32_t>(std::lround(std::min(config_.graceSeconds, 86400.0) * 1000));
  // Sent before the session starts: the token is not one of the messages it numbers.
  SendTo(c.id, ResumeToken{{session->token.begin(), session->token.end()}, graceMs});
  c.session = std::move(session);
}

void RoomHost::GoAway(Client& c) {
  Session& s = *c.session;
  s.away = true;
  s.awayUntil = clock_() + config_.graceSeconds;
  s.awayFrom = s.sent.next();
  ++away_;
  log::Info("Member {} of the room \"{}\" ({}) is away; its place is kept for {:.0f} s.", c.actor, c.room->name,
            c.source, config_.graceSeconds);
  SendToRoom(*c.room, MemberAway{c.actor, true}, c.id);
}

void RoomHost::EndSession(Client& c) {
  if (!c.session) return;
  sessions_.erase(PrefixOf(c.session->token.data()));
  c.session.reset();
}

RoomHost::Client* RoomHost::SessionOf(const std::vector<uint8_t>& token) {
  if (token.size() != kResumeTokenBytes) return nullptr;
  auto it = sessions_.find(PrefixOf(token.data()));
  Client* c = it == sessions_.end() ? nullptr : ClientOf(it->second);
  if (!c || !c->session || sodium_memcmp(c->session->token.data(), token.data(), kResumeTokenBytes) != 0) return nullptr;
  return c;
}

// A member that can no longer come back leaves as any other would; its link is gone already.
void RoomHost::LeaveAway(ConnectionId id, std::string_view why) {
  Client* c = ClientOf(id);
  if (!c || !c->session) return;
  if (c->session->away) --away_;
  ++awayExpired_;
  log::Info("Member {} of the room \"{}\" ({}) is gone: {}.", c->actor, c->room->name, c->source, why);
  Leave(*c);
  clients_.erase(id);
}

void RoomHost::LeaveOverflowed() {
  // Leaving sends to the others, which may overflow another away member's replay in turn.
  while (!overflowed_.empty()) {
    const ConnectionId id = overflowed_.back();
    overflowed_.pop_back();
    Client* c = ClientOf(id);
    if (!c || !c->session) continue;
    log::Warn("Member {} of the room \"{}\" missed more than {} KiB while away and cannot resume.", c->actor,
              c->room->name, config_.replayBytes / 1024);
    LeaveAway(id, "its replay overflowed");
  }
}

void RoomHost::ExpireAway() {
  if (away_ == 0) return;
  const double now = clock_();
  std::vector<ConnectionId> expired;
  for (const auto& [id, c] : clients_)
    if (c.session && c.session->away && now >= c.session->awayUntil) expired.push_back(id);
  for (ConnectionId id : expired) LeaveAway(id, "its grace period ended");
  LeaveOverflowed();
}

void RoomHost::Handle(Client& c, const Resume& m) {
  Client* owner = c.room ? nullptr : SessionOf(m.token);
  const bool late = owner && owner->session->away && clock_() >= owner->session->awayUntil;
  if (!owner || late || owner->lobby != c.lobby) {
    ++resumeRefused_;
    Refuse();
    log::Info("A resume from {} was refused: {}.", c.source,
              !owner ? "no member holds its token" : late ? "its grace period is over" : "another game version");
    return SendTo(c.id, Refused{std::string(kPlaceGone)});
  }
  Session& s = *owner->session;
  if (m.received > s.sent.next() || !s.sent.Holds(m.received)) {
    ++resumeRefused_;
    Refuse();
    const ConnectionId ownerId = owner->id;
    SendTo(c.id, Refused{std::string(kPlaceGone)});
    if (!s.away && close_) close_(ownerId);
    log::Warn("Member {} could not resume: {} of its messages are no longer kept.", owner->actor,
              s.sent.oldest() - std::min(m.received, s.sent.oldest()));
    return LeaveAway(ownerId, "what its link lost is no longer kept");
  }
  // The member's record moves to the new connection, which carries on where the old one stopped.
  const ConnectionId fresh = c.id;
  const ConnectionId old = owner->id;
  const bool wasAway = s.away;
  const Challenge challenge = c.challenge;
  std::string source = std::move(c.source);
  clients_.erase(fresh);  // c is gone from here on
  auto node = clients_.extract(old);
  node.key() = fresh;
  Client& back = clients_.insert(std::move(node)).position->second;
  back.id = fresh;
  back.challenge = challenge;
  back.source = std::move(source);
  for (Member& member : back.room->members)
    if (member.connection == old) member.connection = fresh;
  sessions_[PrefixOf(back.session->token.data())] = fresh;
  if (wasAway) {
    back.session->away = false;
    --away_;
  } else if (close_) {
    close_(old);  // the client noticed the drop first; the server's old link is dead anyway
  }
  ++resumed_;
  log::Info("Member {} of the room \"{}\" is back ({}), {} messages replayed.", back.actor, back.room->name,
            back.source, back.session->sent.next() - m.received);
  const ConnectionId to[] = {fresh};
  send_(to, Resumed{back.session->received}, {});
  if (raw_) back.session->sent.ReplayFrom(m.received, [&](std::span<const uint8_t> bytes) { raw_(fresh, bytes); });
  if (wasAway) SendToRoom(*back.room, MemberAway{back.actor, false}, fresh);
}

}  // namespace bl::net
