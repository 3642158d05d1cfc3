// A deployment as operators run it: the server's binary as one lobby process and two rooms
// processes sharing a room directory in a redis-server of the test's own, all on loopback,
// and the faults that only separate processes have: one of them killed, Redis restarted.
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/CallStream.h"
#include "integration/ChildProcess.h"
#include "integration/EnetNetwork.h"
#include "server/RedisDirectory.h"
#include "shared/NetBehaviour.h"
#include "support/RedisServer.h"
#include "support/TempDir.h"

namespace bl::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int32_t kSceneView = 7;
// Short directory timing, as --heartbeat and --expiry set it: a rooms process reports four
// times a second and lapses a second after its last report; the lobby reads the directory at
// the heartbeat. A member whose worker vanished tries to take its place back for --grace.
constexpr auto kHeartbeat = 250ms;
constexpr auto kExpiry = 1000ms;
constexpr auto kLobbyReads = kHeartbeat;
constexpr auto kGrace = 1000ms;
// What a loaded machine may add to any of those.
constexpr auto kSlack = 1000ms;

// The port of "NAME: listening on HOST:PORT" in a server's log, or 0 before that line.
uint16_t ListeningPort(const std::string& log, const std::string& name) {
  const std::string line = name + ": listening on ";
  const size_t at = log.find(line);
  if (at == std::string::npos) return 0;
  const size_t colon = log.find(':', at + line.size());
  if (colon == std::string::npos) return 0;
  return static_cast<uint16_t>(std::strtoul(log.c_str() + colon + 1, nullptr, 10));
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Made before the clients and gone after them: Redis, the lobby process (its port is what the
// clients are made with) and the rooms processes, which share its data folder and so its
// ticket key.
struct Deployment {
  Deployment() {
    if (!RedisServer::Executable()) {
      whyNot = "redis-server is not installed; scripts/install-deps installs it.";
      return;
    }
    redis.emplace();
    lobby = Start("lobby", {"--role", "lobby", "--port", "0"});
    if (lobby->WaitForOutput("lobby: listening on", 5s)) lobbyPort = ListeningPort(lobby->Output(), "lobby");
  }

  std::unique_ptr<ChildProcess> Start(const std::string& name, std::vector<std::string> args) const {
    auto seconds = [](std::chrono::milliseconds d) { return std::to_string(d.count() / 1000.0); };
    std::vector<std::string> argv{BREACHLINE_SERVER_BINARY, "--bind",     "127.0.0.1",         "--directory",
                                  redis->url(),             "--data-dir", dir.Path().string(), "--heartbeat",
                                  seconds(kHeartbeat),      "--expiry",   seconds(kExpiry),    "--grace",
                                  seconds(kGrace)};
    argv.insert(argv.end(), args.begin(), args.end());
    return std::make_unique<ChildProcess>(argv, dir / (name + ".log"));
  }

  struct Rooms {
    std::unique_ptr<ChildProcess> process;
    uint16_t port = 0;  // its one worker's
  };
  // A rooms process with one worker on a free port; its port, or 0 when it did not come up.
  uint16_t StartRooms() {
    Rooms& r = rooms.emplace_back();
    r.process = Start("rooms" + std::to_string(rooms.size()), {"--role", "rooms", "--workers", "1", "--port", "0"});
    if (r.process->WaitForOutput("worker 1: listening on", 5s)) r.port = ListeningPort(r.process->Output(), "worker 1");
    return r.port;
  }

  TempDir dir;
  std::string whyNot;
  std::optional<RedisServer> redis;
  std::unique_ptr<ChildProcess> lobby;  // the processes stop before Redis does
  uint16_t lobbyPort = 0;
  std::vector<Rooms> rooms;
};

class RoomsProcesses : public ::testing::Test, protected Deployment, public NetClients {
 protected:
  // Short link timeouts, so that a client notices a dead worker within a second or two.
  RoomsProcesses() : NetClients(std::make_unique<EnetNetwork>(net::ServerAddress{"127.0.0.1", lobbyPort}, TestLinkOptions())) {}

  void SetUp() override {
    if (!redis) GTEST_SKIP() << whyNot;
    ASSERT_NE(lobbyPort, 0) << lobby->Output();
    for (int i = 0; i < 2; ++i) ASSERT_NE(StartRooms(), 0) << rooms.back().process->Output();
    directory.emplace(server::RedisAddress{"127.0.0.1", redis->port()});
    // The lobby places rooms only on the workers of its last read of the directory.
    ASSERT_TRUE(PumpUntil([&] { return WorkersInDirectory().size() == 2; }, kHeartbeat + kSlack));
    PumpFor(kLobbyReads + 100ms);
  }
  void TearDown() override {
    if (!HasFailure() || !lobby) return;
    std::cerr << "The lobby's log:\n" << lobby->Output();
    for (const Rooms& r : rooms) std::cerr << "The log of the rooms process on " << r.port << ":\n" << r.process->Output();
  }

  EnetNetwork& enet() { return static_cast<EnetNetwork&>(network()); }  // built so just above
  void PumpFor(std::chrono::milliseconds duration) { enet().PumpFor(duration); }

  // The directory as Redis holds it now: each room's worker port, by room name.
  std::map<std::string, uint16_t> RoomsInDirectory() {
    std::vector<server::DirectoryEntry> entries;
    std::string error;
    std::map<std::string, uint16_t> found;
    if (!directory->Read(entries, error)) return found;
    for (const auto& e : entries)
      for (const auto& r : e.rooms) found[r.name] = r.port;
    return found;
  }
  std::set<uint16_t> WorkersInDirectory() {
    std::vector<server::DirectoryEntry> entries;
    std::string error;
    std::set<uint16_t> found;
    if (directory->Read(entries, error))
      for (const auto& e : entries)
        for (const auto& w : e.workers) found.insert(w.port);
    return found;
  }

  // Two players in a room, the first of them its maker, with a counter that takes calls.
  struct Pair {
    std::string room;
    size_t maker = 0, joiner = 0;  // client indices
    uint16_t port = 0;             // the worker that holds it
    CallStream calls;  // from the maker to the joiner
  };
  // Rooms of two until both rooms processes hold one: the lobby places each new room on the
  // less loaded worker once it has read both from the directory.
  void RoomsOnBothProcesses() {
    std::set<uint16_t> held;
    for (int n = 0; n < 4 && held.size() < 2; ++n) {
      Pair& p = pairs.emplace_back();
      p.room = "Room" + std::to_string(n);
      p.maker = Player(p.room + "a");
      p.joiner = Player(p.room + "b");
      service(p.maker).CreateRoom(p.room, net::RoomOptions{});
      ASSERT_TRUE(PumpUntil([&] { return service(p.maker).InRoom(); })) << service(p.maker).lastError();
      service(p.joiner).JoinRoom(p.room);
      ASSERT_TRUE(PumpUntil([&] { return service(p.joiner).members().size() == 2; }));
      ASSERT_TRUE(PumpUntil([&] { return RoomsInDirectory().contains(p.room); }));
      p.port = RoomsInDirectory().at(p.room);
      p.calls = {&AddSceneCounter(world(p.maker), kSceneView), &AddSceneCounter(world(p.joiner), kSceneView)};
      held.insert(p.port);
    }
    ASSERT_EQ(held.size(), 2u) << "every room went to the worker on " << *held.begin();
  }
  // Every pair in `playing` sends a call every 20 ms while the clients are pumped.
  void KeepPlaying(const std::vector<Pair*>& playing) {
    std::vector<CallStream*> streams;
    for (Pair* p : playing) streams.push_back(&p->calls);
    enet().everyTurn = SteadyCalls(std::move(streams));
  }
  // Every call of the pair arrived, once and in order, and both are still in their room.
  void ExpectStillPlaying(const Pair& p) {
    SCOPED_TRACE(p.room);
    EXPECT_TRUE(PumpUntil([&] { return p.calls.AllArrived(); }))
        << p.calls.receiver->log.size() << " of " << p.calls.calls << " calls";
    EXPECT_TRUE(p.calls.InOrder());
    for (size_t c : {p.maker, p.joiner}) {
      EXPECT_TRUE(service(c).InRoom());
      EXPECT_EQ(service(c).members().size(), 2u);
      for (const std::string& line : heard(c).lines)
        EXPECT_TRUE(line.rfind("gone", 0) != 0 && line.rfind("disconnected", 0) != 0) << line;
    }
  }
  // A client welcomed by the lobby; its index.
  size_t Player(const std::string& nick) {
    Connected(nick);
    return players_++;
  }
  // A client in the lobby, whose list of rooms the tests watch.
  size_t Watcher() {
    const size_t w = Player("Watcher");
    service(w).JoinLobby();
    EXPECT_TRUE(PumpUntil([&] { return service(w).InLobby(); }));
    return w;
  }
  std::set<std::string> Listed(size_t watcher) {
    std::set<std::string> names;
    for (const net::RoomListing& r : heard(watcher).lastList)
      if (!r.removedFromList) names.insert(r.name);
    return names;
  }

  std::optional<server::RedisDirectory> directory;
  std::vector<Pair> pairs;

 private:
  size_t players_ = 0;
};

TEST_F(RoomsProcesses, ARoomsProcessKilledTakesOnlyItsOwnRoomsDown) {
  RoomsOnBothProcesses();
  const size_t watcher = Watcher();
  ASSERT_TRUE(PumpUntil([&] { return Listed(watcher).size() == pairs.size(); }, kLobbyReads + kSlack));

  const uint16_t killedPort = pairs.front().port;
  std::vector<Pair*> killed, kept;
  for (Pair& p : pairs) (p.port == killedPort ? killed : kept).push_back(&p);
  Deployment::Rooms& victim = rooms[0].port == killedPort ? rooms[0] : rooms[1];
  KeepPlaying(kept);
  PumpFor(200ms);

  victim.process->Signal(SIGKILL);
  ASSERT_TRUE(victim.process->Wait(2s));
  const auto killedAt = Clock::now();
  // Their links time out, and their tries to take their places back end with the grace; the
  // process's entry lapses meanwhile. Watched together, so that each is timed from the kill.
  auto disconnected = [&] {
    return std::all_of(killed.begin(), killed.end(), [&](const Pair* p) {
      return !service(p->maker).IsConnected() && !service(p->joiner).IsConnected();
    });
  };
  auto delisted = [&] {
    const std::set<std::string> listed = Listed(watcher);
    return std::none_of(killed.begin(), killed.end(), [&](const Pair* p) { return listed.contains(p->room); });
  };
  std::optional<Clock::duration> disconnectedAfter, delistedAfter;
  PumpUntil(
      [&] {
        if (!disconnectedAfter && disconnected()) disconnectedAfter = Clock::now() - killedAt;
        if (!delistedAfter && delisted()) delistedAfter = Clock::now() - killedAt;
        return disconnectedAfter && delistedAfter;
      },
      1500ms + kGrace + kSlack);
  ASSERT_TRUE(disconnectedAfter) << "the killed process's players are still connected";
  ASSERT_TRUE(delistedAfter) << "the killed process's rooms are still listed";
  RecordProperty("clientsDisconnectedAfterMs", std::to_string(Ms(*disconnectedAfter)));
  RecordProperty("roomsDelistedAfterMs", std::to_string(Ms(*delistedAfter)));
  EXPECT_LE(*delistedAfter, kExpiry + kLobbyReads + kSlack);
  for (const Pair* p : killed)
    for (size_t c : {p->maker, p->joiner})
      EXPECT_TRUE(std::any_of(heard(c).lines.begin(), heard(c).lines.end(),
                              [](const std::string& l) { return l.rfind("disconnected: ", 0) == 0; }))
          << p->room;
  EXPECT_EQ(WorkersInDirectory(), std::set<uint16_t>{rooms[0].port == killedPort ? rooms[1].port : rooms[0].port});

  PumpFor(200ms);
  enet().everyTurn = nullptr;
  const std::set<std::string> listed = Listed(watcher);
  for (const Pair* p : kept) {
    EXPECT_TRUE(listed.contains(p->room)) << p->room;
    EXPECT_GT(p->calls.calls, 0);
    ExpectStillPlaying(*p);
  }
  EXPECT_TRUE(lobby->Running());
}

TEST_F(RoomsProcesses, ARedisRestartLeavesTheRoomsPlayingAndTheDirectoryIsRefilledWithinAHeartbeat) {
  RoomsOnBothProcesses();
  const size_t watcher = Watcher();
  std::vector<Pair*> all;
  for (Pair& p : pairs) all.push_back(&p);
  KeepPlaying(all);
  const std::map<std::string, uint16_t> before = RoomsInDirectory();

  redis->Stop();
  // Long enough for every process to have failed a call to it.
  PumpFor(kHeartbeat + kLobbyReads);
  redis->Start();
  const auto back = Clock::now();
  const bool refilled = PumpUntil([&] { return RoomsInDirectory() == before; }, kHeartbeat + kSlack);
  RecordProperty("directoryRefilledAfterMs", std::to_string(Ms(Clock::now() - back)));
  EXPECT_TRUE(refilled) << RoomsInDirectory().size() << " of " << before.size() << " rooms are back";
  EXPECT_EQ(WorkersInDirectory().size(), 2u);
  // The lobby lists them again and places new rooms as before.
  EXPECT_TRUE(PumpUntil([&] { return Listed(watcher).size() == pairs.size(); }, kLobbyReads + kSlack));
  service(watcher).CreateRoom("Late", net::RoomOptions{});
  EXPECT_TRUE(PumpUntil([&] { return service(watcher).InRoom(); })) << service(watcher).lastError();

  PumpFor(200ms);
  enet().everyTurn = nullptr;
  for (const Pair* p : all) ExpectStillPlaying(*p);
  for (const Rooms& r : rooms) EXPECT_TRUE(r.process->Running());
}

}  // namespace
}  // namespace bl::test
