/*
 * Starts programs with fork and exec and collects their exit status and output, through a pipe for
 * RunCommand and through a file for ChildProcess. Both go through Spawn, which turns a failed exec
 * into an exception in the parent. ChildProcess stores the wait status the first time waitpid
 * yields it; from then on Signal, Wait and the destructor leave the pid alone.
 */
#include "integration/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <linux/close_range.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace bl::test {
namespace {

using namespace std::chrono_literals;

// Starts argv with its standard output and error on `out`. The child keeps none of the test's
// other descriptors (its ENet sockets above all), and dies with the test: a test that crashes
// leaves no server behind.
pid_t Spawn(const std::vector<std::string>& argv, int out) {
  if (argv.empty()) throw ChildProcessError("No program was given to start.");
  std::vector<char*> args;
  // The pointers borrow argv's strings, and the array is complete before the fork because the
  // child must not allocate.
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  int failed[2];  // the child's errno when exec fails; closed by a successful exec
  if (pipe2(failed, O_CLOEXEC) != 0) throw ChildProcessError(std::string("pipe failed: ") + std::strerror(errno) + ".");
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only async-signal-safe calls from here to exec.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);  // the test died before the line above
    dup2(out, STDOUT_FILENO);
    dup2(out, STDERR_FILENO);
    // Marks the descriptors instead of closing them: failed[1] must stay writable in case exec
    // fails.
    close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
    execvp(args[0], args.data());
    const int error = errno;
    (void)!write(failed[1], &error, sizeof error);
    _exit(127);
  }
  // With this copy open, the read below would never reach end of file after a successful exec.
  close(failed[1]);
  if (pid < 0) {
    close(failed[0]);
    throw ChildProcessError("Could not start " + CommandLine(argv) + ": " + std::strerror(errno) + ".");
  }
  int error = 0;
  ssize_t n;
  while ((n = read(failed[0], &error, sizeof error)) < 0 && errno == EINTR) {
  }
  close(failed[0]);
  // A whole int is the child's errno, such as ENOENT for an unknown program; a successful exec
  // gives n == 0. The failed child is reaped here, since no caller gets its pid.
  if (n == sizeof error) {
    waitpid(pid, nullptr, 0);
    throw ChildProcessError("Could not start " + CommandLine(argv) + ": " + std::strerror(error) + ".");
  }
  return pid;
}

int WaitBlocking(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace

std::string CommandLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const std::string& a : argv) line += (line.empty() ? "" : " ") + a;
  return line;
}

CommandResult RunCommand(const std::vector<std::string>& argv) {
  int pipeFds[2];
  if (pipe2(pipeFds, O_CLOEXEC) != 0) throw ChildProcessError(std::string("pipe failed: ") + std::strerror(errno) + ".");
  pid_t pid = -1;
  try {
    pid = Spawn(argv, pipeFds[1]);
  } catch (...) {
    close(pipeFds[0]);
    close(pipeFds[1]);
    throw;
  }
  // Spawn's child has its own duplicates; with this one left open the loop below would never read
  // 0.
  close(pipeFds[1]);
  CommandResult result;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(pipeFds[0], buffer, sizeof buffer);
    if (n > 0) {
      result.output.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(pipeFds[0]);
  // Comes after the pipe is drained: a child with more output than the pipe holds would block in
  // write and never exit.
  const int status = WaitBlocking(pid);
  result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return result;
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, std::filesystem::path outputFile)
    : outputFile_(std::move(outputFile)) {
  const int out = open(outputFile_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (out < 0) throw ChildProcessError("Could not write " + outputFile_.string() + ": " + std::strerror(errno) + ".");
  try {
    pid_ = Spawn(argv, out);
  } catch (...) {
    close(out);
    throw;
  }
  close(out);
}

ChildProcess::~ChildProcess() {
  // Running() also reaps a child that has already ended.
  if (!Running()) return;
  Signal(SIGTERM);
  if (Wait(5s)) return;
  Signal(SIGKILL);
  status_ = WaitBlocking(pid_);
}

void ChildProcess::Signal(int signal) const {
  // Once reaped, the pid may belong to another process.
  if (!status_) kill(pid_, signal);
}

// Polls every 5 ms. waitpid comes before the clock check, so a patience of 0 still looks once,
// which Running() relies on.
std::optional<int> ChildProcess::Wait(std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  while (!status_) {
    int status = 0;
    const pid_t done = waitpid(pid_, &status, WNOHANG);
    if (done == pid_) {
      status_ = status;
    } else if (std::chrono::steady_clock::now() >= end) {
      break;
    } else {
      std::this_thread::sleep_for(5ms);
    }
  }
  return status_;
}

std::string ChildProcess::Output() const {
  std::ifstream in(outputFile_, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Searches the whole file anew each round, so text written before the call or in several pieces is
// found too.
bool ChildProcess::WaitForOutput(const std::string& text, std::chrono::milliseconds patience) {
  const auto end = std::chrono::steady_clock::now() + patience;
  for (;;) {
    if (Output().find(text) != std::string::npos) return true;
    if (!Running() || std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(10ms);
  }
}

}  // namespace bl::test
