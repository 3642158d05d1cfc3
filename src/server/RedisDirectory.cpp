/*
 * Keeps the room directory's entries as expiring Redis keys, and reads them all back. Publish,
 * Withdraw and Read send their commands through Call, which connects when context_ is null and
 * drops the connection when no reply comes, so no caller has to connect first. Read works in two
 * stages: SCAN collects the key names, then MGET fetches the values in batches, and entries that
 * are damaged or filed under the wrong key are skipped with a warning. context_ and damaged_ carry
 * over from one call to the next without a lock.
 */
#include "server/RedisDirectory.h"

#include <hiredis.h>
#include <signal.h>

#include <algorithm>
#include <charconv>
#include <mutex>
#include <set>

#include <fmt/format.h>

#include "platform/engine/Log.h"

namespace bl::server {
namespace {

constexpr size_t kKeysPerGet = 256;  // keys in one MGET, so that no one reply grows without end

// The whole text must be the number: "12x" fails because parsing stops before the end, and "+5" or
// " 5" because from_chars takes neither a plus sign nor a leading space.
template <class T>
bool Number(std::string_view text, T& out) {
  if (text.empty()) return false;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// 1500 ms becomes 1 s and 500000 µs.
timeval ToTimeval(std::chrono::milliseconds ms) {
  return timeval{static_cast<time_t>(ms.count() / 1000), static_cast<suseconds_t>(ms.count() % 1000 * 1000)};
}

// hiredis writes with plain write(): a Redis that went away would end the whole process with
// SIGPIPE. Ignored once, unless the program has chosen a handler of its own.
void IgnoreBrokenPipes() {
  static std::once_flag once;
  std::call_once(once, [] {
    struct sigaction current {};
    if (sigaction(SIGPIPE, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigaction(SIGPIPE, &ignore, nullptr);
    }
  });
}

}  // namespace

std::optional<RedisAddress> ParseRedisAddress(std::string_view spec, std::string& error) {
  const auto refuse = [&](std::string_view why) {
    error = fmt::format("The room directory \"{}\" is not of the form redis://host:port or redis://host:port/DB: {}.",
                        spec, why);
    return std::nullopt;
  };
  constexpr std::string_view kScheme = "redis://";
  if (!spec.starts_with(kScheme)) return refuse("it does not begin with redis://");
  std::string_view rest = spec.substr(kScheme.size());
  RedisAddress address;
  // The database is cut off first, so that what remains is just host and port. A slash with
  // nothing after it is refused, since Number rejects empty text; without a slash db stays 0.
  if (const size_t slash = rest.find('/'); slash != std::string_view::npos) {
    if (!Number(rest.substr(slash + 1), address.db) || address.db < 0) return refuse("the database is not a number");
    rest = rest.substr(0, slash);
  }
  size_t colon;
  if (rest.starts_with('[')) {
    // For "[::1]:6379" close is 4, the host is "::1" and colon is 5. The size test must come
    // before rest[close + 1] is read.
    const size_t close = rest.find(']');
    if (close == std::string_view::npos || close + 1 >= rest.size() || rest[close + 1] != ':')
      return refuse("an IPv6 host needs brackets and a port after them");
    address.host = rest.substr(1, close - 1);
    colon = close + 1;
  } else {
    colon = rest.find(':');
    if (colon == std::string_view::npos) return refuse("the port is missing");
    // With a second colon, as in "::1:6379", it is unclear where the host ends and the port
    // begins.
    if (rest.find(':', colon + 1) != std::string_view::npos) return refuse("an IPv6 host needs brackets");
    address.host = rest.substr(0, colon);
  }
  if (address.host.empty()) return refuse("the host is missing");
  int port = 0;
  if (!Number(rest.substr(colon + 1), port) || port < 1 || port > 65535) return refuse("the port is not from 1 to 65535");
  address.port = static_cast<uint16_t>(port);
  return address;
}

void RedisDirectory::ReplyDeleter::operator()(redisReply* reply) const { freeReplyObject(reply); }

RedisDirectory::RedisDirectory(RedisAddress address, std::chrono::milliseconds timeout)
    : address_(std::move(address)), timeout_(timeout) {
  // ParseRedisAddress strips the brackets from an IPv6 host, so they are put back for messages.
  const bool v6 = address_.host.find(':') != std::string::npos;
  name_ = fmt::format("redis://{}{}{}:{}/{}", v6 ? "[" : "", address_.host, v6 ? "]" : "", address_.port, address_.db);
  IgnoreBrokenPipes();
}

RedisDirectory::~RedisDirectory() { Disconnect(); }

// Setting context_ to null is what tells Call to connect anew, and it makes a second Disconnect
// harmless.
void RedisDirectory::Disconnect() {
  if (context_) redisFree(context_);
  context_ = nullptr;
}

bool RedisDirectory::Connect(std::string& error) {
  context_ = redisConnectWithTimeout(address_.host.c_str(), address_.port, ToTimeval(timeout_));
  // hiredis reports most failures in a context that still has to be freed, and null when it could
  // not allocate one. The message is built before Disconnect because errstr lives inside the
  // context.
  if (!context_ || context_->err) {
    error = fmt::format("The room directory at {} cannot be reached: {}.", name_,
                        context_ ? context_->errstr : "out of memory");
    Disconnect();
    return false;
  }
  // The timeout given on connecting does not bound later commands; this one does.
  if (redisSetTimeout(context_, ToTimeval(timeout_)) != REDIS_OK) {
    error = fmt::format("The room directory at {} cannot be reached: {}.", name_, context_->errstr);
    Disconnect();
    return false;
  }
  // The chosen database belongs to the connection, and a new one starts at 0, so each reconnect
  // must select it again.
  if (address_.db != 0) {
    const std::string db = std::to_string(address_.db);
    const Reply reply(static_cast<redisReply*>(redisCommand(context_, "SELECT %s", db.c_str())));
    if (!reply || reply->type == REDIS_REPLY_ERROR) {
      error = fmt::format("The room directory at {} refused its database: {}.", name_,
                          reply ? reply->str : context_->errstr);
      Disconnect();
      return false;
    }
  }
  return true;
}

// Runs one command, connecting first when there is no connection. A connection that sat idle
// since its last use may have died with a restart of Redis: that gets one fresh try, so that a
// restart between two heartbeats costs none of them.
template <class Command>
RedisDirectory::Reply RedisDirectory::Call(std::string_view what, std::string& error, Command&& command) {
  // Runs at most twice. Without a reply the hiredis context is no longer usable, so it is dropped;
  // if it was an old connection, the second round opens a fresh one, and a failure there is final.
  // The first try may have reached Redis before its answer was lost, so a command passed here must
  // be harmless to repeat, as SET, DEL, SCAN and MGET are. An error reply is an answer, so it is
  // not retried and the connection stays.
  for (;;) {
    const bool fresh = context_ == nullptr;
    if (fresh && !Connect(error)) return nullptr;
    Reply reply(static_cast<redisReply*>(command(context_)));
    if (reply && reply->type == REDIS_REPLY_ERROR) {
      error = fmt::format("The room directory at {} refused {}: {}.", name_, what, reply->str);
      return nullptr;
    }
    if (reply) return reply;
    const std::string why = context_->errstr;
    Disconnect();
    if (fresh) {
      error = fmt::format("The room directory at {} did not answer {}: {}.", name_, what, why);
      return nullptr;
    }
  }
}

bool RedisDirectory::Publish(const DirectoryEntry& entry, std::chrono::milliseconds ttl, std::string& error) {
  if (entry.process.empty() || ttl.count() <= 0) {
    error = "A directory entry needs a process name and a time to live above zero.";
    return false;
  }
  const std::string key = std::string(kKeyPrefix) + entry.process;
  const std::string value = EntryToJson(entry);
  // Read skips values above the same limit, so a larger entry would be stored but never listed.
  if (value.size() > kMaxEntryBytes) {
    error = fmt::format("The directory entry of process {} is {} bytes, more than the {} a read takes.", entry.process,
                        value.size(), kMaxEntryBytes);
    return false;
  }
  const std::string milliseconds = std::to_string(ttl.count());
  // SET with PX stores the value and its expiry in one step, so the key never exists without a
  // time to live. %b takes a pointer and a length, so the bytes go through unchanged.
  return Call("SET", error, [&](redisContext* c) {
           return redisCommand(c, "SET %b %b PX %s", key.data(), key.size(), value.data(), value.size(),
                               milliseconds.c_str());
         }) != nullptr;
}

bool RedisDirectory::Withdraw(const std::string& process, std::string& error) {
  const std::string key = std::string(kKeyPrefix) + process;
  // DEL of a key that has already lapsed answers 0, which is no error, so withdrawing twice
  // succeeds.
  return Call("DEL", error, [&](redisContext* c) { return redisCommand(c, "DEL %b", key.data(), key.size()); }) !=
         nullptr;
}

bool RedisDirectory::Read(std::vector<DirectoryEntry>& out, std::string& error) {
  std::set<std::string> keys;  // SCAN may name a key twice
  const std::string pattern = std::string(kKeyPrefix) + "*";
  std::string cursor = "0";
  // The cursor starts at "0" and the scan is over when Redis returns "0" again. A page may be
  // empty while its cursor is not "0", so an empty page must not end the loop.
  do {
    const Reply reply = Call("SCAN", error, [&](redisContext* c) {
      return redisCommand(c, "SCAN %s MATCH %s COUNT %s", cursor.c_str(), pattern.c_str(), "1000");
    });
    if (!reply) return false;
    if (reply->type != REDIS_REPLY_ARRAY || reply->elements != 2 || reply->element[0]->type != REDIS_REPLY_STRING ||
        reply->element[1]->type != REDIS_REPLY_ARRAY) {
      error = fmt::format("The room directory at {} answered SCAN with something other than a cursor and keys.", name_);
      return false;
    }
    cursor.assign(reply->element[0]->str, reply->element[0]->len);
    const redisReply* found = reply->element[1];
    for (size_t i = 0; i < found->elements; ++i)
      if (found->element[i]->type == REDIS_REPLY_STRING) keys.emplace(found->element[i]->str, found->element[i]->len);
    if (keys.size() > kMaxProcesses) {
      error = fmt::format("The room directory at {} holds more than {} processes' entries: is its database shared?",
                          name_, kMaxProcesses);
      return false;
    }
  } while (cursor != "0");

  // A damaged key is reported when it turns up or its damage changes, not at every read.
  std::map<std::string, std::string> damaged;
  const auto skip = [&](const std::string& key, std::string reason) {
    const auto before = damaged_.find(key);
    if (before == damaged_.end() || before->second != reason)
      log::Warn("The room directory at {} skips key {}: {}", name_, key, reason);
    damaged.emplace(key, std::move(reason));
  };
  std::vector<DirectoryEntry> entries;
  const std::vector<std::string> ordered(keys.begin(), keys.end());
  // 600 keys go out as batches of 256, 256 and 88. argv points into the strings of ordered, which
  // must stay unchanged until the command is sent.
  for (size_t first = 0; first < ordered.size(); first += kKeysPerGet) {
    const size_t count = std::min(kKeysPerGet, ordered.size() - first);
    std::vector<const char*> argv{"MGET"};
    // One element, the length of "MGET", not four elements.
    std::vector<size_t> lengths{4};
    for (size_t i = first; i < first + count; ++i) {
      argv.push_back(ordered[i].data());
      lengths.push_back(ordered[i].size());
    }
    const Reply reply = Call("MGET", error, [&](redisContext* c) {
      return redisCommandArgv(c, static_cast<int>(argv.size()), argv.data(), lengths.data());
    });
    if (!reply || reply->type != REDIS_REPLY_ARRAY || reply->elements != count) {
      if (reply) error = fmt::format("The room directory at {} answered MGET with the wrong number of values.", name_);
      // This read did not get to the remaining keys, so the old notes are kept and the new ones
      // added; replacing them would log known damage again.
      damaged_.merge(damaged);
      return false;
    }
    for (size_t i = 0; i < count; ++i) {
      const std::string& key = ordered[first + i];
      const redisReply* value = reply->element[i];
      if (value->type != REDIS_REPLY_STRING) continue;  // lapsed since SCAN named it
      if (value->len > kMaxEntryBytes) {
        skip(key, fmt::format("its value is {} bytes, more than {}.", value->len, kMaxEntryBytes));
        continue;
      }
      std::string why;
      auto entry = EntryFromJson(std::string_view(value->str, value->len), why);
      if (!entry) {
        skip(key, why);
      } else if (std::string_view(key).substr(kKeyPrefix.size()) != entry->process) {
        skip(key, fmt::format("it holds the entry of process {}.", entry->process));
      } else {
        entries.push_back(std::move(*entry));
      }
    }
  }
  // Replacing the notes drops keys that are whole again or gone, so new damage to them is
  // reported. out is set only here, so a failed read leaves the caller's list as it was.
  damaged_ = std::move(damaged);
  out = std::move(entries);
  return true;
}

}  // namespace bl::server
