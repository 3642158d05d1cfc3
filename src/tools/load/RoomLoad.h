#pragma once
// The run against the room server: rooms of four game clients, each a world with a network
// service over ENet. The server runs in this process on its own thread, or elsewhere.
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/EnetLink.h"
#include "server/RoomServer.h"
#include "tools/load/LoadRun.h"
#include "tools/load/RoomClient.h"

namespace bl::load {

struct RoomLoadOptions {
  size_t rooms = 1;
  int threads = 1;
  std::optional<net::ServerAddress> server;  // none: a server in this process
  std::string region = "local";
  net::EnetLinkOptions link{};  // the game's own timeouts unless a test wants shorter ones
};

class RoomLoad : public LoadRun {
 public:
  RoomLoad(const LoadClock& clock, RoomLoadOptions options, ThreadWatch* watch = nullptr);
  ~RoomLoad() override;

  void Prepare() override;

 protected:
  void Conclude(LoadResult& result) override;

 private:
  void StartServer();
  void StopServer();
  // Steps the given clients until done holds; false when the time ran out.
  bool Pump(std::span<const std::unique_ptr<RoomClient>> clients, const std::function<bool()>& done,
            std::chrono::milliseconds timeout);
  [[noreturn]] void Fail(const std::string& what, std::span<const std::unique_ptr<RoomClient>> clients,
                         const std::function<bool(const RoomClient&)>& ok);

  RoomLoadOptions options_;
  std::unique_ptr<server::RoomServer> server_;
  std::thread serverThread_;
  net::ServerAddress address_;
  std::string roomPrefix_;
  std::vector<std::unique_ptr<RoomClient>> clients_;
};

}  // namespace bl::load
