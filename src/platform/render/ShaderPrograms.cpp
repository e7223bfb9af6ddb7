/*
 * Compiles the renderer's shader programs on demand and keeps them in two tables indexed by kind,
 * one for plain and one for clipped drawing. Get looks in the slot and calls Build when it is
 * empty; Build generates the sources, links them and records the uniform locations in that slot. A
 * failed build marks the slot, so later frames get null at once instead of compiling again.
 */
#include "platform/render/ShaderPrograms.h"

#include "platform/gl/GlProgram.h"
#include "platform/log/Log.h"

#include <algorithm>
#include <string>
#include <vector>

namespace sparescope::platform {

// Empty and failed slots hold id 0, which glDeleteProgram ignores.
ShaderPrograms::~ShaderPrograms() {
  for (Program& program : programs) {
    glDeleteProgram(program.id);
  }
  for (Program& program : clippedPrograms) {
    glDeleteProgram(program.id);
  }
}

void ShaderPrograms::SetClipMode(ClipMode mode) {
  if (mode == clipMode) {
    return;
  }
  clipMode = mode;
  // Only clipped sources depend on the mode, so the plain programs stay. Resetting the whole slot
  // also clears failed and passSet: a kind that could not be built in one mode gets a new try in
  // the other. Program pointers obtained earlier for clipped kinds then point to empty slots.
  for (Program& program : clippedPrograms) {
    glDeleteProgram(program.id);
    program = Program{};
  }
}

bool ShaderPrograms::Build(ShaderKind kind, bool clipped) {
  const int index = static_cast<int>(kind);
  // Plain programs are built without any clip code. The dialect is read here too, so SetGles
  // affects only programs built after it.
  const ClipMode clip = clipped ? clipMode : ClipMode::None;
  std::vector<GlProgramError> errors;
  const GLuint id = BuildGlProgram(VertexShaderSource(kind, gles, clip),
                                   FragmentShaderSource(kind, gles, clip), errors);
  for (const GlProgramError& error : errors) {
    if (error.step == GlProgramStep::Link) {
      Log::Error("GlRenderer: shader " + std::to_string(index) +
                 " failed to link: " + error.message);
    } else {
      Log::Error("GlRenderer: shader " + std::to_string(index) +
                 (error.step == GlProgramStep::VertexStage ? " vertex" : " fragment") +
                 " stage failed: " + error.message);
    }
  }
  if (id == 0) {
    return false;
  }
  // The slot is touched only once there is a program, so a failed build leaves its id at 0.
  Program& program = Slot(kind, clipped)[index];
  program.id = id;
  // A kind's program may lack some of these uniforms. GL reports location -1 for those, and
  // setting a uniform at -1 does nothing.
  LookUpUniforms(id, {{"uViewProjection", &program.viewProjection},
                      {"uView", &program.view},
                      {"uShadowViewProjection", &program.shadowViewProjection},
                      {"uColor", &program.color},
                      {"uCameraPosition", &program.cameraPosition},
                      {"uToCamera", &program.toCamera},
                      {"uToLight", &program.toLight},
                      {"uLightColor", &program.lightColor},
                      {"uAmbient", &program.ambient},
                      {"uSpecColor", &program.specColor},
                      {"uShininess", &program.shininess},
                      {"uGlossiness", &program.glossiness},
                      {"uMetallic", &program.metallic},
                      {"uCutoff", &program.cutoff},
                      {"uAlphaTest", &program.alphaTest},
                      {"uPremultiply", &program.premultiply},
                      {"uShadowStrength", &program.shadowStrength},
                      {"uClipPlanes", &program.clipPlanes},
                      {"uHatchSpacing", &program.hatchSpacing}});
  // Sampler units are fixed for the program's life, so textures must be bound to match: main
  // texture on 0, MatCap on 1, shadow map on 2.
  SetSamplerUnits(id, {{"uMainTex", 0}, {"uMatCap", 1}, {"uShadowMap", 2}});
  return true;
}

// Programs are built the first time a frame needs them, as a driver takes milliseconds for
// each and most models use one or two lighting models of the nine.
Program* ShaderPrograms::Get(ShaderKind kind, bool clipped) {
  // Slot makes the same choice for SectionCap, but Build needs the flag as well to pass on the
  // clip mode.
  clipped = clipped || kind == ShaderKind::SectionCap;
  Program& program = Slot(kind, clipped)[static_cast<int>(kind)];
  if (program.id == 0 && !program.failed && !Build(kind, clipped)) {
    program.failed = true;
    Log::Error("GlRenderer: shader " + std::to_string(static_cast<int>(kind)) +
               (kind == ShaderKind::Default       ? " unusable; its materials are not drawn"
                : kind == ShaderKind::ShadowDepth ? " unusable; drawing without shadows"
                : kind == ShaderKind::SectionCap  ? " unusable; cuts are left open"
                                                  : " unusable; its materials are drawn with the "
                                                    "default shader"));
  }
  // The pointer refers to an array element, so its address holds as long as this object lives.
  return program.failed ? nullptr : &program;
}

int ShaderPrograms::BuiltCount() const {
  // Failed slots are not counted, and a change of clip mode lowers the count.
  const auto built = [](const Program& program) { return program.id != 0; };
  return static_cast<int>(std::count_if(programs.begin(), programs.end(), built) +
                          std::count_if(clippedPrograms.begin(), clippedPrograms.end(), built));
}

}  // namespace sparescope::platform
