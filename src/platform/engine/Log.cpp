/*
 * Holds one process-wide spdlog logger, built on first use, and translates between its levels and
 * the game's own Level in both directions.
 */
#include "platform/engine/Log.h"

#include <spdlog/sinks/stdout_sinks.h>

namespace bl::log {

spdlog::logger& Logger() {
  static spdlog::logger logger = [] {
    spdlog::logger l("breachline", std::make_shared<spdlog::sinks::stderr_sink_mt>());
    l.set_pattern("[%l] %v");
    l.set_level(spdlog::level::warn);
    return l;
  }();
  return logger;
}

void SetLevel(Level level) {
  // Indexed by the numeric value of Level, so the entries must keep the order of that enum:
  // Level::Warn is 3 and picks warn.
  static constexpr spdlog::level::level_enum kLevels[] = {
      spdlog::level::trace, spdlog::level::debug, spdlog::level::info,
      spdlog::level::warn,  spdlog::level::err,   spdlog::level::off};
  Logger().set_level(kLevels[static_cast<int>(level)]);
}

Level GetLevel() {
  switch (Logger().level()) {
    case spdlog::level::trace: return Level::Trace;
    case spdlog::level::debug: return Level::Debug;
    case spdlog::level::info: return Level::Info;
    case spdlog::level::warn: return Level::Warn;
    // Level has no counterpart for critical, so it reads back as Error, the nearest one.
    case spdlog::level::err:
    case spdlog::level::critical: return Level::Error;
    default: return Level::Off;
  }
}

std::optional<Level> ParseLevel(std::string_view text) {
  static constexpr std::pair<std::string_view, Level> kNames[] = {
      {"trace", Level::Trace}, {"debug", Level::Debug}, {"info", Level::Info},
      {"warn", Level::Warn},   {"error", Level::Error}, {"off", Level::Off}};
  for (const auto& [name, level] : kNames)
    if (name == text) return level;
  return std::nullopt;
}

}  // namespace bl::log
