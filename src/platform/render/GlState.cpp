#include "platform/render/GlState.h"

namespace sparescope::platform {

void ApplyState(GlState& state, const GlState& wanted) {
  if (wanted.blend != state.blend) {
    (wanted.blend ? glEnable : glDisable)(GL_BLEND);
  }
  if (wanted.blend &&
      (wanted.source != state.source || wanted.destination != state.destination || !state.blend)) {
    // Alpha always composites "over", so images read back stay opaque where opaque
    // geometry lies under transparent geometry.
    glBlendFuncSeparate(wanted.source, wanted.destination, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  }
  if (wanted.depthWrite != state.depthWrite) {
    glDepthMask(wanted.depthWrite ? GL_TRUE : GL_FALSE);
  }
  if (wanted.cull != state.cull) {
    (wanted.cull ? glEnable : glDisable)(GL_CULL_FACE);
  }
  state = wanted;
}

}  // namespace sparescope::platform
