/*
 * Turns the counts and latency samples of a run into its figures, and those into a JSON object or
 * a line of text. SetLatency fills in the percentiles; AddShares pools the samples of the other
 * load processes and then calls it, so for a run spread over processes it has to come before
 * either output. LoadResult holds no rates per second achieved and no ratios: ToJson and HumanLine
 * derive them through the same helpers, which give 0 instead of dividing by zero. Optional parts,
 * such as the server's counts and CPU time, show up only when they were set.
 */
#include "tools/load/LoadResult.h"

#include <cmath>
#include <cstdlib>

#include <fmt/format.h>

namespace bl::load {

// getloadavg may deliver fewer than three values; then all three become -1, so a caller never gets
// a mix of real and missing ones. Values are rounded to two decimals: 1.238 becomes 123.8, then
// 124, then 1.24.
LoadAverage ReadLoadAverage() {
  LoadAverage load{-1, -1, -1};
  if (getloadavg(load.data(), 3) != 3) return {-1, -1, -1};
  for (double& l : load) l = std::round(l * 100) / 100;
  return load;
}

// Takes latency by non-const reference because PercentileMs and MaxMs are not const. With no
// samples the percentiles are 0.
void SetLatency(LoadResult& r, LatencyStats& latency) {
  r.samples = latency.count();
  r.p50Ms = latency.PercentileMs(50);
  r.p99Ms = latency.PercentileMs(99);
  r.maxMs = latency.MaxMs();
}

// latency is taken by value: the copy grows with every share while the caller's own samples stay
// as they were. What is a setting and not a count (hz, seconds, warmup, ramp, transport) keeps the
// value r already has.
void AddShares(LoadResult& r, LatencyStats latency, std::span<const LoadShare> shares) {
  for (const LoadShare& s : shares) {
    const LoadResult& share = s.result;
    r.clients += share.clients;
    r.rooms += share.rooms;
    r.roomsOffered += share.roomsOffered;
    r.clientsRefused += share.clientsRefused;
    // One refusal text is enough: this process's own if it has one, else the first found in the
    // order of the shares.
    if (r.refusal.empty()) r.refusal = share.refusal;
    r.threads += share.threads;
    r.processes += share.processes;
    r.targetPerSecond += share.targetPerSecond;
    r.sent += share.sent;
    r.delivered += share.delivered;
    r.expected += share.expected;
    r.outOfOrder += share.outOfOrder;
    r.unreadable += share.unreadable;
    r.clientsLeft += share.clientsLeft;
    // A share's own percentiles are passed over, since percentiles of parts cannot be added or
    // averaged into that of the whole; only its samples count.
    latency.Merge(s.latency);
  }
  SetLatency(r, latency);
}

namespace {
double PerSecond(uint64_t n, double seconds) { return seconds > 0 ? static_cast<double>(n) / seconds : 0; }
double Ratio(uint64_t a, uint64_t b) { return b ? static_cast<double>(a) / static_cast<double>(b) : 0; }
// The server's CPU seconds over the window per 1000 clients.
double CpuPerThousand(const LoadResult& r) {
  // 6 CPU seconds for 1500 clients are 6 / 1.5 = 4 s per 1000 clients. Without a CPU figure or
  // without clients the answer is 0.
  return r.serverCpu && r.clients ? r.serverCpu->seconds / (static_cast<double>(r.clients) / 1000) : 0;
}
// To a number of decimals, so that the JSON shows 0.345 and not 0.34500000000000003.
double Round(double v, double scale) { return std::round(v * scale) / scale; }
}  // namespace

nlohmann::json ToJson(const LoadResult& r) {
  // deliveredOfExpected is left unrounded, so that a few losses in a million still show. The
  // counts are unsigned, so lost is held at 0 when more was delivered than expected; the plain
  // difference would wrap to a huge number.
  nlohmann::json j{
      {"transport", r.transport},
      {"server", r.server},
      {"clients", r.clients},
      {"rooms", r.rooms},
      {"roomsOffered", r.roomsOffered},
      {"ramp", Round(r.ramp, 1000)},
      {"rampIntoWindow", r.rampIntoWindow},
      {"clientsRefused", r.clientsRefused},
      {"hz", r.hz},
      {"seconds", r.seconds},
      {"warmup", r.warmup},
      {"threads", r.threads},
      {"processes", r.processes},
      {"sendBytes", r.sendBytes},
      {"relayBytes", r.relayBytes},
      {"callsTargetPerSecond", r.targetPerSecond},
      {"callsSent", r.sent},
      {"callsSentPerSecond", Round(PerSecond(r.sent, r.seconds), 10)},
      {"callsDelivered", r.delivered},
      {"callsDeliveredPerSecond", Round(PerSecond(r.delivered, r.seconds), 10)},
      {"callsExpected", r.expected},
      {"deliveredOfExpected", Ratio(r.delivered, r.expected)},
      {"lost", r.expected > r.delivered ? r.expected - r.delivered : 0},
      {"outOfOrder", r.outOfOrder},
      {"unreadable", r.unreadable},
      {"clientsLeft", r.clientsLeft},
      {"deliveryLatencyMs",
       {{"p50", Round(r.p50Ms, 1000)},
        {"p99", Round(r.p99Ms, 1000)},
        {"max", Round(r.maxMs, 1000)},
        {"samples", r.samples}}},
  };
  // The keys from here on are present only when there is something to tell, so a reader of the
  // JSON has to allow for their absence.
  if (!r.refusal.empty()) j["refusal"] = r.refusal;
  if (r.serverCounts) {
    const ServerCounts& s = *r.serverCounts;
    j["serverCounts"] = {{"messagesIn", s.messagesIn},  {"messagesOut", s.messagesOut}, {"overBudget", s.overBudget},
                         {"malformed", s.malformed},    {"cutOff", s.cutOff},           {"lost", s.lost},
                         {"refusedBusy", s.refusedBusy}};
  }
  if (r.serverCpu) {
    const double perThousand = CpuPerThousand(r);
    // CPU seconds per second of window are cores in use: 4 s per 1000 clients over a 10 s window
    // are 0.4 cores.
    j["serverCpu"] = {{"of", r.serverCpu->of},
                      {"seconds", Round(r.serverCpu->seconds, 1000)},
                      {"perThousandClients", Round(perThousand, 1000)},
                      {"coresPerThousandClients", Round(r.seconds > 0 ? perThousand / r.seconds : 0, 10000)}};
  }
  if (!r.spawned.empty()) {
    j["spawnedServers"] = nlohmann::json::array();
    for (const SpawnedServer& s : r.spawned)
      j["spawnedServers"].push_back(
          {{"command", s.command}, {"pid", s.pid}, {"end", s.end.empty() ? "stopped" : s.end}});
  }
  return j;
}

// The figures come first, then a clause for each thing that departed from the plan. The one on the
// send rate comes in below 95% of the target: 3600 calls/s sent of 4000 asked for reads as 90%. A
// target of 0 never gets there, as no rate is below 0, so the division by it is not reached.
std::string HumanLine(const LoadResult& r) {
  std::string line = fmt::format(
      "{}: {} clients in {} rooms at {:g} Hz for {:g} s ({} thread{}{}): sent {:.0f} calls/s, delivered {:.0f} "
      "calls/s, "
      "{}/{} delivered ({:.4f}%); delivery latency (send to each other member's receipt) p50 {:.3f} ms, p99 {:.3f} ms, "
      "max {:.3f} ms",
      r.transport, r.clients, r.rooms, r.hz, r.seconds, r.threads, r.threads == 1 ? "" : "s",
      r.processes > 1 ? fmt::format(" in {} processes", r.processes) : "", PerSecond(r.sent, r.seconds),
      PerSecond(r.delivered, r.seconds), r.delivered, r.expected, 100.0 * Ratio(r.delivered, r.expected), r.p50Ms,
      r.p99Ms, r.maxMs);
  if (r.serverCpu && r.clients)
    line += fmt::format("; server CPU ({}) {:.2f} s over the window: {:.3f} s or {:.3f} cores per 1000 clients",
                        r.serverCpu->of, r.serverCpu->seconds, CpuPerThousand(r),
                        r.seconds > 0 ? CpuPerThousand(r) / r.seconds : 0);
  // Rooms that stayed out are the reason the two counts differ, and the refusal text quoted is the
  // single one that was kept.
  if (r.roomsOffered != r.rooms)
    line += fmt::format("; {} of {} rooms offered{} got in, {} clients were refused: \"{}\"", r.rooms, r.roomsOffered,
                        r.ramp > 0 ? fmt::format(" over {:g} s", r.ramp) : "", r.clientsRefused, r.refusal);
  if (r.rampIntoWindow) line += "; THE RAMP TOOK LONGER THAN ITS TIME AND RAN INTO THE MEASURED WINDOW";
  // Below the asked rate the server had less to do than the figures claim: say so.
  if (PerSecond(r.sent, r.seconds) < 0.95 * r.targetPerSecond)
    line += fmt::format("; THE CLIENTS SENT ONLY {:.0f}% OF THE {:.0f} CALLS/S ASKED FOR (client threads too slow)",
                        100 * PerSecond(r.sent, r.seconds) / r.targetPerSecond, r.targetPerSecond);
  if (r.outOfOrder || r.unreadable || r.clientsLeft)
    line += fmt::format("; {} out of order, {} unreadable, {} clients left their rooms", r.outOfOrder, r.unreadable,
                        r.clientsLeft);
  // Only losses bring this clause in. refusedBusy neither triggers it nor is named in it; it is
  // found in the JSON alone.
  if (r.serverCounts &&
      (r.serverCounts->overBudget || r.serverCounts->malformed || r.serverCounts->cutOff || r.serverCounts->lost))
    line += fmt::format("; the server dropped {} over budget and {} malformed, cut off {}, lost {}",
                        r.serverCounts->overBudget, r.serverCounts->malformed, r.serverCounts->cutOff,
                        r.serverCounts->lost);
  for (const SpawnedServer& s : r.spawned)
    if (!s.end.empty()) line += fmt::format("; THE SERVER \"{}\" (PID {}) {}", s.command, s.pid, s.end);
  return line;
}

}  // namespace bl::load
