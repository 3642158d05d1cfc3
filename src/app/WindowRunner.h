#pragma once
// The game in its window: every frame of the session, whoever asks for it (the player's real
// time, or a console command such as "wait"), takes the window's events into the selected
// client's world, draws that world and shows it. The console stays: a script's lines, or
// standard input as it arrives, run between frames and answer on `out` exactly as headless,
// plus "screenshot FILE", which writes the next drawn frame as a PNG. The sound system follows
// the shown world after each of its frames.
#include <chrono>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/ClientSession.h"
#include "frontend/draw/WorldRenderer.h"
#include "frontend/sound/SoundSystem.h"
#include "frontend/window/Window.h"
#include "frontend/window/WindowEvents.h"

namespace bl {

class WindowRunner {
 public:
  // The frame rate the window holds to when the quality settings set none (Xvfb has no
  // refresh to wait for).
  static constexpr int kDefaultFrameCap = 250;

  // `sound` may be null (tests); it then plays nothing.
  WindowRunner(ClientSession& session, frontend::Window& window, frontend::WorldRenderer& renderer,
               frontend::SoundSystem* sound);
  ~WindowRunner();
  WindowRunner(const WindowRunner&) = delete;
  WindowRunner& operator=(const WindowRunner&) = delete;

  // One console line, as the headless console runs it; nothing for blank lines and comments.
  std::optional<nlohmann::json> Execute(std::string_view line);
  // Plays until the window closes or a command quits: the script's lines first when there is
  // one, else standard input's as they come (when readStdin), between frames of real time.
  void Run(std::istream* script, bool readStdin, std::ostream& out);

 private:
  void AfterStep();
  void RegisterScreenshot(Console& console);
  bool QuitAsked() const;
  void PaceFrame();
  // Whole lines that arrived on standard input since the last call; false once it has ended.
  bool ReadStdin(std::string& pending, std::vector<std::string>& lines);

  ClientSession& session_;
  frontend::Window& window_;
  frontend::WorldRenderer& renderer_;
  frontend::SoundSystem* sound_;
  frontend::WindowEvents events_;
  World* shown_ = nullptr;
  std::optional<std::string> screenshotFile_;
  std::string screenshotError_;
  bool closing_ = false;
  std::chrono::steady_clock::time_point frameStart_;
};

}  // namespace bl
