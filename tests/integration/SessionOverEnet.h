#pragma once
// Whole game clients (sessions with their consoles) on a real server over loopback, while the
// server turns on a thread of its own.
#include <memory>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "app/ClientSession.h"
#include "app/Console.h"
#include "integration/EnetNetwork.h"

namespace bl::test {

// The server turns on its own thread while the console waits on the test's.
class ServerThread {
 public:
  explicit ServerThread(server::RoomServer& server) : server_(server), thread_([&] { server_.Run(); }) {}
  ~ServerThread() { Halt(); }
  // No more turns: to its clients the server falls silent, as a crashed one would.
  void Halt() {
    server_.Stop();
    if (thread_.joinable()) thread_.join();
  }

 private:
  server::RoomServer& server_;
  std::thread thread_;
};

inline std::unique_ptr<ClientSession> Player(uint16_t port, const SessionOptions& options = {}) {
  std::string error;
  auto session = ClientSession::Start(
      options, std::make_unique<net::EnetLink>(net::ServerAddress{"127.0.0.1", port}, TestLinkOptions()), error);
  EXPECT_TRUE(session) << error;
  if (session) session->SetRealTime(true);
  return session;
}

inline nlohmann::json Say(ClientSession& session, const std::string& line) { return *session.console().Execute(line); }

}  // namespace bl::test
