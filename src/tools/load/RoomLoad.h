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
  // Of the server in this process. serverClients: how many it takes, 0 for this run's own (more
  // when other load processes use it too).
  size_t serverClients = 0;
  double busyShare = server::LoadMeterConfig{}.busyShare;
  double connectRate = server::DatagramFilterConfig{}.requestsPerSecond;
};

class RoomLoad : public LoadRun {
 public:
  RoomLoad(const LoadClock& clock, RoomLoadOptions options, ThreadWatch* watch = nullptr);
  ~RoomLoad() override;

  // Starts the server in this process, if there is to be one, and says where the clients go.
  // Prepare and Ramp do it when it has not been done. Throws LoadError.
  const net::ServerAddress& Serve();
  void Prepare() override;
  // The rooms come in one client thread's share after another, evenly over `seconds`, each
  // share sending from the moment it is in while the next connects: the load rises as the
  // server admits it. Rooms the server refuses stay out and are counted; sending ends with
  // plan's window. In place of Prepare and Start; returns the plan, its times moved on by as
  // long as making the clients took.
  RunPlan Ramp(const RunPlan& plan, double seconds);

 protected:
  void Conclude(LoadResult& result) override;

 private:
  void MakeClients();
  // Connects the rooms' clients and puts them in their rooms, a wave of rooms at a time, and
  // drives those that got in.
  // With refusalsCount, a refusal leaves its room out; otherwise it ends the run.
  void Admit(const std::vector<size_t>& rooms, bool refusalsCount);
  // One wave of those rooms, with the clients of the earlier ones (which it adds the driven ones to).
  void AdmitWave(const std::vector<size_t>& rooms, std::vector<RoomClient*>& earlier, bool refusalsCount);
  void StopServer();
  // Steps the given clients until done holds; false when the time ran out.
  bool Pump(std::span<RoomClient* const> clients, const std::function<bool()>& done, std::chrono::milliseconds timeout,
            bool refusalsCount);
  [[noreturn]] void Fail(const std::string& what, std::span<RoomClient* const> clients,
                         const std::function<bool(const RoomClient&)>& ok);

  RoomLoadOptions options_;
  std::unique_ptr<server::RoomServer> server_;
  std::thread serverThread_;
  net::ServerAddress address_;
  bool served_ = false;
  std::string roomPrefix_;
  std::vector<std::unique_ptr<RoomClient>> clients_;
  std::vector<bool> driven_;  // by client: in a room that got in
  double ramp_ = 0;           // how long the ramp took
  bool rampIntoWindow_ = false;
  size_t clientsRefused_ = 0;
  std::string refusal_;
};

}  // namespace bl::load
