// The room logic as a lobby in front of workers and as a worker behind one, message by message,
// with a broker that stands in for the deployment.
#include <gtest/gtest.h>

#include "platform/net/RoomHost.h"

namespace bl::test {
namespace {

// Tickets are the grant spelled out; the password check is the password itself.
struct FakeBroker : net::RoomBroker {
  // While it is set, its port 27961 is what the lobby's RoomTicket must carry; emptied,
  // ChooseWorker finds no worker.
  std::optional<Place> worker = Place{"", 27961};
  std::optional<Place> ChooseWorker(const std::string&) override { return worker; }
  std::vector<uint8_t> Issue(const Grant& g, const Place&) override {
    // A join of Alpha by Joiner reads J|1.0\nlocal|Alpha|Joiner, so a test can write or compare a
    // ticket by hand.
    std::string t = (g.create ? "C|" : "J|") + g.lobby + "|" + g.room + "|" + g.nickName;
    return {t.begin(), t.end()};
  }
  std::vector<uint8_t> PasswordCheck(const std::string&, const std::string&, std::string_view password) override {
    return {password.begin(), password.end()};
  }
  std::optional<Grant> Redeem(std::span<const uint8_t> ticket, const std::string& lobby, const std::string& nick,
                              std::string& why) override {
    std::string t(ticket.begin(), ticket.end());
    // Instead of parsing, it spells out the four tickets it knows, create or join for Den or Own,
    // with the lobby and nick the host passes in. A ticket made out to another nick therefore
    // matches none, and a test that redeems for a third room name must add it here.
    for (bool create : {true, false})
      for (const std::string& room : {"Den", "Own"})
        if (t == std::string(create ? "C|" : "J|") + lobby + "|" + room + "|" + nick) return Grant{create, lobby, room, nick};
    why = "bad ticket";
    return std::nullopt;
  }
};

struct Roles : ::testing::Test {
  FakeBroker broker;
  std::vector<std::pair<net::ConnectionId, net::ServerMessage>> sent;
  // The host keeps a pointer to broker and its callback writes to sent, so it must not outlive the
  // fixture. The clock stands still at 0: nothing here runs out by time.
  net::RoomHost Make(net::RoomRole role) {
    net::RoomHostConfig c;
    c.role = role;
    c.broker = &broker;
    return net::RoomHost(c, [this](std::span<const net::ConnectionId> ids, const net::ServerMessage& m, std::span<const uint8_t>) {
      for (net::ConnectionId id : ids) sent.emplace_back(id, m);
    }, [] { return 0.0; });
  }
  void Greet(net::RoomHost& host, net::ConnectionId id, const std::string& nick) {
    host.OnConnect(id);
    host.OnMessage(id, net::Hello{net::kProtocolVersion, "1.0", "local", nick});
  }
  template <class T>
  const T* LastTo(net::ConnectionId id) const {
    for (auto it = sent.rbegin(); it != sent.rend(); ++it)
      if (const T* m = std::get_if<T>(&it->second); m && it->first == id) return m;
    return nullptr;
  }
  static std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }
};

TEST_F(Roles, ABusyWorkerStillWelcomesJoinersButMakesNoRoomsAndNeverWithoutATicket) {
  net::RoomHost worker = Make(net::RoomRole::Worker);
  Greet(worker, 1, "Maker");
  worker.OnMessage(1, net::RedeemTicket{Bytes("C|1.0\nlocal|Den|Maker")});
  worker.OnMessage(1, net::CreateRoom{"Den", {}, {}});
  ASSERT_TRUE(LastTo<net::RoomJoined>(1));
  // Asking also resets the flag, so the second call finds nothing new.
  EXPECT_TRUE(worker.TakeRoomsChanged());
  EXPECT_FALSE(worker.TakeRoomsChanged());

  worker.SetBusy(true);
  Greet(worker, 2, "Joiner");
  ASSERT_TRUE(LastTo<net::Welcome>(2));
  worker.OnMessage(2, net::JoinRoom{"Den", {}});  // no ticket
  ASSERT_TRUE(LastTo<net::JoinFailed>(2));
  EXPECT_EQ(LastTo<net::JoinFailed>(2)->reason, "A room is joined through the lobby.");
  // Redeeming comes first and the join then spends the ticket; busy or not, a room that exists
  // takes the joiner.
  worker.OnMessage(2, net::RedeemTicket{Bytes("J|1.0\nlocal|Den|Joiner")});
  worker.OnMessage(2, net::JoinRoom{"Den", {}});
  EXPECT_TRUE(LastTo<net::RoomJoined>(2));
  // The ticket was used up: a second join needs a second one.
  worker.OnMessage(2, net::LeaveRoom{});
  worker.OnMessage(2, net::JoinRoom{"Den", {}});
  EXPECT_EQ(LastTo<net::JoinFailed>(2)->reason, "A room is joined through the lobby.");

  Greet(worker, 3, "Other");
  // The ticket is good, so the refusal below comes from the busy flag alone.
  worker.OnMessage(3, net::RedeemTicket{Bytes("C|1.0\nlocal|Own|Other")});
  worker.OnMessage(3, net::CreateRoom{"Own", {}, {}});
  ASSERT_TRUE(LastTo<net::CreateFailed>(3));
  EXPECT_EQ(LastTo<net::CreateFailed>(3)->reason, net::kServerBusy);
  worker.OnMessage(3, net::JoinLobby{});  // a worker has no lobby
  EXPECT_FALSE(LastTo<net::LobbyJoined>(3));
  // Made out to Somebody while connection 3 greeted as Other, so Redeem finds no match.
  worker.OnMessage(3, net::RedeemTicket{Bytes("J|1.0\nlocal|Den|Somebody")});
  ASSERT_TRUE(LastTo<net::Refused>(3));
  EXPECT_EQ(LastTo<net::Refused>(3)->reason, "bad ticket");
  EXPECT_EQ(worker.stats().ticketsRefused, 1u);
}

TEST_F(Roles, TheLobbyListsWhatTheDirectoryTellsAndOnlyWhatChanged) {
  net::RoomHost lobby = Make(net::RoomRole::Lobby);
  Greet(lobby, 1, "Browser");
  lobby.OnMessage(1, net::JoinLobby{});
  // The lobby key is "1.0" and "local" from Hello joined by a line break; it must match the
  // browser's, or the browser would hear nothing of the room. The 4 is the most members the room
  // takes.
  auto placed = [](const std::string& name, int32_t members, bool open = true) {
    net::PlacedRoom r;
    r.lobby = "1.0\nlocal";
    r.name = name;
    r.listing = {name, members, 4, open, false, false, {}};
    r.place = {"", 27961};
    return r;
  };
  // Reads just the incremental lists, as name, + or - and member count, then empties sent so that
  // the next call sees only what came after.
  auto updates = [&] {
    std::vector<std::string> out;
    for (const auto& [id, m] : sent)
      if (const auto* l = std::get_if<net::RoomList>(&m); l && !l->full)
        for (const auto& r : l->rooms) out.push_back(r.name + (r.removedFromList ? "-" : "+") + std::to_string(r.memberCount));
    sent.clear();
    return out;
  };
  // Discards what the greeting and JoinLobby sent.
  updates();
  lobby.SetPlacedRooms({placed("Alpha", 1), placed("Bravo", 2), placed("Empty", 0)});
  // A placed room with no members is left out of the list.
  EXPECT_EQ(updates(), (std::vector<std::string>{"Alpha+1", "Bravo+2"}));
  lobby.SetPlacedRooms({placed("Alpha", 1), placed("Bravo", 3), placed("Empty", 0)});
  EXPECT_EQ(updates(), (std::vector<std::string>{"Bravo+3"}));
  lobby.SetPlacedRooms({placed("Alpha", 1, false)});
  // Alpha is closed and goes off the list with its count of 1; Bravo is no longer placed at all
  // and goes with 0.
  EXPECT_EQ(updates(), (std::vector<std::string>{"Alpha-1", "Bravo-0"}));

  // Joins are judged here and answered with the worker's ticket.
  lobby.SetPlacedRooms({placed("Alpha", 1), placed("Full", 4, true)});
  Greet(lobby, 2, "Joiner");
  // 4 members of 4, so the lobby itself refuses.
  lobby.OnMessage(2, net::JoinRoom{"Full", {}});
  EXPECT_EQ(LastTo<net::JoinFailed>(2)->refusal, net::JoinRefusal::Full);
  lobby.OnMessage(2, net::JoinRoom{"Alpha", {}});
  ASSERT_TRUE(LastTo<net::RoomTicket>(2));
  EXPECT_EQ(LastTo<net::RoomTicket>(2)->port, 27961);
  EXPECT_EQ(LastTo<net::RoomTicket>(2)->ticket, Bytes("J|1.0\nlocal|Alpha|Joiner"));

  broker.worker.reset();  // no worker can take a new room
  lobby.OnMessage(2, net::CreateRoom{"New", {}, {}});
  EXPECT_EQ(LastTo<net::CreateFailed>(2)->reason, "No room server can take a new room now; try again later.");
}

}  // namespace
}  // namespace bl::test
