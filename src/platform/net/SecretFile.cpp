/*
 * Returns a secret of exactly size bytes, read from the file or, when there is none yet, taken
 * from make() and stored first. A failure on either path gives nullopt and a sentence in error.
 */
#include "platform/net/SecretFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <sodium.h>

namespace bl::net {

std::optional<std::vector<uint8_t>> LoadOrCreateSecret(const std::filesystem::path& file, size_t size,
                                                       const std::function<std::vector<uint8_t>()>& make,
                                                       std::string_view what, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::exists(file, ec)) {
    std::filesystem::create_directories(file.parent_path(), ec);
    std::vector<uint8_t> bytes = make();
    // Made readable by its owner only before the secret goes in.
    int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL, S_IRUSR | S_IWUSR);
    // O_EXCL also ends up here when another process made the file after the check above, so its
    // secret is not overwritten. The bytes from make() are wiped before their memory is freed.
    if (fd < 0) {
      sodium_memzero(bytes.data(), bytes.size());
      error = fmt::format("The {} file {} cannot be made: {}.", what, file.string(), std::strerror(errno));
      return std::nullopt;
    }
    // Bytes of the wrong length are not written at all, and a short write counts as a failure.
    const bool written = bytes.size() == size && ::write(fd, bytes.data(), size) == static_cast<ssize_t>(size);
    ::close(fd);
    if (!written) {
      sodium_memzero(bytes.data(), bytes.size());
      // A partial file left behind would be refused as damaged at the next start.
      std::filesystem::remove(file, ec);
      error = fmt::format("The {} file {} cannot be written.", what, file.string());
      return std::nullopt;
    }
    return bytes;
  }
  std::ifstream in(file, std::ios::binary);
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (!in.good() && !in.eof()) {
    error = fmt::format("The {} file {} cannot be read.", what, file.string());
    return std::nullopt;
  }
  if (bytes.size() != size) {
    sodium_memzero(bytes.data(), bytes.size());
    error = fmt::format("The {} file {} is damaged ({} bytes, not {}); remove it and a new one is made.", what,
                        file.string(), bytes.size(), size);
    return std::nullopt;
  }
  return bytes;
}

}  // namespace bl::net
