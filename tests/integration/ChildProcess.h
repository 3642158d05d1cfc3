#pragma once
// Programs the tests start beside themselves: the server's own binary, and the tools (ip,
// nft) that make its surroundings. No shell in between, so arguments need no quoting.
#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace bl::test {

class ChildProcessError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct CommandResult {
  int exitCode = -1;   // -1 when it did not exit by itself (a signal)
  std::string output;  // standard output and error together
  bool ok() const { return exitCode == 0; }
};

// Runs argv[0] (looked up on PATH) to its end; throws ChildProcessError when it cannot start.
CommandResult RunCommand(const std::vector<std::string>& argv);

// "ip netns add x" etc., for messages.
std::string CommandLine(const std::vector<std::string>& argv);

// A program that runs while the test does; standard output and error go to a file.
class ChildProcess {
 public:
  // Throws ChildProcessError when it cannot start.
  ChildProcess(const std::vector<std::string>& argv, std::filesystem::path outputFile);
  // Asks it to end (SIGTERM) and waits; a process that ignores that is killed.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  void Signal(int signal) const;
  // Waits up to `patience` for it to end; its wait status (as waitpid gives it), or nothing.
  std::optional<int> Wait(std::chrono::milliseconds patience);
  bool Running() { return !Wait(std::chrono::milliseconds(0)); }
  // What it wrote so far.
  std::string Output() const;
  // Waits until its output holds the text; false when it ended or the time ran out first.
  bool WaitForOutput(const std::string& text, std::chrono::milliseconds patience);

 private:
  pid_t pid_ = -1;
  std::optional<int> status_;
  std::filesystem::path outputFile_;
};

}  // namespace bl::test
