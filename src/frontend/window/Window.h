#pragma once
// The game's one window: SDL2 with an OpenGL 3.3 core context, made current on the calling
// thread. Without a display, Open says why and the game runs its console instead.
#include <memory>
#include <string>

#include <glm/vec2.hpp>

struct SDL_Window;

namespace bl::frontend {

struct WindowOptions {
  glm::ivec2 size{1280, 720};
  bool fullscreen = false;  // the desktop's resolution, borderless
  std::string title = "Breachline";
};

// True when an X11 or Wayland display is named in the environment.
bool DisplayNamed();

class Window {
 public:
  // Null, and the reason in a whole sentence, when SDL finds no display or no OpenGL 3.3 core.
  static std::unique_ptr<Window> Open(const WindowOptions& options, std::string& error);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Pixels of the drawable area (may differ from the window size on high-density screens).
  glm::ivec2 drawableSize() const;
  // Waits for the display's refresh on Swap when on; SDL may refuse (Xvfb has no refresh).
  void SetVsync(bool on);
  void Swap();
  // Relative mouse mode: the cursor hides and stays put, motion arrives as deltas.
  void SetRelativeMouse(bool on);
  // Text typing (SDL_TEXTINPUT events) on or off; on while a text input has the focus.
  void SetTextInput(bool on);

 private:
  Window() = default;

  SDL_Window* window_ = nullptr;
  void* context_ = nullptr;
  bool relativeMouse_ = false;
  bool vsync_ = false;
  bool vsyncSet_ = false;
  bool textInput_ = false;
};

}  // namespace bl::frontend
