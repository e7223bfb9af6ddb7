#pragma once
// Preview images of models: the model buffer built into a scene and drawn offscreen from the
// viewer's ISO view (45 degrees of pitch from a yaw of -45 degrees), framed on the model's
// bounds, as PNG.

#include "core/QVLT_RenderMode.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace sparescope::tools {

inline constexpr int PREVIEW_SIZE = 512;

struct PreviewOptions {
  int width = PREVIEW_SIZE;
  int height = PREVIEW_SIZE;
  // The render mode whose materials the model is built with; the current one when unset.
  std::optional<core::QVLT_RenderMode> renderMode;
};

// The PNG of a model buffer (not compressed); std::nullopt with a log line when no offscreen
// GL context can be made, the buffer builds no meshes or drawing fails. Needs no display: the
// context is an EGL surfaceless one. The buffer becomes the builder's for the drawing (pass it
// moved to hold a large model once).
std::optional<std::vector<std::uint8_t>> RenderPreview(std::vector<std::uint8_t> buffer,
                                                       const PreviewOptions& options);
// A square preview in the current render mode.
std::optional<std::vector<std::uint8_t>> RenderPreview(std::vector<std::uint8_t> buffer,
                                                       int size = PREVIEW_SIZE);

}  // namespace sparescope::tools
