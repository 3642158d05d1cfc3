#pragma once
// The clients this process runs and the console that drives them. One client is the normal
// game on its own link (ENet, or none for offline play only). Several share an in-process hub
// instead: each is a full client world with its own settings profile, and they all meet in one
// room that the first creates, so that the online rules can be tried on one machine without a
// server. Or several each take a link of their own to one server (AddClient), as players on
// different machines would, and meet through the lobby. The session can also run a room
// server of its own (Host). Every frame steps every client; console commands go to the
// selected one.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/GameDataDir.h"
#include "platform/engine/World.h"
#include "platform/net/Link.h"
#include "platform/store/SettingsStore.h"

namespace bl {

class Console;
namespace net {
class Hub;
}
namespace server {
class RoomCluster;
}

struct SessionOptions {
  std::string gameData = bl::GameDataDir();
  // Where the profiles live; none keeps every client's settings in memory (tests, benchmarks).
  std::optional<std::filesystem::path> profileDir;
  std::string profile{kDefaultProfile};  // client K from 2 on uses "<profile>-K"
  int clients = 1;
  uint64_t seed = 1;  // client K's world gets seed + K - 1
  float frameTime = 1.f / 60.f;
  // A name or build index of build.json; empty starts in build index 0, the menu. With several
  // clients it is the master's synchronised load, so it reaches every member.
  std::string scene;
};

class ClientSession {
 public:
  static constexpr int kMaxClients = 4;  // a room's entry team
  static constexpr std::string_view kHubRoom = "Local";  // the room the hub's clients meet in

  // `link` is the transport of a single client; several clients share the hub and take none.
  // Null, and the reason in error, when a profile, a data file or the start scene is bad.
  static std::unique_ptr<ClientSession> Start(const SessionOptions& options, std::unique_ptr<net::Link> link,
                                              std::string& error);
  ~ClientSession();
  ClientSession(const ClientSession&) = delete;
  ClientSession& operator=(const ClientSession&) = delete;

  // How a client added later reaches the server: a link to the same server as client 1's.
  using LinkMaker = std::function<std::unique_ptr<net::Link>()>;
  void SetLinkMaker(LinkMaker makeLink) { makeLink_ = std::move(makeLink); }
  // Another client with a link of its own (profile "<profile>-K"), in the start scene; its
  // number, or 0 and the reason (the hub's clients are fixed at the start; no server known).
  int AddClient(std::string& error);
  // Runs a room server in this process on `port` (0: a free one) of `bindAddress` ("0.0.0.0"
  // for the local network), serving the regions of the data's regions.json, and makes it the
  // server of every client that is not connected yet and of those added later. Frames then
  // follow the clock. False and the reason when the server cannot listen, or one runs already.
  bool Host(uint16_t port, const std::string& bindAddress, std::string& error);
  // The port of the server that Host started, or 0.
  uint16_t hostedPort() const;

  // Clients are numbered from 1, as the console and the profiles name them.
  int clientCount() const { return static_cast<int>(clients_.size()); }
  World& world(int client) const { return *At(client).world; }
  Console& console(int client) const { return *At(client).console; }
  SettingsStore& store(int client) const { return *At(client).store; }
  const std::string& profile(int client) const { return At(client).profile; }
  // The client that the console's commands act on. Select is false when there is no such client.
  int selected() const { return selected_; }
  bool Select(int client);
  Console& console() const { return console(selected_); }
  net::Hub* hub() const { return hub_.get(); }

  // One frame of every client, at the fixed frame time.
  void Step();
  // One frame of real time (the window): a single client takes `seconds`; the hub's clients
  // share its fixed clock.
  void Step(float seconds);
  // Runs after every frame of the session, wherever it was asked for (the window draws here).
  void SetAfterStep(std::function<void()> afterStep) { afterStep_ = std::move(afterStep); }
  // Frames then take at least their frame time of wall-clock time (see Console::SetRealTime).
  void SetRealTime(bool realTime);
  // Runs the commands of the stream on the selected client; false once one asked to quit.
  bool Run(std::istream& in, std::ostream& out);
  // The same from a file descriptor, the worlds running on between lines while online.
  bool RunLive(int fd, std::ostream& out);

 private:
  struct Client {
    std::string profile;
    SettingsStore* store = nullptr;
    World* world = nullptr;
    std::unique_ptr<Console> console;
  };

  ClientSession() = default;
  const Client& At(int client) const { return clients_.at(static_cast<size_t>(client - 1)); }
  struct Hosted;
  bool AddClient(const SessionOptions& options, std::unique_ptr<net::Link> link, std::string& error);
  // The first client for which `done` is false, or 0 when it holds for all.
  int FirstClientWithout(const std::function<bool(World&)>& done) const;
  // Steps (for a bounded number of frames) until `done` holds for every client; as above.
  int StepUntilEvery(const std::function<bool(World&)>& done);
  bool MeetInOneRoom(std::string& error);
  bool LoadStartScene(const SessionOptions& options, std::string& error);
  void RegisterClientCommand(Console& console);
  void RegisterHostCommand(Console& console);

  // Declared in this order so that the consoles go first, then the worlds, then the settings
  // stores the worlds hold on to, and last the server they may still say goodbye to.
  std::unique_ptr<Hosted> hosted_;
  SessionOptions options_;
  LinkMaker makeLink_;
  bool realTime_ = false;
  std::vector<std::unique_ptr<SettingsStore>> stores_;
  std::vector<std::unique_ptr<World>> own_;  // clients with links of their own
  std::unique_ptr<net::Hub> hub_;
  std::vector<Client> clients_;
  int selected_ = 1;
  std::function<void()> afterStep_;
};

}  // namespace bl
