#pragma once
// Blending set-up of a material of the physically based shader ("Standard"): blend factors,
// depth writes, the alpha keywords and the render queue, which the renderer reads.

#include "platform/scene/Material.h"

namespace sparescope::formats {

class PBRUtils {
 public:
  enum class BlendMode { Opaque = 0, Cutout = 1, Fade = 2, Transparent = 3 };

  // The renderer's blend-factor codes used here.
  static constexpr int BLEND_ZERO = 0;
  static constexpr int BLEND_ONE = 1;
  static constexpr int BLEND_SRC_ALPHA = 5;
  static constexpr int BLEND_ONE_MINUS_SRC_ALPHA = 10;
  // The render queue value that lets the shader pick its own queue.
  static constexpr int QUEUE_FROM_SHADER = -1;

  // Sets "_SrcBlend", "_DstBlend", "_ZWrite", the keywords "_ALPHATEST_ON", "_ALPHABLEND_ON",
  // "_ALPHAPREMULTIPLY_ON" and the render queue for blendMode. A value outside the four
  // modes changes nothing.
  static void ChangeRenderMode(platform::Material& standardShaderMaterial, BlendMode blendMode);
};

}  // namespace sparescope::formats
