// A room worker's door over real sockets: a lobby with its room workers on loopback, and bare
// ENet peers that go to a worker with a ticket the lobby never issued, with one it issued
// already used, or with none at all.
#include <chrono>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "integration/ClusterNetwork.h"
#include "shared/NetBehaviour.h"

namespace bl::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kNotValid = "The room's ticket is not valid here; go through the lobby.";
constexpr std::string_view kUsed = "The room's ticket was used already; go through the lobby.";
constexpr std::string_view kExpired = "The room's ticket has expired; try again.";
constexpr std::string_view kJoinThroughLobby = "A room is joined through the lobby.";
constexpr std::string_view kMakeThroughLobby = "A room is made through the lobby.";
const std::string kLobby = "1.0\nlocal";  // the game version and region the raw clients say hello with

// Made before the cluster, which signs with it: the tests may sign tickets as the lobby does.
struct KnownKey {
  server::TicketKey key = server::TicketKey::Generate();
};

template <size_t Workers>
class Tickets : public ::testing::Test, protected KnownKey, public NetClients {
 protected:
  Tickets() : NetClients(std::make_unique<ClusterNetwork>(Config(key))) {}

  static server::RoomClusterConfig Config(const server::TicketKey& key) {
    server::RoomClusterConfig c = TestClusterConfig(Workers);
    c.ticketKey = key;
    return c;
  }
  server::RoomCluster& cluster() { return static_cast<ClusterNetwork&>(network()).cluster(); }
  uint16_t PortOf(const World& w) { return static_cast<ClusterNetwork&>(network()).PortOf(w); }

  // Pumps the clients and the raw clients until done() holds.
  bool Until(const std::function<bool()>& done, std::chrono::milliseconds patience = 3s) {
    return PumpUntil(
        [&] {
          for (const auto& r : raws_) r->Poll();
          return done();
        },
        patience);
  }
  // A bare ENet peer at the port that said hello and was welcomed.
  RawClient& Greeted(uint16_t port, const std::string& nick) {
    RawClient& raw = *raws_.emplace_back(std::make_unique<RawClient>(port));
    EXPECT_TRUE(Until([&] { return raw.connected; })) << port;
    raw.Send(net::Hello{net::kProtocolVersion, "1.0", "local", nick});
    EXPECT_TRUE(Until([&] { return raw.Count<net::Welcome>() == 1; })) << port;
    return raw;
  }
  // What the lobby answers the request of the player with.
  net::RoomTicket LobbyTicket(const std::string& nick, const net::ClientMessage& request) {
    RawClient& raw = Greeted(cluster().lobbyPort(), nick);
    raw.Send(request);
    EXPECT_TRUE(Until([&] { return raw.Count<net::RoomTicket>() == 1; }));
    const net::RoomTicket* ticket = raw.Last<net::RoomTicket>();
    return ticket ? *ticket : net::RoomTicket{};
  }
  // A ticket as the lobby signs it, for the worker at the port.
  std::vector<uint8_t> Signed(const server::TicketKey& with, const std::string& nick, bool create,
                              const std::string& room, uint16_t port, std::chrono::seconds lifetime = 30s) const {
    return with.Issue({create, kLobby, room, nick, port}, std::chrono::system_clock::now() + lifetime);
  }
  uint64_t TicketsRefused(uint16_t port) {
    const std::vector<uint16_t> ports = cluster().workerPorts();
    const std::vector<server::RoomServerStats> stats = cluster().workerStats();
    for (size_t i = 0; i < ports.size(); ++i)
      if (ports[i] == port) return stats[i].ticketsRefused;
    ADD_FAILURE() << "no worker on " << port;
    return 0;
  }
  // The worker turned the ticket away with the sentence, counted it, and closed the connection.
  void ExpectRefused(RawClient& raw, uint16_t port, uint64_t refusedBefore, std::string_view sentence) {
    ASSERT_TRUE(Until([&] { return raw.Count<net::Refused>() == 1; }));
    EXPECT_EQ(raw.Last<net::Refused>()->reason, sentence);
    EXPECT_TRUE(Until([&] { return raw.disconnected; }));
    EXPECT_TRUE(Until([&] { return TicketsRefused(port) == refusedBefore + 1; }))
        << TicketsRefused(port) << " refused after " << refusedBefore;
    EXPECT_EQ(raw.Count<net::RoomJoined>(), 0u);
  }
  uint16_t OtherWorker(uint16_t port) {
    for (uint16_t p : cluster().workerPorts())
      if (p != port) return p;
    return 0;
  }

 private:
  std::vector<std::unique_ptr<RawClient>> raws_;
};

using WorkerTickets = Tickets<2>;
// Every room on the one worker: a ticket of the lobby's for one room is always good at the
// worker of another.
using OneWorkerTickets = Tickets<1>;

TEST_F(WorkerTickets, ATicketTheLobbyDidNotIssueForThisPlayerAndWorkerIsRefusedAndCounted) {
  const net::RoomTicket issued = LobbyTicket("Raw", net::CreateRoom{"Alpha", {}, {}});
  const uint16_t worker = issued.port;
  ASSERT_NE(OtherWorker(worker), 0);
  std::vector<uint8_t> changed = issued.ticket;
  ASSERT_FALSE(changed.empty());
  changed[changed.size() / 2] ^= 0x01;
  std::vector<uint8_t> random(issued.ticket.size());
  std::mt19937 bytes(7);
  for (uint8_t& b : random) b = static_cast<uint8_t>(bytes());

  struct Case {
    std::string what;
    uint16_t at;
    std::string nick;
    std::vector<uint8_t> ticket;
    std::string_view sentence;
  };
  const std::vector<Case> cases{
      {"random bytes", worker, "Raw", random, kNotValid},
      {"one byte of the lobby's changed", worker, "Raw", changed, kNotValid},
      {"signed with another key", worker, "Raw", Signed(server::TicketKey::Generate(), "Raw", true, "Alpha", worker),
       kNotValid},
      {"the lobby's, at the other worker", OtherWorker(worker), "Raw", issued.ticket, kNotValid},
      {"signed for another player", worker, "Mallory", Signed(key, "Raw", true, "Alpha", worker), kNotValid},
      {"expired", worker, "Raw", Signed(key, "Raw", true, "Alpha", worker, -1s), kExpired},
      {"empty", worker, "Raw", {}, kNotValid},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t before = TicketsRefused(c.at);
    RawClient& raw = Greeted(c.at, c.nick);
    raw.Send(net::RedeemTicket{c.ticket});
    raw.Send(net::CreateRoom{"Alpha", {}, {}});
    ExpectRefused(raw, c.at, before, c.sentence);
  }

  // None of that used the lobby's ticket up: it still makes the room it was issued for.
  RawClient& owner = Greeted(worker, "Raw");
  owner.Send(net::RedeemTicket{issued.ticket});
  owner.Send(net::CreateRoom{"Alpha", {}, {}});
  ASSERT_TRUE(Until([&] { return owner.Count<net::RoomJoined>() == 1; }));
  EXPECT_EQ(owner.Last<net::RoomJoined>()->name, "Alpha");
}

TEST_F(WorkerTickets, ATicketShownTwiceLetsInOnlyTheFirst) {
  const net::RoomTicket issued = LobbyTicket("Raw", net::CreateRoom{"Alpha", {}, {}});
  RawClient& first = Greeted(issued.port, "Raw");
  first.Send(net::RedeemTicket{issued.ticket});
  first.Send(net::CreateRoom{"Alpha", {}, {}});
  ASSERT_TRUE(Until([&] { return first.Count<net::RoomJoined>() == 1; }));

  // The same bytes again, from the same player on a second connection: as a thief who copied
  // them off the wire would send them.
  const uint64_t before = TicketsRefused(issued.port);
  RawClient& again = Greeted(issued.port, "Raw");
  again.Send(net::RedeemTicket{issued.ticket});
  again.Send(net::CreateRoom{"Alpha", {}, {}});
  ExpectRefused(again, issued.port, before, kUsed);

  // A join ticket too: the first use takes a player in, the second nobody.
  const net::RoomTicket join = LobbyTicket("Guest", net::JoinRoom{"Alpha", {}});
  ASSERT_EQ(join.port, issued.port);
  RawClient& guest = Greeted(join.port, "Guest");
  guest.Send(net::RedeemTicket{join.ticket});
  guest.Send(net::JoinRoom{"Alpha", {}});
  ASSERT_TRUE(Until([&] { return guest.Count<net::RoomJoined>() == 1; }));
  RawClient& copy = Greeted(join.port, "Guest");
  copy.Send(net::RedeemTicket{join.ticket});
  copy.Send(net::JoinRoom{"Alpha", {}});
  ExpectRefused(copy, join.port, before + 1, kUsed);
  ASSERT_TRUE(Until([&] { return first.Count<net::MemberEntered>() == 1; }));
  Until([] { return false; }, 200ms);  // a second member would come in now
  EXPECT_EQ(first.Count<net::MemberEntered>(), 1u);
}

TEST_F(WorkerTickets, WithoutATicketAWorkerMakesNoRoomAndLetsNobodyIn) {
  FillRoom(1);
  const uint16_t worker = PortOf(world(0));
  ASSERT_NE(worker, cluster().lobbyPort());

  RawClient& raw = Greeted(worker, "Raw");
  raw.Send(net::JoinRoom{"Alpha", {}});
  ASSERT_TRUE(Until([&] { return raw.Count<net::JoinFailed>() == 1; }));
  EXPECT_EQ(raw.Last<net::JoinFailed>()->reason, kJoinThroughLobby);
  raw.Send(net::CreateRoom{"Bravo", {}, {}});
  ASSERT_TRUE(Until([&] { return raw.Count<net::CreateFailed>() == 1; }));
  EXPECT_EQ(raw.Last<net::CreateFailed>()->reason, kMakeThroughLobby);
  EXPECT_EQ(raw.Count<net::RoomJoined>(), 0u);
  EXPECT_EQ(service(0).members().size(), 1u);
  EXPECT_FALSE(heard(0).Saw("entered 2"));
}

TEST_F(OneWorkerTickets, APrivateRoomsPasswordCannotBeGotAroundAtItsWorker) {
  Connected("Owner");
  service(0).CreateRoom("Vault", net::RoomOptions{}, "secret");
  ASSERT_TRUE(PumpUntil([&] { return service(0).InRoom(); })) << service(0).lastError();
  const uint16_t worker = PortOf(world(0));

  // The lobby hands out no ticket without the password.
  RawClient& atLobby = Greeted(cluster().lobbyPort(), "Intruder");
  atLobby.Send(net::JoinRoom{"Vault", {}});
  ASSERT_TRUE(Until([&] { return atLobby.Count<net::JoinFailed>() == 1; }));
  EXPECT_EQ(atLobby.Count<net::RoomTicket>(), 0u);

  // Straight to the worker with no ticket, and with a good ticket for a room of its own.
  const net::RoomTicket decoy = LobbyTicket("Intruder", net::CreateRoom{"Decoy", {}, {}});
  ASSERT_EQ(decoy.port, worker);
  RawClient& atWorker = Greeted(worker, "Intruder");
  atWorker.Send(net::JoinRoom{"Vault", {}});
  atWorker.Send(net::RedeemTicket{decoy.ticket});
  atWorker.Send(net::JoinRoom{"Vault", {}});
  atWorker.Send(net::CreateRoom{"Vault", {}, {}});
  ASSERT_TRUE(Until([&] { return atWorker.Count<net::JoinFailed>() == 2 && atWorker.Count<net::CreateFailed>() == 1; }));
  for (const net::ServerMessage& m : atWorker.received)
    if (const auto* failed = std::get_if<net::JoinFailed>(&m)) EXPECT_EQ(failed->reason, kJoinThroughLobby);
  EXPECT_EQ(atWorker.Last<net::CreateFailed>()->reason, kMakeThroughLobby);
  EXPECT_EQ(atWorker.Count<net::Refused>(), 0u) << "the decoy's ticket itself was good";
  EXPECT_EQ(atWorker.Count<net::RoomJoined>(), 0u);
  EXPECT_EQ(service(0).members().size(), 1u);
  EXPECT_FALSE(heard(0).Saw("entered 2"));
}

}  // namespace
}  // namespace bl::test
