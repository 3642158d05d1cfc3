/*
 * Passes datagrams between clients and a server from a single thread, keeping a copy of each
 * non-empty one before sending it on. The constructor binds the listening socket and learns its
 * port before the thread starts, so clients can be pointed at it at once. Run gives every client
 * address an upstream socket of its own, and an answer arriving there goes back to that client.
 * The copies are shared with the test's thread under mutex_.
 */
#include "integration/SniffingRelay.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "integration/LoopbackAddress.h"

namespace bl::test {

SniffingRelay::SniffingRelay(uint16_t serverPort) {
  listen_ = socket(AF_INET, SOCK_DGRAM, 0);
  // Port 0 lets the system pick a free one; getsockname then reads back which it was, in network
  // byte order.
  sockaddr_in any = LoopbackAddress(0);
  bind(listen_, reinterpret_cast<sockaddr*>(&any), sizeof any);
  socklen_t size = sizeof any;
  getsockname(listen_, reinterpret_cast<sockaddr*>(&any), &size);
  port_ = ntohs(any.sin_port);
  thread_ = std::thread([this, serverPort] { Run(serverPort); });
}

SniffingRelay::~SniffingRelay() {
  // Run sees the flag after at most one 5 ms poll. The join comes before the close, so the thread
  // never uses a closed socket.
  stop_ = true;
  thread_.join();
  close(listen_);
}

bool SniffingRelay::Saw(std::string_view bytes) const {
  std::lock_guard lock(mutex_);
  // Each datagram is searched by itself: bytes split across two of them are not found.
  return std::any_of(seen_.begin(), seen_.end(), [&](const std::vector<uint8_t>& d) {
    return std::search(d.begin(), d.end(), bytes.begin(), bytes.end()) != d.end();
  });
}

size_t SniffingRelay::datagrams() const {
  std::lock_guard lock(mutex_);
  return seen_.size();
}

void SniffingRelay::Run(uint16_t serverPort) {
  const sockaddr_in server = LoopbackAddress(serverPort);
  struct Client {
    sockaddr_in address;
    int upstream;  // its own socket towards the server, so that the server tells the clients apart
  };
  std::vector<Client> clients;
  // Larger than any UDP payload over IPv4, so no datagram is cut short.
  std::vector<uint8_t> buffer(65536);
  auto keep = [&](ssize_t n) {
    std::lock_guard lock(mutex_);
    seen_.emplace_back(buffer.begin(), buffer.begin() + n);
  };
  while (!stop_) {
    // Rebuilt every turn because clients can grow. The listening socket is entry 0, and entry i
    // belongs to clients[i - 1].
    std::vector<pollfd> fds{{listen_, POLLIN, 0}};
    for (const Client& c : clients) fds.push_back({c.upstream, POLLIN, 0});
    if (poll(fds.data(), fds.size(), 5) <= 0) continue;
    if (fds[0].revents & POLLIN) {
      sockaddr_in from{};
      socklen_t size = sizeof from;
      ssize_t n = recvfrom(listen_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &size);
      if (n > 0) {
        keep(n);
        auto it = std::find_if(clients.begin(), clients.end(), [&](const Client& c) {
          return c.address.sin_port == from.sin_port && c.address.sin_addr.s_addr == from.sin_addr.s_addr;
        });
        // A client added here has no entry in fds yet; its upstream socket is first polled on the
        // next turn.
        if (it == clients.end()) it = clients.insert(clients.end(), {from, socket(AF_INET, SOCK_DGRAM, 0)});
        sendto(it->upstream, buffer.data(), static_cast<size_t>(n), 0, reinterpret_cast<const sockaddr*>(&server),
               sizeof server);
      }
    }
    for (size_t i = 1; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      ssize_t n = recv(fds[i].fd, buffer.data(), buffer.size(), 0);
      if (n <= 0) continue;
      keep(n);
      const Client& c = clients[i - 1];
      sendto(listen_, buffer.data(), static_cast<size_t>(n), 0, reinterpret_cast<const sockaddr*>(&c.address),
             sizeof c.address);
    }
  }
  for (const Client& c : clients) close(c.upstream);
}

}  // namespace bl::test
