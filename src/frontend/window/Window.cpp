/*
 * Opens an SDL window with an OpenGL context and wraps the few SDL switches the frontend needs.
 * Open goes from SDL's video system to the window, the context and the GL functions, each step
 * needing the one before. The setters remember the last value asked for, so they can be called
 * every frame at little cost.
 */
#include "frontend/window/Window.h"

#include <cstdlib>

#include <GL/glew.h>
#include <SDL2/SDL.h>
#include <fmt/format.h>

#include "platform/engine/Log.h"

namespace bl::frontend {

bool DisplayNamed() {
  // A variable that is set but empty counts as not named.
  auto named = [](const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value;
  };
  return named("DISPLAY") || named("WAYLAND_DISPLAY");
}

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string& error) {
  if (options.size.x < 64 || options.size.y < 64 || options.size.x > 16384 || options.size.y > 16384) {
    error = fmt::format("A window of {}x{} pixels cannot be opened; each side must be 64 to 16384.", options.size.x,
                        options.size.y);
    return nullptr;
  }
  if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    error = fmt::format("SDL found no display to open a window on: {}.", SDL_GetError());
    return nullptr;
  }
  // SDL reads these attributes when it creates the window and the context, so they must be set
  // before both.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 3);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
  // Made only once SDL is initialised, since the destructor quits the subsystems. From here on an
  // early return cleans up whatever was already created.
  std::unique_ptr<Window> w(new Window());
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
  if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
  w->window_ = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                options.size.x, options.size.y, flags);
  if (!w->window_) {
    error = fmt::format("SDL could not open a window: {}.", SDL_GetError());
    return nullptr;
  }
  w->context_ = SDL_GL_CreateContext(w->window_);
  if (!w->context_) {
    error = fmt::format("The display offers no OpenGL 3.3 core context: {}.", SDL_GetError());
    return nullptr;
  }
  // Makes GLEW load function pointers even where the old extension string, which core contexts
  // lack, does not list them. glewInit needs the context that SDL_GL_CreateContext has just made
  // current.
  glewExperimental = GL_TRUE;
  if (GLenum rc = glewInit(); rc != GLEW_OK) {
    error = fmt::format("OpenGL functions could not be loaded: {}.",
                        reinterpret_cast<const char*>(glewGetErrorString(rc)));
    return nullptr;
  }
  // GLEW on a core context leaves one error behind.
  glGetError();
  // Brings SDL in line with textInput_, which starts false; otherwise SetTextInput(false) would
  // return early and leave typing on.
  SDL_StopTextInput();
  log::Info("Window of {}x{} on {} ({}).", options.size.x, options.size.y,
            reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
            reinterpret_cast<const char*>(glGetString(GL_VERSION)));
  return w;
}

// The context goes before its window. Either may be null when Open failed halfway.
Window::~Window() {
  if (context_) SDL_GL_DeleteContext(context_);
  if (window_) SDL_DestroyWindow(window_);
  SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

glm::ivec2 Window::drawableSize() const {
  int w = 0, h = 0;
  SDL_GL_GetDrawableSize(window_, &w, &h);
  return {w, h};
}

void Window::SetVsync(bool on) {
  // vsyncSet_ lets the first call through even for false, because the interval SDL starts with is
  // not known here. A refused value is remembered too, so it is not tried again each frame.
  if (vsyncSet_ && on == vsync_) return;
  vsyncSet_ = true;
  vsync_ = on;
  if (SDL_GL_SetSwapInterval(on ? 1 : 0) != 0) log::Debug("The swap interval stays as it was: {}", SDL_GetError());
}

void Window::Swap() { SDL_GL_SwapWindow(window_); }

void Window::SetRelativeMouse(bool on) {
  if (on == relativeMouse_) return;
  relativeMouse_ = on;
  SDL_SetRelativeMouseMode(on ? SDL_TRUE : SDL_FALSE);
}

void Window::SetTextInput(bool on) {
  if (on == textInput_) return;
  textInput_ = on;
  if (on)
    SDL_StartTextInput();
  else
    SDL_StopTextInput();
}

}  // namespace bl::frontend
