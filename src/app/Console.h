#pragma once
// The headless console: one command per line in, one JSON object per line out. It is both a
// developer tool and the way integration tests and benchmarks drive the game, so every
// command answers, and a bad line gets an error object, never a crash.
//
//   frames 10
//   dump "House/Door1"
//   call "House/Door1" KickDoor 3
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace bl {

class World;

class Console {
 public:
  // Thrown by a handler to answer with an error; the message is a whole sentence.
  struct Error {
    std::string message;
  };
  using Args = std::vector<nlohmann::json>;
  using Handler = std::function<nlohmann::json(const Args&)>;

  explicit Console(World& world);

  void Register(std::string name, std::string usage, std::string help, Handler handler);
  // Runs one line and returns its answer; empty lines and '#' comments give nothing.
  std::optional<nlohmann::json> Execute(std::string_view line);
  // Runs every line of the stream, writing one answer per line. Returns false once a
  // command asked to quit.
  bool Run(std::istream& in, std::ostream& out);
  // The same, each line going to the console `target` gives at that moment, so that a command
  // can hand the following ones to another console.
  static bool Run(std::istream& in, std::ostream& out, const std::function<Console&()>& target);
  // The same from a file descriptor (a terminal or a pipe). While no whole line is there and
  // the target runs in real time (online), its frames go on, so that the connection lives and
  // the world answers as it waits for the player.
  static bool RunLive(int fd, std::ostream& out, const std::function<Console&()>& target);
  // A quit command, or the game's own quit button.
  bool quitRequested() const;
  // Frames then take at least their frame time of wall-clock time, so that a headless client
  // can talk to a real server.
  void SetRealTime(bool realTime) { realTime_ = realTime; }
  // What one frame runs: this console's world by default; several worlds that share a clock
  // (the clients of the in-process hub) step together.
  void SetStepper(std::function<void()> step) { stepper_ = std::move(step); }
  // Runs one frame (paced in real time when asked).
  void Step();

  // Splits a line into values: numbers, "quoted text", [arrays], and bare words as text.
  static Args Tokenize(std::string_view line);

  // Runs the line and writes its answer, if it has one, as a line of its own.
  void Answer(std::string_view line, std::ostream& out);
  // The first whole line of what has arrived, taken out of it; nothing until a newline came.
  static std::optional<std::string> TakeLine(std::string& pending);

 private:
  struct Command {
    std::string usage;
    std::string help;
    Handler handler;
  };
  void RegisterEngineCommands();

  World& world_;
  std::map<std::string, Command, std::less<>> commands_;
  bool quit_ = false;
  bool realTime_ = false;
  std::function<void()> stepper_;
};

}  // namespace bl
