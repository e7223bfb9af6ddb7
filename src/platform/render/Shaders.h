#pragma once
// The renderer's GLSL, written once for both context kinds: a prologue selects
// "#version 330 core" or "#version 300 es" with default precisions, then one define picks
// the lighting model of a program.

#include <string>
#include <string_view>

namespace sparescope::platform {

// One compiled program per lighting model.
enum class ShaderKind {
  Default,                 // lit diffuse: stands in for shader names the renderer does not know
  MatCap,                  // colour times a MatCap lookup by view-space normal; needs no light
  Specular,                // Blinn-Phong
  Standard,                // metallic / glossiness, blend factors and keywords from the material
  DoubleSided,             // diffuse, both faces lit (back faces with the flipped normal)
  DoubleSidedTransparent,  // the same, alpha blended
  Flat,                    // per-face normals from derivatives, with a shadow map
  TransparentDiffuse,      // alpha blended diffuse
  ShadowDepth,             // depth only, for the shadow map
  SectionCap,              // back faces seen through a cut, drawn as the cut face (clipped only)
};
inline constexpr int SHADER_KIND_COUNT = 10;

// How a program honours section planes: not at all, by gl_ClipDistance (GL 3.3, and GLES
// with GL_EXT_clip_cull_distance), or by a discard in the fragment stage (GLES without it).
enum class ClipMode { None, Distance, Discard };

// The complete source of one stage of a program. SectionCap is always built clipped (None is
// taken as Discard for it).
std::string VertexShaderSource(ShaderKind kind, bool gles, ClipMode clip = ClipMode::None);
std::string FragmentShaderSource(ShaderKind kind, bool gles, ClipMode clip = ClipMode::None);

}  // namespace sparescope::platform
