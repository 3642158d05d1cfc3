// Several clients in one process, started the way the executable starts them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/ClientSession.h"
#include "app/Console.h"
#include "platform/engine/GameDataDir.h"
#include "platform/engine/SceneManager.h"
#include "platform/net/Hub.h"
#include "platform/net/NetworkService.h"
#include "support/TempDir.h"

namespace bl::test {
namespace {

std::unique_ptr<ClientSession> StartClients(SessionOptions options) {
  std::string error;
  auto session = ClientSession::Start(options, nullptr, error);
  EXPECT_TRUE(session) << error;
  return session;
}

SessionOptions Clients(int n, std::string scene = {}) {
  SessionOptions options;
  options.clients = n;
  options.scene = std::move(scene);
  return options;
}

// The commands of a script through the session's own loop, one parsed answer per line.
std::vector<nlohmann::json> RunScript(ClientSession& session, const std::string& script) {
  std::istringstream in(script);
  std::ostringstream out;
  session.Run(in, out);
  std::vector<nlohmann::json> answers;
  std::istringstream lines(out.str());
  for (std::string line; std::getline(lines, line);) answers.push_back(nlohmann::json::parse(line));
  return answers;
}

const std::string& SceneOf(const ClientSession& session, int client) {
  return SceneManager::Of(session.world(client))->activeScene();
}

net::NetworkService& ServiceOf(const ClientSession& session, int client) {
  return *net::NetworkService::Of(session.world(client));
}

// Every client online, in the one room that client 1 made and leads, in this level.
void ExpectOneRoomIn(const ClientSession& session, const std::string& level) {
  for (int client = 1; client <= session.clientCount(); ++client) {
    SCOPED_TRACE("client " + std::to_string(client));
    net::NetworkService& s = ServiceOf(session, client);
    EXPECT_FALSE(s.offlineMode());
    ASSERT_TRUE(s.InRoom());
    EXPECT_EQ(s.currentRoom()->name, ClientSession::kHubRoom);
    EXPECT_EQ(s.currentRoom()->level, level);
    EXPECT_EQ(s.members().size(), static_cast<size_t>(session.clientCount()));
    EXPECT_EQ(s.localActor(), client);
    EXPECT_EQ(s.masterActor(), 1);
    EXPECT_EQ(SceneOf(session, client), level);
  }
}

// The walk-through that `--demo` plays, as a new player would see it.
TEST(Demo, TheWalkThroughRunsEveryStepAndShowsWhatItTells) {
  auto session = StartClients({});
  ASSERT_TRUE(session);
  std::ifstream file(std::filesystem::path(bl::GameDataDir()) / "demos" / "walkthrough.txt");
  ASSERT_TRUE(file);
  const std::string script((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const auto answers = RunScript(*session, script);
  std::vector<nlohmann::json> mags, wound;
  for (const nlohmann::json& a : answers) {
    EXPECT_TRUE(a["ok"].get<bool>()) << a.dump();
    const nlohmann::json& r = a["result"];
    if (a["cmd"] != "get" || !r.is_object()) continue;
    if (r.contains("mags")) mags.push_back(r["mags"]);
    if (r.contains("bleeding")) wound.push_back(r);
  }
  // A five-round burst; the swap keeps the 25; three more; the drop loses the 27.
  const std::vector<std::vector<int>> rifle = {{25, 30, 30}, {25, 30, 30}, {25, 27, 30}, {25, 30}};
  ASSERT_GE(mags.size(), rifle.size() + 1);
  for (size_t i = 0; i < rifle.size(); ++i) EXPECT_EQ(mags[i].get<std::vector<int>>(), rifle[i]) << i;
  EXPECT_EQ(mags[rifle.size()].get<std::vector<int>>(), (std::vector<int>{4, 7, 7}));  // three pistol rounds
  // 25 points through the stored heavy vest; the injection stops the bleeding and gives the
  // breaching shotgun back.
  ASSERT_EQ(wound.size(), 3u);
  EXPECT_EQ(wound[0]["health"], 85);
  EXPECT_EQ(wound[0]["bleeding"], true);
  EXPECT_EQ(wound[1]["bleeding"], false);
  EXPECT_EQ(wound[2]["currentIndex"], 2);
  EXPECT_EQ(answers.back()["cmd"], "quit");
}

TEST(ClientSession, ClientsMeetInOneRoomThatTheFirstMakes) {
  auto session = StartClients(Clients(3));
  ASSERT_TRUE(session);
  ASSERT_NE(session->hub(), nullptr);
  EXPECT_EQ(session->hub()->host().stats().rooms, 1u);
  ExpectOneRoomIn(*session, "Menu");
  // One frame of the console is one frame of every client.
  uint64_t before = session->world(3).time().frameCount;
  auto answers = RunScript(*session, "frames 4\nclient 3\nwait 0.05\n");
  ASSERT_EQ(answers.size(), 3u);
  for (int client = 1; client <= 3; ++client) EXPECT_EQ(session->world(client).time().frameCount, before + 7);
  EXPECT_EQ(answers[2]["result"]["frame"], before + 7);
}

TEST(ClientSession, ClientCommandHandsTheFollowingCommandsToThatClient) {
  TempDir profiles;
  SessionOptions options = Clients(2);
  options.profileDir = profiles.Path();
  options.profile = "alpha";
  auto session = StartClients(options);
  ASSERT_TRUE(session);
  auto answers = RunScript(*session,
                           "net status\n"
                           "client 2\n"
                           "net status\n"
                           "store set volume int 3\n"
                           "client 1\n"
                           "store get volume int 7\n");
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[0]["result"]["room"]["localActor"], 1);
  EXPECT_EQ(answers[1]["result"], (nlohmann::json{{"client", 2}, {"clients", 2}, {"profile", "alpha-2"}}));
  EXPECT_EQ(answers[2]["result"]["room"]["localActor"], 2);
  // Each client keeps its own profile: client 1 never sees what client 2 stored.
  EXPECT_EQ(answers[5]["result"]["value"], 7);
  EXPECT_EQ(session->store(2).GetInt("volume"), 3);
  EXPECT_EQ(session->store(2).File(), profiles / "alpha-2" / "settings.sqlite3");
  EXPECT_EQ(session->store(1).File(), profiles / "alpha" / "settings.sqlite3");

  const std::vector<std::pair<std::string, std::string>> refusals = {
      {"client 0", "There is no client 0; this run has clients 1 to 2."},
      {"client 3", "There is no client 3; this run has clients 1 to 2."},
      {"client two", "K must be a whole number, not \"two\"."},
      {"client 1.5", "K must be a whole number, not 1.5."},
      {"client 1 2", "Usage: client [K] | client add"},
      {"client add", "The in-process hub's clients are all made at the start (--clients)."},
      {"host", "The in-process hub's clients cannot also play on a room server."},
  };
  ASSERT_TRUE(session->Select(2));
  for (const auto& [line, message] : refusals) {
    nlohmann::json answer = *session->console().Execute(line);
    EXPECT_EQ(answer["ok"], false) << line;
    EXPECT_EQ(answer["error"], message) << line;
  }
  EXPECT_EQ(session->selected(), 2);  // a refused choice keeps the one before
}

// Every character is a root named "Player"; "@me" and "@K" tell them apart on any client.
TEST(ClientSession, AtMeIsThisClientsOwnCharacterAndAtKMemberKs) {
  auto session = StartClients(Clients(2, "SUBURBAN HOUSE"));
  ASSERT_TRUE(session);
  auto answers = RunScript(*session,
                           "frames 30\n"
                           "client 2\n"
                           "get @me NetworkView ownerActor\n"
                           "get @1 NetworkView ownerActor\n"
                           "call @me CrouchMobile\n"
                           "frames 60\n"
                           "get @me Player isCrouching\n"
                           "get @1 Player isCrouching\n"
                           "get @me/PlayerUI/PlayButtons/Fire UiRect size\n"
                           "client 1\n"
                           "get @me Player isCrouching\n"
                           "get @2 Player isCrouching\n");
  ASSERT_EQ(answers.size(), 12u);
  for (const auto& answer : answers) EXPECT_EQ(answer["ok"], true) << answer.dump();
  EXPECT_EQ(answers[2]["result"]["ownerActor"], 2);
  EXPECT_EQ(answers[3]["result"]["ownerActor"], 1);
  EXPECT_EQ(answers[6]["result"]["isCrouching"], true);  // client 2 crouched its own character
  EXPECT_EQ(answers[7]["result"]["isCrouching"], false);
  EXPECT_EQ(answers[10]["result"]["isCrouching"], false);  // and client 1's stayed up
  EXPECT_EQ(answers[11]["result"]["isCrouching"], true);   // while its copy of member 2 crouches

  for (const char* line : {"get @3 Player isCrouching", "get @me/Nowhere Player isCrouching", "dump @x", "dump @"}) {
    nlohmann::json answer = *session->console().Execute(line);
    EXPECT_EQ(answer["ok"], false) << line;
    EXPECT_NE(answer["error"].get<std::string>().find("There is no object"), std::string::npos) << answer.dump();
  }
}

TEST(ClientSession, TheStartLevelAndLaterLoadsReachEveryClient) {
  auto session = StartClients(Clients(2, "SUBURBAN HOUSE"));
  ASSERT_TRUE(session);
  ExpectOneRoomIn(*session, "SUBURBAN HOUSE");
  // The level's networked scene objects are the same on both.
  for (int client = 1; client <= 2; ++client) EXPECT_NE(session->world(client).Find("GameManager"), nullptr);

  auto answers = RunScript(*session,
                           "client 2\n"
                           "net load Menu\n"
                           "client 1\n"
                           "net load \"Moon Base\"\n"
                           "net load 1\n"
                           "frames 2\n");
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[1]["error"],
            "Only the master client of a room loads its level, and this client is not one (in room).");
  EXPECT_EQ(answers[3]["error"], "There is no scene named \"Moon Base\" in build.json.");
  EXPECT_EQ(answers[4]["ok"], true) << answers[4];
  ExpectOneRoomIn(*session, "Training Range");
}

TEST(ClientSession, PlayOfflineInTheMenuStaysOnlineAndTakesEveryClient) {
  auto session = StartClients(Clients(2));
  ASSERT_TRUE(session);
  // The menu's button asks for offline mode, a quick room and the level; connected clients
  // keep their room, and the master's level load takes both.
  auto answers = RunScript(*session, "click Canvas/PlayOffline\nframes 2\n");
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0]["ok"], true) << answers[0];
  ExpectOneRoomIn(*session, "SUBURBAN HOUSE");
}

TEST(ClientSession, OneClientIsTheUsualGame) {
  auto session = StartClients(Clients(1));
  ASSERT_TRUE(session);
  EXPECT_EQ(session->hub(), nullptr);
  EXPECT_EQ(session->profile(1), kDefaultProfile);
  EXPECT_EQ(SceneOf(*session, 1), "Menu");
  EXPECT_FALSE(ServiceOf(*session, 1).IsConnected());
  auto answers = RunScript(*session, "client 2\nfoo\nquit\nframes 1\n");
  ASSERT_EQ(answers.size(), 3u);  // nothing runs after quit
  EXPECT_EQ(answers[0]["error"], "There is no client 2; this run has only client 1.");
}

// A server of the session's own on loopback: every client reaches it, those added later too.
TEST(ClientSession, HostRunsAServerThatTheClientAndAddedClientsPlayOn) {
  auto session = StartClients(Clients(1));
  ASSERT_TRUE(session);
  auto answers = RunScript(*session,
                           "client add\nhost 0\nhost 0\nnet connect 1.0 local\nclient add\nnet connect 1.0 local\n");
  ASSERT_EQ(answers.size(), 6u);
  EXPECT_EQ(answers[0]["error"], "This run knows no room server for another client; start one with \"host\" first.");
  EXPECT_EQ(answers[1]["result"]["port"], session->hostedPort());
  EXPECT_NE(session->hostedPort(), 0);
  EXPECT_EQ(answers[2]["error"],
            "This run hosts a room server already, on port " + std::to_string(session->hostedPort()) + ".");
  EXPECT_EQ(answers[3]["result"]["state"], "in lobby") << answers[3];  // the menu goes on into the lobby
  EXPECT_EQ(answers[4]["result"], (nlohmann::json{{"client", 2}, {"clients", 2}, {"profile", "default-2"}}));
  EXPECT_EQ(answers[5]["result"]["state"], "in lobby") << answers[5];
  EXPECT_EQ(SceneOf(*session, 2), "Menu");
}

// Stands in for an ENet connection: nothing here uses it.
class UnusedLink : public net::Link {
 public:
  bool Open(std::string_view) override { return false; }
  void Close() override {}
  void Send(std::span<const uint8_t>, bool) override {}
  void Poll(std::vector<Event>&) override {}
};

TEST(ClientSession, BadStartsAreRefusedWithTheReason) {
  TempDir profiles;
  struct Case {
    std::string name;
    SessionOptions options;
    bool withLink;
    std::string message;
  };
  auto with = [&](int clients, std::string scene, std::string profile = std::string(kDefaultProfile)) {
    SessionOptions options = Clients(clients, std::move(scene));
    options.profileDir = profiles.Path();
    options.profile = std::move(profile);
    return options;
  };
  const std::vector<Case> cases = {
      {"no clients", with(0, ""), false, "A run has 1 to 4 clients, not 0."},
      {"too many", with(5, ""), false, "A run has 1 to 4 clients, not 5."},
      {"hub and a link", with(2, ""), true, "Several clients share the in-process hub"},
      {"unknown level", with(2, "Moon Base"), false, "There is no scene named \"Moon Base\" in build.json."},
      {"index past the list", with(3, "9"), false, "There is no scene with build index 9; build.json lists 3."},
      // The suffix of client 2 makes a name that fits for client 1 too long.
      {"suffix too long", with(2, "", std::string(63, 'p')), false,
       "The settings profile \"" + std::string(63, 'p') + "-2\" of client 2 cannot be used"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto session = ClientSession::Start(c.options, c.withLink ? std::make_unique<UnusedLink>() : nullptr, error);
    EXPECT_EQ(session, nullptr);
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

}  // namespace
}  // namespace bl::test
