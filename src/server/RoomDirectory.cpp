/*
 * Keeps directory entries in a mutex-guarded map for a single process, or opens the Redis
 * directory when given an address. Publish replaces an entry and renews its deadline, and Read
 * drops the lapsed ones before copying the rest.
 */
#include "server/RoomDirectory.h"

#include "server/RedisDirectory.h"

namespace bl::server {

bool InProcessDirectory::Publish(const DirectoryEntry& entry, std::chrono::milliseconds ttl, std::string& error) {
  if (entry.process.empty() || ttl.count() <= 0) {
    error = "A directory entry needs a process name and a time to live above zero.";
    return false;
  }
  const auto lapses = std::chrono::steady_clock::now() + ttl;
  std::lock_guard lock(mutex_);
  entries_.insert_or_assign(entry.process, Live{entry, lapses});
  return true;
}

bool InProcessDirectory::Withdraw(const std::string& process, std::string&) {
  std::lock_guard lock(mutex_);
  entries_.erase(process);
  return true;
}

bool InProcessDirectory::Read(std::vector<DirectoryEntry>& out, std::string&) {
  out.clear();
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(mutex_);
  // No timer removes lapsed entries, so one may stay in the map unseen until the next Read. An
  // entry lapses at its deadline itself, not after it.
  std::erase_if(entries_, [&](const auto& item) { return item.second.lapses <= now; });
  out.reserve(entries_.size());
  for (const auto& [process, live] : entries_) out.push_back(live.entry);
  return true;
}

std::unique_ptr<RoomDirectory> OpenDirectory(std::string_view spec, std::string& error) {
  const auto address = ParseRedisAddress(spec, error);
  if (!address) return nullptr;
  return std::make_unique<RedisDirectory>(*address);
}

}  // namespace bl::server
