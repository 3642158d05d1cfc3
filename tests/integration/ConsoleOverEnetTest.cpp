// The game's console against a real server: a refused request answers with the server's reason,
// `net status` keeps the last one, an idle client stays in its room, and the nick name is the
// profile's.
#include <unistd.h>

#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/ClientSession.h"
#include "app/Console.h"
#include "core/SettingsKeys.h"
#include "integration/LoopbackFixture.h"
#include "integration/SessionOverEnet.h"
#include "support/TempDir.h"

namespace bl::test {
namespace {

using namespace std::chrono_literals;


struct RefusalCase {
  const char* what;
  std::function<void(server::RoomServerConfig&)> configure;
  std::vector<std::string> before;  // the other player's commands, all of which must work
  std::vector<std::string> mine;    // this player's; the last is refused
  std::string error;
};

class Refusals : public Loopback, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(Refusals, AnswerWithTheServersReasonWhichNetStatusKeeps) {
  const RefusalCase& k = GetParam();
  auto config = TestServerConfig();
  if (k.configure) k.configure(config);
  StartServer(config);
  ServerThread turning(server());
  auto other = Player(server().port());
  auto me = Player(server().port());
  ASSERT_TRUE(other && me);
  for (const std::string& line : k.before) ASSERT_TRUE(Say(*other, line)["ok"]) << line << ": " << Say(*other, "net status");
  nlohmann::json answer;
  for (const std::string& line : k.mine) answer = Say(*me, line);
  EXPECT_EQ(answer["ok"], false) << answer;
  EXPECT_EQ(answer["error"], k.error);
  const nlohmann::json status = Say(*me, "net status");
  ASSERT_TRUE(status["ok"]);
  const std::string reason = status["result"]["lastError"];
  EXPECT_TRUE(k.error.ends_with(": " + reason)) << reason;
}

const std::string kConnect = "net connect 1.0 local";

INSTANTIATE_TEST_SUITE_P(
    Loopback, Refusals,
    ::testing::Values(
        RefusalCase{"wrong password", nullptr, {kConnect, "net create Den 4 secret"}, {kConnect, "net join Den guess"},
                    "Could not join the room \"Den\": Wrong password."},
        RefusalCase{"full room", nullptr, {kConnect, "net create Solo 1"}, {kConnect, "net join Solo"},
                    "Could not join the room \"Solo\": The room \"Solo\" is full."},
        RefusalCase{"room cap", nullptr, {}, {kConnect, "net create Big 17"},
                    "Could not create the room \"Big\": A room takes at most 16 players."},
        RefusalCase{"taken room name", nullptr, {kConnect, "net create Den"}, {kConnect, "net create Den"},
                    "Could not create the room \"Den\": A room named \"Den\" exists already."},
        RefusalCase{"refused region", nullptr, {}, {"net connect 1.0 mars"},
                    "Could not connect: This server does not serve the region \"mars\"."},
        RefusalCase{"full server", [](auto& c) { c.maxClients = 1; }, {kConnect}, {kConnect},
                    "Could not connect: The server is full; try again later."},
        RefusalCase{"cut off for flooding",
                    [](auto& c) {
                      c.messageBurst = 2;  // the hello and the lobby; the third message is one too many
                      c.messagesPerSecond = 0.01;
                      c.floodCutoffSeconds = 0;
                    },
                    {},
                    {kConnect, "net lobby", "net create Den"},
                    "Could not create the room \"Den\": The server disconnected this game for sending too much too "
                    "fast."}),
    [](const auto& info) {
      std::string name = info.param.what;
      std::erase(name, ' ');
      return name;
    });

// A timeout takes seconds to notice.
using SlowLoopback = Loopback;

TEST_F(SlowLoopback, ALostServerShowsInNetStatusWhetherItSaidGoodbyeOrNot) {
  struct Case {
    const char* what;
    bool goodbye;
    const char* wait;  // for the client to notice
    std::string reason;
  };
  for (const Case& k : {Case{"shutting down", true, "wait 0.5", "The server is shutting down."},
                        Case{"timed out", false, "wait 4", "The connection to the server was lost."}}) {
    SCOPED_TRACE(k.what);
    StartServer(TestServerConfig());
    auto turning = std::make_unique<ServerThread>(server());
    auto me = Player(server().port());
    ASSERT_TRUE(Say(*me, kConnect)["ok"]);
    ASSERT_TRUE(Say(*me, "net create Den")["ok"]);
    turning->Halt();
    if (k.goodbye) server().Shutdown(500ms);
    ASSERT_TRUE(Say(*me, k.wait)["ok"]);
    const nlohmann::json status = Say(*me, "net status");
    EXPECT_EQ(status["result"]["state"], "disconnected") << status;
    EXPECT_EQ(status["result"]["lastError"], k.reason) << status;
  }
}

TEST_F(Loopback, AnIdleOnlineClientStaysInItsRoomAndNetStatusTellsTheTruth) {
  ServerThread turning(server());
  auto me = Player(server().port());
  int lines[2];
  ASSERT_EQ(::pipe(lines), 0);
  const std::string first = kConnect + "\nnet create Alpha 4\n";
  ASSERT_EQ(::write(lines[1], first.data(), first.size()), static_cast<ssize_t>(first.size()));
  // The player is away for longer than the connection's timeout, then asks.
  std::thread later([&] {
    std::this_thread::sleep_for(3s);
    const std::string rest = "net status\n";
    EXPECT_EQ(::write(lines[1], rest.data(), rest.size()), static_cast<ssize_t>(rest.size()));
    ::close(lines[1]);
  });
  std::ostringstream out;
  me->RunLive(lines[0], out);
  later.join();
  ::close(lines[0]);
  std::istringstream answers(out.str());
  std::string line, last;
  while (std::getline(answers, line)) last = line;
  const nlohmann::json status = nlohmann::json::parse(last);
  EXPECT_EQ(status["result"]["state"], "in room") << out.str();
  EXPECT_EQ(server().stats().clients, 1u);
  EXPECT_EQ(server().stats().timedOut, 0u);
  EXPECT_EQ(server().stats().rooms, 1u);
}

TEST_F(Loopback, WithAServerTheNickNameIsTheProfilesStoredOne) {
  TempDir profiles;
  {
    SettingsStore store(ProfileSettingsFile(profiles.Path(), "kilo"));
    WriteInt(store, settings::kHasName, 1);
    WriteString(store, settings::kPlayerName, "Kilo-One");
  }
  SessionOptions named;
  named.profileDir = profiles.Path();
  named.profile = "kilo";
  SessionOptions unnamed;
  unnamed.profile = "lima";
  ServerThread turning(server());
  auto kilo = Player(server().port(), named);
  auto lima = Player(server().port(), unnamed);
  ASSERT_TRUE(Say(*kilo, kConnect)["ok"]);
  ASSERT_TRUE(Say(*kilo, "net create Den")["ok"]);
  ASSERT_TRUE(Say(*lima, kConnect)["ok"]);
  const nlohmann::json joined = Say(*lima, "net join Den");
  ASSERT_TRUE(joined["ok"]) << joined;
  const nlohmann::json members = joined["result"]["members"];
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0]["nickName"], "Kilo-One");
  EXPECT_EQ(members[1]["nickName"], "lima");  // no name stored: the profile's
}

TEST_F(Loopback, TheConsoleMakesAPrivateRoomThatOnlyItsPasswordOpens) {
  ServerThread turning(server());
  auto maker = Player(server().port());
  auto joiner = Player(server().port());
  ASSERT_TRUE(Say(*maker, kConnect)["ok"]);
  const nlohmann::json made = Say(*maker, "net create Den 4 \"two words\"");
  ASSERT_TRUE(made["ok"]) << made;
  EXPECT_EQ(made["result"]["room"]["private"], true);
  EXPECT_EQ(made.dump().find("two words"), std::string::npos);  // the answer never repeats it
  ASSERT_TRUE(Say(*joiner, kConnect)["ok"]);
  EXPECT_EQ(Say(*joiner, "net join Den two")["error"], "Could not join the room \"Den\": Wrong password.");
  EXPECT_EQ(Say(*joiner, "net join Den \"two words\"")["result"]["state"], "in room");
}

}  // namespace
}  // namespace bl::test
