/*
 * Runs the room directory against real time and a real Redis server. A shared set of tests puts
 * the in-process and the Redis kind through publishing, expiry and withdrawal. Redis-only tests
 * then look behind the interface with raw commands, plant damaged values, and stop and restart the
 * server to see calls fail and recover. The last test puts a DirectoryAgent on top and times how
 * soon it refills an emptied server. Lifetimes are short, so the tests depend on steps following
 * each other promptly.
 */
#include "server/RoomDirectory.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>

#include "server/DirectoryAgent.h"
#include "server/DirectoryEntries.h"
#include "server/RedisDirectory.h"
#include "support/LogCapture.h"
#include "support/RedisServer.h"

namespace bl::server {
namespace {

using namespace std::chrono_literals;

// A failed read is recorded as a test failure but does not end the test; the caller still gets a
// list, whatever Read left in it.
std::vector<DirectoryEntry> ReadAll(RoomDirectory& directory) {
  std::vector<DirectoryEntry> out;
  std::string error;
  EXPECT_TRUE(directory.Read(out, error)) << error;
  return out;
}

// Keeps the order in which Read returned the entries, so comparing with a list also checks the
// sorting.
std::vector<std::string> Processes(RoomDirectory& directory) {
  std::vector<std::string> out;
  for (const auto& entry : ReadAll(directory)) out.push_back(entry.process);
  return out;
}

// Polls about every 2 ms until the condition holds. The deadline is looked at only between calls,
// so the condition runs at least once, and a slow one can overrun the limit by its own duration.
bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds within = 2s) {
  const auto deadline = std::chrono::steady_clock::now() + within;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

// Every behaviour the lobby and the rooms processes rely on, for both kinds of directory.
enum class Kind { InProcess, Redis };

// Chooses the directory by the test parameter. The in-process kind returns before the Redis
// set-up, so it needs no server, and tests on this fixture must reach the directory through
// directory() and leave redis() alone.
class BothDirectories : public test::RedisTest, public testing::WithParamInterface<Kind> {
 protected:
  void SetUp() override {
    if (GetParam() == Kind::InProcess) {
      directory_ = std::make_unique<InProcessDirectory>();
      return;
    }
    test::RedisTest::SetUp();
    // A skip inside the base SetUp only returns from that function. Without this check the code
    // would go on and ask for the address of a server that was not set up.
    if (IsSkipped()) return;
    std::string error;
    directory_ = OpenDirectory(redis().url(), error);
    ASSERT_TRUE(directory_) << error;
  }
  RoomDirectory& directory() { return *directory_; }

 private:
  std::unique_ptr<RoomDirectory> directory_;
};

TEST_P(BothDirectories, ReadsBackEveryPublishedEntryInProcessOrder) {
  std::string error;
  EXPECT_TRUE(ReadAll(directory()).empty());
  // Publishing rooms-b before rooms-a makes the final comparison prove sorting by process, not
  // order of arrival.
  ASSERT_TRUE(directory().Publish(test::FullEntry("rooms-b"), 10s, error)) << error;
  ASSERT_TRUE(directory().Publish(test::FullEntry("rooms-a"), 10s, error)) << error;
  DirectoryEntry changed = test::FullEntry("rooms-b");
  changed.workers[0].load = 0.5;
  changed.rooms.pop_back();
  ASSERT_TRUE(directory().Publish(changed, 10s, error)) << error;  // replaces, not adds
  EXPECT_EQ(ReadAll(directory()), (std::vector{test::FullEntry("rooms-a"), changed}));
}

TEST_P(BothDirectories, AnEntryNotRefreshedLapsesWithinItsTtl) {
  std::string error;
  ASSERT_TRUE(directory().Publish(test::FullEntry("stale"), 300ms, error)) << error;
  ASSERT_TRUE(directory().Publish(test::FullEntry("fresh"), 10s, error)) << error;
  // Both must still be there, so this read has to happen within 300 ms of the first publish.
  // Afterwards only the short-lived one may vanish.
  EXPECT_EQ(Processes(directory()), (std::vector<std::string>{"fresh", "stale"}));
  ASSERT_TRUE(Eventually([&] { return Processes(directory()).size() == 1; }, 1500ms));
  EXPECT_EQ(Processes(directory()), std::vector<std::string>{"fresh"});
}

TEST_P(BothDirectories, RefreshingAnEntryKeepsItAlive) {
  std::string error;
  // Six beats of 100 ms add up to 600 ms, twice the lifetime of 300 ms. If publishing again did
  // not restart the lifetime, the entry would be gone about halfway through.
  for (int beat = 0; beat < 6; ++beat) {
    ASSERT_TRUE(directory().Publish(test::FullEntry("rooms-a"), 300ms, error)) << error;
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(Processes(directory()), std::vector<std::string>{"rooms-a"}) << "beat " << beat;
  }
}

TEST_P(BothDirectories, AWithdrawnEntryIsGoneAtOnceAndTheOthersStay) {
  std::string error;
  ASSERT_TRUE(directory().Publish(test::FullEntry("rooms-a"), 10s, error)) << error;
  ASSERT_TRUE(directory().Publish(test::FullEntry("rooms-b"), 10s, error)) << error;
  ASSERT_TRUE(directory().Withdraw("rooms-a", error)) << error;
  // Withdrawing a process that was never published counts as success, so a caller need not know
  // whether its entry has already lapsed.
  ASSERT_TRUE(directory().Withdraw("never-there", error)) << error;
  EXPECT_EQ(Processes(directory()), std::vector<std::string>{"rooms-b"});
}

TEST_P(BothDirectories, RefusesAnEntryWithoutAProcessOrTtl) {
  std::string error;
  EXPECT_FALSE(directory().Publish(test::FullEntry(""), 10s, error));
  EXPECT_FALSE(error.empty());
  // Cleared so that the next check cannot be satisfied by the sentence left from the first
  // refusal.
  error.clear();
  EXPECT_FALSE(directory().Publish(test::FullEntry("rooms-a"), 0ms, error));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(ReadAll(directory()).empty());
}

INSTANTIATE_TEST_SUITE_P(Kinds, BothDirectories, testing::Values(Kind::InProcess, Kind::Redis),
                         [](const auto& info) { return info.param == Kind::Redis ? "Redis" : "InProcess"; });

class RedisDirectoryTest : public test::RedisTest {
 protected:
  // Hands the caller a new directory on the fixture's server, so a test can hold two that share
  // nothing but what Redis stores.
  std::unique_ptr<RoomDirectory> Open() {
    std::string error;
    auto directory = OpenDirectory(redis().url(), error);
    EXPECT_TRUE(directory) << error;
    return directory;
  }
};

TEST_F(RedisDirectoryTest, KeepsOneKeyPerProcessThatRedisExpires) {
  auto directory = Open();
  std::string error;
  ASSERT_TRUE(directory->Publish(test::FullEntry("rooms-a"), 3s, error)) << error;
  const std::string key = "breachline:process:rooms-a";
  const std::string pttl = redis().Command({"PTTL", key});
  // Command returns replies with their type mark, a colon for integers and a plus for status
  // words, while the GET below yields the bare value.
  ASSERT_TRUE(pttl.starts_with(':')) << pttl;
  // PTTL counts milliseconds. It answers -1 for a key without expiry and -2 for a missing one, so
  // the lower bound rules out both and still allows almost a second of delay.
  EXPECT_GT(std::stol(pttl.substr(1)), 2000);
  EXPECT_LE(std::stol(pttl.substr(1)), 3000);
  EXPECT_EQ(EntryFromJson(redis().Command({"GET", key}), error), test::FullEntry("rooms-a"));
  // A count of one shows that no index or helper key is stored beside the entry.
  EXPECT_EQ(redis().Command({"DBSIZE"}), ":1");
}

TEST_F(RedisDirectoryTest, TheDatabaseNumberIsTheOneUsed) {
  std::string error;
  auto directory = OpenDirectory(redis().url() + "/3", error);
  ASSERT_TRUE(directory) << error;
  ASSERT_TRUE(directory->Publish(test::FullEntry("rooms-a"), 10s, error)) << error;
  // Command and Open both work on database 0 here, so an entry that ignored the /3 would be seen
  // by this line and the next.
  EXPECT_EQ(redis().Command({"DBSIZE"}), ":0");
  EXPECT_TRUE(ReadAll(*Open()).empty());
  EXPECT_EQ(Processes(*directory), std::vector<std::string>{"rooms-a"});
}

TEST_F(RedisDirectoryTest, ADamagedValueIsSkippedWithOneWarningAndTheOthersRead) {
  auto directory = Open();
  std::string error;
  ASSERT_TRUE(directory->Publish(test::FullEntry("rooms-a"), 10s, error)) << error;
  ASSERT_TRUE(directory->Publish(test::FullEntry("rooms-c"), 10s, error)) << error;
  ASSERT_EQ(redis().Command({"SET", "breachline:process:broken", "{\"process\": \"broken\", \"host\""}), "+OK");
  // The value is a valid entry, but it names rooms-a while its key says liar. Accepting it would
  // list rooms-a twice.
  ASSERT_EQ(redis().Command({"SET", "breachline:process:liar", EntryToJson(test::FullEntry("rooms-a"))}), "+OK");
  // A matching key that holds a hash instead of a string is passed over without a warning, which
  // is why only two are expected below. The key after it lacks the prefix and is not looked at.
  ASSERT_EQ(redis().Command({"HSET", "breachline:process:hash", "a", "b"}), ":1");
  ASSERT_EQ(redis().Command({"SET", "someone-else", "{}"}), "+OK");

  test::LogCapture log;
  for (int read = 0; read < 3; ++read)
    EXPECT_EQ(Processes(*directory), (std::vector<std::string>{"rooms-a", "rooms-c"}));
  const auto warnings = log.Warnings();
  ASSERT_EQ(warnings.size(), 2u);  // once per damaged key, not once per read
  // The indexes count on broken being reported before liar.
  EXPECT_NE(warnings[0].find("breachline:process:broken"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("not JSON"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[1].find("breachline:process:liar"), std::string::npos) << warnings[1];
  EXPECT_NE(warnings[1].find("process rooms-a"), std::string::npos) << warnings[1];
}

TEST_F(RedisDirectoryTest, AValueBeyondTheBoundIsSkipped) {
  auto directory = Open();
  std::string error;
  ASSERT_TRUE(directory->Publish(test::FullEntry("rooms-a"), 10s, error)) << error;
  // One byte above the bound. The spaces are no JSON either, so the words "more than" checked
  // below show that the size was what refused it.
  ASSERT_EQ(redis().Command({"SET", "breachline:process:huge", std::string(RedisDirectory::kMaxEntryBytes + 1, ' ')}),
            "+OK");
  test::LogCapture log;
  EXPECT_EQ(Processes(*directory), std::vector<std::string>{"rooms-a"});
  ASSERT_EQ(log.Warnings().size(), 1u);
  EXPECT_NE(log.Warnings()[0].find("more than"), std::string::npos) << log.Warnings()[0];
}

TEST_F(RedisDirectoryTest, ReadsThroughManyScanCursorsAndValueBatches) {
  auto directory = Open();
  std::string error;
  // These 600 foreign keys are mixed in with the 700 entries, so a scan has to go through 1300
  // keys and may meet steps that yield few entries or none.
  for (int i = 0; i < 600; ++i) redis().Command({"SET", "other:" + std::to_string(i), "x"});
  DirectoryEntry small;
  small.regions = {"eu"};
  for (int i = 0; i < 700; ++i) {
    // Starting at 1000 gives the names equal width, so text order equals number order and the
    // first and last can be predicted.
    small.process = "p" + std::to_string(1000 + i);
    ASSERT_TRUE(directory->Publish(small, 10s, error)) << error;
  }
  const auto processes = Processes(*directory);
  // SCAN may return a key more than once, so the exact count checks for repeats as well as for
  // losses.
  ASSERT_EQ(processes.size(), 700u);
  EXPECT_EQ(processes.front(), "p1000");
  EXPECT_EQ(processes.back(), "p1699");
}

TEST_F(RedisDirectoryTest, WhileRedisIsDownCallsFailWithASentenceAndComeBackAfterARestart) {
  auto directory = Open();
  std::string error;
  ASSERT_TRUE(directory->Publish(test::FullEntry("rooms-a"), 10s, error)) << error;
  redis().Stop();
  std::vector<DirectoryEntry> entries{test::FullEntry("left over")};
  const std::string address = "redis://127.0.0.1:" + std::to_string(redis().port()) + "/0";
  // The second round starts from a directory whose calls have already failed, which must give the
  // same clear sentences as the first failure.
  for (int call = 0; call < 2; ++call) {
    error.clear();
    EXPECT_FALSE(directory->Publish(test::FullEntry("rooms-a"), 10s, error));
    EXPECT_NE(error.find(address), std::string::npos) << error;
    EXPECT_TRUE(error.ends_with('.')) << error;
    error.clear();
    EXPECT_FALSE(directory->Read(entries, error));
    EXPECT_NE(error.find("cannot be reached"), std::string::npos) << error;
    error.clear();
    EXPECT_FALSE(directory->Withdraw("rooms-a", error));
    EXPECT_FALSE(error.empty());
  }
  EXPECT_EQ(entries.size(), 1u);  // a failed read leaves what the caller had

  redis().Start();
  // The same directory object is used again without being reopened, so it has to connect anew by
  // itself.
  ASSERT_TRUE(directory->Publish(test::FullEntry("rooms-b"), 10s, error)) << error;
  EXPECT_EQ(Processes(*directory), std::vector<std::string>{"rooms-b"});  // a restart forgets
}

TEST_F(RedisDirectoryTest, ARestartBetweenTwoCallsCostsNoCall) {
  auto directory = Open();
  std::string error;
  ASSERT_TRUE(directory->Publish(test::FullEntry("rooms-a"), 10s, error)) << error;
  redis().Stop();
  redis().Start();
  // A connection kept from the first publish is dead by now. The call has to notice that and
  // succeed on a new one instead of reporting the failure.
  EXPECT_TRUE(directory->Publish(test::FullEntry("rooms-a"), 10s, error)) << error;
}

TEST(RedisDirectory, AServerThatNeverAnswersIsGivenUpOnAfterTheTimeout) {
  // Accepts connections (the kernel does) but never reads: only the command timeout ends a call.
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  // The port stays zero, so bind picks a free one; getsockname reads it back for the client to
  // use.
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(::listen(fd, 4), 0);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  // Constructed directly because OpenDirectory is given no timeout, and 200 ms keeps the test
  // short.
  RedisDirectory directory({.host = "127.0.0.1", .port = ntohs(address.sin_port)}, 200ms);
  std::string error;
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(directory.Publish(test::FullEntry("rooms-a"), 10s, error));
  const auto took = std::chrono::steady_clock::now() - start;
  // Naming the command shows that the connection was made and the wait for the reply is what
  // ended.
  EXPECT_NE(error.find("did not answer SET"), std::string::npos) << error;
  EXPECT_LT(took, 2s);  // bounded, where a blocking client would wait for ever
  ::close(fd);
}

// A spec and what it must parse to; no address means that the spec has to be refused.
struct AddressCase {
  const char* what;
  const char* spec;
  std::optional<RedisAddress> address;
};

class RedisAddressParsing : public testing::TestWithParam<AddressCase> {};

TEST_P(RedisAddressParsing, ReadsTheFormOrSaysWhatIsWrong) {
  std::string error;
  const auto address = ParseRedisAddress(GetParam().spec, error);
  EXPECT_EQ(address, GetParam().address) << error;
  // Opening must succeed for each well-formed address although nothing need listen there, so it
  // cannot depend on a connection. The call shares the error string, so the checks below read what
  // is in it after this call.
  EXPECT_EQ(OpenDirectory(GetParam().spec, error) != nullptr, GetParam().address.has_value());
  if (!GetParam().address) {
    EXPECT_TRUE(error.starts_with("The room directory \"")) << error;
    EXPECT_NE(error.find(GetParam().spec), std::string::npos) << error;
  }
}

// Without a path the database is 0, while a slash with nothing behind it is refused. The port is
// required, and an IPv6 host needs brackets, which are stripped from the result, because its
// colons could not be told from the one before the port.
INSTANTIATE_TEST_SUITE_P(
    Cases, RedisAddressParsing,
    testing::Values(AddressCase{"Plain", "redis://127.0.0.1:6379", RedisAddress{"127.0.0.1", 6379, 0}},
                    AddressCase{"Database", "redis://directory.internal:7000/2", RedisAddress{"directory.internal", 7000, 2}},
                    AddressCase{"Ipv6", "redis://[::1]:6380/1", RedisAddress{"::1", 6380, 1}},
                    AddressCase{"NoPort", "redis://localhost", std::nullopt},
                    AddressCase{"NoHost", "redis://:6379", std::nullopt},
                    AddressCase{"PortZero", "redis://host:0", std::nullopt},
                    AddressCase{"PortHigh", "redis://host:65536", std::nullopt},
                    AddressCase{"PortLetters", "redis://host:63a9", std::nullopt},
                    AddressCase{"DatabaseEmpty", "redis://host:6379/", std::nullopt},
                    AddressCase{"DatabaseNegative", "redis://host:6379/-1", std::nullopt},
                    AddressCase{"DatabaseLetters", "redis://host:6379/x", std::nullopt},
                    AddressCase{"Ipv6Bare", "redis://::1:6379", std::nullopt},
                    AddressCase{"Ipv6NoColon", "redis://[::1]6379", std::nullopt},
                    AddressCase{"OtherScheme", "http://host:6379", std::nullopt},
                    AddressCase{"NoScheme", "host:6379", std::nullopt},
                    AddressCase{"Empty", "", std::nullopt}),
    [](const auto& info) { return std::string(info.param.what); });

TEST_F(RedisDirectoryTest, TheAgentRefillsTheDirectoryWithinOneHeartbeatOfARestart) {
  constexpr auto kHeartbeat = 300ms;
  // The lifetime is three heartbeats, so an entry outlasts a missed beat. Reading every 50 ms lets
  // the agent notice changes well before its next publish.
  DirectoryAgent agent(Open(), {.heartbeat = kHeartbeat, .ttl = 900ms, .readEvery = 50ms});
  agent.SetEntry(test::FullEntry("rooms-a"));
  auto reader = Open();
  ASSERT_TRUE(Eventually([&] { return agent.publishes() >= 1; }));
  ASSERT_TRUE(Eventually([&] { return agent.Entries()->size() == 1; }));

  redis().Stop();
  // The agent must have seen the outage before the restart; otherwise the server could be back
  // unnoticed and the recovery would go untested.
  ASSERT_TRUE(Eventually([&] { return !agent.reachable(); }));
  redis().Start();  // empty: nothing of the entry survived
  const auto restarted = std::chrono::steady_clock::now();
  // Asks Redis itself, so the time measured does not include the agent's own reading. The wait
  // allows 2 seconds, but the limit that counts is the 500 ms below.
  ASSERT_TRUE(Eventually([&] { return redis().Command({"EXISTS", "breachline:process:rooms-a"}) == ":1"; }));
  // One heartbeat, and a margin for a machine that is busy with other builds.
  EXPECT_LT(std::chrono::steady_clock::now() - restarted, kHeartbeat + 200ms);
  EXPECT_EQ(ReadAll(*reader), std::vector{test::FullEntry("rooms-a")});
  // Publishing again does not mean that the agent has read again, so its own view is awaited
  // separately.
  ASSERT_TRUE(Eventually([&] { return agent.reachable() && agent.Entries()->size() == 1; }));
}

}  // namespace
}  // namespace bl::server
