#pragma once
// The blend, depth-write and cull state the renderer last set, so a pass changes only what
// differs.

#include <epoxy/gl.h>

namespace sparescope::platform {

struct GlState {
  bool blend = false;
  GLenum source = GL_ONE;
  GLenum destination = GL_ZERO;
  bool depthWrite = true;
  bool cull = true;
};

// Sets what differs between state and wanted, then state = wanted. Blending composites alpha
// "over" whatever the colour factors are.
void ApplyState(GlState& state, const GlState& wanted);

}  // namespace sparescope::platform
