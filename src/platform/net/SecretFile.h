#pragma once
// A file of secret bytes (a server's keys), readable by its owner only.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bl::net {

// The file's bytes; when there is no such file yet, it is made (with its folder) from make().
// Nothing, and a sentence in error that names the file and `what` it holds, when it cannot be
// read or written or is not `size` bytes long.
std::optional<std::vector<uint8_t>> LoadOrCreateSecret(const std::filesystem::path& file, size_t size,
                                                       const std::function<std::vector<uint8_t>()>& make,
                                                       std::string_view what, std::string& error);

}  // namespace bl::net
