/*
 * Reads a whole file as raw bytes into a string, or returns nothing and sets an error that names
 * the path.
 */
#include "platform/engine/TextFile.h"

#include <fstream>
#include <sstream>

#include <fmt/format.h>

namespace bl {

std::optional<std::string> ReadTextFile(const std::string& path, std::string& error) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  if (in) text << in.rdbuf();
  // Copying an empty file sets the fail state on text, not on in, so it still counts as read.
  if (!in || in.bad()) {
    error = fmt::format("{}: cannot be read.", path);
    return std::nullopt;
  }
  return text.str();
}

}  // namespace bl
