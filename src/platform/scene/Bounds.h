#pragma once
// An axis-aligned box. A default box is empty: it holds no point, and adding a point or box
// to it gives exactly that point or box.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <limits>

namespace sparescope::platform {

struct Bounds {
  glm::vec3 min{std::numeric_limits<float>::infinity()};
  glm::vec3 max{-std::numeric_limits<float>::infinity()};

  static Bounds FromMinMax(const glm::vec3& min, const glm::vec3& max) { return {min, max}; }

  bool IsEmpty() const { return min.x > max.x || min.y > max.y || min.z > max.z; }
  // Centre, size and half size; all zero for an empty box.
  glm::vec3 Center() const { return IsEmpty() ? glm::vec3(0.0f) : (min + max) * 0.5f; }
  glm::vec3 Size() const { return IsEmpty() ? glm::vec3(0.0f) : max - min; }
  glm::vec3 Extents() const { return Size() * 0.5f; }

  void Encapsulate(const glm::vec3& point);
  void Encapsulate(const Bounds& other);
  bool Contains(const glm::vec3& point) const;
  // The axis-aligned box around the eight corners of this box moved by matrix; empty stays
  // empty.
  Bounds Transformed(const glm::mat4& matrix) const;
};

}  // namespace sparescope::platform
