#pragma once
// A run spread over several load processes on one machine: the first starts the others, each
// with its share of the rooms, hands them one time plan when all are in their rooms, and adds
// up what they hand back. Each child has a Unix socket to its parent (its fd 3); one message
// kind byte, a 64-bit length and the bytes.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tools/load/ClientLoop.h"
#include "tools/load/LoadResult.h"

namespace bl::load {

// The descriptor a child finds its socket on.
constexpr int kTeamFd = 3;

class LoadTeam {
 public:
  // Starts one child per argument list: program with those arguments. Throws LoadError.
  LoadTeam(const std::string& program, const std::vector<std::vector<std::string>>& arguments);
  // Children still running are killed: a run that failed leaves nothing behind.
  ~LoadTeam();
  LoadTeam(const LoadTeam&) = delete;
  LoadTeam& operator=(const LoadTeam&) = delete;

  // Until every child is in its rooms; throws LoadError with the first one's reason when one fails.
  void AwaitReady(std::chrono::milliseconds timeout);
  void Start(const RunPlan& plan);
  // Every child's share, in order, once it has finished; throws LoadError as AwaitReady.
  std::vector<LoadShare> Collect(std::chrono::milliseconds timeout);

 private:
  struct Child {
    pid_t pid = -1;
    int fd = -1;
  };
  // The next message of each child, all waited on at once.
  std::vector<std::vector<uint8_t>> Await(uint8_t kind, const char* what, std::chrono::milliseconds timeout);
  [[noreturn]] void Failed(size_t child, const std::string& why);
  std::vector<Child> children_;
};

// The child's end.
class TeamLink {
 public:
  explicit TeamLink(int fd = kTeamFd) : fd_(fd) {}
  void Ready();
  // Waits for the parent's plan; throws LoadError when the parent went away.
  RunPlan AwaitPlan(std::chrono::milliseconds timeout);
  void Share(const LoadResult& result, const LatencyStats& latency, const std::vector<ThreadUsage>& usage);
  void Fail(const std::string& why);

 private:
  int fd_;
};

// How a share travels; nothing and the reason for bytes that are no share.
std::vector<uint8_t> EncodeShare(const LoadResult& result, const LatencyStats& latency,
                                 const std::vector<ThreadUsage>& usage = {});
std::optional<LoadShare> DecodeShare(std::span<const uint8_t> bytes, std::string& error);

}  // namespace bl::load
