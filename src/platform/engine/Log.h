#pragma once
// The game's logger. Everything goes to standard error so that the headless console can keep
// standard output for its JSON lines. The default level is "warn": a normal run prints nothing
// but warnings and errors.
#include <optional>
#include <string_view>

#include <fmt/format.h>
#include <spdlog/logger.h>

namespace bl::log {

enum class Level { Trace, Debug, Info, Warn, Error, Off };

spdlog::logger& Logger();
void SetLevel(Level level);
Level GetLevel();
// "trace", "debug", "info", "warn", "error" or "off"; nothing for any other text.
std::optional<Level> ParseLevel(std::string_view text);

template <class... A>
void Trace(fmt::format_string<A...> format, A&&... args) {
  Logger().trace(format, std::forward<A>(args)...);
}
template <class... A>
void Debug(fmt::format_string<A...> format, A&&... args) {
  Logger().debug(format, std::forward<A>(args)...);
}
template <class... A>
void Info(fmt::format_string<A...> format, A&&... args) {
  Logger().info(format, std::forward<A>(args)...);
}
template <class... A>
void Warn(fmt::format_string<A...> format, A&&... args) {
  Logger().warn(format, std::forward<A>(args)...);
}
template <class... A>
void Error(fmt::format_string<A...> format, A&&... args) {
  Logger().error(format, std::forward<A>(args)...);
}

}  // namespace bl::log
