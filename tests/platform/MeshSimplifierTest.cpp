// The coarse stand-ins drawn while the view turns: fewer triangles, only the vertices they
// use, an error bound in the mesh's units, and made on a worker for the meshes below a node.

#include "platform/lod/MeshSimplifier.h"

#include <gtest/gtest.h>
#include <glm/gtc/constants.hpp>

#include <chrono>
#include <cmath>
#include <thread>

namespace sparescope::platform {
namespace {

// A torus of segments x sides quads (two triangles each), major radius r, minor radius s.
std::shared_ptr<Mesh> Torus(int segments, int sides, float r, float s) {
  auto mesh = std::make_shared<Mesh>();
  for (int i = 0; i <= segments; ++i) {
    const float u = glm::two_pi<float>() * static_cast<float>(i) / static_cast<float>(segments);
    for (int j = 0; j <= sides; ++j) {
      const float v = glm::two_pi<float>() * static_cast<float>(j) / static_cast<float>(sides);
      const glm::vec3 centre(r * std::cos(u), r * std::sin(u), 0.0f);
      const glm::vec3 normal(std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v));
      mesh->positions.push_back(centre + s * normal);
      mesh->normals.push_back(normal);
      mesh->uvs.emplace_back(static_cast<float>(i), static_cast<float>(j));
    }
  }
  const auto at = [sides](int i, int j) { return static_cast<std::uint32_t>(i * (sides + 1) + j); };
  for (int i = 0; i < segments; ++i) {
    for (int j = 0; j < sides; ++j) {
      mesh->indices.insert(mesh->indices.end(), {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j),
                                                 at(i + 1, j + 1), at(i, j + 1)});
    }
  }
  mesh->RecalculateBounds();
  return mesh;
}

TEST(MeshSimplifier, AStandInHasFewerTrianglesOnlyTheVerticesTheyUseAndAnErrorInMeshUnits) {
  const auto full = Torus(100, 50, 30.0f, 10.0f);
  const std::optional<CoarseMesh> coarse = Simplify(*full, 0.25f, 0.01f);
  ASSERT_TRUE(coarse);
  const Mesh& mesh = *coarse->mesh;
  EXPECT_TRUE(mesh.IsValid());
  EXPECT_LE(mesh.TriangleCount(), full->TriangleCount() * 3 / 4);
  EXPECT_GT(mesh.TriangleCount(), full->TriangleCount() / 20);
  // Every vertex kept is used, with its own normal and uv.
  std::vector<bool> used(mesh.positions.size(), false);
  for (const std::uint32_t index : mesh.indices) {
    used[index] = true;
  }
  EXPECT_EQ(std::count(used.begin(), used.end(), false), 0);
  EXPECT_EQ(mesh.normals.size(), mesh.positions.size());
  EXPECT_EQ(mesh.uvs.size(), mesh.positions.size());
  EXPECT_LT(mesh.positions.size(), full->positions.size());
  // The error is in the mesh's units: within 1 % of the torus's extent (80), and every kept
  // vertex lies on the full surface (simplification keeps a subset of the vertices).
  EXPECT_GE(coarse->error, 0.0f);
  EXPECT_LE(coarse->error, 0.8f + 1e-3f);
  for (const glm::vec3& p : mesh.positions) {
    const glm::vec2 flat(p.x, p.y);
    const float tube = glm::length(glm::vec2(glm::length(flat) - 30.0f, p.z));
    EXPECT_NEAR(tube, 10.0f, 1e-3f);
  }
  EXPECT_EQ(coarse->fullVersion, full->Version());
  EXPECT_EQ(mesh.bounds.min, full->bounds.min);
  EXPECT_EQ(mesh.bounds.max, full->bounds.max);
}

TEST(MeshSimplifier, NothingWhenLittleCanBeSavedOrTheMeshIsUnusable) {
  // A tight error on a coarse torus leaves most triangles: not worth a stand-in.
  EXPECT_FALSE(Simplify(*Torus(8, 4, 30.0f, 10.0f), 0.25f, 1e-6f));
  Mesh broken = *Torus(20, 10, 3.0f, 1.0f);
  broken.indices.push_back(100000);
  EXPECT_FALSE(Simplify(broken, 0.25f, 0.01f));
  EXPECT_FALSE(Simplify(Mesh{}, 0.25f, 0.01f));
}

TEST(MeshSimplifier, TheBuilderMakesOneStandInPerLargeMeshBelowTheRoot) {
  Scene scene;
  Node* root = scene.CreateNode("root");
  const auto large = Torus(100, 50, 30.0f, 10.0f);
  const auto small = Torus(8, 4, 30.0f, 10.0f);
  for (const auto& [name, mesh] :
       {std::pair{"a", large}, std::pair{"a copy", large}, std::pair{"small", small}}) {
    Node* node = scene.CreateNode(name);
    node->SetParent(root, Attach::KeepLocal);
    node->AddMeshHolder().mesh = mesh;
  }
  Node* outside = scene.CreateNode("outside");
  outside->AddMeshHolder().mesh = Torus(100, 50, 3.0f, 1.0f);

  CoarseMeshBuilder builder;
  builder.Start(scene, root->Id(), 1000, 0.25f, 0.01f);
  for (int i = 0; i < 20000 && !builder.Done(); ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  ASSERT_TRUE(builder.Done());
  const CoarseMeshes& made = builder.Result();
  ASSERT_EQ(made.size(), 1u);
  EXPECT_EQ(made.begin()->first, large->Id());
  builder.Stop();
  EXPECT_TRUE(builder.Result().empty());
}

}  // namespace
}  // namespace sparescope::platform
