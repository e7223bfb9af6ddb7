/*
 * Prepares rays for box tests: NormalizedRay rejects unusable rays and gives the rest a unit
 * direction, while RayBoxTester works out per axis what its Clip() reads and RayBoxEntry wraps it
 * for a single test.
 */
#include "platform/spatial/Ray.h"

#include <glm/geometric.hpp>

namespace sparescope::platform {

namespace {
bool IsFinite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace

std::optional<Ray> NormalizedRay(const Ray& ray) {
  if (!IsFinite(ray.origin) || !IsFinite(ray.direction)) {
    return std::nullopt;
  }
  // Scale first so that very small or very large directions do not underflow or overflow
  // when squared.
  const float largest =
      std::fmax(std::fabs(ray.direction.x),
                std::fmax(std::fabs(ray.direction.y), std::fabs(ray.direction.z)));
  if (largest == 0.0f) {
    return std::nullopt;
  }
  // The largest component is now 1 in size, so the length lies between 1 and sqrt(3): (0, 3e-30,
  // 4e-30) becomes (0, 0.75, 1), of length 1.25, and the result is (0, 0.6, 0.8).
  const glm::vec3 scaled = ray.direction / largest;
  return Ray{ray.origin, scaled / glm::length(scaled)};
}

RayBoxTester::RayBoxTester(const Ray& ray) {
  for (int axis = 0; axis < 3; ++axis) {
    origin[axis] = ray.origin[axis];
    parallel[axis] = ray.direction[axis] == 0.0f;
    // The 0 is only a filler: Clip() checks parallel first and skips the reciprocal on such an
    // axis.
    inverse[axis] = parallel[axis] ? 0.0f : 1.0f / ray.direction[axis];
  }
}

std::optional<float> RayBoxEntry(const Ray& ray, const Bounds& box, float maxDistance) {
  return RayBoxTester(ray).Entry(box, maxDistance);
}

}  // namespace sparescope::platform
