#pragma once
// Everything the game logs while it lives, at every level, as text, and nothing on the
// terminal: for the tests that read the server's log lines.
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <spdlog/sinks/ostream_sink.h>

#include "platform/engine/Log.h"

namespace bl::test {

class LogText {
 public:
  LogText() : usual_(log::Logger().sinks()), level_(log::GetLevel()) {
    log::Logger().sinks() = {std::make_shared<spdlog::sinks::ostream_sink_mt>(text_)};
    log::SetLevel(log::Level::Trace);
  }
  ~LogText() {
    log::SetLevel(level_);
    log::Logger().sinks() = usual_;
  }
  LogText(const LogText&) = delete;
  LogText& operator=(const LogText&) = delete;
  std::string text() const { return text_.str(); }
  size_t Count(const std::string& part) const {
    const std::string all = text();
    size_t n = 0;
    for (size_t at = all.find(part); at != std::string::npos; at = all.find(part, at + 1)) ++n;
    return n;
  }

 private:
  std::ostringstream text_;
  std::vector<spdlog::sink_ptr> usual_;
  log::Level level_;
};

}  // namespace bl::test
