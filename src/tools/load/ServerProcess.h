#pragma once
// A breachline-server the tool starts for a run, stops at its end, and whose CPU time it reads
// (any process's, from /proc/PID/stat).
#include <sys/types.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "platform/net/EnetLink.h"

namespace bl::load {

// The CPU time a process has used so far, all its threads; nothing when it is gone.
std::optional<double> ProcessCpuSeconds(pid_t pid);

class ServerProcess {
 public:
  // Starts program with the arguments (split at spaces); its output goes to this process's
  // standard error, so that standard output keeps only the figures. Throws LoadError.
  ServerProcess(const std::string& program, const std::string& arguments);
  ~ServerProcess();  // stops it, if Stop has not
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  // Where clients go to it, from its --port (and --bind); nothing without a port of its own
  // or for a rooms process (--role rooms), whose workers clients reach through a lobby.
  const std::optional<net::ServerAddress>& address() const { return address_; }
  // Until an ENet connection to its port (a rooms process: its first worker's) is answered; a
  // server without one only has to keep running for a second. Throws LoadError when it ends or does not answer in time.
  void AwaitAnswer(std::chrono::milliseconds timeout);
  // SIGTERM, then SIGKILL if it has not ended within the timeout. Empty when it stopped as
  // asked; otherwise a sentence about how it ended.
  std::string Stop(std::chrono::milliseconds timeout);

  pid_t pid() const { return pid_; }
  const std::string& command() const { return command_; }

 private:
  std::string command_;
  pid_t pid_ = -1;
  std::optional<net::ServerAddress> address_;
  std::optional<net::ServerAddress> probe_;
};

}  // namespace bl::load
