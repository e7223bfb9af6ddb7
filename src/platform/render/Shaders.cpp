/*
 * Generates the GLSL source of every shader from one vertex body and one fragment body, which the
 * preprocessor cuts down to the wanted variant. Assemble puts the version line, the GLES additions
 * and the #defines for lighting model and clipping in front of a body. The vertex stage turns
 * per-instance matrices into world, view and shadow positions, and the fragment stage shades from
 * them. Both stages of a program must be requested with the same kind, dialect and clip mode, or
 * their inputs, outputs and uniforms may not match.
 */
#include "platform/render/Shaders.h"

namespace sparescope::platform {

namespace {

// GLSL wants #version before everything but comments and white space, so a prologue starts the
// source and the #defines come after it.
constexpr std::string_view DESKTOP_PROLOGUE = "#version 330 core\n";
// The extension directive has to come before the first declaration.
constexpr std::string_view GLES_VERSION = "#version 300 es\n";
// Core GLSL ES 3.00 has no gl_ClipDistance. With "require", compilation fails on a driver without
// the extension instead of going on without it.
constexpr std::string_view GLES_CLIP_EXTENSION = "#extension GL_EXT_clip_cull_distance : require\n";
// GLSL ES gives fragment shaders no default float precision and sampler2DShadow none in either
// stage, so leaving these out would stop the shaders compiling. Using them in both stages also
// keeps the precision of shared uniforms equal, which linking demands.
constexpr std::string_view GLES_PRECISIONS =
    "precision highp float;\n"
    "precision highp int;\n"
    "precision highp sampler2D;\n"
    "precision highp sampler2DShadow;\n";

// Turns a kind into the macros the two bodies test. A new kind needs a case here and, unless plain
// diffuse light will do, a branch in FRAGMENT_BODY.
std::string_view KindDefine(ShaderKind kind) {
  switch (kind) {
    // Neither body tests MODEL_DEFAULT: such a program takes the last #else branch, plain diffuse
    // plus ambient light.
    case ShaderKind::Default:
      return "#define MODEL_DEFAULT\n";
    // The view normal picks the MatCap texel. The factor 0.49 maps -1..1 to 0.01..0.99, which
    // keeps lookups off the outermost border of the image.
    case ShaderKind::MatCap:
      return "#define MODEL_MATCAP\n";
    // The highlight exponent is shininess times 128, so 0.5 gives 64. Shininess has a floor of
    // 0.01, which makes the lowest exponent 1.28.
    case ShaderKind::Specular:
      return "#define MODEL_SPECULAR\n";
    // Roughness is 1 - glossiness, but at least 0.03. At 0 the highlight term would become 0/0
    // where the normal meets the half vector. With uPremultiply set, alpha dims the diffuse part
    // alone, so clear glass keeps its reflections.
    case ShaderKind::Standard:
      return "#define MODEL_STANDARD\n";
    // Back faces are lit with the normal reversed. In a clipped program the insides are discarded
    // instead, as the cap pass fills them.
    case ShaderKind::DoubleSided:
      return "#define MODEL_DOUBLE_SIDED\n";
    // MODEL_BLENDED takes the facing test out of the clipped program, so the insides of
    // see-through surfaces remain visible behind a cut.
    case ShaderKind::DoubleSidedTransparent:
      return "#define MODEL_DOUBLE_SIDED\n#define MODEL_BLENDED\n";
    // The normal comes from screen-space derivatives of the position, giving each triangle one
    // even shade. This is also the only model that calls Shadow(), which averages 3 x 3
    // comparisons: with 6 of 9 lit and strength 0.6, diffuse light is scaled by 1 - 0.6 * (1 -
    // 0.667) = 0.8. Points outside the shadow map count as lit.
    case ShaderKind::Flat:
      return "#define MODEL_FLAT\n";
    case ShaderKind::TransparentDiffuse:
      return "#define MODEL_DEFAULT\n#define MODEL_BLENDED\n";
    // Only position and clipping matter here, so the vertex stage skips normals and texture
    // coordinates. Clipping still applies in the clipped program, which keeps cut-away parts from
    // casting shadows.
    case ShaderKind::ShadowDepth:
      return "#define MODEL_SHADOW_DEPTH\n";
    // The cap searches for the first plane between an inside surface and the eye. Take plane (0,
    // 0, -1, 2), which keeps z <= 2, a surface point at z = 0 and an eye straight above it: the
    // plane is crossed after 2 units. An eye at z = 5 has reach 5 and sees the cap; one at z = 1
    // has reach 1, so the fragment is discarded.
    case ShaderKind::SectionCap:
      return "#define MODEL_SECTION_CAP\n";
  }
  // Reached only by a value outside the enumeration. Without a model macro the bodies still
  // compile, as plain diffuse light.
  return "";
}

// Attributes 3..6 carry the model matrix and 7..9 the normal matrix of each instance.
constexpr std::string_view VERTEX_BODY = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec2 aUv;
layout(location = 3) in vec4 aModel0;
layout(location = 4) in vec4 aModel1;
layout(location = 5) in vec4 aModel2;
layout(location = 6) in vec4 aModel3;
layout(location = 7) in vec3 aNormalMatrix0;
layout(location = 8) in vec3 aNormalMatrix1;
layout(location = 9) in vec3 aNormalMatrix2;

uniform mat4 uViewProjection;
uniform mat4 uView;
uniform mat4 uShadowViewProjection;
#ifdef CLIP_PLANES
uniform vec4 uClipPlanes[4];
#endif
#ifdef CLIP_DISCARD
out vec3 vClipPosition;
#endif

out vec3 vWorldPosition;
out vec3 vWorldNormal;
out vec3 vViewNormal;
out vec2 vUv;
out vec4 vShadowPosition;

void main() {
  mat4 model = mat4(aModel0, aModel1, aModel2, aModel3);
  vec4 world = model * vec4(aPosition, 1.0);
  gl_Position = uViewProjection * world;
#ifdef CLIP_DISTANCE
  gl_ClipDistance[0] = dot(uClipPlanes[0], world);
  gl_ClipDistance[1] = dot(uClipPlanes[1], world);
  gl_ClipDistance[2] = dot(uClipPlanes[2], world);
  gl_ClipDistance[3] = dot(uClipPlanes[3], world);
#endif
#ifdef CLIP_DISCARD
  vClipPosition = world.xyz;
#endif
#ifndef MODEL_SHADOW_DEPTH
  mat3 normalMatrix = mat3(aNormalMatrix0, aNormalMatrix1, aNormalMatrix2);
  vWorldPosition = world.xyz;
  vWorldNormal = normalMatrix * aNormal;
  vViewNormal = mat3(uView) * vWorldNormal;
  vUv = aUv;
  vShadowPosition = uShadowViewProjection * world;
#endif
}
)";

// Each model sets color in its own #if branch of main(), while the shadow and cap kinds leave
// before the shared texture and alpha test. Derivatives are taken ahead of any discard, since they
// are undefined once neighbouring fragments have dropped out. A point is kept where its dot
// product with a plane is not negative: plane (1, 0, 0, -2) keeps x = 3 (result 1) and cuts x = 1
// (result -1). An unused plane (0, 0, 0, 1) yields 1 everywhere and never counts as crossed.
constexpr std::string_view FRAGMENT_BODY = R"(
in vec3 vWorldPosition;
in vec3 vWorldNormal;
in vec3 vViewNormal;
in vec2 vUv;
in vec4 vShadowPosition;
#ifdef CLIP_PLANES
uniform vec4 uClipPlanes[4];  // unused ones are (0, 0, 0, 1): everything kept
#endif
#ifdef CLIP_DISCARD
in vec3 vClipPosition;
#endif
#ifdef MODEL_SECTION_CAP
uniform float uHatchSpacing;  // pixels between hatch lines
#endif

layout(location = 0) out vec4 fragColor;

uniform vec4 uColor;
uniform sampler2D uMainTex;
uniform sampler2D uMatCap;
uniform sampler2DShadow uShadowMap;
uniform vec3 uCameraPosition;
uniform vec4 uToCamera;      // xyz: unit vector towards an orthographic camera; w: 1 when used
uniform vec3 uToLight;       // unit vector towards the light
uniform vec3 uLightColor;    // colour times intensity; zero with the light off
uniform vec3 uAmbient;
uniform vec4 uSpecColor;
uniform float uShininess;
uniform float uGlossiness;
uniform float uMetallic;
uniform float uCutoff;
uniform float uAlphaTest;        // 1: discard below uCutoff
uniform float uPremultiply;      // 1: diffuse light scaled by alpha, reflections kept
uniform float uShadowStrength;   // 0: no shadow map bound

vec3 Sky(vec3 direction) {
  vec3 ground = vec3(0.22, 0.21, 0.20);
  vec3 horizon = vec3(0.62, 0.64, 0.66);
  vec3 zenith = vec3(0.55, 0.66, 0.82);
  float up = direction.y;
  return up >= 0.0 ? mix(horizon, zenith, sqrt(up)) : mix(horizon, ground, sqrt(-up));
}

float Shadow() {
  if (uShadowStrength <= 0.0) {
    return 1.0;
  }
  vec3 projected = vShadowPosition.xyz / vShadowPosition.w * 0.5 + 0.5;
  if (projected.x <= 0.0 || projected.x >= 1.0 || projected.y <= 0.0 || projected.y >= 1.0 ||
      projected.z >= 1.0) {
    return 1.0;
  }
  vec2 texel = 1.0 / vec2(textureSize(uShadowMap, 0));
  float lit = 0.0;
  for (int y = -1; y <= 1; ++y) {
    for (int x = -1; x <= 1; ++x) {
      lit += texture(uShadowMap, vec3(projected.xy + vec2(x, y) * texel, projected.z - 0.002));
    }
  }
  return mix(1.0, lit / 9.0, uShadowStrength);
}

#ifdef MODEL_SECTION_CAP
// The inside of a closed surface (a triangle turned away from the eye) seen through a cut:
// walking from it towards the eye, the view ray leaves the kept region on the plane it crosses
// first, and that point lies inside the solid. The cap shows that plane's face: lit as facing
// the eye, hatched. It keeps the inside's depth, so whatever kept surface lies nearer (a
// cavity's far wall) covers it.
void SectionCap(bool facesEye) {
  vec3 toEye = uToCamera.w > 0.5 ? uToCamera.xyz : normalize(uCameraPosition - vWorldPosition);
  if (facesEye) {
    discard;  // an outside surface: the batches drew it
  }
  float reach = dot(uCameraPosition - vWorldPosition, toEye);
  float nearest = reach;
  int crossed = -1;
  for (int i = 0; i < 4; ++i) {
    float toward = dot(uClipPlanes[i].xyz, toEye);
    if (toward < 0.0) {
      float along = dot(uClipPlanes[i], vec4(vWorldPosition, 1.0)) / -toward;
      if (along < nearest) {
        nearest = along;
        crossed = i;
      }
    }
  }
  if (crossed < 0) {
    discard;  // the eye is on the kept side of every plane: no cut shows here
  }
  vec3 normal = normalize(uClipPlanes[crossed].xyz);
  vec3 fill = uColor.rgb * (0.7 + 0.3 * abs(dot(normal, toEye)));
  float luminance = dot(fill, vec3(0.299, 0.587, 0.114));
  vec3 line = luminance > 0.35 ? fill * 0.45 : mix(fill, vec3(1.0), 0.45);
  float spacing = max(uHatchSpacing, 2.0);
  float stripe = mod(gl_FragCoord.x + gl_FragCoord.y, spacing);
  fragColor = vec4(stripe < max(1.0, spacing * 0.22) ? line : fill, 1.0);
}
#endif

#if defined(MODEL_SECTION_CAP) || (defined(CLIP_PLANES) && defined(MODEL_DOUBLE_SIDED) && !defined(MODEL_BLENDED))
#define SECTION_FACING
// Whether the triangle faces the eye, outside being where its normals point: its own plane
// (from derivatives), turned to agree with the normals. Unlike the winding, this holds for
// meshes wound either way, as double-sided materials allow.
bool FacesEye(vec3 face) {
  if (dot(face, face) == 0.0) {
    face = vWorldNormal;
  } else if (dot(face, vWorldNormal) < 0.0) {
    face = -face;
  }
  vec3 toEye = uToCamera.w > 0.5 ? uToCamera.xyz : uCameraPosition - vWorldPosition;
  return dot(face, toEye) > 0.0;
}
#endif

void main() {
#ifdef SECTION_FACING
  // Before any discard, while the neighbouring fragments still run.
  bool facesEye = FacesEye(cross(dFdx(vWorldPosition), dFdy(vWorldPosition)));
#endif
#ifdef CLIP_DISCARD
  for (int i = 0; i < 4; ++i) {
    if (dot(uClipPlanes[i], vec4(vClipPosition, 1.0)) < 0.0) {
      discard;
    }
  }
#endif
#if defined(MODEL_SECTION_CAP)
  SectionCap(facesEye);
#elif defined(MODEL_SHADOW_DEPTH)
  fragColor = vec4(1.0);
#else
  vec4 base = uColor * texture(uMainTex, vUv);
  if (uAlphaTest > 0.5 && base.a < uCutoff) {
    discard;
  }
  vec3 normal = normalize(vWorldNormal);
  vec3 toCamera = uToCamera.w > 0.5 ? uToCamera.xyz : normalize(uCameraPosition - vWorldPosition);
  vec3 color;
#if defined(MODEL_MATCAP)
  vec3 viewNormal = normalize(vViewNormal);
  vec3 matcap = texture(uMatCap, viewNormal.xy * 0.49 + 0.5).rgb;
  // Shininess lifts the brightest part of the MatCap towards white.
  float highlight = smoothstep(0.75, 1.0, dot(matcap, vec3(0.333)));
  color = mix(base.rgb * matcap * 1.25, vec3(1.0), clamp(uShininess * 2.0, 0.0, 1.0) * highlight);
#elif defined(MODEL_SPECULAR)
  float diffuse = max(dot(normal, uToLight), 0.0);
  vec3 halfway = normalize(uToLight + toCamera);
  float exponent = max(uShininess, 0.01) * 128.0;
  float specular = diffuse > 0.0 ? pow(max(dot(normal, halfway), 0.0), exponent) : 0.0;
  color = base.rgb * (uAmbient + uLightColor * diffuse) + uSpecColor.rgb * uLightColor * specular;
#elif defined(MODEL_STANDARD)
  float roughness = clamp(1.0 - uGlossiness, 0.03, 1.0);
  float alpha2 = roughness * roughness * roughness * roughness;
  float metallic = clamp(uMetallic, 0.0, 1.0);
  vec3 f0 = mix(vec3(0.04), base.rgb, metallic);
  vec3 diffuseColor = base.rgb * (1.0 - metallic);
  if (uPremultiply > 0.5) {
    diffuseColor *= base.a;
  }
  float nDotV = max(dot(normal, toCamera), 1e-4);
  float nDotL = max(dot(normal, uToLight), 0.0);
  vec3 halfway = normalize(uToLight + toCamera);
  float nDotH = max(dot(normal, halfway), 0.0);
  float vDotH = max(dot(toCamera, halfway), 0.0);
  float denominator = nDotH * nDotH * (alpha2 - 1.0) + 1.0;
  float distribution = alpha2 / (3.14159265 * denominator * denominator);
  float k = (roughness + 1.0) * (roughness + 1.0) / 8.0;
  float visibility = 1.0 / ((nDotV * (1.0 - k) + k) * (nDotL * (1.0 - k) + k) * 4.0);
  vec3 fresnel = f0 + (1.0 - f0) * pow(1.0 - vDotH, 5.0);
  // Light colours count as irradiance at normal incidence, so the diffuse term needs no 1/pi.
  vec3 direct = (diffuseColor + fresnel * distribution * visibility * 3.14159265) * uLightColor * nDotL;
  // Image-based light from a procedural sky, with an analytic fit of the split-sum term.
  vec4 c0 = vec4(-1.0, -0.0275, -0.572, 0.022);
  vec4 c1 = vec4(1.0, 0.0425, 1.04, -0.04);
  vec4 r = roughness * c0 + c1;
  float a004 = min(r.x * r.x, exp2(-9.28 * nDotV)) * r.x + r.y;
  vec2 envBrdf = vec2(-1.04, 1.04) * a004 + r.zw;
  vec3 reflected = reflect(-toCamera, normal);
  vec3 environment = mix(Sky(reflected), Sky(normal) * 0.8, roughness * roughness);
  vec3 ambient = diffuseColor * Sky(normal) * uAmbient * 2.0 +
                 environment * (f0 * envBrdf.x + envBrdf.y) * uAmbient * 2.5;
  color = direct + ambient;
#elif defined(MODEL_DOUBLE_SIDED)
#ifdef SECTION_FACING
  if (!facesEye) {
    discard;  // an inside seen through a cut: the cap pass draws it
  }
#endif
  if (!gl_FrontFacing) {
    normal = -normal;
  }
  float diffuse = max(dot(normal, uToLight), 0.0);
  color = base.rgb * (uAmbient + uLightColor * diffuse);
#elif defined(MODEL_FLAT)
  vec3 faceNormal = normalize(cross(dFdx(vWorldPosition), dFdy(vWorldPosition)));
  // Only faces turned towards the camera are drawn; orient the derived normal the same way.
  if (dot(faceNormal, toCamera) < 0.0) {
    faceNormal = -faceNormal;
  }
  float diffuse = max(dot(faceNormal, uToLight), 0.0) * Shadow();
  color = base.rgb * (uAmbient + uLightColor * diffuse);
#else
  float diffuse = max(dot(normal, uToLight), 0.0);
  color = base.rgb * (uAmbient + uLightColor * diffuse);
#endif
  fragColor = vec4(color, base.a);
#endif
}
)";

std::string Assemble(std::string_view body, ShaderKind kind, bool gles, ClipMode clip,
                     bool vertexStage) {
  // The cap code reads uClipPlanes, which is declared only under CLIP_PLANES, so without a clip
  // mode it would not compile. Both stages pass through here and get the same substitute.
  if (kind == ShaderKind::SectionCap && clip == ClipMode::None) {
    clip = ClipMode::Discard;
  }
  std::string source;
  if (gles) {
    source = GLES_VERSION;
    // Only the vertex stage writes gl_ClipDistance, so the fragment stage does without the
    // extension.
    if (clip == ClipMode::Distance && vertexStage) {
      source += GLES_CLIP_EXTENSION;
    }
    // Precision statements count as declarations, so they have to follow the extension directive.
    source += GLES_PRECISIONS;
  } else {
    source = DESKTOP_PROLOGUE;
  }
  source += KindDefine(kind);
  if (clip != ClipMode::None) {
    source += "#define CLIP_PLANES\n";
    // With CLIP_DISTANCE the hardware cuts triangles, but only while GL_CLIP_DISTANCE0 to 3 are
    // enabled in the context. CLIP_DISCARD needs no GL state: the world position is passed on and
    // the fragment stage tests it.
    source += clip == ClipMode::Distance ? "#define CLIP_DISTANCE\n" : "#define CLIP_DISCARD\n";
  }
  // The body comes last because its #if lines see only macros defined above them. A clipped Flat
  // vertex shader for GLES in Distance mode thus reads: version, extension, precisions,
  // MODEL_FLAT, CLIP_PLANES, CLIP_DISTANCE, body.
  source += body;
  return source;
}

}  // namespace

std::string VertexShaderSource(ShaderKind kind, bool gles, ClipMode clip) {
  return Assemble(VERTEX_BODY, kind, gles, clip, true);
}

std::string FragmentShaderSource(ShaderKind kind, bool gles, ClipMode clip) {
  return Assemble(FRAGMENT_BODY, kind, gles, clip, false);
}

}  // namespace sparescope::platform
