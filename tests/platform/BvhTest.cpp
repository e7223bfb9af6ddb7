#include "platform/spatial/MeshBvh.h"

#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();

Mesh OneTriangle() {
  Mesh mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh.indices = {0, 1, 2};
  mesh.RecalculateBounds();
  return mesh;
}

TEST(MeshBvh, SingleTriangleCases) {
  const Mesh mesh = OneTriangle();
  const MeshBvh bvh(mesh);
  struct Case {
    const char* name;
    Ray ray;
    float maxDistance;
    bool hit;
    float distance;
    glm::vec2 barycentric;
  };
  const Case cases[] = {
      {"front face", {{0.25f, 0.5f, 5}, {0, 0, -1}}, INF, true, 5, {0.25f, 0.5f}},
      {"back face counts too", {{0.25f, 0.5f, -5}, {0, 0, 1}}, INF, true, 5, {0.25f, 0.5f}},
      {"direction not of unit length",
       {{0.25f, 0.25f, 4}, {0, 0, -2}},
       INF,
       true,
       2,
       {0.25f, 0.25f}},
      {"on an edge", {{0.5f, 0.5f, 1}, {0, 0, -1}}, INF, true, 1, {0.5f, 0.5f}},
      {"on a corner", {{0, 0, 1}, {0, 0, -1}}, INF, true, 1, {0, 0}},
      {"origin on the triangle", {{0.2f, 0.2f, 0}, {0, 0, 1}}, INF, true, 0, {0.2f, 0.2f}},
      {"limit equal to the distance", {{0.25f, 0.5f, 5}, {0, 0, -1}}, 5, true, 5, {0.25f, 0.5f}},
      {"limit just short", {{0.25f, 0.5f, 5}, {0, 0, -1}}, 4.999f, false, 0, {}},
      {"negative limit", {{0.25f, 0.5f, 5}, {0, 0, -1}}, -1, false, 0, {}},
      {"NaN limit", {{0.25f, 0.5f, 5}, {0, 0, -1}}, NaN, false, 0, {}},
      {"beside the triangle", {{0.75f, 0.75f, 5}, {0, 0, -1}}, INF, false, 0, {}},
      {"pointing away", {{0.25f, 0.5f, 5}, {0, 0, 1}}, INF, false, 0, {}},
      {"in the triangle's plane", {{-1, 0.2f, 0}, {1, 0, 0}}, INF, false, 0, {}},
      {"zero direction", {{0.25f, 0.5f, 0}, {0, 0, 0}}, INF, false, 0, {}},
      {"NaN origin", {{NaN, 0.5f, 5}, {0, 0, -1}}, INF, false, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto hit = bvh.Raycast(mesh, c.ray, c.maxDistance);
    const auto reference = MeshBvh::RaycastBruteForce(mesh, c.ray, c.maxDistance);
    ASSERT_EQ(hit.has_value(), c.hit);
    ASSERT_EQ(reference.has_value(), c.hit);
    if (c.hit) {
      EXPECT_EQ(hit->triangle, 0u);
      EXPECT_NEAR(hit->distance, c.distance, 1e-6f);
      EXPECT_NEAR(hit->barycentric.x, c.barycentric.x, 1e-6f);
      EXPECT_NEAR(hit->barycentric.y, c.barycentric.y, 1e-6f);
      EXPECT_EQ(hit->faceNormal, glm::vec3(0, 0, 1));
      EXPECT_EQ(reference->distance, hit->distance);
    }
  }
}

TEST(MeshBvh, BadTrianglesAreLeftOutAndNeverRead) {
  Mesh mesh;
  // Four separate places along x, each covered by one triangle of the list below.
  mesh.positions = {
      {0, 0, 0},     {1, 0, 0},          {0, 1, 0},   // 0-2: good, around x = 0.25
      {10, 0, 0},    {11, 0, 0},         {10, 1, 0},  // 3-5: good, the first corner replaced below
      {NaN, 0, 0},   {INF, 0, 0},        {20, 0, 0},  // 6-8: non-finite corners
      {30, 0, 0},    {31, 0, 0},         {32, 0, 0},  // 9-11: collinear
      {1e30f, 0, 0}, {-1e30f, 1e30f, 0},              // 12-13: edges overflow
  };
  mesh.indices = {
      0,  1,  2,    // 0: good
      3,  4,  999,  // 1: index outside the positions
      6,  4,  5,    // 2: NaN corner
      7,  4,  5,    // 3: infinite corner
      9,  10, 11,   // 4: no area (collinear)
      3,  3,  4,    // 5: no area (repeated corner)
      12, 13, 0,    // 6: cross product overflows
      3,  4,  5,    // 7: good
      0,  1,        // two trailing indices: not a triangle
  };
  LogCapture log;
  const MeshBvh bvh(mesh);
  EXPECT_EQ(bvh.TriangleCount(), 2u);
  EXPECT_EQ(bvh.InvalidTriangleCount(), 4u);
  EXPECT_EQ(bvh.DegenerateTriangleCount(), 2u);
  EXPECT_EQ(log.Lines(),
            std::vector<std::string>{"MeshBvh: left out 4 of 8 triangles with an index outside the "
                                     "positions or a non-finite corner"});
  EXPECT_EQ(bvh.GetBounds().min, glm::vec3(0, 0, 0));
  EXPECT_EQ(bvh.GetBounds().max, glm::vec3(11, 1, 0));

  const auto first = bvh.Raycast(mesh, {{0.25f, 0.25f, 1}, {0, 0, -1}});
  ASSERT_TRUE(first);
  EXPECT_EQ(first->triangle, 0u);
  const auto last = bvh.Raycast(mesh, {{10.25f, 0.25f, 1}, {0, 0, -1}});
  ASSERT_TRUE(last);
  EXPECT_EQ(last->triangle, 7u);
  EXPECT_FALSE(bvh.Raycast(mesh, {{30.5f, 0, 1}, {0, 0, -1}}));
  EXPECT_EQ(MeshBvh::RaycastBruteForce(mesh, {{10.25f, 0.25f, 1}, {0, 0, -1}})->triangle, 7u);
}

TEST(MeshBvh, MeshWithoutTrianglesIsHitByNothing) {
  Mesh empty;
  Mesh onlyBad;
  onlyBad.positions = {{0, 0, 0}};
  onlyBad.indices = {0, 0, 0, 0};
  for (const Mesh* mesh : {&empty, &onlyBad}) {
    const MeshBvh bvh(*mesh);
    EXPECT_EQ(bvh.NodeCount(), 0u);
    EXPECT_TRUE(bvh.GetBounds().IsEmpty());
    EXPECT_FALSE(bvh.Raycast(*mesh, {{0, 0, 1}, {0, 0, -1}}));
  }
}

TEST(MeshBvh, CoincidentTrianglesGiveTheSmallestIndexAndShallowLeaves) {
  // 200 copies of one triangle: no split can separate them, yet no leaf may grow past its
  // limit, and the tie at equal distance goes to the first copy.
  Mesh mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  for (int i = 0; i < 200; ++i) {
    mesh.indices.insert(mesh.indices.end(), {0, 1, 2});
  }
  const MeshBvh bvh(mesh);
  EXPECT_EQ(bvh.TriangleCount(), 200u);
  EXPECT_GT(bvh.NodeCount(), 200u / MeshBvh::MAX_LEAF_SIZE);
  const auto hit = bvh.Raycast(mesh, {{0.2f, 0.2f, 3}, {0, 0, -1}});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->triangle, 0u);
}

TEST(MeshBvh, ReadsOnlyTheMeshItWasBuiltFromAndNeverOutsideItsArrays) {
  // Two triangles side by side; the BVH keeps their numbers and reads the corners from the
  // mesh at every cast.
  Mesh mesh;
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {2, 0, 0}, {3, 0, 0}, {2, 1, 0}};
  mesh.indices = {0, 1, 2, 3, 4, 5};
  const MeshBvh bvh(mesh);
  const Ray onSecond{{2.25f, 0.25f, 1}, {0, 0, -1}};
  ASSERT_TRUE(bvh.Raycast(mesh, onSecond));
  EXPECT_EQ(bvh.Raycast(mesh, onSecond)->triangle, 1u);

  // A copy is another mesh (another id): hit by nothing, even with the same triangles.
  const Mesh copy = mesh;
  EXPECT_FALSE(bvh.Raycast(copy, onSecond));

  // Arrays cut short without a new version: the second triangle's indices, then its corners,
  // are gone; the cast skips it instead of reading past the arrays (the sanitizer build
  // checks the reads), and the first triangle still answers.
  Mesh shrunk = std::move(mesh);
  const Ray onFirst{{0.25f, 0.25f, 1}, {0, 0, -1}};
  shrunk.indices.resize(4);
  shrunk.indices.shrink_to_fit();
  EXPECT_FALSE(bvh.Raycast(shrunk, onSecond));
  ASSERT_TRUE(bvh.Raycast(shrunk, onFirst));
  shrunk.indices = {0, 1, 2, 3, 4, 5};
  shrunk.positions.resize(5);
  shrunk.positions.shrink_to_fit();
  EXPECT_FALSE(bvh.Raycast(shrunk, onSecond));
  EXPECT_EQ(bvh.Raycast(shrunk, onFirst)->triangle, 0u);

  // Once marked as changed the BVH is stale: nothing is hit.
  shrunk.MarkChanged();
  EXPECT_FALSE(bvh.Raycast(shrunk, onFirst));
}

// A random triangle soup in the unit cube (sizes varying over two orders of magnitude) or a
// height-field grid, whose shared edges and corners make rays meet several triangles at the
// same distance.
Mesh RandomMesh(std::mt19937& random, int triangles, bool grid) {
  std::uniform_real_distribution<float> unit(0.0f, 1.0f);
  Mesh mesh;
  if (grid) {
    const int side = static_cast<int>(std::sqrt(triangles / 2)) + 1;
    for (int y = 0; y <= side; ++y) {
      for (int x = 0; x <= side; ++x) {
        mesh.positions.push_back(
            {static_cast<float>(x) / side, static_cast<float>(y) / side, 0.2f * unit(random)});
      }
    }
    for (int y = 0; y < side; ++y) {
      for (int x = 0; x < side; ++x) {
        const auto a = static_cast<std::uint32_t>(y * (side + 1) + x);
        const auto b = a + 1, c = a + side + 1, d = c + 1;
        mesh.indices.insert(mesh.indices.end(), {a, b, d, a, d, c});
      }
    }
  } else {
    for (int t = 0; t < triangles; ++t) {
      const glm::vec3 centre(unit(random), unit(random), unit(random));
      const float size = 0.005f + 0.3f * unit(random) * unit(random);
      for (int corner = 0; corner < 3; ++corner) {
        mesh.positions.push_back(centre + size * glm::vec3(unit(random) - 0.5f, unit(random) - 0.5f,
                                                           unit(random) - 0.5f));
        mesh.indices.push_back(static_cast<std::uint32_t>(mesh.positions.size() - 1));
      }
    }
  }
  mesh.RecalculateBounds();
  return mesh;
}

TEST(MeshBvh, AgreesWithBruteForceOnRandomRays) {
  struct Case {
    unsigned seed;
    int triangles;
    bool grid;
  };
  const Case cases[] = {{1, 1, false},    {2, 7, false},     {3, 40, false}, {4, 500, false},
                        {5, 5000, false}, {6, 20000, false}, {7, 200, true}, {8, 5000, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE("seed " + std::to_string(c.seed));
    std::mt19937 random(c.seed);
    const Mesh mesh = RandomMesh(random, c.triangles, c.grid);
    const MeshBvh bvh(mesh);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int hits = 0, misses = 0;
    for (int r = 0; r < 400; ++r) {
      // Mostly rays from outside through the cube, some from inside, some with a limit, a
      // third aimed at a triangle; on the grid every fourth ray aims straight down at a grid
      // corner.
      glm::vec3 target(unit(random), unit(random), unit(random));
      if (r % 3 == 1) {
        // A point on a random triangle, so that even a sparse mesh gets hits.
        const std::size_t t = random() % mesh.TriangleCount();
        const float a = unit(random), b = unit(random) * (1.0f - a);
        target = mesh.positions[mesh.indices[3 * t]] * (1.0f - a - b) +
                 mesh.positions[mesh.indices[3 * t + 1]] * a +
                 mesh.positions[mesh.indices[3 * t + 2]] * b;
      }
      Ray ray;
      if (c.grid && r % 4 == 0) {
        const int side = static_cast<int>(std::sqrt(c.triangles / 2)) + 1;
        const float x = std::floor(target.x * side) / side, y = std::floor(target.y * side) / side;
        ray = {{x, y, 2}, {0, 0, -1}};
      } else {
        const glm::vec3 from = r % 5 == 0 ? glm::vec3(unit(random), unit(random), unit(random))
                                          : glm::vec3(0.5f) + 3.0f * glm::vec3(unit(random) - 0.5f,
                                                                               unit(random) - 0.5f,
                                                                               unit(random) - 0.5f);
        ray = {from, target - from};
      }
      const float limit = r % 7 == 0 ? 1.5f * unit(random) : INF;
      const auto expected = MeshBvh::RaycastBruteForce(mesh, ray, limit);
      const auto actual = bvh.Raycast(mesh, ray, limit);
      ASSERT_EQ(actual.has_value(), expected.has_value()) << "ray " << r;
      if (expected) {
        ++hits;
        EXPECT_EQ(actual->triangle, expected->triangle) << "ray " << r;
        EXPECT_EQ(actual->distance, expected->distance) << "ray " << r;
        EXPECT_EQ(actual->barycentric, expected->barycentric) << "ray " << r;
      } else {
        ++misses;
      }
    }
    // Both outcomes must have been exercised for the comparison to mean anything.
    EXPECT_GT(hits, 0);
    if (c.triangles < 20000) {
      EXPECT_GT(misses, 0);
    }
    EXPECT_LE(bvh.Depth(), 96);
  }
}

}  // namespace
}  // namespace sparescope::platform
