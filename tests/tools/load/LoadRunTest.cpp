// Short runs of the load tool end to end: every call is accounted for, through the room
// server and through the bare ENet relay alike.
#include <thread>

#include <gtest/gtest.h>

#include "tools/load/EchoLoad.h"
#include "tools/load/LoadError.h"
#include "tools/load/RoomLoad.h"

namespace bl::load {
namespace {

RunPlan ShortPlan(const LoadClock& clock) {
  RunPlan plan;
  plan.periodUs = 1e6 / 50;
  plan.startUs = clock.NowUs() + 20'000;
  plan.measured.fromUs = plan.startUs + 100'000;
  plan.measured.untilUs = plan.measured.fromUs + 300'000;
  plan.drainUntilUs = plan.measured.untilUs + 2'000'000;
  return plan;
}

void ExpectEveryCallDelivered(const LoadResult& r, size_t clients) {
  EXPECT_EQ(r.clients, clients);
  // 50 Hz for 0.3 s: about 15 calls per client; a busy machine may send a few late.
  EXPECT_GE(r.sent, clients * 10);
  EXPECT_EQ(r.expected, r.sent * 3);
  EXPECT_EQ(r.delivered, r.expected);
  EXPECT_EQ(r.samples, r.delivered);
  EXPECT_EQ(r.outOfOrder, 0u);
  EXPECT_EQ(r.unreadable, 0u);
  EXPECT_EQ(r.clientsLeft, 0u);
  EXPECT_GT(r.p50Ms, 0);
  EXPECT_LE(r.p50Ms, r.p99Ms);
  EXPECT_LE(r.p99Ms, r.maxMs);
}

TEST(LoadRun, RoomsOfFourThroughTheRoomServerOnTwoThreads) {
  LoadClock clock;
  RoomLoad run(clock, RoomLoadOptions{3, 2, std::nullopt, "local"});
  run.Prepare();
  run.Start(ShortPlan(clock));
  LoadResult r = run.Finish();
  ExpectEveryCallDelivered(r, 12);
  EXPECT_EQ(r.threads, 2);
  EXPECT_EQ(r.sendBytes, 64u);
  ASSERT_TRUE(r.serverCounts);
  EXPECT_EQ(r.serverCounts->overBudget, 0u);
  EXPECT_GE(r.serverCounts->messagesOut, r.delivered);
}

TEST(LoadRun, TheBareRelayMovesTheSameSizes) {
  LoadClock clock;
  EchoLoad run(clock, RoomClient::SendBytes(), RoomClient::RelayBytes());
  run.Prepare();
  run.Start(ShortPlan(clock));
  LoadResult r = run.Finish();
  ExpectEveryCallDelivered(r, 4);
  EXPECT_EQ(r.sendBytes, RoomClient::SendBytes());
  EXPECT_EQ(r.relayBytes, RoomClient::RelayBytes());
}

TEST(LoadRun, ARampDrivesTheRoomsThatGotInAndCountsTheRefusedOnes) {
  // Room for two rooms of four: the first thread's share gets in, the second's is refused.
  server::RoomServerConfig config;
  config.bindAddress = "127.0.0.1";
  config.port = 0;
  config.maxClients = 8;
  config.statusIntervalSeconds = 0;
  server::RoomServer server(config);
  std::thread serverThread([&server] { server.Run(); });
  LoadClock clock;
  LoadResult r;
  {
    RoomLoad run(clock, RoomLoadOptions{4, 2, net::ServerAddress{"127.0.0.1", server.port()}, "local"});
    RunPlan plan = ShortPlan(clock);
    plan.measured.fromUs += 600'000;  // after the ramp
    plan.measured.untilUs += 600'000;
    plan.drainUntilUs += 600'000;
    run.Ramp(plan, 0.5);
    r = run.Finish();
  }
  server.Stop();
  serverThread.join();
  ExpectEveryCallDelivered(r, 8);
  EXPECT_EQ(r.rooms, 2u);
  EXPECT_EQ(r.roomsOffered, 4u);
  EXPECT_EQ(r.clientsRefused, 8u);
  EXPECT_EQ(r.refusal, net::DisconnectSentence(net::DisconnectCode::Full));
  EXPECT_FALSE(r.rampIntoWindow);
  EXPECT_GT(r.ramp, 0.2);
}

TEST(LoadRun, AServerThatIsNotThereIsASentence) {
  LoadClock clock;
  // Nothing listens on port 9 of loopback (the discard service is long gone); short timeouts.
  RoomLoad run(clock, RoomLoadOptions{1, 1, net::ServerAddress{"127.0.0.1", 9}, "local", {300, 600}});
  try {
    run.Prepare();
    FAIL() << "Prepare should have failed.";
  } catch (const LoadError& e) {
    EXPECT_NE(std::string(e.what()).find("could not be reached"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace bl::load
