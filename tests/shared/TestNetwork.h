#pragma once
// The clients of a behaviour test and what joins them: the in-process hub, or a room server
// over ENet on loopback. A behaviour test written against this holds on both. Delays and
// exact frame counts exist only on the hub; tests that need them stay hub-only.
#include <chrono>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/World.h"

namespace bl::test {

using namespace std::chrono_literals;

class TestNetwork {
 public:
  virtual ~TestNetwork() = default;

  // A client world with a network service and the Counter template, its nick name set, not
  // yet connected. The network owns it.
  virtual World& AddClient(const std::string& nick) = 0;
  // Runs frames of every client (and the server) until done() holds. Patience is game time
  // on the hub (frames at the fixed frame time, so the run is the same every time) and real
  // time over ENet. False when done() never held.
  virtual bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds patience) = 0;
  // The client's connection dies without a goodbye: the client hears that it lost the
  // connection, the others hear that it left once the server notices.
  virtual void Drop(World& client) = 0;
};

// A transport for value-parameterised tests.
struct TransportParam {
  std::string name;  // in the test's name: "Hub", "Enet"
  std::function<std::unique_ptr<TestNetwork>()> make;
};

// Each test binary that compiles the shared behaviour tests defines this: the transports it
// runs them over.
std::vector<TransportParam> Transports();

// gtest prints the name, not the bytes.
inline void PrintTo(const TransportParam& p, std::ostream* os) { *os << p.name; }

}  // namespace bl::test
