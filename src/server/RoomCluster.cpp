/*
 * Builds one process out of a lobby server, worker servers or both, and keeps them in step through
 * a directory. The constructor binds the ports and sets the servers' housekeeping hooks; Run then
 * gives each server a thread. A worker's Report merges its figures into entry_ under reportMutex_
 * and hands a copy to the agent; the lobby's Listen turns what the agent last read into placed
 * rooms. Choose picks a worker from that same read, and NoteIssued counts the ticket until a
 * report catches up. seen_, recent_ and reported_ have no lock, because they belong to the lobby's
 * thread once it runs.
 */
#include "server/RoomCluster.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>

#include <fmt/format.h>

#include "platform/engine/Log.h"

namespace bl::server {

namespace {
using namespace std::chrono_literals;

double Seconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string HostName() {
  char name[256] = {};
  return gethostname(name, sizeof name - 1) == 0 && name[0] ? std::string(name) : std::string("localhost");
}

std::string RegionOf(const std::string& lobby) {
  const size_t cut = lobby.find('\n');
  return cut == std::string::npos ? std::string() : lobby.substr(cut + 1);
}

// An in-process table is visible to this process alone, so it serves just the role that has lobby
// and workers together. A split role without an address would never find its counterpart, so the
// start fails instead.
std::unique_ptr<RoomDirectory> MakeDirectory(const RoomClusterConfig& config) {
  if (config.directory.empty()) {
    if (config.role != ClusterRole::All)
      throw RoomServerError(
          "A lobby or rooms process on its own needs --directory redis://HOST:PORT, the directory it shares with the "
          "others.");
    return std::make_unique<InProcessDirectory>();
  }
  std::string error;
  std::unique_ptr<RoomDirectory> directory = OpenDirectory(config.directory, error);
  if (!directory) throw RoomServerError(fmt::format("--directory: {}", error));
  return directory;
}
}  // namespace

RoomCluster::RoomCluster(RoomClusterConfig config) : config_(std::move(config)) {
  const bool hasLobby = config_.role != ClusterRole::Rooms;
  const bool hasWorkers = config_.role != ClusterRole::Lobby;
  if (config_.workers == 0) config_.workers = std::max(1u, std::thread::hardware_concurrency());
  // All brokers of the process get this same key. A generated one lives as long as the process;
  // with a data folder it comes from a file and outlasts a restart.
  if (!config_.ticketKey) {
    if (config_.server.dataDir.empty()) {
      config_.ticketKey = TicketKey::Generate();
    } else {
      std::string error;
      config_.ticketKey = TicketKey::LoadOrCreate(config_.server.dataDir / kTicketKeyFile, error);
      if (!config_.ticketKey) throw RoomServerError(error);
    }
  }
  DirectoryAgentConfig agentConfig = config_.agent;
  agentConfig.publishes = hasWorkers;
  agentConfig.reads = hasLobby;
  std::unique_ptr<RoomDirectory> directory = MakeDirectory(config_);

  if (hasWorkers) {
    // Sized once and never again: the hooks and threads refer to the workers by index or by
    // reference.
    workers_.resize(config_.workers);
    for (size_t i = 0; i < workers_.size(); ++i) {
      Worker& w = workers_[i];
      RoomServerConfig c = config_.server;
      c.name = fmt::format("worker {}", i + 1);
      c.port = config_.firstWorkerPort ? static_cast<uint16_t>(config_.firstWorkerPort + i) : 0;
      w.broker = std::make_unique<ServerBroker>(*config_.ticketKey, c.port);
      c.rooms.role = net::RoomRole::Worker;
      c.rooms.broker = w.broker.get();
      c.housekeeping = [this, i] { Report(i); };
      w.server = std::make_unique<RoomServer>(std::move(c));
      w.broker->SetPort(w.server->port());
    }
    process_ = fmt::format("{}:{}", config_.publicHost.empty() ? HostName() : config_.publicHost,
                           workers_.front().server->port());
    entry_.process = process_;
    entry_.host = config_.publicHost;
    entry_.regions = config_.server.rooms.regions;
    entry_.workers.resize(workers_.size());
    for (size_t i = 0; i < workers_.size(); ++i) entry_.workers[i].port = workers_[i].server->port();
  }
  agent_ = std::make_unique<DirectoryAgent>(std::move(directory), agentConfig);
  if (hasWorkers) agent_->SetEntry(entry_);
  if (hasLobby) {
    RoomServerConfig c = config_.server;
    c.name = "lobby";
    lobbyBroker_ = std::make_unique<ServerBroker>(
        *config_.ticketKey, [this](const std::string& lobby) { return Choose(lobby); },
        [this](const net::RoomBroker::Place& place) { NoteIssued(place); });
    c.rooms.role = net::RoomRole::Lobby;
    c.rooms.broker = lobbyBroker_.get();
    c.housekeeping = [this] { Listen(); };
    lobby_ = std::make_unique<RoomServer>(std::move(c));
  }
  seen_ = agent_->Entries();
}

// Members are destroyed in reverse order of declaration: the servers go before the brokers that
// their settings point to, and before the agent that their hooks use.
RoomCluster::~RoomCluster() = default;

std::vector<uint16_t> RoomCluster::workerPorts() const {
  std::vector<uint16_t> ports;
  for (const Worker& w : workers_) ports.push_back(w.server->port());
  return ports;
}

std::optional<RoomServerStats> RoomCluster::lobbyStats() const {
  return lobby_ ? std::optional<RoomServerStats>(lobby_->stats()) : std::nullopt;
}

std::vector<RoomServerStats> RoomCluster::workerStats() const {
  std::vector<RoomServerStats> stats;
  for (const Worker& w : workers_) stats.push_back(w.server->stats());
  return stats;
}

void RoomCluster::Run() {
  std::vector<std::thread> threads;
  // Shutdown runs on the thread that polled the server, so that an ENet host is not used by two
  // threads at once.
  auto serve = [this](RoomServer& server) {
    server.Run();
    server.Shutdown(config_.shutdownGrace);
  };
  for (Worker& w : workers_) threads.emplace_back(serve, std::ref(*w.server));
  if (lobby_ && !workers_.empty()) {
    // The lobby opens knowing its own workers, so that the first room has somewhere to go.
    const auto until = std::chrono::steady_clock::now() + 2s;
    auto known = [this] {
      const auto entries = agent_->Entries();
      return std::any_of(entries->begin(), entries->end(), [&](const DirectoryEntry& e) { return e.process == process_; });
    };
    // Asks for an early read every 5 ms until this process's own entry shows. After two seconds
    // the lobby opens anyway, so a directory that does not answer delays the start but does not
    // stop it.
    while (!known() && std::chrono::steady_clock::now() < until) {
      agent_->ReadSoon();
      std::this_thread::sleep_for(5ms);
    }
    // This is the one call made off the lobby's thread. It must come before that thread starts,
    // since Listen takes no lock.
    Listen();
  }
  if (lobby_) threads.emplace_back(serve, std::ref(*lobby_));
  const double interval = config_.server.statusIntervalSeconds;
  double nextMetrics = Seconds() + interval;
  // A signal handler may set a lock-free flag but not signal a condition variable, so the flag is
  // polled and a stop is noticed within about 50 ms. Relaxed order is enough, as the flag
  // announces no other data.
  while (!stop_.load(std::memory_order_relaxed)) {
    std::this_thread::sleep_for(50ms);
    if (!config_.metricsFile.empty() && interval > 0 && Seconds() >= nextMetrics) {
      WriteMetrics();
      nextMetrics = Seconds() + interval;
    }
  }
  log::Info("Stopping: telling the clients.");
  // All servers are told to stop before the first join, so their grace periods overlap: with four
  // workers and a grace of 1 s the wait is about 1 s, not 4.
  for (Worker& w : workers_) w.server->Stop();
  if (lobby_) lobby_->Stop();
  for (std::thread& t : threads) t.join();
  if (!config_.metricsFile.empty()) WriteMetrics();
}

// ---- the directory ---------------------------------------------------------------------------

void RoomCluster::Report(size_t index) {
  Worker& w = workers_[index];
  net::RoomHost& host = w.server->host();
  const bool changed = host.TakeRoomsChanged();
  const double now = Seconds();
  // Changes go at once; the load and counts at least twice a heartbeat.
  if (!changed && now < w.nextReport) return;
  w.nextReport = now + std::chrono::duration<double>(config_.agent.heartbeat).count() / 2;
  const RoomServerStats stats = w.server->stats();
  // The rooms are collected before the lock is taken, so workers wait for each other just while
  // the entry is merged and copied.
  std::vector<DirectoryRoom> rooms;
  for (net::PlacedRoom& room : host.HeldRooms())
    rooms.push_back(DirectoryRoom{std::move(room.lobby), std::move(room.name), w.server->port(),
                                  std::move(room.listing), room.isVisible, std::move(room.passwordCheck)});
  DirectoryEntry entry;
  {
    std::lock_guard lock(reportMutex_);
    entry_.workers[index] = DirectoryWorker{w.server->port(), stats.load, static_cast<uint32_t>(stats.clients),
                                            static_cast<uint32_t>(rooms.size()), stats.busy};
    // The port tells whose rooms these are: this worker's old ones go and its present ones come,
    // while the other workers' stay. Removing first keeps a closed room from lingering and a held
    // one from appearing twice.
    std::erase_if(entry_.rooms, [&](const DirectoryRoom& r) { return r.port == w.server->port(); });
    entry_.rooms.insert(entry_.rooms.end(), std::make_move_iterator(rooms.begin()),
                        std::make_move_iterator(rooms.end()));
    entry = entry_;
  }
  agent_->SetEntry(std::move(entry));
  if (changed) {
    agent_->PublishSoon();
    if (lobby_) agent_->ReadSoon();  // the lobby of this process lists it without waiting
  }
}

void RoomCluster::Listen() {
  std::shared_ptr<const std::vector<DirectoryEntry>> entries = agent_->Entries();
  if (entries == seen_) return;
  seen_ = std::move(entries);
  // A worker whose report changed counts the players sent to it so far: its tickets before now
  // are in its figures, or on the way into the next report within moments.
  for (const DirectoryEntry& e : *seen_)
    for (const DirectoryWorker& w : e.workers) {
      const std::string key = fmt::format("{}:{}", e.host, w.port);
      auto figures = std::make_pair(w.clients, w.rooms);
      // try_emplace leaves known figures as they are, so the old pair can be compared with the new
      // one. A worker at 10 clients with 3 tickets out scores 13; once it reports 12 clients, the
      // tickets are dropped and it scores 12. Load is not in the pair, since it moves without
      // anybody joining.
      auto [it, fresh] = reported_.try_emplace(key, figures);
      if (!fresh && it->second != figures) recent_.erase(key);
      it->second = figures;
    }
  std::vector<net::PlacedRoom> rooms;
  for (const DirectoryEntry& e : *seen_)
    for (const DirectoryRoom& r : e.rooms)
      rooms.push_back(net::PlacedRoom{r.lobby, r.name, r.listing, r.isVisible, r.passwordCheck, {e.host, r.port}});
  lobby_->host().SetPlacedRooms(std::move(rooms));
}

std::optional<net::RoomBroker::Place> RoomCluster::Choose(const std::string& lobby) {
  const std::string region = RegionOf(lobby);
  // A ticket counts until its worker's report changes, or at most until any report would have
  // caught up with it (a worker that stopped reporting).
  const double now = Seconds();
  // With a heartbeat of 2 s and a read every 1 s, a ticket counts for at most 3.5 s.
  const double window =
      std::chrono::duration<double>(config_.agent.heartbeat + config_.agent.readEvery).count() + 0.5;
  // Tickets are appended in time order, so the old ones are at the front. Emptied queues are
  // erased, which keeps the map from collecting workers that are gone.
  for (auto it = recent_.begin(); it != recent_.end();) {
    while (!it->second.empty() && now - it->second.front() > window) it->second.pop_front();
    it = it->second.empty() ? recent_.erase(it) : std::next(it);
  }
  const DirectoryEntry* bestEntry = nullptr;
  const DirectoryWorker* best = nullptr;
  uint64_t bestScore = 0;
  // The fewest clients, with the players sent there lately; the load breaks ties. Busy workers
  // take no new rooms.
  for (const DirectoryEntry& e : *seen_) {
    if (std::find(e.regions.begin(), e.regions.end(), region) == e.regions.end()) continue;
    for (const DirectoryWorker& w : e.workers) {
      if (w.busy) continue;
      auto it = recent_.find(fmt::format("{}:{}", e.host, w.port));
      // Worker A with 10 clients and 3 fresh tickets scores 13 and loses to B with 12 and none.
      // Without the tickets, a rush of joins between two reports would go to A alone.
      const uint64_t score = uint64_t{w.clients} + (it == recent_.end() ? 0 : it->second.size());
      if (!best || score < bestScore || (score == bestScore && w.load < best->load)) {
        best = &w;
        bestEntry = &e;
        bestScore = score;
      }
    }
  }
  if (!best) return std::nullopt;
  return net::RoomBroker::Place{bestEntry->host, best->port};
}

void RoomCluster::NoteIssued(const net::RoomBroker::Place& place) {
  // The key must be built exactly as in Listen and Choose, or the ticket would never be counted or
  // cleared.
  recent_[fmt::format("{}:{}", place.host, place.port)].push_back(Seconds());
}

// ---- metrics -------------------------------------------------------------------------------

std::string RoomCluster::Metrics() const {
  struct Row {
    std::string labels;
    RoomServerStats stats;
  };
  std::vector<Row> rows;
  if (lobby_) rows.push_back({fmt::format("role=\"lobby\",port=\"{}\"", lobby_->port()), lobby_->stats()});
  for (size_t i = 0; i < workers_.size(); ++i)
    rows.push_back({fmt::format("role=\"worker\",worker=\"{}\",port=\"{}\"", i + 1, workers_[i].server->port()),
                    workers_[i].server->stats()});
  std::string out;
  auto metric = [&](const char* name, const char* type, const char* help, auto value) {
    out += fmt::format("# HELP breachline_{} {}\n# TYPE breachline_{} {}\n", name, help, name, type);
    // The format wants the samples of a metric together under its HELP and TYPE lines, hence the
    // loop over servers inside. Tripled braces print one literal pair around the labels, as in
    // breachline_clients{role="lobby",port="7000"} 12.
    for (const Row& r : rows) out += fmt::format("breachline_{}{{{}}} {}\n", name, r.labels, value(r.stats));
  };
  using S = const RoomServerStats&;
  metric("clients", "gauge", "Connected clients.", [](S s) { return s.clients; });
  metric("rooms", "gauge", "Rooms held.", [](S s) { return s.rooms; });
  metric("load", "gauge", "Smoothed share of the server thread's time at work.", [](S s) { return s.load; });
  metric("busy", "gauge", "1 while new connections and rooms are refused.", [](S s) { return s.busy ? 1 : 0; });
  metric("connections_total", "counter", "Connections accepted.", [](S s) { return s.connections; });
  metric("messages_in_total", "counter", "Messages handed to the room logic.", [](S s) { return s.messagesIn; });
  metric("messages_out_total", "counter", "Messages sent, one per recipient.", [](S s) { return s.messagesOut; });
  metric("malformed_total", "counter", "Messages the decoder refused.", [](S s) { return s.malformed; });
  metric("throttled_total", "counter", "Messages over a connection's budget.", [](S s) { return s.throttled; });
  metric("refused_busy_total", "counter", "Hellos and new rooms refused while busy.", [](S s) { return s.refusedBusy; });
  metric("tickets_refused_total", "counter", "Forged, expired or replayed room tickets.",
         [](S s) { return s.ticketsRefused; });
  metric("away", "gauge", "Members whose link dropped, in their grace period.", [](S s) { return s.away; });
  metric("resumed_total", "counter", "Members back in their room on a new link.", [](S s) { return s.resumed; });
  metric("timed_out_total", "counter", "Connections lost without a goodbye.", [](S s) { return s.timedOut; });
  metric("work_seconds_total", "counter", "Time the server thread spent at work.", [](S s) { return s.workSeconds; });
  out += fmt::format("# HELP breachline_directory_reachable 1 while the room directory answers.\n"
                     "# TYPE breachline_directory_reachable gauge\nbreachline_directory_reachable {}\n",
                     agent_->reachable() ? 1 : 0);
  return out;
}

void RoomCluster::WriteMetrics() const {
  // Written aside and renamed, so that a collector never reads half a file.
  const std::filesystem::path temporary = config_.metricsFile.string() + ".tmp";
  {
    // The temporary file lies beside the target, since a rename cannot cross file systems. The
    // inner block closes the stream before the rename; when the check below fails, the previous
    // metrics file stays.
    std::ofstream out(temporary, std::ios::trunc);
    out << Metrics();
    if (!out) {
      log::Warn("The metrics file {} cannot be written.", temporary.string());
      return;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temporary, config_.metricsFile, ec);
  if (ec) log::Warn("The metrics file {} cannot be replaced: {}.", config_.metricsFile.string(), ec.message());
}

}  // namespace bl::server
