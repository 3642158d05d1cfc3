// A run over several load processes: what a child hands back arrives whole, the figures of all
// add up, with the percentiles taken over every sample, and a child that fails fails the run.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "server/RoomServer.h"
#include "tools/load/CallStamp.h"
#include "tools/load/LoadError.h"
#include "tools/load/LoadTeam.h"
#include "tools/load/ServerProcess.h"

namespace bl::load {
namespace {

using ::testing::HasSubstr;

LatencyStats Samples(std::initializer_list<std::pair<int, int64_t>> runs) {
  LatencyStats stats;
  for (auto [count, us] : runs)
    for (int i = 0; i < count; ++i) stats.Add(us);
  return stats;
}

LoadResult Counts(size_t rooms, uint64_t sent, uint64_t delivered) {
  LoadResult r;
  r.rooms = r.roomsOffered = rooms;
  r.clients = rooms * kRoomSize;
  r.threads = 2;
  r.targetPerSecond = 20.0 * static_cast<double>(r.clients);
  r.sent = sent;
  r.expected = sent * (kRoomSize - 1);
  r.delivered = delivered;
  return r;
}

TEST(LoadShares, AddUpWithThePercentilesOfEverySample) {
  // The parent's deliveries are all fast and the child's all slow: averaging their own
  // percentiles would give 2 ms everywhere; over all samples p50 is the parent's and p99 the child's.
  LatencyStats parentLatency = Samples({{60, 1000}});
  LoadResult parent = Counts(2, 20, 60);
  SetLatency(parent, parentLatency);
  LoadResult child = Counts(1, 14, 40);
  child.outOfOrder = 1;
  child.clientsLeft = 2;
  child.clientsRefused = 4;
  child.refusal = "The server is full; try again later.";
  LatencyStats childLatency = Samples({{38, 3000}, {2, 7000}});
  SetLatency(child, childLatency);

  // The child's share goes through the bytes a child sends.
  std::string error;
  const std::vector<ThreadUsage> childThreads{{"room-clients0", 0.75, 0.125}, {"room-clients1", 0.5, 0}};
  std::optional<LoadShare> share = DecodeShare(EncodeShare(child, childLatency, childThreads), error);
  ASSERT_TRUE(share) << error;
  EXPECT_EQ(share->latency.count(), 40u);
  EXPECT_EQ(share->result.refusal, child.refusal);
  ASSERT_EQ(share->threadUsage.size(), 2u);
  EXPECT_EQ(share->threadUsage[0].name, "room-clients0");
  EXPECT_DOUBLE_EQ(share->threadUsage[0].onCpu, 0.75);
  EXPECT_DOUBLE_EQ(share->threadUsage[0].waitingForCpu, 0.125);
  EXPECT_EQ(share->threadUsage[1].name, "room-clients1");

  AddShares(parent, parentLatency, std::span(&*share, 1));
  EXPECT_EQ(parent.clients, 12u);
  EXPECT_EQ(parent.rooms, 3u);
  EXPECT_EQ(parent.threads, 4);
  EXPECT_EQ(parent.processes, 2);
  EXPECT_DOUBLE_EQ(parent.targetPerSecond, 240);
  EXPECT_EQ(parent.sent, 34u);
  EXPECT_EQ(parent.expected, 102u);
  EXPECT_EQ(parent.delivered, 100u);
  EXPECT_EQ(parent.outOfOrder, 1u);
  EXPECT_EQ(parent.clientsLeft, 2u);
  EXPECT_EQ(parent.clientsRefused, 4u);
  EXPECT_EQ(parent.refusal, child.refusal);
  EXPECT_EQ(parent.samples, 100u);
  EXPECT_DOUBLE_EQ(parent.p50Ms, 1.0);  // the 50th of 100: the parent's 60 come first
  EXPECT_DOUBLE_EQ(parent.p99Ms, 7.0);  // the 99th: one of the child's two slowest
  EXPECT_DOUBLE_EQ(parent.maxMs, 7.0);
}

TEST(LoadShares, BytesThatAreNoShareAreRefused) {
  LatencyStats latency = Samples({{3, 500}});
  const std::vector<uint8_t> good = EncodeShare(Counts(1, 1, 3), latency);
  auto cut = [&](size_t bytes) { return std::vector<uint8_t>(good.begin(), good.begin() + bytes); };
  std::vector<uint8_t> extra = good;
  extra.push_back(0);
  std::vector<uint8_t> notJson = good;
  notJson[4] = '[';
  // The same counts with a thread list that is no list.
  const std::string counts(good.begin() + 4, good.end() - 12);
  std::string noList = counts;
  noList.replace(noList.find("\"threadUsage\":[]"), 16, "\"threadUsage\":{}");
  std::string noName = counts;
  noName.replace(noName.find("\"threadUsage\":[]"), 16, "\"threadUsage\":[{\"onCpu\":1,\"waitingForCpu\":0}]");
  auto withCounts = [&](const std::string& text) {
    std::vector<uint8_t> bytes(4);
    const auto size = static_cast<uint32_t>(text.size());
    std::memcpy(bytes.data(), &size, 4);
    bytes.insert(bytes.end(), text.begin(), text.end());
    bytes.insert(bytes.end(), good.end() - 12, good.end());
    return bytes;
  };
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* error;
  } cases[] = {
      {"nothing", {}, "cut short"},
      {"half a length", cut(2), "cut short"},
      {"the counts cut", cut(10), "cut short"},
      {"a sample short", cut(good.size() - 4), "3 samples were announced and 8 bytes"},
      {"a byte too many", extra, "3 samples were announced and 13 bytes"},
      {"no object", notJson, "not the JSON object"},
      {"threads that are no list", withCounts(noList), "not the JSON object"},
      {"a thread without a name", withCounts(noName), "not the JSON object"},
  };
  std::string error;
  ASSERT_TRUE(DecodeShare(withCounts(counts), error)) << error;  // the splicing itself keeps a good share good
  for (const auto& c : cases) {
    std::string error;
    EXPECT_FALSE(DecodeShare(c.bytes, error)) << c.what;
    EXPECT_THAT(error, HasSubstr(c.error)) << c.what;
  }
}

// The tool's JSON line, and its exit status.
std::pair<nlohmann::json, int> RunTool(const std::string& arguments) {
  FILE* out = popen((std::string(BREACHLINE_LOAD_BINARY) + " " + arguments + " 2>/dev/null").c_str(), "r");
  if (!out) return {nullptr, -1};
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, out)) > 0;) text.append(buffer, n);
  const int status = pclose(out);
  return {nlohmann::json::parse(text, nullptr, false), WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

TEST(LoadTeam, TwoProcessesOfAFewRoomsCountEveryCallOfBoth) {
  auto [line, status] = RunTool("--processes 2 --rooms 3 --threads 1 --hz 50 --seconds 0.4 --warmup 0.1");
  ASSERT_EQ(status, 0);
  ASSERT_TRUE(line.is_object());
  EXPECT_EQ(line["processes"], 2);
  EXPECT_EQ(line["clients"], 12);
  EXPECT_EQ(line["threads"], 2);  // one in each
  const uint64_t sent = line["callsSent"];
  EXPECT_GE(sent, 12u * 15);  // 50 Hz for 0.4 s: 20 a client; a busy machine sends a few late
  EXPECT_EQ(line["callsExpected"], sent * 3);
  EXPECT_EQ(line["callsDelivered"], sent * 3);
  EXPECT_EQ(line["lost"], 0);
  EXPECT_EQ(line["clientsLeft"], 0);
  // Every delivery of both processes is a sample, not only the parent's.
  EXPECT_EQ(line["deliveryLatencyMs"]["samples"], sent * 3);
  EXPECT_LE(line["deliveryLatencyMs"]["p50"], line["deliveryLatencyMs"]["p99"]);
  EXPECT_EQ(line["serverCpu"]["of"], "in-process");
  EXPECT_GT(line["serverCpu"]["seconds"], 0);
  // The second process's client thread is there beside the first's, so that a reader sees
  // whether any of them was short of a CPU.
  std::vector<std::string> names;
  for (const auto& t : line["threadUsage"]) names.push_back(t["name"]);
  EXPECT_THAT(names, ::testing::IsSupersetOf({"room-clients0", "p2 room-clients0", "room-server"}));
}

TEST(LoadTeam, AChildThatCannotGetInFailsWithWhatItHeard) {
  server::RoomServerConfig config;
  config.bindAddress = "127.0.0.1";
  config.port = 0;
  config.maxClients = 2;  // a room of four does not fit
  config.statusIntervalSeconds = 0;
  server::RoomServer server(config);
  std::thread serverThread([&server] { server.Run(); });
  std::string error;
  try {
    LoadTeam team(BREACHLINE_LOAD_BINARY,
                  {{"--child", "0", "--rooms", "1", "--server", fmt::format("127.0.0.1:{}", server.port())}});
    team.AwaitReady(std::chrono::seconds(30));
  } catch (const LoadError& e) {
    error = e.what();
  }
  server.Stop();
  serverThread.join();
  EXPECT_THAT(error, HasSubstr("Load process 2 of 2"));
  EXPECT_THAT(error, HasSubstr(std::string(net::DisconnectSentence(net::DisconnectCode::Full))));
}

TEST(LoadTeam, AChildThatEndsWithoutAWordFailsWithHowItEnded) {
  const struct {
    std::string program;
    std::vector<std::string> args;
    const char* end;
  } cases[] = {
      {"/bin/sh", {"-c", "exit 3"}, "exited with status 3 before it was in its rooms"},
      {"/bin/sh", {"-c", "kill -9 $$"}, "was killed by signal 9"},
      {"/nonexistent/breachline-load", {}, "could not be started"},
  };
  for (const auto& c : cases) {
    try {
      LoadTeam team(c.program, {c.args});
      team.AwaitReady(std::chrono::seconds(10));
      ADD_FAILURE() << c.program << " was taken for ready";
    } catch (const LoadError& e) {
      EXPECT_THAT(e.what(), HasSubstr(c.end));
    }
  }
}

uint16_t FreeUdpPort() {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  bind(fd, reinterpret_cast<sockaddr*>(&address), size);
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  close(fd);
  return ntohs(address.sin_port);
}

TEST(ServerProcess, AnswersIsMeasuredAndStopsWhenAsked) {
  const std::string dataDir = ::testing::TempDir() + "load-server-" + std::to_string(getpid());
  const uint16_t port = FreeUdpPort();
  // Its workers on ports of the kernel's choosing: the ones after a free port need not be free.
  ServerProcess server(BREACHLINE_SERVER_BINARY,
                       fmt::format("--bind 127.0.0.1 --port {} --workers 2 --worker-port 0 --log-level warn --data-dir {}", port, dataDir));
  ASSERT_TRUE(server.address());
  EXPECT_EQ(*server.address(), (net::ServerAddress{"127.0.0.1", port}));
  server.AwaitAnswer(std::chrono::seconds(10));
  EXPECT_TRUE(ProcessCpuSeconds(server.pid()));
  EXPECT_EQ(server.Stop(std::chrono::seconds(5)), "");
}

TEST(ServerProcess, TheClientsGoWhereItsArgumentsSay) {
  const struct {
    const char* args;
    std::optional<net::ServerAddress> address;
  } cases[] = {
      {"--port 27970", net::ServerAddress{"127.0.0.1", 27970}},
      {"--bind 0.0.0.0 --port=27971", net::ServerAddress{"127.0.0.1", 27971}},
      {"--bind 10.1.2.3 --port 27972 --port 27973", net::ServerAddress{"10.1.2.3", 27973}},  // the last one counts
      {"--role rooms --port 27980 --workers 2", std::nullopt},  // reached through a lobby
      {"--port 0", std::nullopt},
      {"--log-level warn", std::nullopt},
  };
  for (const auto& c : cases) {
    ServerProcess server("/bin/true", c.args);  // only the arguments matter here
    EXPECT_EQ(server.address(), c.address) << c.args;
  }
  for (const char* bad : {"--port 70000", "--port x", "--role rooms --worker-port -1"})
    EXPECT_THROW(ServerProcess("/bin/true", bad), LoadError) << bad;
}

TEST(ProcessThreadWatch, ShowsTheThreadsThatRanAndLeavesTheIdleOut) {
  std::atomic<bool> stop = false;
  std::atomic<pid_t> spinner = 0;
  std::thread spin([&] {
    spinner = gettid();
    while (!stop) {
    }
  });
  while (spinner == 0) std::this_thread::yield();
  ProcessThreadWatch watch(getpid());
  watch.Mark();
  std::this_thread::sleep_for(std::chrono::milliseconds(200));  // this thread is the idle one
  const std::vector<ThreadUsage> usage = watch.Usage();
  stop = true;
  spin.join();
  ASSERT_EQ(usage.size(), 1u);
  EXPECT_THAT(usage[0].name, ::testing::StartsWith(fmt::format("server {}/{} ", getpid(), spinner.load())));
  EXPECT_GT(usage[0].onCpu + usage[0].waitingForCpu, 0.5);
  EXPECT_TRUE(ProcessThreadWatch(-1).Usage().empty());  // no such process
}

TEST(ServerProcess, OneThatEndsBeforeItAnswersIsASentence) {
  ServerProcess server(BREACHLINE_SERVER_BINARY, "--port 1 --no-such-option");
  try {
    server.AwaitAnswer(std::chrono::seconds(10));
    FAIL() << "It was taken for answering.";
  } catch (const LoadError& e) {
    EXPECT_THAT(e.what(), HasSubstr("exited with status 2 before it answered"));
  }
}

}  // namespace
}  // namespace bl::load
