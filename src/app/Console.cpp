/*
 * Turns text lines into command calls and JSON answers. Run and RunLive fetch lines and hand each
 * to the console that target returns; Answer passes it to Execute, which tokenizes it, finds the
 * command in commands_ and runs its handler. Handlers report failure by throwing Error, which
 * Execute turns into an answer with ok false. Commands that run frames go through Step, so the
 * stepper and real-time pacing apply to them too. A quit, from the command or the world, is
 * noticed by the read loops between lines.
 */
#include "app/Console.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <thread>
#include <utility>
#include <istream>
#include <ostream>

#include <fmt/format.h>

#include "app/ConsolePaths.h"
#include "platform/engine/ComponentType.h"
#include "platform/engine/World.h"

namespace bl {
namespace {

// Strings come back without JSON quotes, anything else as JSON text, so an object named 12 can
// still be looked up although Tokenize made it a number. The text can differ from what was typed:
// 1e3 becomes "1000.0", so such a name needs quotes.
std::string Text(const nlohmann::json& v) {
  return v.is_string() ? v.get<std::string>() : v.dump();
}

void Need(const Console::Args& args, size_t min, size_t max, std::string_view usage) {
  if (args.size() < min || args.size() > max) throw Console::Error{fmt::format("Usage: {}", usage)};
}

double Number(const nlohmann::json& v, std::string_view what) {
  if (!v.is_number()) throw Console::Error{fmt::format("{} must be a number, not {}.", what, v.dump())};
  return v.get<double>();
}

// Console arguments to method arguments: whole numbers are ints, other numbers floats,
// three numbers a vector, four a rotation (x, y, z, w), anything else text.
Value ToValue(const nlohmann::json& v) {
  if (v.is_number_integer()) {
    auto i = v.get<int64_t>();
    if (i < INT32_MIN || i > INT32_MAX) throw Console::Error{fmt::format("{} does not fit in 32 bits.", i)};
    return static_cast<int32_t>(i);
  }
  if (v.is_number()) return v.get<float>();
  if (v.is_array() && (v.size() == 3 || v.size() == 4)) {
    float f[4] = {};
    for (size_t i = 0; i < v.size(); ++i) f[i] = static_cast<float>(Number(v[i], "A vector component"));
    if (v.size() == 3) return glm::vec3(f[0], f[1], f[2]);
    // The console order is x, y, z, w, but this constructor takes w first: [0,0,0,1] gives
    // quat(1,0,0,0), no rotation.
    return glm::quat(f[3], f[0], f[1], f[2]);
  }
  return Text(v);
}

}  // namespace

Console::Console(World& world) : world_(world) { RegisterEngineCommands(); }

bool Console::quitRequested() const { return quit_ || world_.quitRequested(); }

void Console::Step() {
  auto start = std::chrono::steady_clock::now();
  if (stepper_)
    stepper_();
  else
    world_.Step();
  // The deadline counts from before the frame, so the sleep covers only what the frame left over.
  // A frame that overran does not sleep, and the lost time is not made up later.
  if (realTime_)
    std::this_thread::sleep_until(start + std::chrono::duration<float>(world_.time().fixedDeltaTime));
}

void Console::Register(std::string name, std::string usage, std::string help, Handler handler) {
  commands_[std::move(name)] = Command{std::move(usage), std::move(help), std::move(handler)};
}

// Each token is parsed as JSON on its own, and a bare one that is not JSON stays text. So call
// "House/Door1" KickDoor 3 gives three strings and the number 3.
Console::Args Console::Tokenize(std::string_view line) {
  Args out;
  size_t i = 0;
  while (i < line.size()) {
    if (std::isspace(static_cast<unsigned char>(line[i]))) {
      ++i;
      continue;
    }
    size_t start = i;
    if (line[i] == '"') {
      // A backslash skips the character after it, so an escaped quote does not close the text. A
      // line that ends on a backslash pushes i past the end, which the >= test below catches.
      for (++i; i < line.size() && line[i] != '"'; ++i)
        if (line[i] == '\\') ++i;
      if (i >= line.size()) throw Error{"A quoted text is not closed."};
      ++i;
    } else if (line[i] == '[') {
      int depth = 0;
      for (; i < line.size(); ++i) {
        if (line[i] == '[') ++depth;
        if (line[i] == ']' && --depth == 0) break;
      }
      if (i >= line.size()) throw Error{"A list in [ ] is not closed."};
      ++i;
    } else {
      while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    }
    std::string_view token = line.substr(start, i - start);
    nlohmann::json v = nlohmann::json::parse(token, nullptr, false);
    if (v.is_discarded()) {
      if (token.front() == '"' || token.front() == '[') throw Error{fmt::format("{} cannot be read.", token)};
      v = std::string(token);  // a bare word
    }
    out.push_back(std::move(v));
  }
  return out;
}

std::optional<nlohmann::json> Console::Execute(std::string_view line) {
  size_t first = line.find_first_not_of(" \t\r");
  if (first == std::string_view::npos || line[first] == '#') return std::nullopt;
  nlohmann::json answer;
  try {
    Args args = Tokenize(line);
    std::string name = Text(args.front());
    // Set before the lookup so that an unknown command is still named in its error answer. A line
    // that fails in Tokenize is answered without cmd.
    answer["cmd"] = name;
    args.erase(args.begin());
    auto it = commands_.find(name);
    if (it == commands_.end()) throw Error{fmt::format("There is no command \"{}\"; \"help\" lists them.", name)};
    // The right side is evaluated first, so a handler that throws leaves no result in the answer.
    answer["result"] = it->second.handler(args);
    answer["ok"] = true;
  } catch (const Error& e) {
    answer["ok"] = false;
    answer["error"] = e.message;
  } catch (const std::exception& e) {
    answer["ok"] = false;
    answer["error"] = fmt::format("The command failed: {}", e.what());
  }
  return answer;
}

void Console::Answer(std::string_view line, std::ostream& out) {
  // Replacing invalid UTF-8 keeps dump from throwing outside Execute's try, and the flush lets a
  // program on the other end of a pipe read each answer at once.
  if (auto answer = Execute(line))
    out << answer->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n' << std::flush;
}

// For "ab\ncd" this returns "ab" and leaves "cd" waiting. A carriage return stays on the line, and
// Tokenize skips it as white space.
std::optional<std::string> Console::TakeLine(std::string& pending) {
  const size_t end = pending.find('\n');
  if (end == std::string::npos) return std::nullopt;
  std::string line = pending.substr(0, end);
  pending.erase(0, end + 1);
  return line;
}

bool Console::Run(std::istream& in, std::ostream& out) {
  return Run(in, out, [this]() -> Console& { return *this; });
}

// target is asked again for every line and every quit test, because a command may have switched
// consoles in between. Testing quit before reading leaves the lines after a quit in the stream.
bool Console::Run(std::istream& in, std::ostream& out, const std::function<Console&()>& target) {
  std::string line;
  while (!target().quitRequested() && std::getline(in, line)) target().Answer(line, out);
  return !target().quitRequested();
}

// Each pass does one thing: runs a buffered line, finishes at end of input, steps a frame or reads
// more bytes. Buffered lines come first, so lines that arrived together run with no idle frames
// between them.
bool Console::RunLive(int fd, std::ostream& out, const std::function<Console&()>& target) {
  std::string pending;
  char chunk[4096];
  bool open = true;
  while (!target().quitRequested()) {
    if (auto line = TakeLine(pending)) {
      target().Answer(*line, out);
      continue;
    }
    if (!open) {
      if (!pending.empty()) {  // a last line without its newline
        target().Answer(std::exchange(pending, {}), out);
      }
      break;
    }
    // Online, the world keeps its frames while the next line is on its way.
    const bool live = target().realTime_;
    pollfd p{fd, POLLIN, 0};
    // A zero timeout returns at once so the live world can step; otherwise -1 sleeps until input
    // comes, rather than spinning.
    const int ready = ::poll(&p, 1, live ? 0 : -1);
    if (ready < 0 && errno != EINTR) break;
    if (ready <= 0) {
      if (live) target().Step();
      continue;
    }
    const ssize_t n = ::read(fd, chunk, sizeof chunk);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n <= 0)
      open = false;
    else
      pending.append(chunk, static_cast<size_t>(n));
  }
  return !target().quitRequested();
}

// The handlers keep this, so the Console must stay at one address while its commands can run.
// Shared helpers such as timeJson are captured by value, since they are locals that end with this
// function.
void Console::RegisterEngineCommands() {
  Register("help", "help", "Lists the commands.", [this](const Args&) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& [name, c] : commands_) list.push_back({{"usage", c.usage}, {"help", c.help}});
    return list;
  });
  Register("quit", "quit", "Ends the run.", [this](const Args&) {
    quit_ = true;
    return nlohmann::json(nullptr);
  });
  auto timeJson = [this] {
    const Time& t = world_.time();
    return nlohmann::json{{"frame", t.frameCount}, {"time", t.time}, {"timeScale", t.timeScale}};
  };
  Register("frames", "frames N", "Runs N frames.", [this, timeJson](const Args& a) {
    Need(a, 1, 1, "frames N");
    double n = Number(a[0], "N");
    if (n < 0 || n > 1e7 || n != std::floor(n)) throw Error{"N must be a whole number from 0 to 10000000."};
    for (int64_t i = 0; i < static_cast<int64_t>(n); ++i) Step();
    return timeJson();
  });
  Register("wait", "wait SECONDS", "Runs frames for that much real time at the fixed frame time.",
           [this, timeJson](const Args& a) {
             Need(a, 1, 1, "wait SECONDS");
             double s = Number(a[0], "SECONDS");
             if (s < 0 || s > 86400) throw Error{"SECONDS must be from 0 to 86400."};
             // Rounds up to whole frames: at 0.25 s a frame, 0.6 s is 2.4 and runs 3. The 1e-6
             // absorbs rounding error, so a quotient of 50.0000000001 stays at 50 frames.
             auto n = static_cast<int64_t>(std::ceil(s / world_.time().fixedDeltaTime - 1e-6));
             for (int64_t i = 0; i < n; ++i) Step();
             return timeJson();
           });
  Register("waitfor", "waitfor PATH [SECONDS]",
           "Runs frames until the object at PATH is shown, for at most SECONDS (20 by default) at the fixed frame time.",
           [this, timeJson](const Args& a) {
             Need(a, 1, 2, "waitfor PATH [SECONDS]");
             const std::string path = Text(a[0]);
             double s = a.size() == 2 ? Number(a[1], "SECONDS") : 20.0;
             if (s < 0 || s > 86400) throw Error{"SECONDS must be from 0 to 86400."};
             auto n = static_cast<int64_t>(std::ceil(s / world_.time().fixedDeltaTime - 1e-6));
             auto shown = [&] {
               SceneObject* o = FindConsoleObject(world_, path);
               return o && o->activeInHierarchy();
             };
             // The path is looked up anew before each frame, as a frame may create or destroy the
             // object. An object already shown costs no frames, and the test after the loop covers
             // the last frame run.
             for (int64_t i = 0; i < n && !shown(); ++i) Step();
             if (!shown()) throw Error{fmt::format("\"{}\" was not shown within {:g} s.", path, s)};
             return timeJson();
           });
  Register("time", "time", "Shows the frame count, game time and time scale.", [timeJson](const Args&) {
    return timeJson();
  });
  Register("timescale", "timescale SCALE", "Sets the time scale (0 stops the game).", [this, timeJson](const Args& a) {
    Need(a, 1, 1, "timescale SCALE");
    double s = Number(a[0], "SCALE");
    if (s < 0 || s > 100) throw Error{"SCALE must be from 0 to 100."};
    world_.time().timeScale = static_cast<float>(s);
    return timeJson();
  });
  Register("objects", "objects", "Lists every object's path in creation order.", [this](const Args&) {
    nlohmann::json list = nlohmann::json::array();
    for (const auto& o : world_.objects())
      if (!o->destroyed()) list.push_back(o->path());
    return list;
  });
  Register("find", "find TAG", "Lists the active objects with that tag, in creation order.", [this](const Args& a) {
    Need(a, 1, 1, "find TAG");
    nlohmann::json list = nlohmann::json::array();
    for (SceneObject* o : world_.FindAllWithTag(Text(a[0]))) list.push_back(o->path());
    return list;
  });
  auto object = [this](const nlohmann::json& path) -> SceneObject& {
    SceneObject* o = FindConsoleObject(world_, Text(path));
    if (!o) throw Error{fmt::format("There is no object \"{}\".", Text(path))};
    return *o;
  };
  Register("dump", "dump PATH", "Shows an object's fields as JSON.", [this, object](const Args& a) {
    Need(a, 1, 1, "dump PATH");
    return world_.Dump(object(a[0]));
  });
  Register("get", "get PATH COMPONENT FIELD...", "Shows some declared fields of one component, with the position.",
           [this, object](const Args& a) {
             Need(a, 3, 16, "get PATH COMPONENT FIELD...");
             SceneObject& o = object(a[0]);
             const nlohmann::json dump = world_.Dump(o);
             const std::string type = Text(a[1]);
             for (const auto& c : dump["components"]) {
               // The first component of the type decides: a field it lacks is an error, even if a
               // second one of that type follows.
               if (c["type"] != type) continue;
               nlohmann::json out{{"position", dump["transform"]["position"]}};
               for (size_t i = 2; i < a.size(); ++i) {
                 const std::string field = Text(a[i]);
                 if (!c["fields"].contains(field))
                   throw Error{fmt::format("{} on \"{}\" has no field \"{}\".", type, o.path(), field)};
                 out[field] = c["fields"][field];
               }
               return out;
             }
             throw Error{fmt::format("\"{}\" has no {} component.", o.path(), type)};
           });
  Register("echo", "echo TEXT...", "Writes its text back: a script's narration.", [](const Args& a) {
    std::string text;
    // Words are joined by one space, whatever the spacing typed, and unquoted numbers are
    // rewritten: 1.50 comes back as 1.5.
    for (const auto& word : a) text += (text.empty() ? "" : " ") + (word.is_string() ? word.get<std::string>() : word.dump());
    return nlohmann::json(text);
  });
  Register("rpcs", "rpcs [CLASS]",
           "Lists the remote-call receivers each component class registers (with its base's), or one class's.",
           [](const Args& a) {
             Need(a, 0, 1, "rpcs [CLASS]");
             const ComponentRegistry& registry = ComponentRegistry::Global();
             // Walks from the class to its bases and keeps a method only if FindMethod on the
             // starting class returns that same one. An override that is not a remote call
             // therefore also removes its base's from the list.
             auto receivers = [](const ComponentType& type) {
               std::vector<std::string> out;
               for (const ComponentType* t = &type; t; t = t->base())
                 for (const MethodInfo& m : t->ownMethods())
                   // A class's own declaration hides its base's of the same name.
                   if (m.Has(MethodKind::RemoteCall) && type.FindMethod(m.name) == &m) out.push_back(m.Signature());
               std::sort(out.begin(), out.end());
               return out;
             };
             nlohmann::json list = nlohmann::json::object();
             if (a.size() == 1) {
               const ComponentType* type = registry.Find(Text(a[0]));
               if (!type) throw Error{fmt::format("There is no component class \"{}\".", Text(a[0]))};
               list[std::string(type->name())] = receivers(*type);
               return list;
             }
             for (const ComponentType* type : registry.All())
               if (auto r = receivers(*type); !r.empty()) list[std::string(type->name())] = std::move(r);
             return list;
           });
  Register("call", "call PATH METHOD [ARG...]",
           "Calls a method by name on the object's components (ints, floats, [x,y,z], [x,y,z,w], text).",
           [object](const Args& a) {
             Need(a, 2, 6, "call PATH METHOD [ARG...]");
             SceneObject& o = object(a[0]);
             std::vector<Value> values;
             // The arguments are all converted before the call, so a bad one stops the command
             // before any method has run.
             for (size_t i = 2; i < a.size(); ++i) values.push_back(ToValue(a[i]));
             CallResult refusal = CallResult::Ok;
             int ran = o.SendMethod(Text(a[1]), values, 0xFF, &refusal);
             // ran is 0 both when no component has the method and when the call was refused;
             // refusal, still Ok in the first case, tells them apart.
             if (ran == 0)
               throw Error{refusal == CallResult::Ok
                               ? fmt::format("No component of \"{}\" has a method \"{}\".", o.path(), Text(a[1]))
                               : fmt::format("\"{}\" on \"{}\" refused the call: {}.", Text(a[1]), o.path(),
                                             CallResultName(refusal))};
             return nlohmann::json{{"ran", ran}};
           });
}

}  // namespace bl
