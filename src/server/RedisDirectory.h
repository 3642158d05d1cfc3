#pragma once
// The room directory in Redis, shared by the lobby and the rooms processes of several machines.
// One key per process, "breachline:process:<process>", holds its entry's JSON and expires by
// itself, so a process that dies vanishes within its time to live. Every call is bounded by the
// connect and command timeouts; after a failure the next call connects afresh. Not
// thread-safe: one instance per thread (DirectoryAgent gives it a thread of its own).
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "server/RoomDirectory.h"

struct redisContext;
struct redisReply;

namespace bl::server {

struct RedisAddress {
  std::string host;
  uint16_t port = 6379;
  int db = 0;
  bool operator==(const RedisAddress&) const = default;
};

// "redis://host:port" or "redis://host:port/DB" ("[::1]:port" for IPv6); nothing and a
// sentence in error for anything else.
std::optional<RedisAddress> ParseRedisAddress(std::string_view spec, std::string& error);

class RedisDirectory final : public RoomDirectory {
 public:
  static constexpr std::string_view kKeyPrefix = "breachline:process:";
  static constexpr size_t kMaxEntryBytes = 8 << 20;  // one process's entry; larger is damage
  static constexpr size_t kMaxProcesses = 4096;      // keys taken by one read

  explicit RedisDirectory(RedisAddress address, std::chrono::milliseconds timeout = std::chrono::milliseconds(500));
  ~RedisDirectory() override;
  RedisDirectory(const RedisDirectory&) = delete;
  RedisDirectory& operator=(const RedisDirectory&) = delete;

  bool Publish(const DirectoryEntry& entry, std::chrono::milliseconds ttl, std::string& error) override;
  bool Withdraw(const std::string& process, std::string& error) override;
  bool Read(std::vector<DirectoryEntry>& out, std::string& error) override;

  const std::string& name() const { return name_; }  // "redis://host:port/DB", for messages

 private:
  struct ReplyDeleter {
    void operator()(redisReply* reply) const;
  };
  using Reply = std::unique_ptr<redisReply, ReplyDeleter>;
  template <class Command>
  Reply Call(std::string_view what, std::string& error, Command&& command);
  bool Connect(std::string& error);
  void Disconnect();

  RedisAddress address_;
  std::chrono::milliseconds timeout_;
  std::string name_;
  redisContext* context_ = nullptr;
  std::map<std::string, std::string> damaged_;  // keys the last read skipped, and why
};

}  // namespace bl::server
