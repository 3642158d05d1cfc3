#pragma once
// A network namespace of the test's own, for the faults loopback cannot have: a veth pair joins
// it to the test's namespace (a /30 of 10.213.0.0/16, found free on this machine), and
// nftables inside it loses packets or cuts the pair off. Programs run inside through
// `ip netns exec`. Making namespaces needs root: Make() says why it could not, and the tests
// skip with that.
#include <netinet/in.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "integration/ChildProcess.h"

namespace bl::test {

class NetNamespaceError : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

class NetNamespace {
 public:
  // Nothing, with the reason in whyNot, where this process may not make namespaces. Throws
  // NetNamespaceError when it may but a step fails (a tool missing, say).
  static std::unique_ptr<NetNamespace> Make(std::string& whyNot);
  ~NetNamespace();  // the namespace and the pair go; stop what runs inside first
  NetNamespace(const NetNamespace&) = delete;
  NetNamespace& operator=(const NetNamespace&) = delete;

  const std::string& name() const { return name_; }
  const std::string& insideAddress() const { return insideAddress_; }    // the namespace's end
  const std::string& outsideAddress() const { return outsideAddress_; }  // the test's end

  // A program inside the namespace; its output goes to the file.
  std::unique_ptr<ChildProcess> Start(const std::vector<std::string>& argv, const std::filesystem::path& output) const;
  // Runs a command inside and returns what it said; throws when it fails.
  std::string Run(const std::vector<std::string>& argv) const;
  // The calling thread moves inside: sockets it opens from now on are the namespace's.
  void EnterOnThisThread() const;
  // A UDP port at the namespace's end of the pair, for raw sockets.
  sockaddr_in Inside(uint16_t port) const;

  // Faults on the pair, inside the namespace; each replaces the one before.
  void Lose(int percent);  // each packet in either direction dropped at random
  void Partition();        // every packet dropped, both ways
  // Every UDP packet dropped, both ways, but those from or to these ports at the test's end:
  // cuts one client off while the others play on. The kept ports are the others', since a
  // client that connects again does so from a new port, which stays cut off.
  void PartitionExcept(const std::vector<uint16_t>& outsidePorts);
  void Heal();             // nothing dropped
  // Packets the faults dropped since the namespace was made.
  uint64_t Dropped() const;

 private:
  NetNamespace(std::string name, std::string outsideLink, std::string insideLink, std::string subnet);
  // Drops what meets the condition on the pair (everything for ""); nothing for none.
  void SetDropRule(const std::optional<std::string>& condition);

  std::string name_;
  std::string outsideLink_;
  std::string insideLink_;
  std::string outsideAddress_;
  std::string insideAddress_;
};

}  // namespace bl::test
