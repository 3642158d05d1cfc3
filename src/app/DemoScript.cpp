/*
 * Finds a demo's script by name, and on failure builds an error that lists the demos there are.
 */
#include "app/DemoScript.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>
#include <fmt/ranges.h>

namespace bl {

std::optional<std::filesystem::path> DemoScript(const std::filesystem::path& gameData, std::string_view name,
                                                std::string& error) {
  if (name.empty()) name = kDefaultDemo;
  // A plain name keeps the lookup inside demos/.
  const bool plain = std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
  const std::filesystem::path folder = gameData / "demos";
  std::filesystem::path script = folder / (std::string(name) + ".txt");
  std::error_code ec;
  // A name that is not plain is never looked up on disk and ends in the same error as an unknown
  // one.
  if (plain && std::filesystem::is_regular_file(script, ec)) return script;
  // The set sorts the names, as directory order is unspecified; with ec, a missing folder gives
  // "none" instead of throwing.
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".txt") names.insert(entry.path().stem().string());
  error = fmt::format("There is no demo \"{}\"; the demos are {}.", name,
                      names.empty() ? std::string("none") : fmt::format("{}", fmt::join(names, ", ")));
  return std::nullopt;
}

}  // namespace bl
