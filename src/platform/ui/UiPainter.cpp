/*
 * Draws the ImGui draw lists of a Ui with OpenGL, either into the framebuffer that is bound or
 * into an offscreen image read back as RGBA bytes. The constructor builds one shader program and
 * one vertex array, which Paint reuses for every list, refilling the same two buffers each time.
 * Textures travel through ImGui as UiTexture pointers and become GL textures in a cache that lives
 * as long as the painter. PaintToImage wraps Paint in a temporary framebuffer, so both follow the
 * same drawing path. Construction, painting and destruction all need the GL context to be current.
 */
#include "platform/ui/UiPainter.h"

#include "platform/gl/GlProgram.h"
#include "platform/gl/GpuTextureCache.h"
#include "platform/log/Log.h"
#include "platform/ui/Ui.h"

#include <epoxy/gl.h>
#include <imgui.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <vector>

namespace sparescope::platform {

namespace {

// Has no #version line, since the constructor puts one in front to suit the context. The three
// locations must match the attribute indices set up there.
constexpr const char* VERTEX_BODY = R"(
uniform mat4 projection;
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 uv;
layout(location = 2) in vec4 color;
out vec2 fragUv;
out vec4 fragColor;
void main() {
  fragUv = uv;
  fragColor = color;
  gl_Position = projection * vec4(position, 0.0, 1.0);
}
)";

constexpr const char* FRAGMENT_BODY = R"(
uniform sampler2D tex;
in vec2 fragUv;
in vec4 fragColor;
out vec4 outColor;
void main() {
  outColor = fragColor * texture(tex, fragUv);
}
)";

// Frames a texture may go undrawn before its GPU copy is freed.
constexpr std::uint64_t UNUSED_FRAMES = 120;

}  // namespace

struct UiPainter::Impl {
  // Stays 0 when the build fails, which is what Ready() tests.
  GLuint program = 0;
  GLint projection = -1;
  GLint sampler = -1;
  GLuint vao = 0;
  GLuint vbo = 0;
  GLuint ibo = 0;
  // Keyed by UiTexture::Id(), uploaded again when its Version() changes.
  GpuTextureCache textures;

  GLuint TextureFor(const UiTexture& texture) {
    return textures.Get(texture.Id(), texture.Version(),
                        {texture.Width(), texture.Height(), &texture.Pixels(), false},
                        texture.Lifetime());
  }
};

UiPainter::UiPainter() : impl(std::make_unique<Impl>()) {
  // GLSL ES has no default float precision in fragment shaders, so the ES prologue must declare
  // one; desktop GLSL needs none.
  const std::string prologue =
      epoxy_is_desktop_gl() ? "#version 330 core\n" : "#version 300 es\nprecision mediump float;\n";
  std::vector<GlProgramError> errors;
  const GLuint program = BuildGlProgram(prologue + VERTEX_BODY, prologue + FRAGMENT_BODY, errors);
  for (const GlProgramError& error : errors) {
    Log::Error(error.step == GlProgramStep::Link
                   ? std::string("UiPainter: shader program failed to link")
                   : "UiPainter: shader failed: " + error.message);
  }
  if (program != 0) {
    impl->program = program;
    LookUpUniforms(program, {{"projection", &impl->projection}, {"tex", &impl->sampler}});
  }
  glGenVertexArrays(1, &impl->vao);
  glGenBuffers(1, &impl->vbo);
  glGenBuffers(1, &impl->ibo);
  glBindVertexArray(impl->vao);
  glBindBuffer(GL_ARRAY_BUFFER, impl->vbo);
  // The index buffer binding is stored in the vertex array, so it has to be made while the array
  // is bound. Each glVertexAttribPointer below likewise captures the vertex buffer bound at its
  // call.
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl->ibo);
  glEnableVertexAttribArray(0);
  glEnableVertexAttribArray(1);
  glEnableVertexAttribArray(2);
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                        reinterpret_cast<void*>(offsetof(ImDrawVert, pos)));
  glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, sizeof(ImDrawVert),
                        reinterpret_cast<void*>(offsetof(ImDrawVert, uv)));
  // The colour is four bytes that GL_TRUE normalizes, so 255 reaches the shader as 1.0.
  glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(ImDrawVert),
                        reinterpret_cast<void*>(offsetof(ImDrawVert, col)));
  glBindVertexArray(0);
}

UiPainter::~UiPainter() {
  glDeleteBuffers(1, &impl->vbo);
  glDeleteBuffers(1, &impl->ibo);
  glDeleteVertexArrays(1, &impl->vao);
  if (impl->program) {
    glDeleteProgram(impl->program);
  }
}

bool UiPainter::Ready() const {
  return impl->program != 0;
}

std::size_t UiPainter::TextureCount() const {
  return impl->textures.Count();
}

// Draws into whatever framebuffer is bound and does not save the GL state it changes: depth test,
// culling and stencil test stay off, and the viewport and blend function stay as set here.
void UiPainter::Paint(const Ui& ui, int width, int height) {
  ImDrawData* data = ui.DrawData();
  if (!Ready() || !data || width <= 0 || height <= 0) {
    return;
  }
  impl->textures.NextFrame();
  glViewport(0, 0, width, height);
  glEnable(GL_BLEND);
  glBlendEquation(GL_FUNC_ADD);
  // Alpha uses GL_ONE for the source so that coverage adds up properly in an image that is read
  // back: 0.5 drawn over an opaque 1.0 gives 0.5 + 1.0 * 0.5 = 1.0, where GL_SRC_ALPHA would give
  // 0.75.
  glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  glDisable(GL_CULL_FACE);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_STENCIL_TEST);
  glEnable(GL_SCISSOR_TEST);
  glUseProgram(impl->program);
  // The UI's pixels map 1:1 onto the target; y down as ImGui draws.
  const float w = static_cast<float>(ui.ViewWidth());
  const float h = static_cast<float>(ui.ViewHeight());
  // Column-major, with the translation in the last four values. In an 800x600 view, (0, 0) goes to
  // (-1, 1) and (800, 600) to (1, -1), which flips y.
  const float projection[16] = {2.0f / w, 0, 0, 0, 0, -2.0f / h, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1};
  glUniformMatrix4fv(impl->projection, 1, GL_FALSE, projection);
  glUniform1i(impl->sampler, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindVertexArray(impl->vao);
  glBindBuffer(GL_ARRAY_BUFFER, impl->vbo);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, impl->ibo);
  // Clip rectangles are in view units but the scissor is in target pixels: with a view 800 wide on
  // a target of 1600 the factor is 2, and an edge at 100 moves to 200.
  const float scaleX = static_cast<float>(width) / w;
  const float scaleY = static_cast<float>(height) / h;
  for (int n = 0; n < data->CmdListsCount; ++n) {
    const ImDrawList* list = data->CmdLists[n];
    glBufferData(GL_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(list->VtxBuffer.Size) * sizeof(ImDrawVert),
                 list->VtxBuffer.Data, GL_STREAM_DRAW);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER,
                 static_cast<GLsizeiptr>(list->IdxBuffer.Size) * sizeof(ImDrawIdx),
                 list->IdxBuffer.Data, GL_STREAM_DRAW);
    for (const ImDrawCmd& command : list->CmdBuffer) {
      // User callbacks are skipped, not run.
      if (command.UserCallback || command.ElemCount == 0) {
        continue;
      }
      const ImVec4 clip = command.ClipRect;
      const float x0 = std::max(0.0f, clip.x * scaleX);
      const float y0 = std::max(0.0f, clip.y * scaleY);
      const float x1 = std::min(static_cast<float>(width), clip.z * scaleX);
      const float y1 = std::min(static_cast<float>(height), clip.w * scaleY);
      if (x1 <= x0 || y1 <= y0) {
        continue;
      }
      // The scissor's origin is at the bottom left, so the lower edge y1 is measured from the
      // bottom: with height 600, y0 = 100 and y1 = 250, the box starts at 350 and is 150 high.
      glScissor(static_cast<GLint>(x0), static_cast<GLint>(static_cast<float>(height) - y1),
                static_cast<GLsizei>(x1 - x0), static_cast<GLsizei>(y1 - y0));
      // The texture id is the UiTexture's address, so that object must still exist when the frame
      // is painted.
      const auto* texture = static_cast<const UiTexture*>(command.GetTexID());
      if (!texture) {
        continue;
      }
      glBindTexture(GL_TEXTURE_2D, impl->TextureFor(*texture));
      // No vertex offsets (GLES 3.0 has no base-vertex draws): ImGui splits the lists so
      // every command starts at vertex 0.
      glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(command.ElemCount),
                     sizeof(ImDrawIdx) == 2 ? GL_UNSIGNED_SHORT : GL_UNSIGNED_INT,
                     reinterpret_cast<void*>(
                         static_cast<std::uintptr_t>(command.IdxOffset * sizeof(ImDrawIdx))));
    }
  }
  glBindVertexArray(0);
  glDisable(GL_SCISSOR_TEST);
  glDisable(GL_BLEND);
  glUseProgram(0);
  // A released picture (a page of a document) gives its memory back at once.
  impl->textures.ReleaseExpired();
  impl->textures.ReleaseUnusedFor(UNUSED_FRAMES);
}

// On success rgba holds width * height * 4 bytes, top row first; on failure it is left empty.
// Framebuffer 0 is bound afterwards, so a caller drawing to another one must bind it again.
bool UiPainter::PaintToImage(const Ui& ui, int width, int height, std::vector<std::uint8_t>& rgba,
                             const Color& background) {
  rgba.clear();
  if (width < 1 || height < 1 || width > 8192 || height > 8192) {
    Log::Error("UiPainter: image size " + std::to_string(width) + "x" + std::to_string(height) +
               " is outside 1..8192");
    return false;
  }
  GLuint framebuffer = 0;
  GLuint colour = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glGenRenderbuffers(1, &colour);
  glBindRenderbuffer(GL_RENDERBUFFER, colour);
  glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
  bool ok = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (ok) {
    glViewport(0, 0, width, height);
    glClearColor(background.r, background.g, background.b, background.a);
    glClear(GL_COLOR_BUFFER_BIT);
    Paint(ui, width, height);
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(width) * height * 4);
    // Keeps rows tightly packed, as the stride below assumes; an alignment of 8 left by other code
    // would pad a 12-byte row to 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
    ok = glGetError() == GL_NO_ERROR;
    if (ok) {
      rgba.resize(rows.size());
      const std::size_t stride = static_cast<std::size_t>(width) * 4;
      // GL returns the bottom row first, so rows are copied in reverse: with height 3, output row
      // 0 comes from row 2.
      for (int y = 0; y < height; ++y) {
        std::copy_n(rows.data() + static_cast<std::size_t>(height - 1 - y) * stride, stride,
                    rgba.data() + static_cast<std::size_t>(y) * stride);
      }
    }
  }
  if (!ok) {
    Log::Error("UiPainter: offscreen image failed");
  }
  // Reached on success and failure alike, so the temporary objects are freed either way.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteRenderbuffers(1, &colour);
  glDeleteFramebuffers(1, &framebuffer);
  return ok;
}

}  // namespace sparescope::platform
