#pragma once
// The renderer's GL programs, one per lighting model (ShaderKind) and a clipped one of each for
// passes with section planes, each built the first time a frame needs it, with its uniforms
// looked up once. Every call needs the renderer's context.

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
  GLint clipPlanes = -1;
  GLint hatchSpacing = -1;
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
  // How the clipped programs cut: Distance or Discard. Changing it drops the clipped programs
  // built so far.
  void SetClipMode(ClipMode mode);
  ClipMode GetClipMode() const { return clipMode; }
  // kind's program (its clipped one when clipped; SectionCap is always clipped), built now when
  // it is first asked for; null when it cannot be built (logged once with the driver's
  // message, and what its materials fall back to).
  Program* Get(ShaderKind kind, bool clipped = false);
  // kind's program as it stands, built or not.
  Program& At(ShaderKind kind, bool clipped = false) {
    return Slot(kind, clipped)[static_cast<int>(kind)];
  }
  Program& operator[](ShaderKind kind) { return programs[static_cast<int>(kind)]; }
  // Programs built so far.
  int BuiltCount() const;

 private:
  using Programs = std::array<Program, SHADER_KIND_COUNT>;
  Programs& Slot(ShaderKind kind, bool clipped) {
    return clipped || kind == ShaderKind::SectionCap ? clippedPrograms : programs;
  }
  bool Build(ShaderKind kind, bool clipped);

  bool gles = false;
  ClipMode clipMode = ClipMode::Distance;
  Programs programs{};
  Programs clippedPrograms{};
};

}  // namespace sparescope::platform
