#pragma once
// The room directory: where every rooms process says which workers it runs, how loaded they
// are and which rooms they hold, so that a lobby can list the rooms of every process of its
// region and place new rooms on the least loaded worker. In one process it is a shared table;
// across machines it lives in Redis (RedisDirectory). Each process's entry lapses unless it is
// published again, so a process that dies vanishes by itself.
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/net/NetTypes.h"

namespace bl::server {

struct DirectoryRoom {
  std::string lobby;  // game version '\n' region, as net::RoomHost keys its rooms
  std::string name;
  uint16_t port = 0;         // the worker that holds it
  net::RoomListing listing;  // what the lobby lists (removedFromList unused)
  bool isVisible = true;
  std::vector<uint8_t> passwordCheck;  // a keyed hash of the password; empty: no password
  bool operator==(const DirectoryRoom&) const = default;
};

struct DirectoryWorker {
  uint16_t port = 0;
  double load = 0;  // share of the worker thread's time at work, 0..1
  uint32_t clients = 0;
  uint32_t rooms = 0;
  bool busy = false;  // refusing new rooms
  bool operator==(const DirectoryWorker&) const = default;
};

struct DirectoryEntry {
  std::string process;  // unique per rooms process
  std::string host;     // where clients reach its workers; empty: the lobby's own host
  std::vector<std::string> regions;
  std::vector<DirectoryWorker> workers;
  std::vector<DirectoryRoom> rooms;
  bool operator==(const DirectoryEntry&) const = default;
};

class RoomDirectory {
 public:
  virtual ~RoomDirectory() = default;
  // Replaces the process's entry; it lapses after ttl unless published again.
  // False, with a sentence for the operator in error, when the directory cannot be reached.
  virtual bool Publish(const DirectoryEntry& entry, std::chrono::milliseconds ttl, std::string& error) = 0;
  virtual bool Withdraw(const std::string& process, std::string& error) = 0;
  // Every live entry, replacing out's contents, in the order of their process names.
  virtual bool Read(std::vector<DirectoryEntry>& out, std::string& error) = 0;
};

// Thread-safe; entries lapse by the steady clock.
class InProcessDirectory final : public RoomDirectory {
 public:
  bool Publish(const DirectoryEntry& entry, std::chrono::milliseconds ttl, std::string& error) override;
  bool Withdraw(const std::string& process, std::string& error) override;
  bool Read(std::vector<DirectoryEntry>& out, std::string& error) override;

 private:
  struct Live {
    DirectoryEntry entry;
    std::chrono::steady_clock::time_point lapses;
  };
  std::mutex mutex_;
  std::map<std::string, Live, std::less<>> entries_;  // by process, which orders Read
};

// "redis://host:port" (also "redis://host:port/DB"); nothing and a sentence in error for bad text.
// Nothing is connected yet: the first call does that.
std::unique_ptr<RoomDirectory> OpenDirectory(std::string_view spec, std::string& error);

// The JSON form of one entry (the Redis value), and its checked reading.
std::string EntryToJson(const DirectoryEntry& entry);
std::optional<DirectoryEntry> EntryFromJson(std::string_view json, std::string& error);

}  // namespace bl::server
