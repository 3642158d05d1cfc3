// breachline-load: rooms of four game clients against a room server, each client sending a
// call to all at a steady rate; it reports how many arrived and how late. docs/load-testing.md
// is the guide.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <ctime>
#include <iostream>
#include <thread>

#include <CLI/CLI.hpp>
#include <enet/enet.h>
#include <fmt/format.h>

#include "platform/engine/Log.h"
#include "tools/load/EchoLoad.h"
#include "tools/load/LoadError.h"
#include "tools/load/RoomLoad.h"

namespace {

using namespace bl::load;

// ENet's peer limit, less the room server's spare slots.
constexpr size_t kMaxInProcessClients = ENET_PROTOCOL_MAXIMUM_PEER_ID - 16;
constexpr double kMaxHz = 100;          // the server lets a connection send 200 messages a second
constexpr int64_t kLeadInUs = 100'000;  // between the last setup step and the first send
constexpr int64_t kDrainUs = 2'000'000;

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
  const rlim_t needed = static_cast<rlim_t>(clients) + 64;
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur >= needed) return;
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

double Ratio(double a, double b) { return b > 0 ? a / b : 0; }

// The main thread has nothing else to do meanwhile: it reads the threads' CPU time over the window.
std::vector<ThreadUsage> WatchWindow(const LoadClock& clock, const RunPlan& plan, ThreadWatch& watch) {
  auto sleepUntil = [&](int64_t us) {
    int64_t left = us - clock.NowUs();
    if (left > 0) std::this_thread::sleep_for(std::chrono::microseconds(left));
  };
  sleepUntil(plan.measured.fromUs);
  watch.Mark();
  sleepUntil(plan.measured.untilUs);
  return watch.Usage();
}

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
  line.pop_back();
  return line;
}

}  // namespace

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
  double busyAt = 100 * bl::server::LoadMeterConfig{}.busyShare;
  double connectRate = bl::server::DatagramFilterConfig{}.requestsPerSecond;
  cli.add_option("--rooms", rooms, "Rooms of four clients.")->capture_default_str();
  cli.add_option("--hz", hz, "Calls each client sends per second.")->capture_default_str();
  cli.add_option("--seconds", seconds, "How long the measured part lasts.")->capture_default_str();
  cli.add_option("--warmup", warmup, "Sending before the measured part, not counted.")->capture_default_str();
  cli.add_option("--threads", threads, "Client threads; the server has its own.")->capture_default_str();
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
  cli.add_option("--log-level", logLevel, "trace, debug, info, warn, error or off.")->capture_default_str();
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
  if (echo && server) return fail("--echo runs both servers in this process; it cannot be combined with --server.");
  if (echo && cli.count("--rooms") && rooms != 1)
    return fail("--echo compares one room of four clients with the bare relay; leave --rooms out.");
  if (echo) rooms = 1;
  if (rooms < 1) return fail("--rooms must be at least 1.");
  if (!server && rooms * kRoomSize > kMaxInProcessClients)
    return fail(
        fmt::format("--rooms must be at most {} with the server in this process (ENet's limit of peers), not {}.",
                    kMaxInProcessClients / kRoomSize, rooms));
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
  for (const char* option : {"--busy-at", "--connect-rate"})
    if (server && cli.count(option))
      return fail(fmt::format("{} sets the server in this process; a server given with --server has its own.", option));
  if (threads < 1 || threads > 64) return fail(fmt::format("--threads must be from 1 to 64, not {}.", threads));
  if (region.empty() || region.size() > bl::net::limits::kName)
    return fail(fmt::format("--region must be a region code of 1 to {} characters.", bl::net::limits::kName));

  try {
    EnsureFileLimit(rooms * kRoomSize);
    LoadClock clock;
    const LoadAverage before = ReadLoadAverage();
    ThreadWatch watch;
    RoomLoadOptions options{rooms, threads, server, region};
    options.busyShare = busyAt / 100;
    options.connectRate = connectRate;
    RoomLoad room(clock, options, &watch);
    if (!echo) {
      RunPlan plan;
      const int64_t setupFrom = clock.NowUs();
      if (ramp > 0) {
        plan = room.Ramp(MakePlan(clock, hz, ramp + warmup, seconds), ramp);
      } else {
        room.Prepare();
        plan = MakePlan(clock, hz, warmup, seconds);
        room.Start(plan);
      }
      // Connecting, creating and joining; with a ramp, the ramp itself.
      const double setupSeconds = static_cast<double>(clock.NowUs() - setupFrom) / 1e6;
      const std::vector<ThreadUsage> usage = WatchWindow(clock, plan, watch);
      LoadResult result = room.Finish();
      const LoadAverage after = ReadLoadAverage();
      nlohmann::json line = ToJson(result);
      line.update(Machine(before, after));
      line["threadUsage"] = ThreadsJson(usage);
      line["setupSeconds"] = std::round(setupSeconds * 1000) / 1000;
      std::cout << line.dump() << std::endl;
      std::cerr << HumanLine(result) << '\n'
                << fmt::format("setup {:.2f} s; ", setupSeconds) << ThreadsLine(usage) << "; " << LoadLine(before, after)
                << '\n';
      return 0;
    }
    EchoLoad bare(clock, RoomClient::SendBytes(), RoomClient::RelayBytes(), &watch);
    room.Prepare();
    bare.Prepare();
    // Side by side, so that whatever else the machine does weighs on both alike; a quarter
    // of a slot apart, so that they do not send at the same instants.
    const RunPlan plan = MakePlan(clock, hz, warmup, seconds);
    room.Start(plan);
    bare.Start(plan, 1.0 / (2 * kRoomSize));
    const std::vector<ThreadUsage> usage = WatchWindow(clock, plan, watch);
    LoadResult roomResult = room.Finish();
    LoadResult echoResult = bare.Finish();
    const LoadAverage after = ReadLoadAverage();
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
    std::cerr << e.what() << '\n';
    return 1;
  }
}
