#pragma once
// A ray and the ray/box test shared by the mesh BVH, the scene ray cast and the loose octree.
// Distances along a ray are measured in units of its direction's length; callers that want
// world distances pass a unit direction.

#include "platform/scene/Bounds.h"

#include <glm/vec3.hpp>

#include <cmath>
#include <optional>

namespace sparescope::platform {

struct Ray {
  glm::vec3 origin{0.0f};
  glm::vec3 direction{0.0f, 0.0f, 1.0f};

  glm::vec3 At(float distance) const { return origin + direction * distance; }
};

// The ray with a unit direction, or nothing when the direction is zero or any component of
// the ray is not finite.
std::optional<Ray> NormalizedRay(const Ray& ray);

// A ray prepared for many box tests: reciprocal direction, and which axes it runs parallel to
// (there the reciprocal would be infinite and the slab test would produce 0 * inf).
struct RayBoxTester {
  explicit RayBoxTester(const Ray& ray);

  // Where the ray enters box (0 when the origin is inside), if it meets the box at a distance
  // in [0, maxDistance]. Touching a face or edge counts. An empty box is never met.
  std::optional<float> Entry(const Bounds& box, float maxDistance) const {
    if (box.IsEmpty()) {
      return std::nullopt;
    }
    float t0 = 0.0f;
    float t1 = maxDistance;
    return Clip(&box.min.x, &box.max.x, t0, t1) ? std::optional<float>(t0) : std::nullopt;
  }

  // The slab test on raw min/max triples (which must not describe an empty box); narrows
  // [t0, t1] and answers whether it stays non-empty.
  bool Clip(const float* boxMin, const float* boxMax, float& t0, float& t1) const {
    for (int axis = 0; axis < 3; ++axis) {
      if (parallel[axis]) {
        if (!(origin[axis] >= boxMin[axis] && origin[axis] <= boxMax[axis])) {
          return false;
        }
        continue;
      }
      float near = (boxMin[axis] - origin[axis]) * inverse[axis];
      float far = (boxMax[axis] - origin[axis]) * inverse[axis];
      if (near > far) {
        const float swap = near;
        near = far;
        far = swap;
      }
      // Written so that a NaN slab distance empties the interval.
      t0 = near > t0 ? near : t0;
      t1 = far < t1 ? far : t1;
      if (!(t0 <= t1)) {
        return false;
      }
    }
    return true;
  }

  float origin[3];
  float inverse[3];
  bool parallel[3];
};

// RayBoxTester(ray).Entry(box, maxDistance), for a single test.
std::optional<float> RayBoxEntry(const Ray& ray, const Bounds& box, float maxDistance);

}  // namespace sparescope::platform
