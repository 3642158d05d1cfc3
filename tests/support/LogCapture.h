#pragma once
// Records what the game's logger emits while it lives, for tests that check which warnings
// were given and how often.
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

  // The texts at warning level or above, oldest first: what a default run shows.
  std::vector<std::string> Warnings() const {
    std::vector<std::string> out;
    for (const auto& message : sink_->last_raw())
      if (message.level >= spdlog::level::warn) out.emplace_back(message.payload.data(), message.payload.size());
    return out;
  }

 private:
  std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
};

}  // namespace bl::test
