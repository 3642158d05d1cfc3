/*
 * Runs a DirectoryAgent against an in-process room table and watches what it publishes, reads and
 * logs. The fixture shares the table and a failure switch with the directory it hands to the
 * agent, while its own look at the table goes round the switch. The agent works in the background,
 * so the tests poll for what must happen and sleep a short fixed time to show that something does
 * not.
 */
#include "server/DirectoryAgent.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "server/DirectoryEntries.h"
#include "support/LogCapture.h"

namespace bl::server {
namespace {

using namespace std::chrono_literals;

// The shared in-process table behind a switch that makes every call fail, as a Redis that went away.
class SwitchedDirectory final : public RoomDirectory {
 public:
  SwitchedDirectory(std::shared_ptr<InProcessDirectory> table, std::shared_ptr<std::atomic<bool>> down)
      : inner_(std::move(table)), down_(std::move(down)) {}
  // The switch is asked first and && stops there, so a failing call leaves the table untouched and
  // returns the switch's error.
  bool Publish(const DirectoryEntry& entry, std::chrono::milliseconds ttl, std::string& error) override {
    return Up(error) && inner_->Publish(entry, ttl, error);
  }
  bool Withdraw(const std::string& process, std::string& error) override {
    return Up(error) && inner_->Withdraw(process, error);
  }
  bool Read(std::vector<DirectoryEntry>& out, std::string& error) override {
    return Up(error) && inner_->Read(out, error);
  }

 private:
  // Sets the error only when switched off. The last test expects this text at the start of the
  // agent's warning.
  bool Up(std::string& error) {
    if (*down_) error = "The room directory is switched off.";
    return !*down_;
  }
  std::shared_ptr<InProcessDirectory> inner_;
  std::shared_ptr<std::atomic<bool>> down_;
};

// Polls until the condition holds or two seconds passed.
bool Eventually(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

class DirectoryAgentTest : public testing::Test {
 protected:
  // The agent owns the wrapper, but table and switch are shared, so a test can still inspect the
  // table after the agent is gone.
  std::unique_ptr<DirectoryAgent> Agent(DirectoryAgentConfig config) {
    return std::make_unique<DirectoryAgent>(std::make_unique<SwitchedDirectory>(table, down), config);
  }
  std::vector<DirectoryEntry> Table() {
    std::vector<DirectoryEntry> out;
    std::string error;
    table->Read(out, error);
    return out;
  }

  std::shared_ptr<InProcessDirectory> table = std::make_shared<InProcessDirectory>();
  std::shared_ptr<std::atomic<bool>> down = std::make_shared<std::atomic<bool>>(false);
};

TEST_F(DirectoryAgentTest, PublishesTheFirstEntryAtOnceAndAChangeWhenAskedAndWithdrawsAtTheEnd) {
  // A heartbeat of 60 s is far longer than the two seconds Eventually waits, so a publish seen
  // here comes from the first entry or from PublishSoon.
  auto agent = Agent({.heartbeat = 60s, .ttl = 180s, .reads = false});
  DirectoryEntry entry = test::FullEntry("rooms-a");
  agent->SetEntry(entry);
  ASSERT_TRUE(Eventually([&] { return Table() == std::vector{entry}; }));
  EXPECT_EQ(agent->publishes(), 1u);

  entry.rooms.pop_back();
  agent->SetEntry(entry);
  std::this_thread::sleep_for(50ms);
  EXPECT_NE(Table(), std::vector{entry});  // a snapshot alone waits for the heartbeat
  agent->PublishSoon();
  ASSERT_TRUE(Eventually([&] { return Table() == std::vector{entry}; }));
  EXPECT_EQ(agent->publishes(), 2u);

  agent.reset();
  EXPECT_TRUE(Table().empty());  // gone without waiting for its ttl
}

TEST_F(DirectoryAgentTest, ReadsEveryLiveEntryWithoutPublishingOneOfItsOwn) {
  std::string error;
  ASSERT_TRUE(table->Publish(test::FullEntry("rooms-b"), 60s, error));
  // With 60 s between reads, the second read below has to come from ReadSoon.
  auto agent = Agent({.readEvery = 60s, .publishes = false});
  // Entries must give a usable pointer from the start, whether or not the first read is done.
  EXPECT_NE(agent->Entries(), nullptr);
  ASSERT_TRUE(Eventually([&] { return agent->reads() >= 1; }));
  EXPECT_EQ(*agent->Entries(), std::vector{test::FullEntry("rooms-b")});

  ASSERT_TRUE(table->Publish(test::FullEntry("rooms-a"), 60s, error));
  const auto before = agent->Entries();
  agent->ReadSoon();
  ASSERT_TRUE(Eventually([&] { return agent->reads() >= 2; }));
  EXPECT_EQ(agent->Entries()->size(), 2u);
  EXPECT_EQ(before->size(), 1u);  // what a reader holds does not change under it
  agent->SetEntry(test::FullEntry("rooms-c"));
  agent->PublishSoon();
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(Table().size(), 2u);
  EXPECT_EQ(agent->publishes(), 0u);
}

TEST_F(DirectoryAgentTest, WarnsOncePerStreakOfFailuresAndKeepsTheLastRead) {
  test::LogCapture log;
  std::string error;
  ASSERT_TRUE(table->Publish(test::FullEntry("rooms-b"), 60s, error));
  // Short intervals fit many failures into each outage, while the 60 s ttl keeps both entries from
  // expiring meanwhile.
  auto agent = Agent({.heartbeat = 5ms, .ttl = 60s, .readEvery = 5ms});
  agent->SetEntry(test::FullEntry("rooms-a"));
  ASSERT_TRUE(Eventually([&] { return agent->reads() >= 2 && agent->publishes() >= 1; }));
  EXPECT_TRUE(agent->reachable());

  // The second round shows that recovery arms the warning again: one warning after the first
  // outage, two after the second.
  for (int streak = 1; streak <= 2; ++streak) {
    *down = true;
    ASSERT_TRUE(Eventually([&] { return !agent->reachable(); }));
    std::this_thread::sleep_for(50ms);  // ten heartbeats and reads, all failing
    EXPECT_EQ(agent->Entries()->size(), 2u);
    ASSERT_EQ(log.Warnings().size(), static_cast<size_t>(streak));
    EXPECT_EQ(log.Warnings().back(), "The room directory is switched off. Trying again in the background.");
    // Noted during the outage, so the wait below ends only once a further read has been counted.
    const uint64_t reads = agent->reads();
    *down = false;
    ASSERT_TRUE(Eventually([&] { return agent->reachable() && agent->reads() > reads; }));
  }
  // Coming back must not log a warning of its own.
  EXPECT_EQ(log.Warnings().size(), 2u);
}

}  // namespace
}  // namespace bl::server
