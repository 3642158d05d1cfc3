#pragma once
// The UDP address of a port on this machine's loopback, for the tests' raw sockets.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdint>

namespace bl::test {

inline sockaddr_in LoopbackAddress(uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return address;
}

}  // namespace bl::test
