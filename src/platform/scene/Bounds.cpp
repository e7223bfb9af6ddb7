/*
 * Grows boxes by componentwise minimum and maximum, which is why the inverted infinities of a
 * default box vanish with the first point added.
 */
#include "platform/scene/Bounds.h"

#include <glm/common.hpp>
#include <glm/vec4.hpp>

namespace sparescope::platform {

void Bounds::Encapsulate(const glm::vec3& point) {
  min = glm::min(min, point);
  max = glm::max(max, point);
}

void Bounds::Encapsulate(const Bounds& other) {
  if (other.IsEmpty()) {
    return;
  }
  min = glm::min(min, other.min);
  max = glm::max(max, other.max);
}

bool Bounds::Contains(const glm::vec3& point) const {
  return point.x >= min.x && point.y >= min.y && point.z >= min.z && point.x <= max.x &&
         point.y <= max.y && point.z <= max.z;
}

Bounds Bounds::Transformed(const glm::mat4& matrix) const {
  Bounds result;
  // Infinite corners times a matrix's zeros would give NaN, so an empty box never reaches the
  // loop.
  if (IsEmpty()) {
    return result;
  }
  // Bits 0, 1 and 2 pick x, y and z: corner 5 is (max.x, min.y, max.z).
  for (int corner = 0; corner < 8; ++corner) {
    const glm::vec3 p((corner & 1) ? max.x : min.x, (corner & 2) ? max.y : min.y,
                      (corner & 4) ? max.z : min.z);
    result.Encapsulate(glm::vec3(matrix * glm::vec4(p, 1.0f)));
  }
  return result;
}

}  // namespace sparescope::platform
