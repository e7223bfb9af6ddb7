#pragma once
// Triangle mesh data as the scene shares it between nodes: plain arrays, no GL. The renderer
// uploads it and keys its upload cache by Id() and Version(); every change made through the
// Recalculate functions or MarkChanged() raises the version.

#include "platform/scene/Bounds.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <cstdint>
#include <vector>

namespace sparescope::platform {

struct Mesh {
  // Every mesh, copies included, gets a new id: a copy is uploaded on its own.
  Mesh();
  Mesh(const Mesh& other);
  Mesh& operator=(const Mesh& other);
  Mesh(Mesh&&) noexcept = default;
  Mesh& operator=(Mesh&&) noexcept = default;
  ~Mesh() = default;

  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;   // empty or one per position
  std::vector<glm::vec4> tangents;  // empty or one per position
  std::vector<glm::vec2> uvs;       // empty or one per position
  // Three per triangle. A triangle's front is the side its edge cross product
  // (b - a) x (c - a) points to: clockwise as seen, in the scene's left-handed world.
  std::vector<std::uint32_t> indices;
  Bounds bounds;  // in the mesh's own space

  std::uint64_t Id() const { return id; }
  std::uint32_t Version() const { return version; }
  // Call after changing the arrays directly.
  void MarkChanged() { ++version; }

  std::size_t VertexCount() const { return positions.size(); }
  std::size_t TriangleCount() const { return indices.size() / 3; }

  // True when the index count is a multiple of three, every index names a position and every
  // optional array is empty or as long as positions.
  bool IsValid() const;

  // bounds = the box around all positions (empty without positions).
  void RecalculateBounds();
  // normals = per vertex, the normalised sum of the unnormalised face normals (edge cross
  // products in winding order) of the triangles that use it. A vertex used by no triangle, or
  // only by degenerate ones, gets a zero normal. Triangles with an index outside positions
  // are skipped, so the function is safe on unchecked data.
  void RecalculateNormals();

 private:
  std::uint64_t id;
  std::uint32_t version = 0;
};

}  // namespace sparescope::platform
