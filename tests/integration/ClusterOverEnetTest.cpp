// A lobby that hands rooms to room workers: rooms spread over the workers, every member of a
// room on its worker, and no way into a worker but the lobby's ticket.
#include <algorithm>
#include <chrono>
#include <fstream>
#include <random>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "integration/ClusterNetwork.h"
#include "platform/net/PasswordSeal.h"
#include "shared/NetBehaviour.h"
#include "support/RedisServer.h"
#include "support/TempDir.h"

namespace bl::test {
namespace {

class Cluster : public ::testing::Test, public NetClients {
 protected:
  explicit Cluster(size_t workers = 2) : NetClients(std::make_unique<ClusterNetwork>(Config(workers))) {}
  ClusterNetwork& net() { return static_cast<ClusterNetwork&>(network()); }

  // The deployment's ticket key, known to the tests, which sign tickets as the lobby does.
  static const server::TicketKey& Key() {
    static const server::TicketKey key = server::TicketKey::Generate();
    return key;
  }
  static server::RoomClusterConfig Config(size_t workers) {
    server::RoomClusterConfig c = TestClusterConfig(workers);
    c.ticketKey = Key();
    return c;
  }
  static std::vector<uint8_t> Signed(const server::TicketKey& with, const server::TicketGrant& grant,
                                     std::chrono::seconds lifetime = server::kTicketLifetime) {
    return with.Issue(grant, std::chrono::system_clock::now() + lifetime);
  }

  // A raw peer that said hello to the given port.
  RawClient& Greeted(uint16_t port, const std::string& nick = "Raw") {
    raws_.push_back(std::make_unique<RawClient>(port));
    RawClient& raw = *raws_.back();
    EXPECT_TRUE(Pump([&] { return raw.connected; }));
    raw.Send(net::Hello{net::kProtocolVersion, "1.0", "local", nick});
    EXPECT_TRUE(Pump([&] { return raw.Count<net::Welcome>() == 1; }));
    return raw;
  }
  bool Pump(const std::function<bool()>& done) {
    return PumpUntil([&] {
      for (auto& r : raws_) r->Poll();
      return done();
    });
  }
  // The lobby's ticket to a room, asked for as the game would.
  net::RoomTicket TicketFor(const std::string& room, const std::string& password, const std::string& nick) {
    RawClient& lobby = Greeted(net().cluster().lobbyPort(), nick);
    const net::Welcome& w = *lobby.Last<net::Welcome>();
    lobby.Send(net::JoinRoom{room, net::SealPassword(password, w.publicKey, w.challenge)});
    EXPECT_TRUE(Pump([&] { return lobby.Last<net::RoomTicket>() || lobby.Last<net::JoinFailed>(); }));
    const net::RoomTicket* t = lobby.Last<net::RoomTicket>();
    return t ? *t : net::RoomTicket{};
  }
  uint64_t TicketsRefused() {
    uint64_t n = 0;
    for (const auto& s : net().cluster().workerStats()) n += s.ticketsRefused;
    return n;
  }

  std::vector<std::unique_ptr<RawClient>> raws_;
};

// Every room on the one worker: a good ticket for one room is good at the worker of any other.
class OneWorkerCluster : public Cluster {
 protected:
  OneWorkerCluster() : Cluster(1) {}
};

TEST_F(Cluster, RoomsSpreadOverTheWorkersWithEveryMemberOnItsRoomsWorker) {
  World& browser = Connected("Browser");
  Service(browser).JoinLobby();
  const std::vector<std::string> names = {"Alpha", "Bravo", "Charlie", "Delta"};
  for (const std::string& name : names) {
    World& maker = Connected(name + "-1");
    Service(maker).CreateRoom(name, {});
    ASSERT_TRUE(PumpUntil([&] { return Service(maker).InRoom(); })) << name;
    World& joiner = Connected(name + "-2");
    Service(joiner).JoinRoom(name);
    ASSERT_TRUE(PumpUntil([&] { return Service(joiner).InRoom(); })) << name;
    EXPECT_EQ(net().PortOf(joiner), net().PortOf(maker)) << name;
    // The next room is placed by the workers' reports: wait until the lobby has this one's.
    ASSERT_TRUE(PumpUntil([&] {
      const auto& l = HeardBy(browser).lastList;
      return std::any_of(l.begin(), l.end(), [&](const net::RoomListing& r) { return r.name == name && r.memberCount == 2; });
    })) << name;
  }
  // Placed on the least loaded worker each time: two rooms on each.
  const std::vector<uint16_t> ports = net().cluster().workerPorts();
  std::multiset<uint16_t> used;
  for (size_t i = 1; i < 9; i += 2) used.insert(net().PortOf(world(i)));
  for (uint16_t port : ports) EXPECT_EQ(used.count(port), 2u) << port;
  EXPECT_EQ(net().PortOf(browser), net().cluster().lobbyPort());
  // The lobby lists the rooms of every worker.
  ASSERT_TRUE(PumpUntil([&] { return HeardBy(browser).lastList.size() == names.size(); }));
  for (const net::RoomListing& l : HeardBy(browser).lastList) EXPECT_EQ(l.memberCount, 2) << l.name;
  // Calls reach the room's members and nobody else's, though every room has the same scene.
  std::vector<Counter*> counters;
  for (size_t i = 1; i < 9; ++i) counters.push_back(&AddSceneCounter(world(i), 7));
  std::vector<Value> five{int32_t{5}};
  ASSERT_TRUE(counters[0]->view().Rpc("AddNetwork", net::RpcTarget::Others, five));
  ASSERT_TRUE(PumpUntil([&] { return counters[1]->count == 5; }));
  std::vector<Value> mark{int32_t{1}};
  ASSERT_TRUE(counters[2]->view().Rpc("MarkNetwork", net::RpcTarget::Others, mark));
  ASSERT_TRUE(PumpUntil([&] { return counters[3]->marks.size() == 1; }));
  for (size_t i = 2; i < counters.size(); ++i) EXPECT_EQ(counters[i]->count, 0) << i;
}

TEST_F(Cluster, ALeaverIsBackInTheLobbyAndMakesAnotherRoom) {
  World& a = Connected("A");
  Service(a).JoinLobby();
  ASSERT_TRUE(PumpUntil([&] { return Service(a).InLobby(); }));
  Service(a).CreateRoom("Alpha", {});
  ASSERT_TRUE(PumpUntil([&] { return Service(a).InRoom(); }));
  EXPECT_NE(net().PortOf(a), net().cluster().lobbyPort());
  Service(a).LeaveRoom();
  ASSERT_TRUE(PumpUntil([&] { return HeardBy(a).Saw("left"); }));
  // The game may ask at once: the request waits for the lobby's welcome.
  EXPECT_TRUE(Service(a).JoinLobby());
  ASSERT_TRUE(PumpUntil([&] { return Service(a).InLobby(); }));
  EXPECT_EQ(net().PortOf(a), net().cluster().lobbyPort());
  Service(a).CreateRoom("Bravo", {}, "hunter2");
  ASSERT_TRUE(PumpUntil([&] { return Service(a).InRoom(); }));
  EXPECT_EQ(Service(a).currentRoom()->name, "Bravo");
  EXPECT_TRUE(Service(a).currentRoom()->isPrivate);
}

TEST_F(Cluster, AWorkerTakesNobodyWithoutTheLobbysTicketAndEachTicketOnce) {
  World& maker = Connected("Maker");
  Service(maker).CreateRoom("Den", {}, "Secret");
  ASSERT_TRUE(PumpUntil([&] { return Service(maker).InRoom(); }));
  const uint16_t worker = net().PortOf(maker);
  ASSERT_TRUE(Pump([&] {  // the lobby knows the room from the worker's report
    return net().cluster().lobbyStats() && TicketFor("Den", "Secret", "Probe").port == worker;
  }));

  // Straight to the worker: no ticket, no room, whatever the password.
  RawClient& direct = Greeted(worker, "Intruder");
  direct.Send(net::JoinRoom{"Den", {}});
  direct.Send(net::CreateRoom{"Own", {}, {}});
  ASSERT_TRUE(Pump([&] { return direct.Last<net::JoinFailed>() && direct.Last<net::CreateFailed>(); }));
  EXPECT_EQ(direct.Last<net::JoinFailed>()->reason, "A room is joined through the lobby.");
  EXPECT_EQ(direct.Last<net::CreateFailed>()->reason, "A room is made through the lobby.");

  // The lobby checks the password before it hands out a ticket.
  RawClient& guesser = Greeted(net().cluster().lobbyPort(), "Guesser");
  const net::Welcome& gw = *guesser.Last<net::Welcome>();
  guesser.Send(net::JoinRoom{"Den", net::SealPassword("secret", gw.publicKey, gw.challenge)});
  ASSERT_TRUE(Pump([&] { return guesser.Last<net::JoinFailed>(); }));
  EXPECT_EQ(guesser.Last<net::JoinFailed>()->refusal, net::JoinRefusal::WrongPassword);
  EXPECT_EQ(guesser.Count<net::RoomTicket>(), 0u);

  const uint64_t refusedBefore = TicketsRefused();
  const net::RoomTicket ticket = TicketFor("Den", "Secret", "Kilo");
  ASSERT_EQ(ticket.port, worker);
  struct Case {
    const char* what;
    std::string nick;
    std::vector<uint8_t> bytes;
    std::string refusal;  // empty: let in
  };
  std::vector<uint8_t> forged = ticket.ticket;
  forged[forged.size() / 2] ^= 0x40;
  const Case cases[] = {
      {"forged", "Kilo", forged, "The room's ticket is not valid here; go through the lobby."},
      {"another player's", "Lima", ticket.ticket, "The room's ticket is not valid here; go through the lobby."},
      {"the player's own", "Kilo", ticket.ticket, ""},
      {"replayed", "Kilo", ticket.ticket, "The room's ticket was used already; go through the lobby."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RawClient& raw = Greeted(worker, c.nick);
    raw.Send(net::RedeemTicket{c.bytes});
    raw.Send(net::JoinRoom{"Den", {}});
    ASSERT_TRUE(Pump([&] { return raw.Last<net::RoomJoined>() || raw.Last<net::Refused>(); }));
    if (c.refusal.empty()) {
      EXPECT_TRUE(raw.Last<net::RoomJoined>());
    } else {
      ASSERT_TRUE(raw.Last<net::Refused>());
      EXPECT_EQ(raw.Last<net::Refused>()->reason, c.refusal);
      EXPECT_FALSE(raw.Last<net::RoomJoined>());
    }
  }
  // The nick mismatch is caught after the signature: it counts as well.
  ASSERT_TRUE(Pump([&] { return TicketsRefused() == refusedBefore + 3; }));
  EXPECT_EQ(Service(maker).members().size(), 2u);
}

// Tickets with everything right but one thing: each is turned away with its sentence, counted,
// and the connection closed, and none of them uses the lobby's ticket up.
TEST_F(Cluster, ATicketWrongInOneWayIsRefusedWithItsSentenceAndUsesNothingUp) {
  World& maker = Connected("Maker");
  Service(maker).CreateRoom("Den", {});
  ASSERT_TRUE(PumpUntil([&] { return Service(maker).InRoom(); }));
  const net::RoomTicket issued = TicketFor("Den", "", "Kilo");
  const uint16_t worker = net().PortOf(maker);
  ASSERT_EQ(issued.port, worker);
  const std::vector<uint16_t> ports = net().cluster().workerPorts();
  const uint16_t other = ports[0] == worker ? ports[1] : ports[0];
  const server::TicketGrant grant{false, "1.0\nlocal", "Den", "Kilo", worker};
  std::vector<uint8_t> random(issued.ticket.size());
  std::mt19937 bytes(7);
  for (uint8_t& b : random) b = static_cast<uint8_t>(bytes());

  const std::string notValid = "The room's ticket is not valid here; go through the lobby.";
  struct Case {
    const char* what;
    uint16_t at;
    std::vector<uint8_t> bytes;
    std::string refusal;
  };
  const Case cases[] = {
      {"random bytes", worker, random, notValid},
      {"empty", worker, {}, notValid},
      {"signed with another key", worker, Signed(server::TicketKey::Generate(), grant), notValid},
      {"the lobby's, at the other worker", other, issued.ticket, notValid},
      {"expired", worker, Signed(Key(), grant, -1s), "The room's ticket has expired; try again."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const uint64_t refusedBefore = TicketsRefused();
    RawClient& raw = Greeted(c.at, "Kilo");
    raw.Send(net::RedeemTicket{c.bytes});
    raw.Send(net::JoinRoom{"Den", {}});
    ASSERT_TRUE(Pump([&] { return raw.Last<net::Refused>() && raw.disconnected; }));
    EXPECT_EQ(raw.Last<net::Refused>()->reason, c.refusal);
    EXPECT_FALSE(raw.Last<net::RoomJoined>());
    EXPECT_TRUE(Pump([&] { return TicketsRefused() == refusedBefore + 1; })) << TicketsRefused();
  }

  RawClient& kilo = Greeted(worker, "Kilo");
  kilo.Send(net::RedeemTicket{issued.ticket});
  kilo.Send(net::JoinRoom{"Den", {}});
  ASSERT_TRUE(Pump([&] { return kilo.Last<net::RoomJoined>(); }));
  EXPECT_EQ(Service(maker).members().size(), 2u);
}

TEST_F(OneWorkerCluster, AGoodTicketForAnotherRoomDoesNotOpenAPrivateRoomOnTheSameWorker) {
  World& owner = Connected("Owner");
  Service(owner).CreateRoom("Vault", {}, "secret");
  ASSERT_TRUE(PumpUntil([&] { return Service(owner).InRoom(); }));
  World& host = Connected("Host");
  Service(host).CreateRoom("Open", {});
  ASSERT_TRUE(PumpUntil([&] { return Service(host).InRoom(); }));

  // The intruder is let into the open room, and takes that ticket to the worker to ask for
  // the private room instead: to join it, and to make it anew.
  const net::RoomTicket ticket = TicketFor("Open", "", "Intruder");
  ASSERT_EQ(ticket.port, net().PortOf(owner));
  RawClient& intruder = Greeted(ticket.port, "Intruder");
  intruder.Send(net::RedeemTicket{ticket.ticket});
  intruder.Send(net::JoinRoom{"Vault", {}});
  intruder.Send(net::CreateRoom{"Vault", {}, {}});
  ASSERT_TRUE(Pump([&] { return intruder.Last<net::JoinFailed>() && intruder.Last<net::CreateFailed>(); }));
  EXPECT_FALSE(intruder.Last<net::Refused>()) << "the ticket itself was good";
  EXPECT_EQ(intruder.Last<net::JoinFailed>()->reason, "A room is joined through the lobby.");
  EXPECT_EQ(intruder.Last<net::CreateFailed>()->reason, "A room is made through the lobby.");
  EXPECT_FALSE(intruder.Last<net::RoomJoined>());
  EXPECT_EQ(Service(owner).members().size(), 1u);
  // The grant is still the open room's: it takes the intruder there and nowhere else.
  intruder.Send(net::JoinRoom{"Open", {}});
  ASSERT_TRUE(Pump([&] { return intruder.Last<net::RoomJoined>(); }));
  EXPECT_EQ(intruder.Last<net::RoomJoined>()->name, "Open");
  EXPECT_EQ(Service(owner).members().size(), 1u);
}

TEST_F(Cluster, TwoMakersOfOneNameAtOnceGetOneRoomBetweenThem) {
  World& a = Connected("A");
  Service(a).JoinLobby();
  ASSERT_TRUE(PumpUntil([&] { return Service(a).InLobby(); }));
  World& b = Connected("B");
  // The name is taken as soon as the lobby hands it out, before any worker reports the room.
  Service(b).CreateRoom("Alpha", {});
  Service(a).CreateRoom("Alpha", {});
  const std::string taken = "create failed: A room named \"Alpha\" exists already.";
  ASSERT_TRUE(PumpUntil([&] {
    return (Service(a).InRoom() && HeardBy(b).Saw(taken)) || (Service(b).InRoom() && HeardBy(a).Saw(taken));
  }));
  // The one turned away is back where it asked from.
  if (Service(a).InRoom())
    EXPECT_EQ(Service(b).state(), net::ClientState::ConnectedToMaster);
  else
    EXPECT_EQ(Service(a).state(), net::ClientState::InLobby);
}

// Two rooms processes and a lobby process, as on three machines, sharing Redis.
class RedisCluster : public RedisTest {
 protected:
  server::TicketKey key_ = server::TicketKey::Generate();  // the deployment's, in every process
};

TEST_F(RedisCluster, TheLobbyListsAndPlacesTheRoomsOfEveryRoomsProcess) {
  auto config = [&](server::ClusterRole role) {
    server::RoomClusterConfig c = TestClusterConfig(1);
    c.role = role;
    c.directory = redis().url();
    c.ticketKey = key_;
    return c;
  };
  ClusterNetwork lobby(config(server::ClusterRole::Lobby));
  server::RoomCluster east(config(server::ClusterRole::Rooms));
  server::RoomCluster west(config(server::ClusterRole::Rooms));
  std::thread eastThread([&] { east.Run(); }), westThread([&] { west.Run(); });
  struct Stop {
    server::RoomCluster& a;
    server::RoomCluster& b;
    std::thread& ta;
    std::thread& tb;
    ~Stop() {
      a.Stop();
      b.Stop();
      ta.join();
      tb.join();
    }
  } stop{east, west, eastThread, westThread};

  std::vector<World*> makers;
  for (const char* name : {"Alpha", "Bravo"}) {
    World& w = lobby.AddClient(std::string(name) + "-maker");
    net::NetworkService& s = *net::NetworkService::Of(w);
    s.Connect("1.0", "local");
    // Until the lobby has read both processes, a room may have nowhere to go: ask again.
    ASSERT_TRUE(lobby.PumpUntil(
        [&] {
          if (s.state() == net::ClientState::ConnectedToMaster) s.CreateRoom(name, {});
          return s.InRoom();
        },
        10s))
        << name;
    makers.push_back(&w);
    // The next room goes to the other process once this one's report is in.
    ASSERT_TRUE(lobby.PumpUntil([&] { return east.workerStats()[0].clients + west.workerStats()[0].clients == makers.size(); }, 5s));
    lobby.PumpUntil([] { return false; }, 400ms);
  }
  std::set<uint16_t> ports;
  for (World* w : makers) ports.insert(lobby.PortOf(*w));
  EXPECT_EQ(ports, (std::set<uint16_t>{east.workerPorts()[0], west.workerPorts()[0]}));

  World& browser = lobby.AddClient("Browser");
  Heard heard(*net::NetworkService::Of(browser));
  net::NetworkService::Of(browser)->Connect("1.0", "local");
  ASSERT_TRUE(lobby.PumpUntil([&] { return net::NetworkService::Of(browser)->state() == net::ClientState::ConnectedToMaster; }, 3s));
  net::NetworkService::Of(browser)->JoinLobby();
  ASSERT_TRUE(lobby.PumpUntil([&] { return heard.lastList.size() == 2; }, 3s));
}

}  // namespace
}  // namespace bl::test

namespace bl::test {
namespace {

TEST(ClusterMetrics, TheFileHoldsASeriesPerServerInPrometheusTextForm) {
  TempDir dir;
  server::RoomClusterConfig config = TestClusterConfig(2);
  config.server.statusIntervalSeconds = 0.1;
  config.metricsFile = dir / "breachline.prom";
  ClusterNetwork net(config);
  World& w = net.AddClient("Counted");
  net::NetworkService& s = *net::NetworkService::Of(w);
  s.Connect("1.0", "local");
  ASSERT_TRUE(net.PumpUntil([&] { return s.state() == net::ClientState::ConnectedToMaster; }, 3s));
  s.CreateRoom("Alpha", {});
  ASSERT_TRUE(net.PumpUntil([&] { return s.InRoom(); }, 3s));
  const std::string worker = std::to_string(net.PortOf(w));
  std::string text;
  ASSERT_TRUE(net.PumpUntil(
      [&] {
        std::ifstream in(config.metricsFile);
        text.assign(std::istreambuf_iterator<char>(in), {});
        return text.find("port=\"" + worker + "\"} 1\n") != std::string::npos;
      },
      3s))
      << text;
  // Every line is a comment or one sample: a name, its labels and a number.
  const std::regex sample(R"(breachline_[a-z_]+(\{[a-z]+="[^"]*"(,[a-z]+="[^"]*")*\})? -?[0-9.e+-]+)");
  std::istringstream lines(text);
  size_t samples = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("# HELP ") || line.starts_with("# TYPE ")) continue;
    EXPECT_TRUE(std::regex_match(line, sample)) << line;
    ++samples;
  }
  EXPECT_GT(samples, 3u * 10);  // the lobby and two workers, a dozen series each
  EXPECT_NE(text.find("breachline_rooms{role=\"lobby\""), std::string::npos);
}

}  // namespace
}  // namespace bl::test
