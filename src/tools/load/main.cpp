// breachline-load: rooms of four game clients against a room server, each client sending a
// call to all at a steady rate; it reports how many arrived and how late. docs/load-testing.md
// is the guide.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>
#include <enet/enet.h>
#include <fmt/format.h>

#include "platform/engine/Log.h"
#include "tools/load/EchoLoad.h"
#include "tools/load/LoadError.h"
#include "tools/load/LoadTeam.h"
#include "tools/load/RoomLoad.h"
#include "tools/load/ServerProcess.h"

namespace {

using namespace bl::load;

// ENet's peer limit, less the room server's spare slots.
constexpr size_t kMaxInProcessClients = ENET_PROTOCOL_MAXIMUM_PEER_ID - 16;
constexpr double kMaxHz = 100;          // the server lets a connection send 200 messages a second
constexpr int64_t kLeadInUs = 100'000;  // between the last setup step and the first send
// Added after the measured window; the parent's wait for its children's results is counted from
// the end of this time too.
constexpr int64_t kDrainUs = 2'000'000;
constexpr int kMaxProcesses = 64;
// Thousands of clients per process connect in batches, each step bounded on its own.
constexpr auto kTeamReadyTimeout = std::chrono::minutes(10);
constexpr auto kTeamFinishGrace = std::chrono::seconds(60);  // after the drain
constexpr auto kServerAnswerTimeout = std::chrono::seconds(10);
constexpr auto kServerStopTimeout = std::chrono::seconds(5);

// All times are microseconds on the given clock, and hz must be above 0. At clock time 5,000,000
// with 20 Hz, 2 s of warmup and 10 s measured, the period is 50,000, sending starts at 5,100,000,
// the window runs from 7,100,000 to 17,100,000 and the drain ends at 19,100,000.
RunPlan MakePlan(const LoadClock& clock, double hz, double warmup, double seconds) {
  RunPlan plan;
  plan.periodUs = 1e6 / hz;
  plan.startUs = clock.NowUs() + kLeadInUs;
  plan.measured.fromUs = plan.startUs + static_cast<int64_t>(warmup * 1e6);
  plan.measured.untilUs = plan.measured.fromUs + static_cast<int64_t>(seconds * 1e6);
  plan.drainUntilUs = plan.measured.untilUs + kDrainUs;
  return plan;
}

// One socket per client; raises the soft limit when that is enough.
void EnsureFileLimit(size_t clients) {
  // The 64 on top are for descriptors other than client sockets: 250 rooms are 1000 clients and
  // need 1064.
  const rlim_t needed = static_cast<rlim_t>(clients) + 64;
  rlimit limit{};
  // A limit that cannot be read does not stop the run; it counts as enough.
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed) return;
  // A process may raise its soft limit up to the hard one without privileges, but not beyond it.
  if (limit.rlim_max >= needed) {
    limit.rlim_cur = needed;
    if (setrlimit(RLIMIT_NOFILE, &limit) == 0) return;
  }
  throw LoadError(fmt::format("{} clients need about {} open files, but this process may open only {} (see ulimit -n).",
                              clients, needed, static_cast<unsigned long long>(limit.rlim_max)));
}

std::string Now() {
  std::time_t t = std::time(nullptr);
  char text[32];
  // localtime returns a buffer shared by the whole process, so this belongs on the main thread.
  // The text takes 24 characters and a terminator.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", std::localtime(&t));
  return text;
}

nlohmann::json Machine(const LoadAverage& before, const LoadAverage& after) {
  return {{"date", Now()},
          {"cpus", std::thread::hardware_concurrency()},
          {"loadAverageBefore", before},
          {"loadAverageAfter", after}};
}

std::string LoadLine(const LoadAverage& before, const LoadAverage& after) {
  return fmt::format("load average before {:.2f} {:.2f} {:.2f}, after {:.2f} {:.2f} {:.2f}", before[0], before[1],
                     before[2], after[0], after[1], after[2]);
}

// Gives 0 when there is nothing to divide by, since JSON has no way to write infinity or NaN.
double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

// Whose CPU time counts as the server's: the server in this process, or processes elsewhere.
struct ServerCpuSources {
  bool inProcess = false;
  std::vector<pid_t> pids;
};

struct WindowFigures {
  // Threads of this process come first, then those of the server processes in the order of their
  // PIDs.
  std::vector<ThreadUsage> usage;
  // Empty when no server was named to measure, or when one of the named processes could not be
  // read at both ends of the window.
  std::optional<ServerCpu> serverCpu;
};

// The main thread has nothing else to do meanwhile: it reads the threads' and the servers' CPU
// time over the window.
WindowFigures WatchWindow(const LoadClock& clock, const RunPlan& plan, ThreadWatch& watch,
                          const ServerCpuSources& servers) {
  // Returns at once when the instant has already passed, so a late caller measures a shorter
  // window rather than a shifted one.
  auto sleepUntil = [&](int64_t us) {
    int64_t left = us - clock.NowUs();
    if (left > 0) std::this_thread::sleep_for(std::chrono::microseconds(left));
  };
  sleepUntil(plan.measured.fromUs);
  watch.Mark();
  // Entry i belongs to servers.pids[i]; the loop after the window relies on that order.
  std::vector<std::optional<double>> marked;
  std::vector<ProcessThreadWatch> serverThreads;
  for (pid_t pid : servers.pids) {
    marked.push_back(ProcessCpuSeconds(pid));
    serverThreads.emplace_back(pid).Mark();
  }
  sleepUntil(plan.measured.untilUs);
  WindowFigures out{watch.Usage(), std::nullopt};
  for (const ProcessThreadWatch& threads : serverThreads) {
    const std::vector<ThreadUsage> usage = threads.Usage();
    out.usage.insert(out.usage.end(), usage.begin(), usage.end());
  }
  // Has to run on the thread that called Mark above, because that thread's own CPU time is
  // subtracted.
  if (servers.inProcess) out.serverCpu = ServerCpu{"in-process", watch.ServerCpuSeconds()};
  if (servers.pids.empty()) return out;
  ServerCpu cpu;
  for (size_t i = 0; i < servers.pids.size(); ++i) {
    std::optional<double> now = ProcessCpuSeconds(servers.pids[i]);
    // One unreadable server drops the whole CPU figure, since a sum over the others would pass for
    // the total. The thread shares already gathered are still returned.
    if (!marked[i] || !now) {
      std::cerr << fmt::format("The CPU time of PID {} could not be read over the window (it is gone).\n",
                               servers.pids[i]);
      return out;
    }
    cpu.seconds += *now - *marked[i];
    // Two servers give a label such as "pid 101, pid 102".
    cpu.of += fmt::format("{}pid {}", cpu.of.empty() ? "" : ", ", servers.pids[i]);
  }
  out.serverCpu = cpu;
  return out;
}

// A load process started by another: its share of the rooms, on the other's plan and clock.
int RunChild(int64_t originNs, const RoomLoadOptions& options) {
  // Stands outside the try block so that the handler can still report a failure through it.
  TeamLink parent;
  try {
    EnsureFileLimit(options.rooms * kRoomSize);
    // With the parent's origin, the times in the plan mean the same instants in both processes.
    LoadClock clock(originNs);
    ThreadWatch watch;
    RoomLoad room(clock, options, &watch);
    room.Prepare();
    // The parent makes its plan only after every child has reported ready, so this must follow
    // Prepare: the plan leaves just 100 ms before the first send.
    parent.Ready();
    const RunPlan plan = parent.AwaitPlan(kTeamReadyTimeout);
    room.Start(plan);
    // No servers are named here, because their CPU time is the parent's to measure and would
    // otherwise be counted once per process.
    const std::vector<ThreadUsage> usage = WatchWindow(clock, plan, watch, {}).usage;
    LoadResult result = room.Finish();
    // The percentiles of separate processes cannot be averaged into those of the whole run, so the
    // latency record goes along with the result.
    parent.Share(result, room.latency(), usage);
    return 0;
  } catch (const LoadError& e) {
    // The message goes to the parent over the link and is not printed here.
    parent.Fail(e.what());
    return 1;
  }
}

std::string ProgramDir() {
  std::error_code error;
  // The link leads to the running binary, so breachline-server is looked for beside it whatever
  // the working directory is. If the link cannot be read, the working directory is used.
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::string(".") : self.parent_path().string();
}

// Shares are rounded to three decimals, so 0.12345 is written as 0.123.
nlohmann::json ThreadsJson(const std::vector<ThreadUsage>& usage) {
  nlohmann::json out = nlohmann::json::array();
  for (const ThreadUsage& u : usage)
    out.push_back({{"name", u.name},
                   {"onCpu", std::round(u.onCpu * 1000) / 1000},
                   {"waitingForCpu", std::round(u.waitingForCpu * 1000) / 1000}});
  return out;
}

std::string ThreadsLine(const std::vector<ThreadUsage>& usage) {
  if (usage.empty()) return "no thread times (the kernel keeps no schedstat)";
  std::string line = "threads over the window:";
  for (const ThreadUsage& u : usage)
    line += fmt::format(" {} {:.0f}% on a CPU, {:.0f}% waiting for one;", u.name, 100 * u.onCpu, 100 * u.waitingForCpu);
  // Takes off the semicolon after the last thread. The early return for an empty list matters
  // here, or the colon of the heading would go instead.
  line.pop_back();
  return line;
}

}  // namespace

// Parses and checks every option before anything is started, then either plays a child's part or
// runs the load itself. Rejected values exit with 2; a failed run, or a spawned server that did
// not stop as asked, exits with 1.
int main(int argc, char** argv) {
  CLI::App cli{
      "Breachline's load tool: rooms of four game clients against a room server, each sending a call to all "
      "at a steady rate; it reports the calls delivered and their delivery latency."};
  size_t rooms = 250;
  double hz = 20;
  double seconds = 10;
  double warmup = 2;
  int threads = 1;
  std::string serverText;
  std::string region = "local";
  bool echo = false;
  std::string logLevel = "warn";
  double ramp = 0;
  // The option is a percentage while the config holds a fraction: a share of 0.5 appears as 50 and
  // is divided by 100 again when the options are filled in.
  double busyAt = 100 * bl::server::LoadMeterConfig{}.busyShare;
  double connectRate = bl::server::DatagramFilterConfig{}.requestsPerSecond;
  int processes = 1;
  std::vector<std::string> spawn;
  std::vector<int> serverPids;
  // Optional rather than a plain number, so that an origin of 0 still differs from the option not
  // being given.
  std::optional<int64_t> childOf;
  cli.add_option("--rooms", rooms, "Rooms of four clients.")->capture_default_str();
  cli.add_option("--hz", hz, "Calls each client sends per second.")->capture_default_str();
  cli.add_option("--seconds", seconds, "How long the measured part lasts.")->capture_default_str();
  cli.add_option("--warmup", warmup, "Sending before the measured part, not counted.")->capture_default_str();
  cli.add_option("--threads", threads, "Client threads of each load process; the server has its own.")
      ->capture_default_str();
  cli.add_option("--server", serverText, "host:port of a running room server; without it one runs in this process.");
  cli.add_option("--region", region, "The region to ask the server for.")->capture_default_str();
  cli.add_flag("--echo", echo,
               "Compare one room with a bare ENet relay of the same packets, side by side, and report the ratio.");
  cli.add_option("--ramp", ramp,
                 "Seconds over which the rooms come in, a client thread's share at a time, each sending once in; "
                 "rooms the server refuses stay out.");
  cli.add_option("--busy-at", busyAt, "The in-process server's --busy-at: percent of its thread's time at work.")
      ->capture_default_str();
  cli.add_option("--connect-rate", connectRate, "The in-process server's --connect-rate: connection requests a second.")
      ->capture_default_str();
  cli.add_option("--processes", processes,
                 "Load processes: this one and N-1 more it starts, each with a share of the rooms, on one time plan.")
      ->capture_default_str();
  // One value per occurrence, with all occurrences kept, lets the option be repeated without
  // swallowing the arguments that follow it.
  cli.add_option("--spawn-server", spawn,
                 "Start breachline-server with these arguments (split at spaces) for the run and stop it at the end; "
                 "repeat for several. The clients go to the first one with a --port unless --server says otherwise.")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  cli.add_option("--server-pid", serverPids, "A server process whose CPU time counts as the server's; repeatable.")
      ->expected(1)
      ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
  // Set by a load process on the ones it starts: its clock's origin.
  cli.add_option("--child", childOf)->group("");
  cli.add_option("--log-level", logLevel, "trace, debug, info, warn, error or off.")->capture_default_str();
  // Returns from main by itself on a parse error and on --help.
  CLI11_PARSE(cli, argc, argv);

  auto fail = [](const std::string& message) {
    std::cerr << message << '\n';
    return 2;
  };
  auto level = bl::log::ParseLevel(logLevel);
  if (!level)
    return fail(fmt::format("--log-level must be trace, debug, info, warn, error or off, not \"{}\".", logLevel));
  bl::log::SetLevel(*level);
  std::optional<bl::net::ServerAddress> server;
  if (!serverText.empty()) {
    std::string why;
    server = bl::net::ParseServerAddress(serverText, why);
    if (!server) return fail(fmt::format("--server must be host:port: {}.", why));
  }
  const bool serverElsewhere = server || !spawn.empty();
  if (echo && serverElsewhere)
    return fail("--echo runs both servers in this process; it cannot be combined with --server or --spawn-server.");
  // Asks whether the option was given, since the default of 250 would otherwise be refused as
  // well.
  if (echo && cli.count("--rooms") && rooms != 1)
    return fail("--echo compares one room of four clients with the bare relay; leave --rooms out.");
  // Set before the checks and shares below, which all work from rooms.
  if (echo) rooms = 1;
  if (rooms < 1) return fail("--rooms must be at least 1.");
  // ENet's highest peer id is 4095, which leaves 4079 clients: 1019 rooms (4076 clients) pass and
  // 1020 (4080) do not. The limit holds for one ENet host, so it is not applied to servers
  // elsewhere.
  if (!serverElsewhere && rooms * kRoomSize > kMaxInProcessClients)
    return fail(
        fmt::format("--rooms must be at most {} with the server in this process (ENet's limit of peers), not {}.",
                    kMaxInProcessClients / kRoomSize, rooms));
  // Written as a negated comparison so that NaN, which compares false with everything, is refused
  // too. The checks on the other fractional options do the same.
  if (!(hz > 0) || hz > kMaxHz)
    return fail(
        fmt::format("--hz must be above 0 and at most {:g}: the server lets a connection send 200 messages a "
                    "second. It was {:g}.",
                    kMaxHz, hz));
  if (!(seconds > 0) || seconds > 3600)
    return fail(fmt::format("--seconds must be above 0 and at most 3600, not {:g}.", seconds));
  if (!(warmup >= 0) || warmup > 600) return fail(fmt::format("--warmup must be from 0 to 600, not {:g}.", warmup));
  if (!(ramp >= 0) || ramp > 600) return fail(fmt::format("--ramp must be from 0 to 600, not {:g}.", ramp));
  if (ramp > 0 && echo) return fail("--ramp and --echo cannot be combined: the baseline is one room.");
  if (!(busyAt >= 1 && busyAt <= 100)) return fail(fmt::format("--busy-at must be from 1 to 100, not {:g}.", busyAt));
  if (!(connectRate >= 1 && connectRate <= 100000))
    return fail(fmt::format("--connect-rate must be from 1 to 100000, not {:g}.", connectRate));
  // Both options have defaults, so only their count tells whether the user set them.
  for (const char* option : {"--busy-at", "--connect-rate"})
    if (serverElsewhere && cli.count(option))
      return fail(fmt::format("{} sets the server in this process; a server elsewhere has its own.", option));
  if (threads < 1 || threads > 64) return fail(fmt::format("--threads must be from 1 to 64, not {}.", threads));
  if (region.empty() || region.size() > bl::net::limits::kName)
    return fail(fmt::format("--region must be a region code of 1 to {} characters.", bl::net::limits::kName));
  if (processes < 1 || processes > kMaxProcesses)
    return fail(fmt::format("--processes must be from 1 to {}, not {}.", kMaxProcesses, processes));
  if (processes > 1 && (echo || ramp > 0))
    return fail("--processes cannot be combined with --echo or --ramp: those pace one process's clients.");
  // Without this, shareOf would give some processes no rooms at all.
  if (static_cast<size_t>(processes) > rooms)
    return fail(fmt::format("--processes {} needs at least as many rooms, not {}.", processes, rooms));
  if (!serverPids.empty() && !serverElsewhere)
    return fail("--server-pid names a server elsewhere; the one in this process is measured anyway.");
  // Reads each process's CPU time once now, so that a wrong PID ends the run here and not after
  // the whole window.
  for (int pid : serverPids)
    if (pid <= 0 || !ProcessCpuSeconds(pid))
      return fail(fmt::format("--server-pid {}: there is no such process to read the CPU time of.", pid));
  if (childOf && !server) return fail("--child is for the load processes a run starts itself.");

  // The parent's share is the first; the rest go to the processes it starts.
  auto shareOf = [&](int process) {
    // The first processes take one room more when the division leaves a remainder: 10 rooms over 3
    // processes become 4, 3 and 3.
    return rooms / static_cast<size_t>(processes) + (static_cast<size_t>(process) < rooms % processes ? 1 : 0);
  };
  // A child is given its own share as --rooms and no --processes, so for it shareOf(0) is the
  // whole of that number.
  RoomLoadOptions options{shareOf(0), threads, server, region};
  if (childOf) return RunChild(*childOf, options);

  try {
    // Declared ahead of the room load and the team, hence destroyed after them when an exception
    // leaves this block.
    std::vector<std::unique_ptr<ServerProcess>> spawned;
    ServerCpuSources cpuSources{!serverElsewhere, {}};
    for (const std::string& args : spawn) {
      spawned.push_back(std::make_unique<ServerProcess>(ProgramDir() + "/breachline-server", args));
      // Each server has to answer before the next is started, so the clients never connect to one
      // that is still coming up.
      spawned.back()->AwaitAnswer(kServerAnswerTimeout);
      cpuSources.pids.push_back(spawned.back()->pid());
      // An address given with --server is already in place and stays; otherwise the first spawned
      // server that has one wins.
      if (!options.server && spawned.back()->address()) options.server = spawned.back()->address();
    }
    if (!options.server && !spawned.empty())
      throw LoadError("None of the spawned servers has a --port of its own: say with --server where the clients go.");
    // Spawned servers and those named with --server-pid add up to one CPU figure.
    cpuSources.pids.insert(cpuSources.pids.end(), serverPids.begin(), serverPids.end());
    // Counts only this process's share of the clients; each child checks its own limit.
    EnsureFileLimit(options.rooms * kRoomSize);
    LoadClock clock;
    // Taken before the clients connect, so that it shows how busy the machine was without their
    // load.
    const LoadAverage before = ReadLoadAverage();
    ThreadWatch watch;
    options.serverClients = rooms * kRoomSize;  // every process's clients, when the server is in this one
    options.busyShare = busyAt / 100;
    options.connectRate = connectRate;
    RoomLoad room(clock, options, &watch);
    // Stops the spawned servers and says how each ended; true when all stopped as asked.
    auto stopServers = [&](LoadResult& result) {
      bool clean = true;
      for (const auto& s : spawned) {
        const int pid = s->pid();
        // Called before the result is combined with clean, so that a server that ended badly does
        // not keep the later ones from being stopped. An empty text means it ended as asked.
        std::string end = s->Stop(kServerStopTimeout);
        clean = clean && end.empty();
        result.spawned.push_back({s->command(), pid, end});
      }
      return clean;
    };
    if (!echo) {
      RunPlan plan;
      const int64_t setupFrom = clock.NowUs();
      std::unique_ptr<LoadTeam> team;
      if (ramp > 0) {
        // The ramp counts as warmup: with 30 s of ramp and 2 s of warmup, measuring begins 32 s
        // after the start, when the ramp is over. Ramp stands in for the Serve, Prepare and Start
        // of the other branch, and the plan it returns is the one used from here on.
        plan = room.Ramp(MakePlan(clock, hz, ramp + warmup, seconds), ramp);
      } else {
        // Comes before the children are started, because they need the address to connect to, also
        // when the server runs in this process.
        const bl::net::ServerAddress& at = room.Serve();
        if (processes > 1) {
          std::vector<std::vector<std::string>> children;
          // Starts at 1 because process 0 is this one. The children get no rate or durations,
          // since those reach them with the plan.
          for (int p = 1; p < processes; ++p)
            children.push_back({"--child", fmt::format("{}", clock.originNs()), "--rooms",
                                fmt::format("{}", shareOf(p)), "--threads", fmt::format("{}", threads), "--server",
                                fmt::format("{}:{}", at.host, at.port), "--region", region, "--log-level", logLevel});
          // Runs this same binary again, wherever it is installed.
          team = std::make_unique<LoadTeam>("/proc/self/exe", children);
        }
        // The children, already started, prepare at the same time as this process, which shortens
        // the setup.
        room.Prepare();
        if (team) team->AwaitReady(kTeamReadyTimeout);
        // Made only once everybody is ready, because the start is fixed 100 ms from now; an
        // earlier plan would have begun while slow children were still connecting.
        plan = MakePlan(clock, hz, warmup, seconds);
        // Sent before this process starts its own clients, so that the children get as much of the
        // 100 ms as possible.
        if (team) team->Start(plan);
        room.Start(plan);
      }
      // Connecting, creating and joining; with a ramp, the ramp itself.
      const double setupSeconds = static_cast<double>(clock.NowUs() - setupFrom) / 1e6;
      // Blocks until the measured window ends; the clients' own threads do the sending meanwhile.
      const WindowFigures figures = WatchWindow(clock, plan, watch, cpuSources);
      // The other processes first: a server in this one serves their last deliveries too.
      std::vector<LoadShare> shares;
      if (team) {
        // The wait covers what remains of the drain plus the grace: with 2 s left it is 62 s, and
        // if the drain is already over, the 60 s alone.
        const auto left = std::chrono::microseconds(std::max<int64_t>(0, plan.drainUntilUs - clock.NowUs()));
        shares = team->Collect(std::chrono::duration_cast<std::chrono::milliseconds>(left) + kTeamFinishGrace);
      }
      LoadResult result = room.Finish();
      if (team) AddShares(result, room.latency(), shares);
      result.serverCpu = figures.serverCpu;
      std::vector<ThreadUsage> usage = figures.usage;
      for (size_t i = 0; i < shares.size(); ++i)
        for (ThreadUsage u : shares[i].threadUsage) {
          u.name = fmt::format("p{} {}", i + 2, u.name);  // this process is the first
          usage.push_back(std::move(u));
        }
      // The servers stop only after all clients have finished, and before the result is written,
      // because it records how each of them ended.
      const bool clean = stopServers(result);
      const LoadAverage after = ReadLoadAverage();
      nlohmann::json line = ToJson(result);
      line.update(Machine(before, after));
      line["threadUsage"] = ThreadsJson(usage);
      line["setupSeconds"] = std::round(setupSeconds * 1000) / 1000;
      // Standard output gets this one line of JSON and the readable summary goes to standard
      // error, so the output can be piped into another program.
      std::cout << line.dump() << std::endl;
      std::cerr << HumanLine(result) << '\n'
                << fmt::format("setup {:.2f} s; ", setupSeconds) << ThreadsLine(usage) << "; "
                << LoadLine(before, after) << '\n';
      // The figures are printed even when a server ended badly; only the exit code tells a script.
      return clean ? 0 : 1;
    }
    EchoLoad bare(clock, RoomClient::SendBytes(), RoomClient::RelayBytes(), &watch);
    // Both loads are set up before the plan is made, since they share its start time.
    room.Prepare();
    bare.Prepare();
    // Side by side, so that whatever else the machine does weighs on both alike; a quarter
    // of a slot apart, so that they do not send at the same instants.
    const RunPlan plan = MakePlan(clock, hz, warmup, seconds);
    room.Start(plan);
    bare.Start(plan, 1.0 / (2 * kRoomSize));
    // No server CPU time is asked for: both servers run in this process, and its total could not
    // be split between them.
    const std::vector<ThreadUsage> usage = WatchWindow(clock, plan, watch, {}).usage;
    LoadResult roomResult = room.Finish();
    LoadResult echoResult = bare.Finish();
    const LoadAverage after = ReadLoadAverage();
    // A ratio above 1 means that the room server delivers later than the bare relay: 3 ms against
    // 2 ms gives 1.5.
    nlohmann::json line{{"roomServer", ToJson(roomResult)},
                        {"enetEcho", ToJson(echoResult)},
                        {"ratioP50", Ratio(roomResult.p50Ms, echoResult.p50Ms)},
                        {"ratioP99", Ratio(roomResult.p99Ms, echoResult.p99Ms)}};
    line.update(Machine(before, after));
    line["threadUsage"] = ThreadsJson(usage);
    std::cout << line.dump() << std::endl;
    std::cerr << HumanLine(roomResult) << '\n'
              << HumanLine(echoResult) << '\n'
              << fmt::format("room server / enet echo, delivery latency: p50 {:.2f}x, p99 {:.2f}x; ",
                             Ratio(roomResult.p50Ms, echoResult.p50Ms), Ratio(roomResult.p99Ms, echoResult.p99Ms))
              << LoadLine(before, after) << '\n'
              << ThreadsLine(usage) << '\n';
    return 0;
  } catch (const LoadError& e) {
    // Covers failures while setting up or running, such as too few open files or a server without
    // a port. Other exceptions are not caught here.
    std::cerr << e.what() << '\n';
    return 1;
  }
}
