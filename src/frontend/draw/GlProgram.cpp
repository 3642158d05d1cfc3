/*
 * Compiles a vertex and a fragment source and links them into one GL program, handing back either
 * a usable object or a sentence with the driver's log. Build stops at the first stage that fails,
 * and Uniform fills its map as names are first asked for. All of it, the destructor included,
 * calls GL and so needs the context current.
 */
#include "frontend/draw/GlProgram.h"

#include <vector>

#include <fmt/format.h>

namespace bl::frontend {
namespace {

GLuint Compile(GLenum stage, const char* source, const std::string& name, std::string& error) {
  GLuint shader = glCreateShader(stage);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok) return shader;
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  // At least one zeroed byte, so data() is a terminated string even when the driver reports a log
  // length of 0.
  std::vector<char> log(static_cast<size_t>(std::max(length, 1)));
  glGetShaderInfoLog(shader, length, nullptr, log.data());
  error = fmt::format("The {} shader of \"{}\" does not compile: {}", stage == GL_VERTEX_SHADER ? "vertex" : "fragment",
                      name, log.data());
  glDeleteShader(shader);
  return 0;
}

}  // namespace

std::unique_ptr<GlProgram> GlProgram::Build(const std::string& name, const char* vertex, const char* fragment,
                                            std::string& error) {
  GLuint vs = Compile(GL_VERTEX_SHADER, vertex, name, error);
  if (!vs) return nullptr;
  GLuint fs = Compile(GL_FRAGMENT_SHADER, fragment, name, error);
  if (!fs) {
    // No program holds the vertex shader yet, so it has to be deleted here.
    glDeleteShader(vs);
    return nullptr;
  }
  std::unique_ptr<GlProgram> p(new GlProgram());
  p->id_ = glCreateProgram();
  glAttachShader(p->id_, vs);
  glAttachShader(p->id_, fs);
  glLinkProgram(p->id_);
  // A shader still attached is only marked for deletion; GL frees it together with the program.
  glDeleteShader(vs);
  glDeleteShader(fs);
  GLint ok = 0;
  glGetProgramiv(p->id_, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[2048] = {};
    glGetProgramInfoLog(p->id_, sizeof log, nullptr, log);
    error = fmt::format("The program \"{}\" does not link: {}", name, log);
    // Dropping p runs the destructor, which deletes the program that did not link.
    return nullptr;
  }
  return p;
}

GlProgram::~GlProgram() {
  if (id_) glDeleteProgram(id_);
}

GLint GlProgram::Uniform(const char* name) {
  auto it = uniforms_.find(name);
  // A stored -1 counts as found too, so a missing uniform is asked of the driver once.
  if (it != uniforms_.end()) return it->second;
  return uniforms_[name] = glGetUniformLocation(id_, name);
}

}  // namespace bl::frontend
