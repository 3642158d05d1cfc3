#pragma once
// A redis-server of the test's own on a free loopback port, with nothing saved to disk. It can
// be stopped (as by a crash) and started again on the same port, and dies with the test
// process. Tests that need one derive from RedisTest, which skips them only when Debian's
// redis-server is not installed.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace bl::test {

class RedisServer {
 public:
  static std::optional<std::filesystem::path> Executable() {
    const char* path = std::getenv("PATH");
    std::string_view dirs = path ? path : "/usr/bin:/bin";
    while (!dirs.empty()) {
      const size_t colon = dirs.find(':');
      const std::filesystem::path candidate = std::filesystem::path(dirs.substr(0, colon)) / "redis-server";
      if (::access(candidate.c_str(), X_OK) == 0) return candidate;
      dirs = colon == std::string_view::npos ? std::string_view{} : dirs.substr(colon + 1);
    }
    return std::nullopt;
  }

  RedisServer() : executable_(Executable().value()) {
    // Another test may take the free port between our look and Redis's bind: try a few.
    for (int attempt = 0; attempt < 5 && !pid_; ++attempt) {
      port_ = FreePort();
      Launch();
    }
    if (!pid_) throw std::runtime_error("redis-server did not start on a loopback port");
  }
  ~RedisServer() { Stop(); }
  RedisServer(const RedisServer&) = delete;
  RedisServer& operator=(const RedisServer&) = delete;

  uint16_t port() const { return port_; }
  std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

  // As a crash would: no goodbye to its clients, and everything it held is gone.
  void Stop() {
    if (!pid_) return;
    ::kill(*pid_, SIGKILL);
    ::waitpid(*pid_, nullptr, 0);
    pid_.reset();
  }
  void Start() {
    for (int attempt = 0; attempt < 20 && !pid_; ++attempt) Launch();
    if (!pid_) throw std::runtime_error("redis-server did not start again on port " + std::to_string(port_));
  }

  // One command over a connection of its own; the reply as Redis wrote it, less the line end
  // ("+OK", ":42", "-ERR ...") or the bulk text itself.
  std::string Command(const std::vector<std::string>& args) const {
    std::string request = "*" + std::to_string(args.size()) + "\r\n";
    for (const auto& arg : args) request += "$" + std::to_string(arg.size()) + "\r\n" + arg + "\r\n";
    const int fd = Connect();
    if (fd < 0) return "(not connected)";
    std::string reply;
    if (::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        reply.append(buffer, static_cast<size_t>(n));
        if (Complete(reply)) break;
      }
    }
    ::close(fd);
    const size_t end = reply.find("\r\n");
    if (reply.starts_with('$') && end != std::string::npos) {
      if (reply.starts_with("$-1")) return "(nil)";
      return reply.substr(end + 2, std::stoul(reply.substr(1, end - 1)));
    }
    return reply.substr(0, end);
  }

 private:
  // Below the kernel's range for outgoing connections, so that no client of another test
  // takes the port while this server is down for a restart.
  static uint16_t FreePort() {
    std::random_device seed;
    std::uniform_int_distribution<int> pick(20000, 32000);
    for (;;) {
      const auto port = static_cast<uint16_t>(pick(seed));
      const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in address{};
      address.sin_family = AF_INET;
      address.sin_port = htons(port);
      address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      const bool free = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
      ::close(fd);
      if (free) return port;
    }
  }

  static bool Complete(const std::string& reply) {
    const size_t end = reply.find("\r\n");
    if (end == std::string::npos) return false;
    if (!reply.starts_with('$') || reply.starts_with("$-1")) return true;
    return reply.size() >= end + 2 + std::stoul(reply.substr(1, end - 1)) + 2;
  }

  int Connect() const {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port_);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
      ::close(fd);
      return -1;
    }
    return fd;
  }

  // Starts redis-server and waits until it answers; leaves pid_ empty when it exited instead
  // (its port was taken).
  void Launch() {
    const std::string port = std::to_string(port_);
    const std::vector<std::string> args{executable_.string(), "--port", port, "--bind", "127.0.0.1", "--save", "",
                                        "--appendonly", "no", "--daemonize", "no"};
    std::vector<char*> argv;
    for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    const pid_t parent = ::getpid();
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      if (::getppid() != parent) ::_exit(1);
      const int null = ::open("/dev/null", O_RDWR);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
    if (pid < 0) return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (std::chrono::steady_clock::now() < deadline) {
      if (::waitpid(pid, nullptr, WNOHANG) == pid) return;
      if (Command({"PING"}) == "+PONG") {
        pid_ = pid;
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
  }

  std::filesystem::path executable_;
  uint16_t port_ = 0;
  std::optional<pid_t> pid_;
};

class RedisTest : public testing::Test {
 protected:
  void SetUp() override {
    if (!RedisServer::Executable())
      GTEST_SKIP() << "redis-server is not installed; scripts/install-deps installs it.";
    redis_.emplace();
  }
  RedisServer& redis() { return *redis_; }

 private:
  std::optional<RedisServer> redis_;
};

}  // namespace bl::test
