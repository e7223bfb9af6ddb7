#pragma once
// The framebuffer an offscreen render draws into: RGBA8 colour and 24-bit depth, multisampled
// with a resolve target when asked for, kept while size and samples stay the same. Every call
// needs the renderer's context, destruction included.

#include <epoxy/gl.h>

#include <cstdint>
#include <vector>

namespace sparescope::platform {

class OffscreenTarget {
 public:
  OffscreenTarget() = default;
  ~OffscreenTarget();
  OffscreenTarget(const OffscreenTarget&) = delete;
  OffscreenTarget& operator=(const OffscreenTarget&) = delete;

  // Makes the target width x height with samples (1: not multisampled), unless it is that
  // already. False (logged, no target) when the framebuffer is incomplete.
  bool Ensure(int width, int height, int samples);
  void Delete();
  // What to draw into; 0 without a target.
  GLuint Framebuffer() const { return framebuffer; }
  // Resolves a multisampled target and reads it into rgba: width * height * 4 bytes, top row
  // first. Leaves framebuffer 0 bound. Needs a target (Ensure returned true).
  void ReadPixels(std::vector<std::uint8_t>& rgba);

 private:
  int targetWidth = 0;
  int targetHeight = 0;
  int targetSamples = 0;
  GLuint framebuffer = 0;
  GLuint colorBuffer = 0;
  GLuint depthBuffer = 0;
  GLuint resolveFramebuffer = 0;
  GLuint resolveColor = 0;
};

}  // namespace sparescope::platform
