/*
 * Runs welding, splitting, index narrowing and simplification on small generated meshes. The tests
 * compare meshes by their triangles' positions, not by index, because these steps may renumber
 * vertices.
 */
#include "platform/mesh/MeshPreparation.h"

#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include <set>
#include <tuple>

namespace sparescope::platform {
namespace {

// A grid of n x n quads in the XZ plane, every triangle with its own three vertices (as a
// reader that does not share vertices delivers it), normals up.
Mesh Unwelded(int n) {
  Mesh mesh;
  for (int z = 0; z < n; ++z) {
    for (int x = 0; x < n; ++x) {
      const glm::vec3 a(x, 0, z), b(x + 1, 0, z), c(x, 0, z + 1), d(x + 1, 0, z + 1);
      // The order a, c, b and b, c, d makes both triangles face up, matching the normals. Each
      // index is taken before its vertex is added, so it equals that vertex's place; a grid has 6
      // * n * n vertices. Bounds are not computed here.
      for (const glm::vec3& p : {a, c, b, b, c, d}) {
        mesh.indices.push_back(static_cast<std::uint32_t>(mesh.positions.size()));
        mesh.positions.push_back(p);
        mesh.normals.push_back(glm::vec3(0, 1, 0));
      }
    }
  }
  return mesh;
}

// The triangles as position triples (rotated so the smallest index comes first), which
// welding and reordering must keep.
std::multiset<std::tuple<float, float, float, float, float, float, float, float, float>> Triangles(
    const Mesh& mesh) {
  // A multiset keeps duplicates, so a triangle that is lost or doubled changes the result.
  std::multiset<std::tuple<float, float, float, float, float, float, float, float, float>> out;
  for (size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
    glm::vec3 p[3] = {mesh.positions[mesh.indices[t]], mesh.positions[mesh.indices[t + 1]],
                      mesh.positions[mesh.indices[t + 2]]};
    int first = 0;
    for (int k = 1; k < 3; ++k) {
      // The starting corner is the one with the smallest position, compared by x, then y, then z.
      // Rotating to it instead of sorting the corners preserves the winding, so a flipped triangle
      // compares as different.
      if (std::tie(p[k].x, p[k].y, p[k].z) < std::tie(p[first].x, p[first].y, p[first].z)) {
        first = k;
      }
    }
    const glm::vec3 &a = p[first], &b = p[(first + 1) % 3], &c = p[(first + 2) % 3];
    out.emplace(a.x, a.y, a.z, b.x, b.y, b.z, c.x, c.y, c.z);
  }
  return out;
}

TEST(MeshPreparation, OptimizeWeldsEqualVerticesAndKeepsEveryTriangle) {
  Mesh mesh = Unwelded(10);
  // OptimizeMesh changes the mesh in place, so the triangles are recorded first.
  const auto before = Triangles(mesh);
  ASSERT_TRUE(OptimizeMesh(mesh));
  EXPECT_EQ(mesh.positions.size(), 121u);  // 11 x 11 grid points
  EXPECT_EQ(mesh.normals.size(), 121u);
  EXPECT_EQ(Triangles(mesh), before);
  EXPECT_TRUE(mesh.IsValid());
  // Vertices come in the order the triangles first use them.
  std::uint32_t next = 0;
  for (std::uint32_t i : mesh.indices) {
    // next is one past the highest index seen so far. The sequence 0, 1, 2, 2, 1, 3 passes, while
    // 0, 2 fails because vertex 1 was skipped.
    ASSERT_LE(i, next);
    next = std::max(next, i + 1);
  }
  EXPECT_EQ(mesh.bounds.max, glm::vec3(10, 0, 10));
}

TEST(MeshPreparation, OptimizeKeepsVerticesThatDifferInANormalAndDropsUnusedOnes) {
  Mesh mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {5, 5, 5}};
  mesh.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, -1}, {0, 0, -1}, {0, 0, -1}, {1, 0, 0}};
  mesh.indices = {0, 1, 2, 3, 5, 4};
  ASSERT_TRUE(OptimizeMesh(mesh));
  EXPECT_EQ(mesh.positions.size(), 6u);  // two sides of one triangle; the lone vertex is gone
  // The bounds cover only the vertices in use: the unused one at (5, 5, 5) would have enlarged
  // them.
  EXPECT_EQ(mesh.bounds.max, glm::vec3(1, 1, 0));
}

// One mesh has index 3 with only three positions, the other has five normals for six vertices.
// Each function reports failure with false or an empty result.
TEST(MeshPreparation, InvalidMeshesAreLeftAlone) {
  Mesh outOfRange;
  outOfRange.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  outOfRange.indices = {0, 1, 3};
  Mesh shortNormals = Unwelded(1);
  shortNormals.normals.pop_back();
  for (Mesh* mesh : {&outOfRange, &shortNormals}) {
    const Mesh copy = *mesh;
    EXPECT_FALSE(OptimizeMesh(*mesh));
    EXPECT_EQ(mesh->positions, copy.positions);
    EXPECT_EQ(mesh->indices, copy.indices);
    EXPECT_TRUE(SplitMesh(*mesh).empty());
    EXPECT_TRUE(SimplifiedIndices(*mesh, 0.5f).empty());
  }
}

TEST(MeshPreparation, SplitPiecesFitTheLimitAndHoldEveryTriangle) {
  Mesh mesh = Unwelded(40);  // 9,600 vertices
  const auto before = Triangles(mesh);
  const struct {
    size_t limit;
    size_t pieces;
  } CASES[] = {{9600, 1}, {9599, 2}, {1000, 10}, {3, 3200}};
  for (const auto& c : CASES) {
    const std::vector<Mesh> pieces = SplitMesh(mesh, c.limit);
    ASSERT_EQ(pieces.size(), c.pieces) << c.limit;
    std::multiset<std::tuple<float, float, float, float, float, float, float, float, float>> all;
    for (const Mesh& piece : pieces) {
      EXPECT_LE(piece.positions.size(), c.limit);
      EXPECT_EQ(piece.normals.size(), piece.positions.size());
      EXPECT_TRUE(piece.IsValid());
      const auto triangles = Triangles(piece);
      all.insert(triangles.begin(), triangles.end());
    }
    // Equality with the full set shows that no triangle was lost or put into two pieces.
    EXPECT_EQ(all, before) << c.limit;
  }
}

TEST(MeshPreparation, ShortIndicesOnlyWhenEveryIndexFits) {
  EXPECT_EQ(ShortIndices({0, 65535, 7}), (std::vector<std::uint16_t>{0, 65535, 7}));
  // 65535 is the largest 16-bit value; 65536 would wrap to 0 and point at the wrong vertex.
  EXPECT_FALSE(ShortIndices({0, 65536, 7}));
}

TEST(MeshPreparation, SimplifyingAFlatGridKeepsItsOutline) {
  Mesh mesh = Unwelded(20);
  // Welding comes first so that neighbouring triangles share vertices.
  ASSERT_TRUE(OptimizeMesh(mesh));
  const std::vector<std::uint32_t> coarse = SimplifiedIndices(mesh, 0.1f);
  ASSERT_FALSE(coarse.empty());
  // The grid has 2,400 indices, so at most 480, or 160 triangles, may remain.
  EXPECT_LE(coarse.size(), mesh.indices.size() / 5);
  // The flat square's area stays.
  float area = 0.0f;
  for (size_t t = 0; t + 2 < coarse.size(); t += 3) {
    const glm::vec3 a = mesh.positions[coarse[t]], b = mesh.positions[coarse[t + 1]],
                    c = mesh.positions[coarse[t + 2]];
    // The coarse indices refer to the unchanged positions of mesh. Half the cross product's length
    // is a triangle's area and is never negative, so a hole lowers the sum below 20 * 20 = 400 and
    // an overlap raises it.
    area += 0.5f * glm::length(glm::cross(b - a, c - a));
  }
  EXPECT_NEAR(area, 400.0f, 0.01f);
}

}  // namespace
}  // namespace sparescope::platform
