#pragma once
// Small deterministic mesh primitives for generated models: boxes, cylinders, cones and tori
// with outward normals and counter-clockwise triangles, built around the origin (round
// shapes along +Y). The same arguments always give the same bytes.

#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace sparescope::tools {

struct MeshData {
  std::vector<glm::vec3> positions;
  std::vector<glm::vec3> normals;      // one per position, unit length
  std::vector<std::uint32_t> indices;  // three per triangle

  size_t TriangleCount() const { return indices.size() / 3; }
  // Appends other's triangles (its indices shifted past this mesh's vertices).
  void Append(const MeshData& other);
  // The mesh with positions moved by m and normals turned by m's rotation part.
  MeshData Transformed(const glm::mat4& m) const;
  // Enclosed volume of a closed mesh (divergence theorem); overlapping pieces count twice.
  double Volume() const;
  // Axis-aligned bounds; both zero for an empty mesh.
  glm::vec3 Min() const;
  glm::vec3 Max() const;
};

// A box of the given edge lengths, centred on the origin; 24 vertices, 12 triangles.
MeshData Box(const glm::vec3& size);
// A cylinder of radius r from y = 0 to y = height with closed caps; segments >= 3.
MeshData Cylinder(float radius, float height, int segments);
// A tube (hollow cylinder) from y = 0 to y = height; inner < outer.
MeshData Tube(float outer, float inner, float height, int segments);
// A frustum from radius bottom at y = 0 to radius top at y = height (top 0: a cone), closed.
MeshData Cone(float bottom, float top, float height, int segments);
// A torus around the Y axis: ring radius major, tube radius minor.
MeshData Torus(float major, float minor, int segments, int sides);

// A placement as a transform record gives it: the rotation Rx * Rz * Ry (angles in degrees;
// applied to a point, the Y rotation acts first), then the translation.
glm::mat4 Place(const glm::vec3& position, const glm::vec3& rotationDegrees = glm::vec3(0.0f));

}  // namespace sparescope::tools
