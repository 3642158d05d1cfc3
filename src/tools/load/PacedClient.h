#pragma once
// A client the client loop drives: it sends one call when its turn comes and is serviced
// whenever its socket has something to read.
#include <cstdint>

namespace bl::load {

class PacedClient {
 public:
  virtual ~PacedClient() = default;
  virtual int socketHandle() const = 0;
  // Stamps a call with now and sends it; it leaves at the next Service.
  virtual void Send(int64_t nowUs) = 0;
  // Reads what arrived (delivering it) and flushes what is queued.
  virtual void Service() = 0;
};

}  // namespace bl::load
