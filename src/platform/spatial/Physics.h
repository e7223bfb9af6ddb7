#pragma once
// Ray casts against the mesh colliders of a scene. A collider takes part when its node is
// active in the hierarchy, its layer is in the layer mask, it is enabled and has a mesh.
//
// Colliders are made without any pre-processing, so adding them costs nothing: each one's
// BVH is built by the first ray that reaches its bounds and kept in the collider's cache
// slot, keyed by the mesh's Id() and Version(), so a changed mesh is rebuilt on the next ray
// that reaches it. Colliders sharing one mesh share one BVH. Main thread only.
//
// "Reaches" means the ray, moved into the node's space, meets the mesh's own box
// (Mesh::bounds, kept current by whoever changes the mesh): an exact test of the node's
// oriented box, tighter than its world-aligned box. A mesh whose bounds were never computed
// is tested against its BVH directly, and once a BVH exists its own box is used.

#include "platform/scene/Scene.h"
#include "platform/spatial/MeshBvh.h"
#include "platform/spatial/Ray.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace sparescope::platform {

struct RaycastHit {
  // The node that owns the collider hit.
  Node* node = nullptr;
  // In world space; distance is measured from the ray's origin in world units.
  glm::vec3 point{0.0f};
  float distance = 0.0f;
  // The triangle of the collider's mesh, and the weights of its second and third corner.
  std::uint32_t triangleIndex = 0;
  glm::vec2 barycentric{0.0f};
  // The triangle's unit normal in world space, in its winding order (it may face away from
  // the ray: both faces are hit).
  glm::vec3 normal{0.0f};
};

class Physics {
 public:
  static constexpr std::uint32_t ALL_LAYERS = 0xFFFFFFFFu;

  // The nearest hit along ray within maxDistance (world units; the ray's direction need not
  // be of unit length). Between hits at the same distance the node created first wins. A ray
  // with a zero or non-finite direction or origin hits nothing and logs a warning; a negative
  // or NaN maxDistance hits nothing.
  static std::optional<RaycastHit> Raycast(
      Scene& scene, const Ray& ray, float maxDistance = std::numeric_limits<float>::infinity(),
      std::uint32_t layerMask = ALL_LAYERS);

  // One hit per collider the ray meets (its nearest), nearest first.
  static std::vector<RaycastHit> RaycastAll(
      Scene& scene, const Ray& ray, float maxDistance = std::numeric_limits<float>::infinity(),
      std::uint32_t layerMask = ALL_LAYERS);

  // Section planes keep a point p where dot(plane.xyz, p) + plane.w >= 0 for every plane; what
  // they keep of a ray is one stretch, as the kept region is convex. The stretch within
  // [0, maxDistance] in world units (along the ray made unit), from .x to .y, and the plane the
  // ray enters it through (-1: it starts in it); nullopt when nothing is kept or the ray is bad.
  struct KeptStretch {
    float from = 0.0f;
    float to = 0.0f;
    int enteredThrough = -1;
  };
  static std::optional<KeptStretch> KeptPart(const Ray& ray, std::span<const glm::vec4> planes,
                                             float maxDistance);
  // Raycast that skips what planes cut away: the nearest hit on the kept part of the ray. When
  // that hit is a face turned away from the ray (the cut opened a solid, and the renderer caps
  // it there), the hit moves to where the ray enters through the plane, with the plane's
  // normal towards the ray, on the node hit. No planes: Raycast.
  static std::optional<RaycastHit> RaycastKept(
      Scene& scene, const Ray& ray, std::span<const glm::vec4> planes,
      float maxDistance = std::numeric_limits<float>::infinity(),
      std::uint32_t layerMask = ALL_LAYERS);

  // The collider's BVH, built now (and stored in its cache slot) when missing or made for
  // another mesh or version; null when the collider has no mesh.
  static std::shared_ptr<const MeshBvh> ColliderBvh(MeshCollider& collider);
  // The BVH in the collider's cache slot if it matches its mesh, without building one.
  static std::shared_ptr<const MeshBvh> CachedBvh(const MeshCollider& collider);
};

}  // namespace sparescope::platform
