// breachline-server: the room server the game connects to. docs/server.md is the operator's guide.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <iostream>
#include <set>

#include <CLI/CLI.hpp>

#include "platform/engine/Log.h"
#include "platform/net/NetTypes.h"
#include "platform/store/SettingsStore.h"
#include "server/RoomCluster.h"

namespace {

// Null until main has built the cluster and again once Run returns, so OnSignal tests it before
// use.
std::atomic<bl::server::RoomCluster*> gServer{nullptr};
// An atomic built on a lock could deadlock if the signal interrupted the thread holding that lock.
static_assert(std::atomic<bl::server::RoomCluster*>::is_always_lock_free);

extern "C" void OnSignal(int) {
  // Only an atomic store: safe in a signal handler. The loop notices within one turn.
  if (bl::server::RoomCluster* server = gServer.load()) server->Stop();
}

// The zeroed action leaves SA_RESTART unset, so a blocking system call that a signal interrupts
// can return early instead of resuming.
void CatchSignals() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App cli{"Breachline's room server: lobbies and rooms for the game's online play."};
  bl::server::RoomClusterConfig cluster;
  // A reference into cluster, not a copy: what the options write here is what RoomCluster
  // receives.
  bl::server::RoomServerConfig& config = cluster.server;
  std::vector<std::string> regions{"local"};
  std::string logLevel = "info";
  cli.add_option("--bind", config.bindAddress, "IPv4 address to listen on; 0.0.0.0 is every interface.")
      ->capture_default_str();
  cli.add_option("--port", config.port, "UDP port to listen on; 0 picks a free one.")->capture_default_str();
  // One value per flag, so "--region a --region b" collects both, and the first one given replaces
  // the default "local" instead of joining it.
  cli.add_option("--region", regions, "A region this server serves; repeat for several.")
      ->capture_default_str()
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  cli.add_option("--max-clients", config.maxClients, "Connections at once; more are turned away politely.")
      ->capture_default_str()
      ->check(CLI::Range(size_t{1}, size_t{4000}));
  double connectRate = config.datagrams.requestsPerSecond;
  cli.add_option("--connect-rate", connectRate,
                 "New connection requests a second from everybody together (each source has its own limit too).")
      ->capture_default_str()
      ->check(CLI::Range(1.0, 100000.0));
  // The option speaks in percent while the config holds a fraction; after parsing it is divided
  // back, so 80 is stored as 0.8.
  double busyAt = 100 * config.load.busyShare;
  cli.add_option("--busy-at", busyAt,
                 "Percent of the server thread's time at work from which new connections and rooms are refused.")
      ->capture_default_str()
      ->check(CLI::Range(1.0, 100.0));
  cli.add_option("--grace", config.rooms.graceSeconds,
                 "Seconds a member whose link drops keeps its place in its room; 0: it leaves at once.")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 600.0));
  // Whole KiB for the command line, multiplied back after parsing: 64 becomes 65536 bytes.
  size_t replayKib = config.rooms.replayBytes / 1024;
  cli.add_option("--replay-buffer", replayKib,
                 "KiB of recent messages kept per member for its resume; one that misses more while away leaves.")
      ->capture_default_str()
      ->check(CLI::Range(size_t{16}, size_t{16384}));
  cli.add_option("--log-level", logLevel, "trace, debug, info, warn, error or off.")->capture_default_str();
  std::string dataDir;
  cli.add_option("--data-dir", dataDir,
                 "Folder of the server's key pair and ticket key (default $XDG_DATA_HOME/breachline/server); made at the first start.");
  std::string role = "all";
  cli.add_option("--role", role,
                 "all: the lobby and its room workers in this process; lobby: only the lobby; rooms: only room workers, "
                 "for a lobby elsewhere (both need --directory).")
      ->capture_default_str()
      ->check(CLI::IsMember({"all", "lobby", "rooms"}));
  cli.add_option("--workers", cluster.workers, "Room workers, each a thread with its own port; 0 is one per core.")
      ->capture_default_str()
      ->check(CLI::Range(size_t{0}, size_t{256}));
  // -1 means the option was not given. The range check refuses negative input, so it can't be
  // confused with a real 0, which asks for free ports.
  int workerPort = -1;
  cli.add_option("--worker-port", workerPort,
                 "The first worker's UDP port, the others following it; default: the one after --port (0: free ports).")
      ->check(CLI::Range(0, 65535));
  cli.add_option("--public-host", cluster.publicHost,
                 "The name or address clients reach this process's workers at; default: the lobby's, as the client knows it.");
  cli.add_option("--directory", cluster.directory,
                 "redis://HOST:PORT of the room directory that lobbies and rooms processes share; default: in this process.");
  double heartbeat = 1, expiry = 3;
  cli.add_option("--heartbeat", heartbeat, "Seconds between a rooms process's reports to the directory.")
      ->capture_default_str()
      ->check(CLI::Range(0.05, 60.0));
  cli.add_option("--expiry", expiry,
                 "Seconds after which a rooms process that stopped reporting vanishes from the directory; more than "
                 "--heartbeat.")
      ->capture_default_str()
      ->check(CLI::Range(0.1, 600.0));
  std::string metricsFile;
  cli.add_option("--metrics-file", metricsFile,
                 "A file rewritten at every status interval with the servers' figures in Prometheus' text format.");
  double statusSeconds = config.statusIntervalSeconds;
  cli.add_option("--status-interval", statusSeconds, "Seconds between the stats lines in the log; 0: none.")
      ->capture_default_str()
      ->check(CLI::Range(0.0, 3600.0));
  // Every bad option exits with 2, whatever CLI11 would say; --help with 0.
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11's exit prints the help or the error message and returns 0 just for the former; its
    // various error codes all become 2.
    return cli.exit(e) == 0 ? 0 : 2;
  }

  auto level = bl::log::ParseLevel(logLevel);
  if (!level) {
    std::cerr << "--log-level must be trace, debug, info, warn, error or off, not \"" << logLevel << "\".\n";
    return 2;
  }
  // Used for spotting duplicates alone; regions itself keeps the order in which the operator gave
  // them.
  std::set<std::string> seen;
  for (const std::string& region : regions) {
    // The limit counts bytes, so a name with non-ASCII letters reaches it sooner.
    if (region.empty() || region.size() > bl::net::limits::kName) {
      std::cerr << "--region must be a region code of 1 to " << bl::net::limits::kName << " characters, not \""
                << region << "\".\n";
      return 2;
    }
    if (!seen.insert(region).second) {
      std::cerr << "--region \"" << region << "\" is given twice.\n";
      return 2;
    }
  }
  config.rooms.regions = regions;
  config.rooms.replayBytes = replayKib * 1024;
  // IsMember has already refused other words, so the last branch can only mean "all".
  cluster.role = role == "lobby" ? bl::server::ClusterRole::Lobby
               : role == "rooms" ? bl::server::ClusterRole::Rooms
                                 : bl::server::ClusterRole::All;
  // An explicit port wins, 0 included. Otherwise the workers follow --port: 27000 gives 27001.
  // With --port 0 or 65535 there is no next port to derive, so firstWorkerPort keeps its default.
  if (workerPort >= 0)
    cluster.firstWorkerPort = static_cast<uint16_t>(workerPort);
  else if (config.port != 0 && config.port < 65535)
    cluster.firstWorkerPort = static_cast<uint16_t>(config.port + 1);
  // The sum is one past the last port used: 65530 with 6 workers gives 65536 and passes, as the
  // last port is 65535; a seventh worker is refused. With --workers 0 the count is not known yet,
  // so the check is skipped.
  if (cluster.firstWorkerPort != 0 && cluster.workers > 0 && size_t{cluster.firstWorkerPort} + cluster.workers > 65536) {
    std::cerr << "--worker-port " << cluster.firstWorkerPort << " leaves no room for " << cluster.workers
              << " workers' ports.\n";
    return 2;
  }
  // Equal values are refused too, since an entry must outlive the gap between two reports or a
  // healthy process would drop out of the directory.
  if (expiry <= heartbeat) {
    std::cerr << "--expiry (" << expiry << " s) must be longer than --heartbeat (" << heartbeat << " s).\n";
    return 2;
  }
  using Ms = std::chrono::milliseconds;
  // The cast drops fractions of a millisecond; the option's minimum of 0.05 s still gives 50 ms,
  // so the interval can't become zero.
  cluster.agent.heartbeat = Ms(static_cast<int64_t>(heartbeat * 1000));
  cluster.agent.ttl = Ms(static_cast<int64_t>(expiry * 1000));
  // Reads happen at least twice a second, and as often as the heartbeat when that is shorter: 1 s
  // gives 500 ms, 0.2 s gives 200 ms.
  cluster.agent.readEvery = std::min(Ms(500), cluster.agent.heartbeat);
  cluster.metricsFile = metricsFile;
  config.statusIntervalSeconds = statusSeconds;
  config.load.busyShare = busyAt / 100;
  // A second's worth may come at once: a server that restarts takes its players back in a burst.
  config.datagrams.requestsPerSecond = config.datagrams.requestBurst = connectRate;
  try {
    // The "server" subfolder is added only to the default location; a folder the operator names is
    // used as it is.
    config.dataDir = dataDir.empty() ? bl::ResolveDataDir() / "server" : bl::ResolveDataDir(dataDir);
  } catch (const bl::SettingsPathError& e) {
    std::cerr << "--data-dir: " << e.what() << ".\n";
    return 2;
  }
  bl::log::SetLevel(*level);
  bl::log::Logger().set_pattern("%Y-%m-%d %H:%M:%S.%e [%l] %v");  // operators want times

  try {
    bl::server::RoomCluster server(cluster);
    // Stored before the handlers are installed, because a signal caught while the pointer is null
    // would be swallowed without stopping anything.
    gServer.store(&server);
    CatchSignals();
    server.Run();
    // Cleared while server still exists, so a signal arriving during its destruction finds null
    // and does not call Stop on a dying object.
    gServer.store(nullptr);
  } catch (const bl::server::RoomServerError& e) {
    // The exception's text is already a sentence for the operator. Exit code 1 tells a server
    // failure from the 2 of a bad option.
    std::cerr << e.what() << '\n';
    return 1;
  }
  return 0;
}
