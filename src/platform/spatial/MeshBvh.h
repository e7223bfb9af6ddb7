#pragma once
// A bounding volume hierarchy over the triangles of one mesh, for exact ray casts against
// mesh colliders. Built with a binned surface-area heuristic into one flat array of nodes;
// leaves hold up to MAX_LEAF_SIZE triangles. The BVH keeps only the triangles' numbers, 4
// bytes a triangle, and reads their corners from the mesh's own positions and indices when a
// ray is cast, so the vertex data is held once: Raycast takes the mesh it was built from (it
// remembers the mesh's Id() and Version(); another mesh, or the same one changed since, is
// hit by nothing, and callers can tell a stale BVH by them). Every index is checked again on
// each read, so a mesh changed behind its Version() gives wrong hits at worst, never a read
// outside its arrays.
//
// Safe for unchecked meshes: triangles with an index outside the positions, a non-finite
// corner or no area are left out (a ray never hits them), and trailing indices that do not
// make a whole triangle are ignored.
//
// Both faces of a triangle count: a ray hits it from the front and from the back.

#include "platform/scene/Bounds.h"
#include "platform/scene/Mesh.h"
#include "platform/spatial/Ray.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

namespace sparescope::platform {

struct TriangleHit {
  // Along the ray, in units of its direction's length.
  float distance = 0.0f;
  // The triangle's position in the mesh: its corners are indices[3 * triangle + 0..2].
  std::uint32_t triangle = 0;
  // Weights of the second and third corner; the first has 1 - x - y.
  glm::vec2 barycentric{0.0f};
  // The unnormalised face normal in winding order (cross product of the edges from the first
  // corner), in the mesh's space.
  glm::vec3 faceNormal{0.0f};
};

// The ray/triangle test of the BVH (Moller-Trumbore, both faces), for a triangle given as its
// first corner and the two edges from it. A hit needs a distance in [0, maxDistance].
std::optional<TriangleHit> IntersectTriangle(const Ray& ray, const glm::vec3& corner,
                                             const glm::vec3& edge1, const glm::vec3& edge2,
                                             float maxDistance);

class MeshBvh {
 public:
  static constexpr int MAX_LEAF_SIZE = 8;

  // Builds the hierarchy over mesh's usable triangles; a mesh without any gives an empty BVH
  // that no ray hits. Logs one warning when triangles had to be left out for a bad index or
  // a non-finite corner (triangles without area are left out silently: they are common in
  // real meshes and harmless).
  explicit MeshBvh(const Mesh& mesh);

  // The nearest triangle of mesh, the mesh this BVH was built from, that the ray hits at a
  // distance in [0, maxDistance]; of triangles at the same distance the one with the smallest
  // index. The ray need not have a unit direction. Nothing for another mesh or a changed one
  // (another Id() or Version()).
  std::optional<TriangleHit> Raycast(
      const Mesh& mesh, const Ray& ray,
      float maxDistance = std::numeric_limits<float>::infinity()) const;

  // The same answer found by testing every triangle of mesh, with the same rules for which
  // triangles count: the reference the BVH is measured against.
  static std::optional<TriangleHit> RaycastBruteForce(
      const Mesh& mesh, const Ray& ray, float maxDistance = std::numeric_limits<float>::infinity());

  std::uint64_t MeshId() const { return meshId; }
  std::uint32_t MeshVersion() const { return meshVersion; }
  // The box around the usable triangles, in the mesh's space (empty when there are none).
  const Bounds& GetBounds() const { return bounds; }
  std::size_t TriangleCount() const { return triangles.size(); }
  // Bytes held by the hierarchy: its nodes and triangle numbers.
  std::size_t MemoryBytes() const {
    return nodes.capacity() * sizeof(Node) + triangles.capacity() * sizeof(std::uint32_t);
  }
  // Triangles of the mesh left out: bad index or non-finite corner, and those without area.
  std::size_t InvalidTriangleCount() const { return invalidTriangles; }
  std::size_t DegenerateTriangleCount() const { return degenerateTriangles; }
  std::size_t NodeCount() const { return nodes.size(); }
  // Levels below the root of the deepest leaf.
  int Depth() const { return depth; }

 private:
  // 32 bytes: a box, then either the first of two adjacent children (count 0) or the first
  // triangle of a leaf and how many follow.
  struct Node {
    float min[3];
    std::uint32_t first;
    float max[3];
    std::uint32_t count;
  };
  void Build(std::vector<std::uint32_t> source, std::vector<Bounds> boxes);

  std::vector<Node> nodes;
  // The mesh's triangle numbers in leaf order.
  std::vector<std::uint32_t> triangles;
  Bounds bounds;
  std::uint64_t meshId = 0;
  std::uint32_t meshVersion = 0;
  std::size_t invalidTriangles = 0;
  std::size_t degenerateTriangles = 0;
  int depth = 0;
};

}  // namespace sparescope::platform
