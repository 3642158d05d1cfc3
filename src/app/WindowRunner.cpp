/*
 * Hangs the window's work on the session's after-step callback, so a frame is shown whether Run's
 * pacing or a command's own step caused it. Run takes turns between console lines and PaceFrame;
 * PaceFrame steps the session, and AfterStep then draws and collects events. A close event sets
 * closing_ there, which Run checks before its next turn. The screenshot command and AfterStep talk
 * through screenshotFile_ and screenshotError_.
 */
#include "app/WindowRunner.h"

#include <algorithm>
#include <istream>
#include <ostream>
#include <thread>

#include <SDL2/SDL.h>
#include <fmt/format.h>
#include <poll.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include "app/Console.h"
#include "frontend/window/UiSpace.h"
#include "platform/input/Input.h"
#include "platform/render/Camera.h"
#include "platform/render/QualitySettings.h"

namespace bl {
namespace {

// A frame of real time longer than this is a stall (a breakpoint, a dragged window); the world
// takes this much and no more, so nothing jumps through a wall.
constexpr float kLongestFrame = 0.1f;

}  // namespace

WindowRunner::WindowRunner(ClientSession& session, frontend::Window& window, frontend::WorldRenderer& renderer,
                           frontend::SoundSystem* sound)
    : session_(session),
      window_(window),
      renderer_(renderer),
      sound_(sound),
      frameStart_(std::chrono::steady_clock::now()) {
  session_.SetAfterStep([this] { AfterStep(); });
  // Script frames keep the fixed frame time, as headless, but show at the speed they mean.
  session_.SetRealTime(true);
  // Clients count from 1. Only those present now get the command, so the session's clients must be
  // added before the runner is built.
  for (int client = 1; client <= session_.clientCount(); ++client) RegisterScreenshot(session_.console(client));
}

// The callback holds this object's address and the session is only borrowed, so a step after this
// point would otherwise call into a destroyed runner.
WindowRunner::~WindowRunner() { session_.SetAfterStep(nullptr); }

void WindowRunner::RegisterScreenshot(Console& console) {
  console.Register("screenshot", "screenshot FILE", "Writes the next drawn frame as a PNG.",
                   [this, &console](const Console::Args& a) {
                     if (a.size() != 1 || !a[0].is_string()) throw Console::Error{"Usage: screenshot FILE"};
                     screenshotFile_ = a[0].get<std::string>();
                     screenshotError_.clear();
                     console.Step();
                     // AfterStep clears the name once it has drawn, even when writing failed. A
                     // name still set after the step therefore means it returned early on
                     // closing_.
                     if (screenshotFile_) {
                       screenshotFile_.reset();
                       throw Console::Error{"The window is closing, so no frame was drawn for the screenshot."};
                     }
                     if (!screenshotError_.empty()) throw Console::Error{screenshotError_};
                     const glm::ivec2 size = window_.drawableSize();
                     return nlohmann::json{{"file", a[0]}, {"width", size.x}, {"height", size.y}};
                   });
}

void WindowRunner::AfterStep() {
  if (closing_) return;
  World& world = session_.world(session_.selected());
  if (shown_ != &world) {
    // The player switched clients: nothing stays held in the one left behind.
    if (shown_) events_.ReleaseAll(*shown_);
    shown_ = &world;
  }
  const glm::ivec2 pixels = window_.drawableSize();
  const frontend::UiSpace space(pixels);
  Input& input = Input::Of(world);
  input.SetScreenSize(space.size());
  const float aspect = static_cast<float>(space.pixels.x) / static_cast<float>(space.pixels.y);
  for (const auto& o : world.objects())
    if (!o->destroyed())
      for (const auto& component : o->components())
        if (auto* c = dynamic_cast<Camera*>(component.get()); c && !c->destroyed()) c->aspect = aspect;

  if (sound_) sound_->Update(world);
  renderer_.SetTouchControlsShown(events_.touchSeen() || SDL_GetNumTouchDevices() > 0);
  renderer_.Draw(world, space.pixels, space.scale, events_.pointer().focus());
  if (screenshotFile_) {
    // Read before Swap, since a swap leaves the back buffer's contents undefined.
    const std::vector<uint8_t> rgba = renderer_.ReadPixels(space.pixels);
    if (!stbi_write_png(screenshotFile_->c_str(), space.pixels.x, space.pixels.y, 4, rgba.data(), space.pixels.x * 4))
      screenshotError_ = fmt::format("The screenshot \"{}\" cannot be written.", *screenshotFile_);
    screenshotFile_.reset();
  }
  window_.Swap();

  SDL_Event event;
  // Input handled here comes after the frame's step, so the world can act on it in the next one.
  while (SDL_PollEvent(&event))
    if (!events_.Handle(event, world, space)) closing_ = true;
  events_.FinishFrame(world);
  window_.SetRelativeMouse(input.cursorLockState() == CursorLockMode::Locked);
  window_.SetTextInput(events_.typing());
  const QualitySettings* quality = world.GetService<QualitySettings>();
  // With no settings or a target of -1 the display sets the pace; a target of 60 turns vsync off
  // and leaves the pace to PaceFrame's sleep.
  window_.SetVsync(!quality || quality->targetFrameRate() == -1);
}

std::optional<nlohmann::json> WindowRunner::Execute(std::string_view line) { return session_.console().Execute(line); }

bool WindowRunner::QuitAsked() const {
  for (int client = 1; client <= session_.clientCount(); ++client)
    if (session_.console(client).quitRequested()) return true;
  return false;
}

void WindowRunner::PaceFrame() {
  const QualitySettings* quality = shown_ ? shown_->GetService<QualitySettings>() : nullptr;
  // A target of 0 or less, or no world shown yet, falls back to 250 frames a second, 4 ms apart.
  // The sleep returns at once when that moment has passed.
  const int target = quality && quality->targetFrameRate() > 0 ? quality->targetFrameRate() : kDefaultFrameCap;
  std::this_thread::sleep_until(frameStart_ + std::chrono::duration<double>(1.0 / target));
  const auto now = std::chrono::steady_clock::now();
  const float seconds = std::chrono::duration<float>(now - frameStart_).count();
  frameStart_ = now;
  // A stall of 2 s moves the world 0.1 s, and the lower bound keeps the step above zero.
  session_.Step(std::clamp(seconds, 1e-4f, kLongestFrame));
}

bool WindowRunner::ReadStdin(std::string& pending, std::vector<std::string>& lines) {
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  while (poll(&fd, 1, 0) > 0) {
    if (!(fd.revents & (POLLIN | POLLHUP))) return false;
    char buffer[4096];
    const ssize_t n = read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return false;
    pending.append(buffer, static_cast<size_t>(n));
  }
  while (auto line = Console::TakeLine(pending)) lines.push_back(std::move(*line));
  return true;
}

void WindowRunner::Run(std::istream* script, bool readStdin, std::ostream& out) {
  std::string pending;
  std::vector<std::string> lines;
  bool scriptLeft = script != nullptr;
  frameStart_ = std::chrono::steady_clock::now();
  while (!closing_ && !QuitAsked()) {
    std::string line;
    if (scriptLeft) {
      if (std::getline(*script, line)) {
        // Script lines follow each other without a paced frame, so between them the world moves
        // only by the steps the commands take. The loop's test still runs before each line.
        session_.console().Answer(line, out);
        continue;
      }
      scriptLeft = false;
    }
    if (readStdin) readStdin = ReadStdin(pending, lines);
    for (const std::string& l : lines) {
      // A line may quit, or the window may close during the frames it steps; the rest of the batch
      // is then dropped.
      if (closing_ || QuitAsked()) break;
      session_.console().Answer(l, out);
    }
    lines.clear();
    PaceFrame();
  }
}

}  // namespace bl
