/*
 * Starts a server as a child process, finds out when it is up, and ends it. The constructor reads
 * the ports from the arguments to learn where clients go and which address to probe, then forks
 * and executes the program. AwaitAnswer tries ENet connections until one succeeds, and Stop asks
 * with a signal before it kills. The process id ties these together: whoever reaps the child sets
 * it to -1, so that no later call waits for or signals an id the system may have given to another
 * process.
 */
#include "tools/load/ServerProcess.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include <fmt/format.h>

#include "tools/load/LoadError.h"

namespace bl::load {

namespace {
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// Short, so that a server still starting is asked again soon.
constexpr net::EnetLinkOptions kProbeLink{250, 500};
// How long a server with no port of its own to ask must keep running to count as started.
constexpr auto kSettle = 1000ms;

// Splits at any white space and knows no quotes, so an argument cannot itself hold a space.
std::vector<std::string> Split(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> out;
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// The value of --name V or --name=V; the last one counts, as with the server's own parser.
std::optional<std::string> OptionOf(const std::vector<std::string>& args, const std::string& name) {
  // For "--port 1 --port=2" this gives "2". A bare name at the very end has no value and is passed
  // over.
  std::optional<std::string> value;
  for (size_t i = 0; i < args.size(); ++i) {
    if (args[i] == name && i + 1 < args.size()) value = args[i + 1];
    if (args[i].starts_with(name + "=")) value = args[i].substr(name.size() + 1);
  }
  return value;
}

std::string EndOf(int status) {
  if (WIFEXITED(status)) return fmt::format("exited with status {}", WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return fmt::format("was killed by signal {} ({})", WTERMSIG(status), strsignal(WTERMSIG(status)));
  return fmt::format("ended with wait status {}", status);
}
}  // namespace

std::optional<double> ProcessCpuSeconds(pid_t pid) {
  std::ifstream in(fmt::format("/proc/{}/stat", pid));
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // The name in parentheses may hold spaces and parentheses itself: count from the last ')'.
  const size_t end = stat.rfind(')');
  if (end == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(end + 1));
  std::string skipped;
  // The first word after the parenthesis is field 3, so eleven words are skipped to reach field
  // 14.
  for (int field = 3; field < 14; ++field) fields >> skipped;  // utime and stime are the 14th and 15th
  unsigned long long user = 0;
  unsigned long long system = 0;
  if (!(fields >> user >> system)) return std::nullopt;
  // Both times are in clock ticks: 250 ticks at 100 a second are 2.5 s.
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

ServerProcess::ServerProcess(const std::string& program, const std::string& arguments) {
  const std::vector<std::string> args = Split(arguments);
  command_ = fmt::format("breachline-server {}", fmt::join(args, " "));
  auto portOf = [&](const std::string& option) -> std::optional<uint16_t> {
    std::optional<std::string> text = OptionOf(args, option);
    if (!text) return std::nullopt;
    int value = 0;
    // The text must be used up by the number, so "80x" is refused just as 70000 is. An option that
    // is absent is no error and gives nothing.
    std::istringstream in(*text);
    if (!(in >> value) || !in.eof() || value < 0 || value > 65535)
      throw LoadError(fmt::format("\"{}\": {} must be a port number, not \"{}\".", command_, option, *text));
    return static_cast<uint16_t>(value);
  };
  std::string host = OptionOf(args, "--bind").value_or("0.0.0.0");
  if (host == "0.0.0.0") host = "127.0.0.1";  // every interface: loopback is one of them
  const std::optional<uint16_t> port = portOf("--port");
  const std::optional<uint16_t> workerPort = portOf("--worker-port");
  if (OptionOf(args, "--role") == "rooms") {
    // Only workers, for a lobby elsewhere: the first one is asked, and no client goes there first.
    const uint16_t first = workerPort ? *workerPort : port && *port != 0 && *port < 65535 ? *port + 1 : 0;
    if (first != 0) probe_ = net::ServerAddress{host, first};
  } else if (port && *port != 0) {
    address_ = probe_ = net::ServerAddress{host, *port};
  }
  // Built before the fork, because the child of a process with several threads should not allocate
  // memory. The pointers lead into program and args, which live until execv has copied them.
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t parent = getpid();
  pid_ = fork();
  if (pid_ < 0) throw LoadError(fmt::format("\"{}\" could not be started: {}.", command_, std::strerror(errno)));
  if (pid_ == 0) {
    if (dup2(STDERR_FILENO, STDOUT_FILENO) < 0) _exit(127);
    prctl(PR_SET_PDEATHSIG, SIGTERM);  // no server outlives a load tool that crashed
    // The parent may have died before prctl took effect, and then no signal would come. A changed
    // parent id shows that.
    if (getppid() != parent) _exit(127);
    execv(program.c_str(), argv.data());
    // Reached only when execv failed. AwaitAnswer reads 127 as a server that could not be started;
    // _exit keeps the child from running the parent's exit handlers.
    _exit(127);
  }
}

ServerProcess::~ServerProcess() {
  if (pid_ > 0) Stop(2s);
}

void ServerProcess::AwaitAnswer(std::chrono::milliseconds timeout) {
  const auto deadline = Clock::now() + (probe_ ? timeout : std::min<std::chrono::milliseconds>(timeout, kSettle));
  auto ended = [&] {
    int status = 0;
    // WNOHANG makes this a look, not a wait: it returns at once while the server is still running.
    if (waitpid(pid_, &status, WNOHANG) != pid_) return;
    pid_ = -1;
    throw LoadError(fmt::format("\"{}\" {} before it answered{}.", command_, EndOf(status),
                                WIFEXITED(status) && WEXITSTATUS(status) == 127 ? " (it could not be started)" : ""));
  };
  if (!probe_) {
    while (Clock::now() < deadline) {
      ended();
      std::this_thread::sleep_for(10ms);
    }
    ended();
    return;
  }
  if (!net::EnsureEnet()) throw LoadError("ENet could not be initialised.");
  std::vector<net::Link::Event> events;
  while (Clock::now() < deadline) {
    ended();
    // A fresh link for each attempt: one that is lost ends the inner loop, and the next pass asks
    // again until the deadline.
    net::EnetLink probe(*probe_, kProbeLink);
    if (!probe.Open("")) throw LoadError(fmt::format("No ENet host could be made to ask \"{}\".", command_));
    for (bool lost = false; !lost && Clock::now() < deadline;) {
      events.clear();
      probe.Poll(events);
      for (const net::Link::Event& e : events) {
        if (e.kind == net::Link::Event::Kind::Connected) return;  // the probe's goodbye follows
        if (e.kind == net::Link::Event::Kind::Lost) lost = true;
      }
      std::this_thread::sleep_for(5ms);
    }
  }
  // A server that ended during the last attempt is reported with its exit status and not as one
  // that did not answer.
  ended();
  throw LoadError(fmt::format("\"{}\" did not answer on {}:{} within {:g} s.", command_, probe_->host, probe_->port,
                              static_cast<double>(timeout.count()) / 1000));
}

std::string ServerProcess::Stop(std::chrono::milliseconds timeout) {
  if (pid_ <= 0) return "had ended already";
  int status = 0;
  // Looked at before any signal is sent, so that a server that ended by itself is told apart from
  // one that ended because it was asked.
  if (waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    return fmt::format("{} during the run", EndOf(status));
  }
  kill(pid_, SIGTERM);
  const auto deadline = Clock::now() + timeout;
  while (Clock::now() < deadline) {
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? "" : fmt::format("{} when asked to stop", EndOf(status));
    }
    std::this_thread::sleep_for(10ms);
  }
  kill(pid_, SIGKILL);
  // This wait may block: SIGKILL cannot be caught or ignored, and waiting leaves no zombie behind.
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return fmt::format("did not stop within {:g} s of SIGTERM and was killed",
                     static_cast<double>(timeout.count()) / 1000);
}

}  // namespace bl::load
