#pragma once
// The baseline server: bare ENet, no protocol, no rooms. Whatever a client sends goes, with
// the sender's number in front, to every other client, reliably on channel 0 - the same
// fan-out and flags as the room server's relay of a call to all, with nothing of ours between.
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

struct _ENetHost;
struct _ENetPeer;
struct _ENetEvent;

namespace bl::load {

class ThreadWatch;

class EchoServer {
 public:
  // Binds to 127.0.0.1 on a free port; throws LoadError. relayBytes: the size of every
  // packet it sends (padded, so that the baseline moves as many bytes as the room server).
  EchoServer(size_t relayBytes, ThreadWatch* watch);
  ~EchoServer();
  EchoServer(const EchoServer&) = delete;
  EchoServer& operator=(const EchoServer&) = delete;

  uint16_t port() const { return port_; }
  // Clients connected now; safe from any thread.
  size_t connected() const { return connected_.load(std::memory_order_relaxed); }
  void Start();
  void Stop();

 private:
  void Run();
  void Handle(_ENetEvent& e);

  _ENetHost* host_ = nullptr;
  uint16_t port_ = 0;
  size_t relayBytes_;
  ThreadWatch* watch_;
  std::vector<_ENetPeer*> peers_;
  std::atomic<size_t> connected_{0};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace bl::load
