/*
 * Gives meshes their identity and derives bounds and normals from the arrays. Construction and
 * copying draw a fresh id, while assignment and the Recalculate functions keep the id and raise
 * the version, so a cache keyed by both sees either kind of change.
 */
#include "platform/scene/Mesh.h"

#include <glm/geometric.hpp>

#include <atomic>

namespace sparescope::platform {

namespace {
std::uint64_t NextMeshId() {
  // Ids start at 1. Relaxed order is enough because only the uniqueness of the number matters, not
  // its order against other memory.
  static std::atomic<std::uint64_t> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}
}  // namespace

Mesh::Mesh() : id(NextMeshId()) {}

Mesh::Mesh(const Mesh& other)
    : positions(other.positions),
      normals(other.normals),
      tangents(other.tangents),
      uvs(other.uvs),
      indices(other.indices),
      bounds(other.bounds),
      id(NextMeshId()) {}

Mesh& Mesh::operator=(const Mesh& other) {
  if (this != &other) {
    positions = other.positions;
    normals = other.normals;
    tangents = other.tangents;
    uvs = other.uvs;
    indices = other.indices;
    bounds = other.bounds;
    MarkChanged();
  }
  return *this;
}

bool Mesh::IsValid() const {
  const std::size_t n = positions.size();
  if (indices.size() % 3 != 0) {
    return false;
  }
  if ((!normals.empty() && normals.size() != n) || (!tangents.empty() && tangents.size() != n) ||
      (!uvs.empty() && uvs.size() != n)) {
    return false;
  }
  for (const std::uint32_t index : indices) {
    if (index >= n) {
      return false;
    }
  }
  return true;
}

void Mesh::RecalculateBounds() {
  bounds = Bounds{};
  for (const glm::vec3& p : positions) {
    bounds.Encapsulate(p);
  }
  MarkChanged();
}

void Mesh::RecalculateNormals() {
  const std::size_t n = positions.size();
  normals.assign(n, glm::vec3(0.0f));
  // An incomplete last triangle is ignored: with 5 indices only the first three are used.
  for (std::size_t t = 0; t + 2 < indices.size(); t += 3) {
    const std::uint32_t a = indices[t], b = indices[t + 1], c = indices[t + 2];
    if (a >= n || b >= n || c >= n) {
      continue;
    }
    // The cross product's length is twice the triangle's area, so larger triangles pull the vertex
    // normal harder. Corners (0,0,0), (2,0,0), (0,2,0) add (0,0,4).
    const glm::vec3 face = glm::cross(positions[b] - positions[a], positions[c] - positions[a]);
    normals[a] += face;
    normals[b] += face;
    normals[c] += face;
  }
  for (glm::vec3& normal : normals) {
    const float length = glm::length(normal);
    // Dividing by a zero length would put NaN into the normal.
    normal = length > 0.0f ? normal / length : glm::vec3(0.0f);
  }
  MarkChanged();
}

}  // namespace sparescope::platform
