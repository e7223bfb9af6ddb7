// Building programs with the helper the renderer and the UI painter share, in an offscreen
// GL 3.3 core and GLES 3.0 context: which steps are reported when they fail, and the uniform
// and sampler look-ups of a program that builds.

#include "platform/gl/GlProgram.h"

#include "platform/render/OffscreenContext.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

// There is no #version line here because Source() puts one in front, and GLSL accepts it only at
// the very start. uMatrix goes into gl_Position, so the linker keeps it as an active uniform that
// the look-up test can find.
const char* const VERTEX = R"(
uniform mat4 uMatrix;
layout(location = 0) in vec3 position;
out vec2 passed;
void main() {
  passed = position.xy;
  gl_Position = uMatrix * vec4(position, 1.0);
}
)";

// The output depends on uColor and on both samplers. A uniform that did not affect the result
// could be dropped by the linker, and its location would then be -1.
const char* const FRAGMENT = R"(
uniform vec4 uColor;
uniform sampler2D uFirst;
uniform sampler2D uSecond;
in vec2 passed;
out vec4 outColor;
void main() {
  outColor = uColor * texture(uFirst, passed) * texture(uSecond, passed);
}
)";

// Calls a function that is declared but defined nowhere: the stage compiles, the link fails.
const char* const FRAGMENT_UNLINKABLE = R"(
vec4 DefinedNowhere();
out vec4 outColor;
void main() {
  outColor = DefinedNowhere();
}
)";

// Fails in either stage, so the same text serves as a vertex and as a fragment shader.
const char* const BROKEN = "void main() { this is not GLSL }\n";

class GlProgramTest : public ::testing::TestWithParam<GlApi> {
 protected:
  // A fatal failure here makes googletest skip the test body, so no GL call runs without a
  // context.
  void SetUp() override {
    context = OffscreenContext::Create(GetParam());
    ASSERT_NE(context, nullptr) << "no " << GlApiName(GetParam()) << " context";
  }

  // GLES fragment shaders have no default precision for float, hence the extra line for that API.
  // Vertex shaders get it too, where it is allowed.
  std::string Source(const char* body) const {
    return std::string(GetParam() == GlApi::Gles30 ? "#version 300 es\nprecision mediump float;\n"
                                                   : "#version 330 core\n") +
           body;
  }

  // The tests call GL directly, so they rely on Create() leaving this context current, and it has
  // to live until the test body ends.
  std::unique_ptr<OffscreenContext> context;
};

TEST_P(GlProgramTest, FailedStepsAreReportedInOrderWithTheDriversMessage) {
  struct Case {
    const char* what;
    const char* vertex;
    const char* fragment;
    std::vector<GlProgramStep> steps;
  };
  // The "both stages" case shows that a broken vertex stage does not keep the fragment stage from
  // being compiled and reported. No case with a broken stage expects Link as well.
  const Case cases[] = {
      {"vertex stage", BROKEN, FRAGMENT, {GlProgramStep::VertexStage}},
      {"fragment stage", VERTEX, BROKEN, {GlProgramStep::FragmentStage}},
      {"both stages", BROKEN, BROKEN, {GlProgramStep::VertexStage, GlProgramStep::FragmentStage}},
      {"link", VERTEX, FRAGMENT_UNLINKABLE, {GlProgramStep::Link}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<GlProgramError> errors;
    EXPECT_EQ(BuildGlProgram(Source(c.vertex), Source(c.fragment), errors), 0u);
    std::vector<GlProgramStep> steps;
    for (const GlProgramError& error : errors) {
      steps.push_back(error.step);
      EXPECT_FALSE(error.message.empty());
    }
    // Comparing whole lists catches a missing, an extra and a misplaced step alike.
    EXPECT_EQ(steps, c.steps);
  }
}

TEST_P(GlProgramTest, UniformsAndSamplersOfABuiltProgram) {
  std::vector<GlProgramError> errors;
  const GLuint program = BuildGlProgram(Source(VERTEX), Source(FRAGMENT), errors);
  ASSERT_NE(program, 0u);
  EXPECT_TRUE(errors.empty());

  // GL gives -1 for an unknown name and 0 or more for a known one, so -2 can remain only if
  // LookUpUniforms left the variable alone.
  GLint matrix = -2;
  GLint color = -2;
  GLint missing = -2;
  LookUpUniforms(program, {{"uMatrix", &matrix}, {"uColor", &color}, {"uMissing", &missing}});
  EXPECT_GE(matrix, 0);
  EXPECT_GE(color, 0);
  EXPECT_NE(matrix, color);
  EXPECT_EQ(missing, -1);

  // Samplers start at unit 0 after linking, so units 1 and 2 prove that both were really set.
  SetSamplerUnits(program, {{"uFirst", 1}, {"uSecond", 2}});
  GLint current = -1;
  // Setting a uniform with glUniform needs the program in use; this checks that none is left in
  // use afterwards.
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0);
  GLint first = -1;
  GLint second = -1;
  glGetUniformiv(program, glGetUniformLocation(program, "uFirst"), &first);
  glGetUniformiv(program, glGetUniformLocation(program, "uSecond"), &second);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(second, 2);
  glDeleteProgram(program);
}

INSTANTIATE_TEST_SUITE_P(Contexts, GlProgramTest,
                         ::testing::Values(GlApi::DesktopCore33, GlApi::Gles30),
                         [](const ::testing::TestParamInfo<GlApi>& info) {
                           return info.param == GlApi::DesktopCore33 ? std::string("GL33")
                                                                     : std::string("GLES30");
                         });

}  // namespace
}  // namespace sparescope::platform
