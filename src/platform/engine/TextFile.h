#pragma once
// Reads a whole data file; every data format starts here, so the failure reads the same.
#include <optional>
#include <string>

namespace bl {

// The file's bytes, or nothing and "<path>: cannot be read."
std::optional<std::string> ReadTextFile(const std::string& path, std::string& error);

}  // namespace bl
