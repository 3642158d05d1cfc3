#pragma once
// Records the warnings the game's logger emits while it lives, for tests that check a
// warning is given exactly once.
#include <memory>
#include <string>
#include <vector>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "platform/engine/Log.h"

namespace bl::test {

class LogCapture {
 public:
  LogCapture() : sink_(std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(256)) {
    log::Logger().sinks().push_back(sink_);
  }
  ~LogCapture() { std::erase(log::Logger().sinks(), sink_); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const auto& m : sink_->last_raw())
      if (m.level >= spdlog::level::warn) out.emplace_back(m.payload.data(), m.payload.size());
    return out;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace bl::test
