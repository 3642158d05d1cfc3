#pragma once
// A linked GLSL program with its uniforms looked up once by name.
#include <memory>
#include <string>
#include <unordered_map>

#include <GL/glew.h>

namespace bl::frontend {

class GlProgram {
 public:
  // Null, and the compiler's log with the program's name, when a stage does not build.
  static std::unique_ptr<GlProgram> Build(const std::string& name, const char* vertex, const char* fragment,
                                          std::string& error);
  ~GlProgram();
  GlProgram(const GlProgram&) = delete;
  GlProgram& operator=(const GlProgram&) = delete;

  void Use() const { glUseProgram(id_); }
  // -1 for a uniform the driver optimised away; setting it is then harmless.
  GLint Uniform(const char* name);

 private:
  GlProgram() = default;
  GLuint id_ = 0;
  std::unordered_map<std::string, GLint> uniforms_;
};

}  // namespace bl::frontend
