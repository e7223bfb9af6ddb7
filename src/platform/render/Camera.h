#pragma once
// What a camera shows and how: plain data the renderer reads per frame.
//
// Convention: the world is left-handed, as the model files are: x right, y up, z forward. A
// camera looks along its own +z axis (an unrotated camera at the origin looks towards +z),
// with its +x to the right of the screen and +y up. Front faces wind clockwise as seen.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdint>

namespace sparescope::platform {

enum class Projection { Perspective, Orthographic };

// Section planes a camera may cut the scene with.
inline constexpr int MAX_CLIP_PLANES = 4;

// What a camera clears before drawing.
enum class ClearFlags {
  ColorAndDepth,  // background colour and depth (the first camera of a frame)
  DepthOnly,      // keep the colour of cameras drawn before, e.g. an overlay for one layer
  Nothing,
};

// A directional light: parallel rays travelling along direction (world space).
struct DirectionalLight {
  glm::vec3 direction{0.0f, -1.0f, 1.0f};
  glm::vec3 color{1.0f};
  float intensity = 1.0f;
};

struct Camera {
  // Camera-to-world transform (rotation and translation; scale is ignored).
  glm::mat4 worldMatrix{1.0f};
  Projection projection = Projection::Perspective;
  float fieldOfView = 60.0f;      // vertical, in degrees (perspective)
  float orthographicSize = 5.0f;  // half the view height in world units (orthographic)
  float nearClip = 0.3f;          // kept at least 1e-4 when drawing
  float farClip = 1000.0f;
  // Normalised viewport of the target: x, y from the bottom-left corner, then width, height.
  glm::vec4 viewport{0.0f, 0.0f, 1.0f, 1.0f};
  // Where the view's centre line meets the screen, in normalised device coordinates of the
  // viewport (0, 0: its middle). A shifted lens keeps the view's direction and moves the
  // picture, so what the camera looks at appears at the centre of a part of the viewport.
  glm::vec2 lensShift{0.0f, 0.0f};
  glm::vec4 backgroundColor{0.19f, 0.30f, 0.47f, 1.0f};
  ClearFlags clearFlags = ClearFlags::ColorAndDepth;
  // Bit n set: nodes of layer n are drawn.
  std::uint32_t layerMask = 0xFFFFFFFFu;
  // Off: shaders that need a light get only the ambient term (MatCap needs none).
  bool lightOn = true;
  // Section planes (world space): with clipPlaneCount > 0 a point p is drawn only where
  // dot(plane.xyz, p) + plane.w >= 0 for each of the first clipPlaneCount planes, shadows
  // included. Where a cut opens an opaque object, the cut face is filled in the object's
  // colour with dark diagonal lines hatchSpacing pixels apart (capSections off: left open).
  // Counts above MAX_CLIP_PLANES are taken as MAX_CLIP_PLANES.
  std::array<glm::vec4, MAX_CLIP_PLANES> clipPlanes{};
  int clipPlaneCount = 0;
  bool capSections = true;
  float hatchSpacing = 8.0f;

  // A world matrix for a camera at eye looking at target (up must not be parallel to the
  // view direction).
  static glm::mat4 LookAt(const glm::vec3& eye, const glm::vec3& target,
                          const glm::vec3& up = glm::vec3(0.0f, 1.0f, 0.0f));
  // World-to-view matrix in GL's convention (view space looks along -z).
  glm::mat4 ViewMatrix() const;
  // Projection matrix for a viewport of this aspect ratio (width / height).
  glm::mat4 ProjectionMatrix(float aspect) const;
  glm::vec3 Position() const { return glm::vec3(worldMatrix[3]); }
  glm::vec3 Forward() const;
};

}  // namespace sparescope::platform
