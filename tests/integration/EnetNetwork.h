#pragma once
// The shared behaviour tests' clients over ENet on loopback: a room server pumped on the
// test's thread, with the short timeouts of the loopback tests.
#include <memory>
#include <vector>

#include "server/RoomServer.h"
#include "shared/TestNetwork.h"

namespace bl::test {

class DroppableLink;

class EnetNetwork : public TestNetwork {
 public:
  EnetNetwork();
  ~EnetNetwork() override;

  World& AddClient(const std::string& nick) override;
  bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) override;
  void Drop(World& client) override;

 private:
  void Turn();

  std::unique_ptr<server::RoomServer> server_;
  std::vector<std::unique_ptr<World>> worlds_;
  std::vector<DroppableLink*> links_;  // owned by the worlds' services, in the same order
};

}  // namespace bl::test
