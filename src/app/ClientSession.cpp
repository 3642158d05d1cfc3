/*
 * Builds the clients of one process and steps them together. Start checks the options, gives each
 * client a settings store, a world and a console, and loads the start scene; several clients first
 * meet in one room on the hub. The worlds belong either to hub_ or to own_, which Start settles
 * for the whole session, so many methods branch on hub_. Host puts a room server on a second
 * thread and leaves a link maker behind, which the public AddClient uses for later clients.
 * Failures come back as false, 0 or null, with the reason in error.
 */
#include "app/ClientSession.h"

#include <istream>
#include <thread>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/ClientWorld.h"
#include "app/Console.h"
#include "app/StoreCommands.h"
#include "app/WorldCommands.h"
#include "core/OfflineCheck.h"
#include "core/RemoteCalls.h"
#include "core/SettingsKeys.h"
#include "platform/engine/SceneManager.h"
#include "platform/net/EnetLink.h"
#include "platform/net/Hub.h"
#include "platform/net/NetworkService.h"
#include "platform/net/ServerSettings.h"
#include "server/RoomCluster.h"

namespace bl {
namespace {

// The hub's clients only ever meet each other, so any version and region do.
constexpr std::string_view kHubGameVersion = "local";
constexpr std::string_view kHubRegion = "local";
// Each step of meeting takes a frame or two on the hub; this is far more than enough.
constexpr int kSetupFrames = 120;

// Client 1 keeps the plain name: profile "p" gives "p" for client 1 and "p-3" for client 3.
std::string ProfileName(const std::string& profile, int client) {
  return client == 1 ? profile : fmt::format("{}-{}", profile, client);
}

net::NetworkService& Service(const World& world) { return *net::NetworkService::Of(world); }

}  // namespace

// The room server of Host, a lobby and one room worker as a dedicated server has them, turns on
// threads of its own; the clients reach it over loopback.
struct ClientSession::Hosted {
  std::unique_ptr<server::RoomCluster> server;
  std::thread thread;
  // Stop has to come before join, which waits for Run to return on the thread; a std::thread
  // destroyed while still joinable would end the program.
  ~Hosted() {
    server->Stop();
    thread.join();
  }
};

std::unique_ptr<ClientSession> ClientSession::Start(const SessionOptions& options, std::unique_ptr<net::Link> link,
                                                    std::string& error) {
  if (options.clients < 1 || options.clients > kMaxClients) {
    error = fmt::format("A run has 1 to {} clients, not {}.", kMaxClients, options.clients);
    return nullptr;
  }
  if (options.clients > 1 && link) {
    error = "Several clients share the in-process hub, so they cannot also take a link to a server.";
    return nullptr;
  }
  // The constructor is private, which std::make_unique cannot reach, hence the plain new.
  std::unique_ptr<ClientSession> session(new ClientSession());
  session->options_ = options;
  if (options.clients > 1) {
    net::RoomHostConfig config;
    config.regions = {std::string(kHubRegion)};
    session->hub_ = std::make_unique<net::Hub>(std::move(config));
  }
  // Only client 1 can receive the caller's link. With several clients it is null by now, because
  // the check above refused it.
  for (int client = 1; client <= options.clients; ++client)
    if (!session->AddClient(options, client == 1 ? std::move(link) : nullptr, error)) return nullptr;
  // A receiver that does not match the list of remote calls is a build mistake: stop here.
  if (auto errors = rpc::VerifyRemoteCalls(ComponentRegistry::Global()); !errors.empty()) {
    error = fmt::format("{}", fmt::join(errors, "\n"));
    return nullptr;
  }
  // The room comes before the scene, since on the hub the start scene is loaded through the room.
  if (session->hub_ && !session->MeetInOneRoom(error)) return nullptr;
  if (!session->LoadStartScene(options, error)) return nullptr;
  return session;
}

// Defaulted here rather than in the header, where Hosted, Hub and Console are incomplete types
// that unique_ptr could not delete.
ClientSession::~ClientSession() = default;

// The client joins clients_ only in the last step, so its number is the present count plus one,
// and a client that fails on the way gets no number.
bool ClientSession::AddClient(const SessionOptions& options, std::unique_ptr<net::Link> link, std::string& error) {
  const int number = clientCount() + 1;
  Client client;
  client.profile = ProfileName(options.profile, number);
  if (options.profileDir) {
    try {
      stores_.push_back(std::make_unique<SettingsStore>(ProfileSettingsFile(*options.profileDir, client.profile)));
    } catch (const SettingsPathError& e) {
      error = fmt::format("The settings profile \"{}\" of client {} cannot be used: {}.", client.profile, number, e.what());
      return false;
    }
  } else {
    stores_.push_back(std::make_unique<SettingsStore>());
  }
  // The plain pointer stays valid when stores_ grows, because the vector moves its unique_ptrs and
  // not the stores themselves.
  client.store = stores_.back().get();

  ClientOptions world;
  world.dataDir = options.gameData;
  world.store = client.store;
  // Seeds differ by client but repeat from run to run: with seed 1, client 3 gets 1 + 3 - 1 = 3.
  world.world = WorldOptions{.seed = options.seed + static_cast<uint64_t>(number - 1),
                             .fixedDeltaTime = options.frameTime,
                             .layers = {},
                             .name = client.profile};
  if (hub_) {
    // The hub supplies the link and the callback builds the world around it; otherwise the world
    // is built on the given link and kept in own_.
    client.world = hub_->AddClient(
        [&](std::unique_ptr<net::Link> hubLink) { return MakeClientWorld(world, std::move(hubLink), error); });
  } else {
    own_.push_back(MakeClientWorld(world, std::move(link), error));
    client.world = own_.back().get();
  }
  if (!client.world) return false;
  // The lobby's name rule: the stored name once the player gave one, else the profile's name.
  const bool named = !hub_ && ReadInt(*client.store, settings::kHasName) != 0 && !ReadString(*client.store, settings::kPlayerName).empty();
  // On the hub stored names are passed over, so client 2 of profile "p" appears as "p-2" whatever
  // its settings hold.
  Service(*client.world).SetNickName(named ? ReadString(*client.store, settings::kPlayerName) : client.profile);

  client.console = std::make_unique<Console>(*client.world);
  // Frames asked for on one console go through the session, so that the other clients advance with
  // it.
  client.console->SetStepper([this] { Step(); });
  // SetRealTime reaches only the consoles that exist when it is called, so a later client takes
  // over the remembered setting here.
  client.console->SetRealTime(realTime_);
  RegisterStoreCommands(*client.console, *client.store);
  RegisterWorldCommands(*client.console, *client.world);
  RegisterClientCommand(*client.console);
  RegisterHostCommand(*client.console);
  // This can run inside a console's own "client add" command. If the vector reallocates, the
  // running Console stays where it is, as only its unique_ptr moves.
  clients_.push_back(std::move(client));
  return true;
}

int ClientSession::AddClient(std::string& error) {
  if (hub_) {
    error = "The in-process hub's clients are all made at the start (--clients).";
    return 0;
  }
  if (clientCount() >= kMaxClients) {
    error = fmt::format("A run has at most {} clients.", kMaxClients);
    return 0;
  }
  // A link maker comes from SetLinkMaker or from Host; without one there is no server to connect
  // the newcomer to.
  if (!makeLink_) {
    error = "This run knows no room server for another client; start one with \"host\" first.";
    return 0;
  }
  if (!AddClient(options_, makeLink_(), error)) return 0;
  const int number = clientCount();
  // A newcomer starts where a player starts: in the menu.
  SceneManager& scenes = *SceneManager::Of(world(number));
  if (!scenes.buildList().empty()) {
    if (auto failure = scenes.LoadScene(0)) {
      error = *failure;
      return 0;
    }
  }
  return number;
}

// Sets up a cluster with one worker, starts it on its own thread, then points the clients at it.
// The thread starts only once the cluster has been constructed, so a RoomServerError leaves
// hosted_ and the clients' links unchanged.
bool ClientSession::Host(uint16_t port, const std::string& bindAddress, std::string& error) {
  if (hosted_) {
    error = fmt::format("This run hosts a room server already, on port {}.", hosted_->server->lobbyPort());
    return false;
  }
  if (hub_) {
    error = "The in-process hub's clients cannot also play on a room server.";
    return false;
  }
  server::RoomClusterConfig cluster;
  server::RoomServerConfig& config = cluster.server;
  config.port = port;
  config.bindAddress = bindAddress;
  if (options_.profileDir) config.dataDir = *options_.profileDir / "server";
  // Whatever region a player chose, this server is the one.
  if (const auto* settings = net::ServerSettings::Of(world(1)); settings && !settings->regions().empty())
    config.rooms.regions = settings->regions();
  // A game on the local network is a room or two: one worker, on the port after the lobby's.
  cluster.workers = 1;
  // Lobby port 5000 gives worker port 5001. Port 0 has no fixed neighbour, and 65535 has none
  // within 16 bits, so both pass 0.
  cluster.firstWorkerPort = port != 0 && port < 65535 ? static_cast<uint16_t>(port + 1) : 0;
  cluster.shutdownGrace = std::chrono::milliseconds(200);
  auto hosted = std::make_unique<Hosted>();
  try {
    hosted->server = std::make_unique<server::RoomCluster>(std::move(cluster));
  } catch (const server::RoomServerError& e) {
    error = e.what();
    return false;
  }
  server::RoomCluster& server = *hosted->server;
  // The thread refers to the RoomCluster itself, which stays in place when the owning pointer
  // moves into hosted_ on the next line.
  hosted->thread = std::thread([&server] { server.Run(); });
  hosted_ = std::move(hosted);
  // The port is asked of the server because the requested one may have been 0. Loopback is enough
  // here, whatever bindAddress says, as these clients run in the same process.
  const net::ServerAddress address{"127.0.0.1", server.lobbyPort()};
  makeLink_ = [address] { return std::make_unique<net::EnetLink>(address); };
  // Every client gets a link of its own; the maker captures the address by value, so it outlives
  // this call.
  for (const Client& client : clients_) Service(*client.world).SetLink(makeLink_());
  SetRealTime(true);
  return true;
}

uint16_t ClientSession::hostedPort() const { return hosted_ ? hosted_->server->lobbyPort() : 0; }

// Clients are asked in order and the search ends at the first that fails. Numbers start at 1,
// which leaves 0 free to mean that none failed.
int ClientSession::FirstClientWithout(const std::function<bool(World&)>& done) const {
  for (int client = 1; client <= clientCount(); ++client)
    if (!done(world(client))) return client;
  return 0;
}

int ClientSession::StepUntilEvery(const std::function<bool(World&)>& done) {
  // The condition is tested before each step, so nothing is stepped if it holds already. The check
  // after the loop still counts what the last permitted frame achieved.
  for (int f = 0; f < kSetupFrames && FirstClientWithout(done) != 0; ++f) Step();
  return FirstClientWithout(done);
}

// Works in stages, each needing the one before: connect all clients, let client 1 create the room,
// then let the others join it.
bool ClientSession::MeetInOneRoom(std::string& error) {
  for (const Client& client : clients_) Service(*client.world).Connect(kHubGameVersion, kHubRegion);
  if (int late = StepUntilEvery([](World& w) { return Service(w).state() == net::ClientState::ConnectedToMaster; })) {
    error = fmt::format("Client {} did not connect to the in-process hub.", late);
    return false;
  }
  net::RoomOptions room;
  room.maxPlayers = kMaxClients;
  Service(world(1)).CreateRoom(kHubRoom, room);
  // The others can only join a room that exists, so client 1 is waited for alone. If it does not
  // get in, the check below finds it first and the message says "create".
  for (int f = 0; f < kSetupFrames && !Service(world(1)).InRoom(); ++f) Step();
  for (int client = 2; client <= clientCount(); ++client) Service(world(client)).JoinRoom(kHubRoom);
  if (int late = StepUntilEvery([](World& w) { return Service(w).InRoom(); })) {
    error = fmt::format("Client {} could not {} the room \"{}\" on the in-process hub.", late,
                        late == 1 ? "create" : "join", kHubRoom);
    return false;
  }
  return true;
}

bool ClientSession::LoadStartScene(const SessionOptions& options, std::string& error) {
  SceneManager& scenes = *SceneManager::Of(world(1));
  // With no scene asked for and no build list there is nothing to load, which counts as success.
  if (options.scene.empty() && scenes.buildList().empty()) return true;
  auto level = BuildSceneName(scenes, options.scene.empty() ? "0" : options.scene, error);
  if (!level) return false;
  if (!hub_) {
    // Straight into a level is a mission played offline, as the menu's offline button plays it.
    if (*level != scenes.buildList().front().name) {
      net::NetworkService& service = Service(world(1));
      service.SetOfflineMode(true);
      service.CreateRoom(OfflineCheck::kOfflineRoom, {});
    }
    if (auto failure = scenes.LoadScene(*level)) {
      error = *failure;
      return false;
    }
    return true;
  }
  // The master's load goes through the room, as a level chosen in the menu does.
  std::optional<std::string> failure;
  // A load can fail in two ways: LoadLevel returns false, or it reports a reason through the
  // callback. The fallback text below covers a refusal without a reason.
  if (!Service(world(1)).LoadLevel(*level, [&failure](const auto& f) { failure = f; }) || failure) {
    error = fmt::format("The level \"{}\" did not load on client 1: {}", *level,
                        failure.value_or("this client cannot load a level now."));
    return false;
  }
  // Client 1 has loaded by now; the other members follow over the next frames, so the session
  // steps until each shows the level as its active scene.
  if (int late = StepUntilEvery([&](World& w) { return SceneManager::Of(w)->activeScene() == *level; })) {
    error = fmt::format("The level \"{}\" did not reach client {}.", *level, late);
    return false;
  }
  return true;
}

bool ClientSession::Select(int client) {
  // A refused number leaves the selection as it was.
  if (client < 1 || client > clientCount()) return false;
  selected_ = client;
  return true;
}

// Only one of hub_ and own_ is in use in a session, so no world is stepped twice. The hook runs
// once per frame, after all the clients.
void ClientSession::Step() {
  if (hub_) hub_->Step();
  for (const auto& world : own_) world->Step();
  if (afterStep_) afterStep_();
}

// On the hub `seconds` has no effect; otherwise every world in own_ advances by the same amount.
void ClientSession::Step(float seconds) {
  if (hub_) hub_->Step();
  for (const auto& world : own_) world->Step(seconds);
  if (afterStep_) afterStep_();
}

void ClientSession::SetRealTime(bool realTime) {
  realTime_ = realTime;
  for (const Client& client : clients_) client.console->SetRealTime(realTime);
}

bool ClientSession::Run(std::istream& in, std::ostream& out) {
  // The console is looked up whenever the lambda is called, not once, so that a "client" command
  // can redirect the commands after it.
  return Console::Run(in, out, [this]() -> Console& { return console(); });
}

bool ClientSession::RunLive(int fd, std::ostream& out) {
  return Console::RunLive(fd, out, [this]() -> Console& { return console(); });
}

// Without an argument the command changes nothing and only reports. "add" is tested before the
// number check, which would otherwise reject it as not whole.
void ClientSession::RegisterClientCommand(Console& console) {
  console.Register(
      "client", "client [K] | client add",
      "Shows which client the commands act on, hands the following ones to client K, or adds a client with a "
      "connection of its own to the same server and hands them to it.",
      [this](const Console::Args& a) {
        if (a.size() > 1) throw Console::Error{"Usage: client [K] | client add"};
        if (a.size() == 1 && a[0] == "add") {
          std::string error;
          const int added = AddClient(error);
          if (!added) throw Console::Error{error};
          Select(added);
        } else if (a.size() == 1) {
          if (!a[0].is_number_integer())
            throw Console::Error{fmt::format("K must be a whole number, not {}.", a[0].dump())};
          const int64_t k = a[0].get<int64_t>();
          // The range is checked on the 64-bit value, before the cast to int; 4294967297 would
          // otherwise turn into client 1.
          if (k < 1 || k > clientCount())
            throw Console::Error{clientCount() == 1
                                     ? fmt::format("There is no client {}; this run has only client 1.", k)
                                     : fmt::format("There is no client {}; this run has clients 1 to {}.", k,
                                                   clientCount())};
          Select(static_cast<int>(k));
        }
        return nlohmann::json{{"client", selected_}, {"clients", clientCount()}, {"profile", profile(selected_)}};
      });
}

void ClientSession::RegisterHostCommand(Console& console) {
  console.Register("host", "host [PORT]",
                   "Runs a room server in this process on loopback (PORT 0 or none: a free port) and plays on it.",
                   [this](const Console::Args& a) {
                     if (a.size() > 1) throw Console::Error{"Usage: host [PORT]"};
                     int64_t port = 0;
                     if (a.size() == 1) {
                       // Checked before the cast to 16 bits, where 70000 would silently become
                       // port 4464.
                       if (!a[0].is_number_integer() || a[0].get<int64_t>() < 0 || a[0].get<int64_t>() > 65535)
                         throw Console::Error{fmt::format("PORT must be a whole number from 0 to 65535, not {}.", a[0].dump())};
                       port = a[0].get<int64_t>();
                     }
                     std::string error;
                     // Loopback only: a script's server is for this machine's clients.
                     if (!Host(static_cast<uint16_t>(port), "127.0.0.1", error)) throw Console::Error{error};
                     // Returns the port in use, which a script needs to know when it asked for
                     // port 0.
                     return nlohmann::json{{"port", hostedPort()}};
                   });
}

}  // namespace bl
