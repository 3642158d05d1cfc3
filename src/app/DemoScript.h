#pragma once
// The demo scripts of the data folder's demos/: `--demo NAME` plays demos/NAME.txt.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace bl {

inline constexpr std::string_view kDefaultDemo = "walkthrough";

// The script of the demo of that name (the walk-through for an empty name), or nothing with
// the reason in `error`: a name that is not a plain file name, or no such demo.
std::optional<std::filesystem::path> DemoScript(const std::filesystem::path& gameData, std::string_view name,
                                                std::string& error);

}  // namespace bl
