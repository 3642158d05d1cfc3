// What the room directory costs per heartbeat and per read: writing and reading the JSON of
// one rooms process's entry, by the number of rooms it holds.
#include <benchmark/benchmark.h>

#include <string>

#include "server/RoomDirectory.h"

namespace {

// The process, region and four workers are fixed, so the argument changes only the room list; zero
// rooms leaves it empty.
bl::server::DirectoryEntry Entry(int rooms) {
  bl::server::DirectoryEntry entry;
  entry.process = "rooms-a";
  entry.host = "10.0.0.7";
  entry.regions = {"eu"};
  for (uint16_t port = 7101; port < 7105; ++port) entry.workers.push_back({.port = port, .load = 0.4, .clients = 1000});
  for (int i = 0; i < rooms; ++i) {
    bl::server::DirectoryRoom room;
    room.lobby = "1.2.0\neu";
    room.name = room.listing.name = "Room " + std::to_string(i);
    // Deals the rooms out in turn over the four worker ports pushed above: room 5 gets 7101 + 5 %
    // 4 = 7102. Changing the worker range means changing the 4 here too.
    room.port = static_cast<uint16_t>(7101 + i % 4);
    room.listing.memberCount = 4;
    room.listing.maxPlayers = 4;
    room.listing.lobbyProperties = {{"level", std::string("SUBURBAN HOUSE")}, {"round", int32_t{3}}};
    // Rooms 0, 3, 6 and so on carry the 32 bytes, 34 of 100, so both kinds of room are measured.
    if (i % 3 == 0) room.passwordCheck.assign(32, 0xab);
    entry.rooms.push_back(std::move(room));
  }
  return entry;
}

void BM_EntryToJson(benchmark::State& state) {
  const auto entry = Entry(static_cast<int>(state.range(0)));
  size_t bytes = 0;
  for (auto _ : state) {
    const std::string json = bl::server::EntryToJson(entry);
    bytes = json.size();
    benchmark::DoNotOptimize(json.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_EntryToJson)->Arg(100)->Arg(2500)->Unit(benchmark::kMicrosecond);

void BM_EntryFromJson(benchmark::State& state) {
  // Built and serialised before the loop, so the timing covers parsing alone.
  const std::string json = bl::server::EntryToJson(Entry(static_cast<int>(state.range(0))));
  std::string error;
  for (auto _ : state) {
    auto entry = bl::server::EntryFromJson(json, error);
    // The rest of this pass still runs after a failure; the loop ends at its next check.
    if (!entry) state.SkipWithError(error.c_str());
    benchmark::DoNotOptimize(entry);
  }
}
BENCHMARK(BM_EntryFromJson)->Arg(100)->Arg(2500)->Unit(benchmark::kMicrosecond);

}  // namespace
