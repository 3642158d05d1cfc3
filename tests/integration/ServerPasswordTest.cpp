// Room passwords on a real server: sealed on the wire, no good when copied to another
// connection, guesses counted per address, and the server's key pair kept in its data folder.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "integration/LogText.h"
#include "integration/LoopbackFixture.h"
#include "integration/SniffingRelay.h"
#include "platform/net/PasswordSeal.h"
#include "support/TempDir.h"

namespace bl::test {
namespace {

// The sniffing test searches the traffic for "hunter2", the start of this password. Its wrong
// guess, "hunter2-guess", begins the same way, so one search covers both.
constexpr std::string_view kPassword = "hunter2-sealed";

// A game client whose traffic goes through the relay.
struct RelayedClient {
  // The order of these members matters: service is a reference into world, and heard is built on
  // service, so each needs the ones above it to exist already.
  World world;
  net::NetworkService& service;
  Heard heard;
  explicit RelayedClient(uint16_t relayPort)
      : service(world.AddService<net::NetworkService>(
            world, std::make_unique<net::EnetLink>(net::ServerAddress{"127.0.0.1", relayPort}, TestLinkOptions()))),
        heard(service) {
    // Connecting waits for the constructor's body, when heard is already attached to the service.
    service.Connect("1.0", "local");
  }
};

TEST_F(Loopback, ASniffedConnectionHoldsNoPasswordYetTheRightOneLetsThePlayerIn) {
  SniffingRelay relay(server().port());
  RelayedClient maker(relay.port()), joiner(relay.port());
  // These two worlds are made here and not through Connected(), so the hook steps them while
  // PumpUntil waits. It holds both clients by reference and is good only as long as they live.
  enet().everyTurn = [&] {
    maker.world.Step();
    joiner.world.Step();
  };
  ASSERT_TRUE(PumpUntil([&] { return maker.service.IsConnected() && joiner.service.IsConnected(); }));
  maker.service.CreateRoom("Den", {}, kPassword);
  ASSERT_TRUE(PumpUntil([&] { return maker.service.InRoom(); }));
  // The wrong guess goes first and over the same relay, so a refused attempt is also among the
  // datagrams searched at the end.
  joiner.service.JoinRoom("Den", "hunter2-guess");
  ASSERT_TRUE(PumpUntil([&] { return joiner.heard.Saw("join failed: Wrong password."); }));
  joiner.service.JoinRoom("Den", kPassword);
  ASSERT_TRUE(PumpUntil([&] { return joiner.service.InRoom(); }));
  enet().everyTurn = nullptr;

  EXPECT_TRUE(relay.Saw("Den"));  // the sniffer does read the traffic: room names travel in the clear
  EXPECT_FALSE(relay.Saw("hunter2")) << "of " << relay.datagrams() << " datagrams";
}

// Seals the password for one connection's challenge and sends the same bytes from two connections.
// The thief is refused first; the rightful connection then gets in with them, which shows that the
// refusal came from the connection and not from a badly made seal.
TEST_F(Loopback, ASealedPasswordCopiedToAnotherConnectionIsNoGood) {
  World& maker = Connected("Maker");
  Service(maker).CreateRoom("Den", {}, kPassword);
  ASSERT_TRUE(PumpUntil([&] { return Service(maker).InRoom(); }));
  RawClient& eavesdropped = GreetedRaw();
  RawClient& thief = GreetedRaw();
  const net::Welcome& welcome = *eavesdropped.Last<net::Welcome>();
  ASSERT_EQ(welcome.publicKey.size(), net::limits::kServerKey);
  EXPECT_NE(welcome.challenge, thief.Last<net::Welcome>()->challenge);
  const std::vector<uint8_t> sealed = net::SealPassword(kPassword, welcome.publicKey, welcome.challenge);

  thief.Send(net::JoinRoom{"Den", sealed});
  ASSERT_TRUE(PumpUntil([&] { return thief.Count<net::JoinFailed>() == 1; }));
  EXPECT_EQ(thief.Last<net::JoinFailed>()->reason, "The password could not be read; update the game.");
  eavesdropped.Send(net::JoinRoom{"Den", sealed});
  EXPECT_TRUE(PumpUntil([&] { return eavesdropped.Count<net::RoomJoined>() == 1; }));
}

TEST_F(Loopback, WrongPasswordsAreCountedPerAddressSoThatReconnectingGivesNoFreshTries) {
  World& maker = Connected("Maker");
  Service(maker).CreateRoom("Den", {}, kPassword);
  ASSERT_TRUE(PumpUntil([&] { return Service(maker).InRoom(); }));
  LogText logged;
  // The loop below runs one guess past this number: the first freeTries guesses are answered as
  // wrong, and the last one is told to wait.
  const int freeTries = server().config().rooms.freePasswordTries;
  // Each guess on a new connection, as a guesser that reconnects would make it.
  std::vector<std::string> answers;
  for (int i = 0; i <= freeTries; ++i) {
    World& guesser = Connected("Guesser" + std::to_string(i));
    Service(guesser).JoinRoom("Den", "guess-" + std::to_string(i));
    // A guesser's last line is "connected" until the server answers the join, so the wait ends at
    // the answer itself.
    ASSERT_TRUE(PumpUntil([&] { return !HeardBy(guesser).lines.empty() && HeardBy(guesser).lines.back() != "connected"; }));
    answers.push_back(HeardBy(guesser).lines.back());
    Service(guesser).Disconnect();
  }
  for (int i = 0; i < freeTries; ++i) EXPECT_EQ(answers[i], "join failed: Wrong password.") << i;
  EXPECT_EQ(answers.back(), "join failed: Too many wrong passwords; try again in 1 s.");

  const std::string text = logged.text();
  // The sentence spells out the count, so it goes with three free tries: guesses 0, 1 and 2 are
  // wrong, and guess 3 meets the wait of 1 s.
  EXPECT_NE(text.find("A wrong password for the room \"Den\" from 127.0.0.1: 3 in a row from there; the next try "
                      "waits 1 s."),
            std::string::npos)
      << text;
  // Every guess begins with "guess-", so this one search shows that none of them was logged. The
  // nicknames, "Guesser0" and so on, do not match it.
  EXPECT_EQ(text.find("guess-"), std::string::npos);
}

TEST(ServerKeyFile, IsMadeAtTheFirstStartForItsOwnerOnlyAndKeptAfterwards) {
  TempDir dir;
  auto config = TestServerConfig();
  config.dataDir = dir / "server";
  std::vector<uint8_t> first;
  {
    server::RoomServer server(config);
    ASSERT_TRUE(server.config().rooms.keys);
    auto key = server.config().rooms.keys->publicKey();
    // The bytes are copied out because the first server ends with this block; the second one then
    // has only the data folder to get the same key from.
    first.assign(key.begin(), key.end());
  }
  struct stat info {};
  ASSERT_EQ(::stat((config.dataDir / server::kKeyFile).c_str(), &info), 0);
  // The mask drops the file type bits from st_mode; 0600 leaves reading and writing to the owner
  // and nothing to the group or others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  server::RoomServer again(config);
  auto key = again.config().rooms.keys->publicKey();
  EXPECT_EQ(std::vector<uint8_t>(key.begin(), key.end()), first);
}

TEST(ServerKeyFile, ADamagedOneStopsTheServerWithASentence) {
  TempDir dir;
  // These are nine characters, the "9 bytes" of the expected sentence.
  dir.Write("server/server-key", "not a key");
  auto config = TestServerConfig();
  config.dataDir = dir / "server";
  try {
    server::RoomServer server(config);
    FAIL() << "the server started";
  } catch (const server::RoomServerError& e) {
    EXPECT_EQ(std::string(e.what()), "The key pair file " + (config.dataDir / "server-key").string() +
                                         " is damaged (9 bytes, not 64); remove it and a new one is made.");
  }
}

}  // namespace
}  // namespace bl::test
