#pragma once
// Opens web links in the desktop's browser through xdg-open. The link goes to the program as
// one argument of its own, never through a shell, and only http and https links are accepted,
// so a link from a data file or a peer cannot run commands or open local files.
#include <string>
#include <string_view>
#include <vector>

#include <sys/types.h>

namespace bl {

// True for an http:// or https:// link with a host and no spaces or control characters; on
// false, `why` (when given) says what is wrong in a whole sentence.
bool IsOpenableUrl(std::string_view url, std::string* why = nullptr);

class UrlLauncher {
 public:
  explicit UrlLauncher(std::string program = "xdg-open") : program_(std::move(program)) {}
  UrlLauncher(const UrlLauncher&) = delete;
  UrlLauncher& operator=(const UrlLauncher&) = delete;
  ~UrlLauncher();

  // Starts the program with the link and returns at once. The link must be openable.
  bool Launch(const std::string& url, std::string& error);
  // Collects the programs that have finished, so none is left a zombie.
  void Reap();
  size_t running() const { return children_.size(); }

 private:
  std::string program_;
  std::vector<pid_t> children_;
};

}  // namespace bl
