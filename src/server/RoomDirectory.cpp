#include "server/RoomDirectory.h"

#include <map>
#include <mutex>

#include "server/RedisDirectory.h"

namespace bl::server {

struct InProcessDirectory::Table {
  struct Live {
    DirectoryEntry entry;
    std::chrono::steady_clock::time_point lapses;
  };
  std::mutex mutex;
  std::map<std::string, Live, std::less<>> entries;  // by process, which orders Read
};

InProcessDirectory::InProcessDirectory() : InProcessDirectory(std::make_shared<Table>()) {}
InProcessDirectory::InProcessDirectory(std::shared_ptr<Table> table) : table_(std::move(table)) {}
InProcessDirectory::~InProcessDirectory() = default;

std::unique_ptr<RoomDirectory> InProcessDirectory::Share() const {
  return std::unique_ptr<RoomDirectory>(new InProcessDirectory(table_));
}

bool InProcessDirectory::Publish(const DirectoryEntry& entry, std::chrono::milliseconds ttl, std::string& error) {
  if (entry.process.empty() || ttl.count() <= 0) {
    error = "A directory entry needs a process name and a time to live above zero.";
    return false;
  }
  const auto lapses = std::chrono::steady_clock::now() + ttl;
  std::lock_guard lock(table_->mutex);
  table_->entries.insert_or_assign(entry.process, Table::Live{entry, lapses});
  return true;
}

bool InProcessDirectory::Withdraw(const std::string& process, std::string&) {
  std::lock_guard lock(table_->mutex);
  table_->entries.erase(process);
  return true;
}

bool InProcessDirectory::Read(std::vector<DirectoryEntry>& out, std::string&) {
  out.clear();
  const auto now = std::chrono::steady_clock::now();
  std::lock_guard lock(table_->mutex);
  std::erase_if(table_->entries, [&](const auto& item) { return item.second.lapses <= now; });
  out.reserve(table_->entries.size());
  for (const auto& [process, live] : table_->entries) out.push_back(live.entry);
  return true;
}

std::unique_ptr<RoomDirectory> OpenDirectory(std::string_view spec, std::string& error) {
  const auto address = ParseRedisAddress(spec, error);
  if (!address) return nullptr;
  return std::make_unique<RedisDirectory>(*address);
}

}  // namespace bl::server
