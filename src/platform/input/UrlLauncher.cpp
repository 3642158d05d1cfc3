/*
 * Checks that a link is a web address and hands it to an external program as a child process.
 * Launch repeats the check itself, starts the program directly with the link as its single
 * argument, and keeps the process id. Reap later collects the children that have exited.
 */
#include "platform/input/UrlLauncher.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

extern char** environ;

namespace bl {
namespace {

constexpr size_t kMaxUrlLength = 2048;

// Only the text is folded, so the prefix must be given in lower case.
bool StartsWithIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

bool IsOpenableUrl(std::string_view url, std::string* why) {
  auto refuse = [&](std::string reason) {
    if (why) *why = std::move(reason);
    return false;
  };
  if (url.size() > kMaxUrlLength)
    return refuse(fmt::format("The link is {} characters long; at most {} are accepted.", url.size(), kMaxUrlLength));
  size_t rest = 0;
  if (StartsWithIgnoringCase(url, "https://"))
    rest = 8;
  else if (StartsWithIgnoringCase(url, "http://"))
    rest = 7;
  else
    return refuse(fmt::format("\"{}\" is not an http or https link; no other kind is opened.", url));
  // Unsigned bytes matter here: where char is signed, the bytes of non-ASCII characters would be
  // negative and be refused as control characters.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return refuse("The link contains a space or a control character.");
  if (rest >= url.size() || url[rest] == '/' || url[rest] == '?' || url[rest] == '#')
    return refuse(fmt::format("\"{}\" names no host.", url));
  return true;
}

UrlLauncher::~UrlLauncher() { Reap(); }

bool UrlLauncher::Launch(const std::string& url, std::string& error) {
  if (!IsOpenableUrl(url, &error)) return false;
  Reap();
  // The headless console owns standard output; the opener must not write into it.
  posix_spawn_file_actions_t files;
  posix_spawn_file_actions_init(&files);
  posix_spawn_file_actions_addopen(&files, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&files, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::string program = program_;
  std::string link = url;
  // The argument array needs writable strings, hence the local copies of both.
  char* argv[] = {program.data(), link.data(), nullptr};
  pid_t pid = 0;
  int rc = posix_spawnp(&pid, program.c_str(), &files, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&files);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (rc != 0) {
    error = fmt::format("\"{}\" could not be started to open the link: {}.", program_, std::strerror(rc));
    return false;
  }
  children_.push_back(pid);
  return true;
}

void UrlLauncher::Reap() {
  std::erase_if(children_, [](pid_t pid) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    // A result of 0 means the child still runs and its id is kept; ECHILD means there is nothing
    // left to wait for.
    return r == pid || (r < 0 && errno == ECHILD);
  });
}

}  // namespace bl
