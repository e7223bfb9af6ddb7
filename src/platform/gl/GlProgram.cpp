/*
 * Turns GLSL source text into a linked program and connects its uniforms by name. A stage that
 * fails to compile yields 0 and adds its log to the caller's list, and BuildGlProgram links only
 * when neither stage is 0. The two uniform helpers need a program that has linked, since locations
 * exist only from then on.
 */
#include "platform/gl/GlProgram.h"

#include <algorithm>
#include <string>

namespace sparescope::platform {

namespace {

// GL's length counts the closing null and is 0 without a log, so at least one byte is kept. The
// resize cuts at the first null: a log "bad" reports 4 and ends as 3 characters.
std::string ShaderLog(GLuint shader) {
  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  std::string message(static_cast<std::size_t>(std::max(length, 1)), '\0');
  glGetShaderInfoLog(shader, static_cast<GLsizei>(message.size()), nullptr, message.data());
  message.resize(std::char_traits<char>::length(message.c_str()));
  return message;
}

std::string ProgramLog(GLuint program) {
  GLint length = 0;
  glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
  std::string message(static_cast<std::size_t>(std::max(length, 1)), '\0');
  glGetProgramInfoLog(program, static_cast<GLsizei>(message.size()), nullptr, message.data());
  message.resize(std::char_traits<char>::length(message.c_str()));
  return message;
}

GLuint CompileStage(GLenum stage, const std::string& source, std::vector<GlProgramError>& errors) {
  GLuint shader = glCreateShader(stage);
  const char* text = source.c_str();
  glShaderSource(shader, 1, &text, nullptr);
  glCompileShader(shader);
  GLint ok = GL_FALSE;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (ok != GL_TRUE) {
    // The log is read before the shader is deleted, as it goes with it.
    errors.push_back(
        {stage == GL_VERTEX_SHADER ? GlProgramStep::VertexStage : GlProgramStep::FragmentStage,
         ShaderLog(shader)});
    glDeleteShader(shader);
    return 0;
  }
  return shader;
}

}  // namespace

GLuint BuildGlProgram(const std::string& vertexSource, const std::string& fragmentSource,
                      std::vector<GlProgramError>& errors) {
  GLuint vertex = CompileStage(GL_VERTEX_SHADER, vertexSource, errors);
  GLuint fragment = CompileStage(GL_FRAGMENT_SHADER, fragmentSource, errors);
  if (vertex == 0 || fragment == 0) {
    // GL ignores the name 0, so this frees whichever stage did compile.
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    return 0;
  }
  GLuint program = glCreateProgram();
  glAttachShader(program, vertex);
  glAttachShader(program, fragment);
  glLinkProgram(program);
  // An attached shader is only marked for deletion here and goes with the program.
  glDeleteShader(vertex);
  glDeleteShader(fragment);
  GLint ok = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &ok);
  if (ok != GL_TRUE) {
    errors.push_back({GlProgramStep::Link, ProgramLog(program)});
    glDeleteProgram(program);
    return 0;
  }
  return program;
}

void LookUpUniforms(GLuint program, std::initializer_list<GlUniformSlot> slots) {
  for (const GlUniformSlot& slot : slots) {
    *slot.location = glGetUniformLocation(program, slot.name);
  }
}

void SetSamplerUnits(GLuint program, std::initializer_list<GlSamplerUnit> units) {
  // glUniform1i writes to the program in use, so it must be bound first.
  glUseProgram(program);
  for (const GlSamplerUnit& sampler : units) {
    glUniform1i(glGetUniformLocation(program, sampler.name), sampler.unit);
  }
  glUseProgram(0);
}

}  // namespace sparescope::platform
