#pragma once
// The baseline run: one room's worth of bare ENet clients (four) and the echo server, with
// packets of the room server's sizes.
#include <memory>
#include <vector>

#include "tools/load/EchoClient.h"
#include "tools/load/EchoServer.h"
#include "tools/load/LoadRun.h"

namespace bl::load {

class EchoLoad : public LoadRun {
 public:
  EchoLoad(const LoadClock& clock, size_t sendBytes, size_t relayBytes, ThreadWatch* watch = nullptr);
  ~EchoLoad() override;

  void Prepare() override;

 protected:
  void Conclude(LoadResult& result) override;

 private:
  size_t sendBytes_;
  size_t relayBytes_;
  std::unique_ptr<EchoServer> server_;
  std::vector<std::unique_ptr<EchoClient>> clients_;
};

}  // namespace bl::load
