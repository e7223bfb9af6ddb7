/*
 * Owns the renderbuffers an offscreen image is drawn into and copies the finished image to memory.
 * Ensure builds or keeps the target, the caller draws into Framebuffer(), and ReadPixels then
 * fetches the result. A multisampled target has a second, single-sampled colour framebuffer,
 * because glReadPixels cannot read multisampled pixels directly.
 */
#include "platform/render/OffscreenTarget.h"

#include "platform/log/Log.h"

#include <algorithm>
#include <string>

namespace sparescope::platform {

OffscreenTarget::~OffscreenTarget() {
  Delete();
}

// The current target is kept only when size and samples equal the last request. Which framebuffer
// is bound afterwards depends on the path taken, so bind Framebuffer() before drawing.
bool OffscreenTarget::Ensure(int width, int height, int samples) {
  if (framebuffer != 0 && width == targetWidth && height == targetHeight &&
      samples == targetSamples) {
    return true;
  }
  Delete();
  const bool multisampled = samples > 1;
  glGenFramebuffers(1, &framebuffer);
  glGenRenderbuffers(1, &colorBuffer);
  glGenRenderbuffers(1, &depthBuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, colorBuffer);
  // A sample count of 0 gives ordinary single-sampled storage, so one call serves both cases.
  // Colour and depth must use the same count, or the framebuffer is incomplete.
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, multisampled ? samples : 0, GL_RGBA8, width,
                                   height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colorBuffer);
  glBindRenderbuffer(GL_RENDERBUFFER, depthBuffer);
  glRenderbufferStorageMultisample(GL_RENDERBUFFER, multisampled ? samples : 0,
                                   GL_DEPTH_COMPONENT24, width, height);
  glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, depthBuffer);
  bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  if (complete && multisampled) {
    // The resolve framebuffer needs no depth, as only colour is blitted into it.
    glGenFramebuffers(1, &resolveFramebuffer);
    glGenRenderbuffers(1, &resolveColor);
    glBindFramebuffer(GL_FRAMEBUFFER, resolveFramebuffer);
    glBindRenderbuffer(GL_RENDERBUFFER, resolveColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, resolveColor);
    complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  glBindRenderbuffer(GL_RENDERBUFFER, 0);
  if (!complete) {
    Log::Error("GlRenderer: offscreen framebuffer of " + std::to_string(width) + "x" +
               std::to_string(height) + " incomplete");
    // Clears the partly built names as well, so the next Ensure starts afresh instead of finding a
    // framebuffer that looks usable.
    Delete();
    return false;
  }
  targetWidth = width;
  targetHeight = height;
  targetSamples = samples;
  return true;
}

// GL ignores the name 0 when deleting, so this works on an empty or half-built target and may be
// called repeatedly.
void OffscreenTarget::Delete() {
  glDeleteFramebuffers(1, &framebuffer);
  glDeleteFramebuffers(1, &resolveFramebuffer);
  glDeleteRenderbuffers(1, &colorBuffer);
  glDeleteRenderbuffers(1, &depthBuffer);
  glDeleteRenderbuffers(1, &resolveColor);
  framebuffer = resolveFramebuffer = colorBuffer = depthBuffer = resolveColor = 0;
  targetWidth = targetHeight = targetSamples = 0;
}

void OffscreenTarget::ReadPixels(std::vector<std::uint8_t>& rgba) {
  const int width = targetWidth;
  const int height = targetHeight;
  GLuint readFrom = framebuffer;
  if (targetSamples > 1) {
    glBindFramebuffer(GL_READ_FRAMEBUFFER, framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, resolveFramebuffer);
    // A multisample resolve needs source and destination rectangles of the same size.
    glBlitFramebuffer(0, 0, width, height, 0, 0, width, height, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    readFrom = resolveFramebuffer;
  }
  glBindFramebuffer(GL_FRAMEBUFFER, readFrom);
  rgba.resize(static_cast<std::size_t>(width) * height * 4);
  // Rows are packed without padding. With an alignment of 8, a 3-pixel row of 12 bytes would take
  // 16 and overrun the buffer.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // GL reads bottom row first; images are handed on top row first.
  const std::size_t rowBytes = static_cast<std::size_t>(width) * 4;
  // Swaps rows in pairs from the outside in: with height 5, rows 0 and 4, then 1 and 3, while row
  // 2 stays.
  for (int row = 0; row < height / 2; ++row) {
    auto top = rgba.begin() + static_cast<std::ptrdiff_t>(row * rowBytes);
    auto bottom = rgba.begin() + static_cast<std::ptrdiff_t>((height - 1 - row) * rowBytes);
    std::swap_ranges(top, top + static_cast<std::ptrdiff_t>(rowBytes), bottom);
  }
}

}  // namespace sparescope::platform
