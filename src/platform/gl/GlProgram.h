#pragma once
// Building GLSL programs and looking up their uniforms, for the 3D renderer and the UI
// painter alike. Every call needs a current GL 3.3 core or GLES 3.0 context.

#include <epoxy/gl.h>

#include <initializer_list>
#include <string>
#include <vector>

namespace sparescope::platform {

enum class GlProgramStep { VertexStage, FragmentStage, Link };

// One step that failed, with the driver's message.
struct GlProgramError {
  GlProgramStep step;
  std::string message;
};

// Compiles both stages and links them into a new program, whose name it returns; the caller
// deletes it. 0 when a step fails, with one entry per failed step in errors in the order of the
// steps: both stages are compiled even when the first fails, the link is tried only when both
// compiled. The stages are deleted either way; nothing is logged.
GLuint BuildGlProgram(const std::string& vertexSource, const std::string& fragmentSource,
                      std::vector<GlProgramError>& errors);

// Where a uniform's location goes.
struct GlUniformSlot {
  const char* name;
  GLint* location;
};
// Sets each slot to its uniform's location in program: -1 for a name the program does not use
// (the compiler drops unused uniforms), which GL's uniform calls then ignore.
void LookUpUniforms(GLuint program, std::initializer_list<GlUniformSlot> slots);

// A sampler uniform and the texture unit it reads.
struct GlSamplerUnit {
  const char* name;
  GLint unit;
};
// Points each sampler at its unit; leaves no program in use.
void SetSamplerUnits(GLuint program, std::initializer_list<GlSamplerUnit> units);

}  // namespace sparescope::platform
