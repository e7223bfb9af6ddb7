#pragma once
// The renderer's GL programs, one per lighting model (ShaderKind), each built the first time a
// frame needs it, with its uniforms looked up once. Every call needs the renderer's context.

#include "platform/render/Shaders.h"

#include <epoxy/gl.h>

#include <array>
#include <cstdint>

namespace sparescope::platform {

struct Program {
  GLuint id = 0;
  // Set once building it failed (logged then), so it is not tried again.
  bool failed = false;
  GLint viewProjection = -1;
  GLint view = -1;
  GLint shadowViewProjection = -1;
  GLint color = -1;
  GLint cameraPosition = -1;
  GLint toCamera = -1;
  GLint toLight = -1;
  GLint lightColor = -1;
  GLint ambient = -1;
  GLint specColor = -1;
  GLint shininess = -1;
  GLint glossiness = -1;
  GLint metallic = -1;
  GLint cutoff = -1;
  GLint alphaTest = -1;
  GLint premultiply = -1;
  GLint shadowStrength = -1;
  // The pass whose frame uniforms this program holds.
  std::uint64_t passSet = 0;
};

class ShaderPrograms {
 public:
  ShaderPrograms() = default;
  ~ShaderPrograms();
  ShaderPrograms(const ShaderPrograms&) = delete;
  ShaderPrograms& operator=(const ShaderPrograms&) = delete;

  // Which GLSL dialect the programs are built in.
  void SetGles(bool on) { gles = on; }
  // kind's program, built now when it is first asked for; null when it cannot be built (logged
  // once with the driver's message, and what its materials fall back to).
  Program* Get(ShaderKind kind);
  // kind's program as it stands, built or not.
  Program& operator[](ShaderKind kind) { return programs[static_cast<int>(kind)]; }
  // Programs built so far.
  int BuiltCount() const;

 private:
  bool Build(ShaderKind kind);

  bool gles = false;
  std::array<Program, SHADER_KIND_COUNT> programs{};
};

}  // namespace sparescope::platform
