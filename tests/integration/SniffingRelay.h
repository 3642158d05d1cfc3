#pragma once
// A UDP relay on loopback between clients and a server that keeps a copy of every datagram
// either way, as a sniffer on the wire would see them. Its thread stops with it.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace bl::test {

class SniffingRelay {
 public:
  explicit SniffingRelay(uint16_t serverPort);
  ~SniffingRelay();
  SniffingRelay(const SniffingRelay&) = delete;
  SniffingRelay& operator=(const SniffingRelay&) = delete;

  uint16_t port() const { return port_; }
  // Whether any datagram so far, either way, holds these bytes.
  bool Saw(std::string_view bytes) const;
  size_t datagrams() const;

 private:
  void Run(uint16_t serverPort);

  int listen_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  std::vector<std::vector<uint8_t>> seen_;
  std::thread thread_;
};

}  // namespace bl::test
