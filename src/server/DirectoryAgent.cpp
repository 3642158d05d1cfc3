/*
 * Runs publishing and reading from one loop in Run. Callers leave an entry or a flag under mutex_
 * and wake the thread; Run picks it up, releases the lock for the directory call and takes it
 * again to store the result, so callers do not wait on that call. A read builds a new vector and
 * swaps it in, so one that Entries handed out earlier stays as it was.
 */
#include "server/DirectoryAgent.h"

#include "platform/engine/Log.h"

namespace bl::server {

DirectoryAgent::DirectoryAgent(std::unique_ptr<RoomDirectory> directory, DirectoryAgentConfig config)
    : directory_(std::move(directory)),
      config_(config),
      entries_(std::make_shared<const std::vector<DirectoryEntry>>()),
      thread_([this] { Run(); }) {}

DirectoryAgent::~DirectoryAgent() {
  {
    std::lock_guard lock(mutex_);
    // Set under the mutex, or Run could test stop_, miss the notification and then go to sleep.
    stop_ = true;
  }
  wake_.notify_all();
  // A directory call in progress is not cut short: the join waits for it and for the withdrawal.
  thread_.join();
}

void DirectoryAgent::SetEntry(DirectoryEntry entry) {
  std::lock_guard lock(mutex_);
  entry_ = std::move(entry);
  // Wakes the thread for the first snapshot, which is due at once; later ones wait their turn.
  wake_.notify_all();
}

void DirectoryAgent::PublishSoon() {
  {
    std::lock_guard lock(mutex_);
    publishSoon_ = true;
  }
  wake_.notify_all();
}

void DirectoryAgent::ReadSoon() {
  {
    std::lock_guard lock(mutex_);
    readSoon_ = true;
  }
  wake_.notify_all();
}

std::shared_ptr<const std::vector<DirectoryEntry>> DirectoryAgent::Entries() const {
  std::lock_guard lock(mutex_);
  return entries_;
}

void DirectoryAgent::Outcome(bool ok, const std::string& error) {
  // Once per streak: a Redis that is down for a minute must not fill the log.
  if (!ok && reachable_.exchange(false)) log::Warn("{} Trying again in the background.", error);
  if (ok && !reachable_.exchange(true)) log::Info("The room directory is reachable again.");
}

void DirectoryAgent::Run() {
  using Clock = std::chrono::steady_clock;
  auto nextPublish = Clock::now();
  auto nextRead = Clock::now();
  std::optional<std::string> published;  // the process whose entry is out there
  std::string error;
  std::unique_lock lock(mutex_);
  while (!stop_) {
    const auto now = Clock::now();
    const bool canPublish = config_.publishes && entry_;
    const bool publish = canPublish && (publishSoon_ || now >= nextPublish);
    const bool read = config_.reads && (readSoon_ || now >= nextRead);
    if (!publish && !read) {
      if (canPublish && config_.reads) wake_.wait_until(lock, std::min(nextPublish, nextRead));
      else if (canPublish) wake_.wait_until(lock, nextPublish);
      else if (config_.reads) wake_.wait_until(lock, nextRead);
      else wake_.wait(lock);
      // Checks everything again after a wake, so a spurious one or an entry not yet due just waits
      // on.
      continue;
    }
    if (publish) {
      // Cleared before the unlock, so a PublishSoon during the call stays set and sends the newer
      // entry right after.
      publishSoon_ = false;
      const DirectoryEntry entry = *entry_;
      lock.unlock();
      const bool ok = directory_->Publish(entry, config_.ttl, error);
      Outcome(ok, error);
      if (ok) {
        ++publishes_;
        published = entry.process;
      }
      lock.lock();
      // Counted from the end of the call, failed or not, so retries keep the heartbeat's pace.
      nextPublish = Clock::now() + config_.heartbeat;
    }
    if (read) {
      readSoon_ = false;
      lock.unlock();
      std::vector<DirectoryEntry> entries;
      const bool ok = directory_->Read(entries, error);
      Outcome(ok, error);
      lock.lock();
      if (ok) {
        entries_ = std::make_shared<const std::vector<DirectoryEntry>>(std::move(entries));
        ++reads_;  // after the swap: whoever sees the count sees the entries
      }
      nextRead = Clock::now() + config_.readEvery;
    }
  }
  lock.unlock();
  // A publish that fails later does not clear published, so the earlier entry is still withdrawn.
  if (published && !directory_->Withdraw(*published, error))
    log::Warn("{} The entry of process {} lapses by itself.", error, *published);
}

}  // namespace bl::server
