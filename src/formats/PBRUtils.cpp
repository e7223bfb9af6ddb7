/*
 * Translates a blend mode into the shader properties, keywords and queue of one material.
 * ChangeRenderMode picks a complete BlendSetup for the mode and Apply writes it in full, so
 * nothing set for the previous mode lingers.
 */
#include "formats/PBRUtils.h"

namespace sparescope::formats {

namespace {

// The modes fill this by position, so reordering fields would silently change what their integers
// and flags mean.
struct BlendSetup {
  int srcBlend;
  int dstBlend;
  int zWrite;
  bool alphaTest;
  bool alphaBlend;
  bool alphaPremultiply;
  int renderQueue;
};

void Apply(platform::Material& material, const BlendSetup& setup) {
  material.SetInt("_SrcBlend", setup.srcBlend);
  material.SetInt("_DstBlend", setup.dstBlend);
  material.SetInt("_ZWrite", setup.zWrite);
  const auto keyword = [&material](const char* name, bool on) {
    if (on) {
      material.EnableKeyword(name);
    } else {
      material.DisableKeyword(name);
    }
  };
  keyword("_ALPHATEST_ON", setup.alphaTest);
  keyword("_ALPHABLEND_ON", setup.alphaBlend);
  keyword("_ALPHAPREMULTIPLY_ON", setup.alphaPremultiply);
  material.renderQueue = setup.renderQueue;
}

}  // namespace

void PBRUtils::ChangeRenderMode(platform::Material& standardShaderMaterial, BlendMode blendMode) {
  using platform::Material;
  switch (blendMode) {
    case BlendMode::Opaque:
      Apply(standardShaderMaterial,
            {BLEND_ONE, BLEND_ZERO, 1, false, false, false, QUEUE_FROM_SHADER});
      break;
    case BlendMode::Cutout:
      Apply(standardShaderMaterial,
            {BLEND_ONE, BLEND_ZERO, 1, true, false, false, Material::QUEUE_ALPHA_TEST});
      break;
    // Fade weights the source by its alpha: 0.8 over 0.4 at alpha 0.25 gives 0.8 * 0.25 + 0.4 *
    // 0.75 = 0.5. Transparent below takes the source at full weight, with the premultiply keyword
    // on.
    case BlendMode::Fade:
      Apply(standardShaderMaterial, {BLEND_SRC_ALPHA, BLEND_ONE_MINUS_SRC_ALPHA, 0, false, true,
                                     false, Material::QUEUE_TRANSPARENT});
      break;
    case BlendMode::Transparent:
      Apply(standardShaderMaterial, {BLEND_ONE, BLEND_ONE_MINUS_SRC_ALPHA, 0, false, false, true,
                                     Material::QUEUE_TRANSPARENT});
      break;
  }
}

}  // namespace sparescope::formats
