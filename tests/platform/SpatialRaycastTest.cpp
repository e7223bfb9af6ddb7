/*
 * Checks ray casts against mesh colliders in a scene, and the building of their BVHs ahead of time
 * on a worker thread. Each test fills its own scene with small meshes whose hit distances can be
 * worked out by hand, casts rays through Physics, and compares node, distance, point and normal.
 * The same casts also fill the collider caches, so several tests depend on the order of their
 * casts and read the cache between them. The prebuild tests go through start, wait and install,
 * then confirm that later casts find the same nodes.
 */
#include "platform/spatial/Physics.h"

#include "platform/spatial/BvhPrebuild.h"

#include "platform/log/Log.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>
#include <glm/gtc/quaternion.hpp>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace sparescope::platform {
namespace {

// An absolute tolerance in world units, small enough to tell the chosen surfaces apart, such as
// 9.0 from 8.5.
constexpr float EPS = 1e-5f;
// Serves both as a distance limit that excludes nothing and as a non-finite origin component for
// the bad-ray test.
constexpr float INF = std::numeric_limits<float>::infinity();

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected) {
  for (int i = 0; i < 3; ++i) {
    EXPECT_NEAR(actual[i], expected[i], EPS) << "component " << i;
  }
}

// The cube [-1, 1]^3, faces wound counter-clockwise seen from outside.
std::shared_ptr<Mesh> Cube() {
  auto mesh = std::make_shared<Mesh>();
  // Bits 0, 1 and 2 of i choose the sign of x, y and z: i = 5 gives (1, -1, 1). The index list
  // below relies on this numbering.
  for (int i = 0; i < 8; ++i) {
    mesh->positions.push_back(
        {(i & 1) ? 1.0f : -1.0f, (i & 2) ? 1.0f : -1.0f, (i & 4) ? 1.0f : -1.0f});
  }
  mesh->indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                   2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  // The bounds are computed from the positions, so this has to follow the loop that fills them.
  mesh->RecalculateBounds();
  return mesh;
}

// The node belongs to the scene and the returned pointer is only borrowed. The mesh is shared, so
// a test that keeps its own pointer can edit it later or give it to several colliders.
Node* AddCollider(Scene& scene, const std::string& name, std::shared_ptr<const Mesh> mesh,
                  const glm::vec3& position) {
  Node* node = scene.CreateNode(name);
  node->SetLocalPosition(position);
  node->AddCollider().mesh = std::move(mesh);
  return node;
}

// Runs down the z axis from z = 10, so a surface at height h is hit at distance 10 - h; the top of
// a cube at the origin gives 9.
const Ray DOWN{{0, 0, 10}, {0, 0, -1}};

// The cubes span z from -1 to 1 and from -0.5 to 1.5, and both cover x = 0. From above the upper
// top comes first, at 10 - 1.5 = 8.5; from below the lower bottom at -1 gives 9, ahead of -0.5 at
// 9.5.
TEST(Raycast, NearestOfTwoOverlappingMeshesWins) {
  Scene scene;
  const auto cube = Cube();
  Node* low = AddCollider(scene, "low", cube, {0, 0, 0});
  Node* high = AddCollider(scene, "high", cube, {0.5f, 0, 0.5f});

  const auto fromAbove = Physics::Raycast(scene, DOWN);
  ASSERT_TRUE(fromAbove);
  EXPECT_EQ(fromAbove->node, high);
  EXPECT_NEAR(fromAbove->distance, 8.5f, EPS);
  ExpectNear(fromAbove->point, {0, 0, 1.5f});
  ExpectNear(fromAbove->normal, {0, 0, 1});

  const auto fromBelow = Physics::Raycast(scene, {{0, 0, -10}, {0, 0, 1}});
  ASSERT_TRUE(fromBelow);
  EXPECT_EQ(fromBelow->node, low);
  EXPECT_NEAR(fromBelow->distance, 9.0f, EPS);

  const auto all = Physics::RaycastAll(scene, DOWN);
  // Each cube is crossed twice, on entry and on exit, yet gives a single entry; the list runs from
  // nearest to farthest.
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].node, high);
  EXPECT_EQ(all[1].node, low);
  EXPECT_NEAR(all[1].distance, 9.0f, EPS);
}

TEST(Raycast, MissesAndDistanceLimit) {
  Scene scene;
  Node* cube = AddCollider(scene, "cube", Cube(), {0, 0, 0});
  struct Case {
    const char* name;
    Ray ray;
    float maxDistance;
    // Whether a hit is expected. The limit is inclusive: 9.0 still reaches the top face and 8.99
    // does not. A negative or NaN limit gives no hit rather than an unlimited cast.
    bool hit;
  };
  const Case cases[] = {
      {"beside", {{3, 0, 10}, {0, 0, -1}}, INF, false},
      {"pointing away", {{0, 0, 10}, {0, 0, 1}}, INF, false},
      {"limit short of the surface", DOWN, 8.99f, false},
      {"limit at the surface", DOWN, 9.0f, true},
      {"negative limit", DOWN, -1.0f, false},
      {"NaN limit", DOWN, std::numeric_limits<float>::quiet_NaN(), false},
      {"direction of any length", {{0, 0, 10}, {0, 0, -0.001f}}, 9.5f, true},
      {"origin inside", {{0, 0, 0}, {1, 0, 0}}, INF, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The direction 0.001 long would need a parameter of 9000 to reach the cube, so its 9.5 limit
    // passes only because distances are measured in world units.
    const auto hit = Physics::Raycast(scene, c.ray, c.maxDistance);
    ASSERT_EQ(hit.has_value(), c.hit);
    if (hit) {
      EXPECT_EQ(hit->node, cube);
      // Only the ray starting inside the cube has origin z = 0. It travels 1 to the face at x = 1
      // and meets it from behind, so back faces count as hits.
      EXPECT_NEAR(hit->distance, c.ray.origin.z == 0 ? 1.0f : 9.0f, EPS);
    }
  }
}

// Section planes: a ray skips what they cut away; a ray entering a cut solid hits its cap.
TEST(Raycast, SectionPlanesSkipWhatTheyCutAway) {
  Scene scene;
  Node* front = AddCollider(scene, "front", Cube(), {0, 0, 0});
  Node* back = AddCollider(scene, "back", Cube(), {0, 0, 5});
  const Ray ray{{0, 0, -10}, {0, 0, 2}};  // not of unit length: distances are world units
  struct Case {
    const char* what;
    // A plane (n, d) keeps the points where dot(n, p) + d is not negative: {0, 0, 1, -2} keeps z
    // >= 2, which removes the front cube and leaves the back one, whose near face at z = 4 is 14
    // from the origin.
    std::vector<glm::vec4> planes;
    Node* node;  // null: no hit
    float distance;
    glm::vec3 normal;
  };
  // In the cap case the kept part begins at z = 0, inside the front cube, so the hit lies on the
  // plane at distance 10 and its normal is the reverse of the plane's. The slab case keeps z from
  // 2 to 3, which falls in the gap between z = 1 and z = 4.
  const Case cases[] = {
      {"no planes", {}, front, 9.0f, {0, 0, -1}},
      {"the front cube cut away whole", {{0, 0, 1, -2}}, back, 14.0f, {0, 0, -1}},
      {"the front cube cut through: its cap", {{0, 0, 1, 0}}, front, 10.0f, {0, 0, -1}},
      {"flipped: the near half kept", {{0, 0, -1, 0}}, front, 9.0f, {0, 0, -1}},
      {"two planes keep a slab between the cubes",
       {{0, 0, 1, -2}, {0, 0, -1, 3}},
       nullptr,
       0.0f,
       {}},
      {"everything cut away", {{0, 0, 1, -20}}, nullptr, 0.0f, {}},
      {"parallel, on the cut side", {{1, 0, 0, -2}}, nullptr, 0.0f, {}},
      {"parallel, on the kept side", {{1, 0, 0, 2}}, front, 9.0f, {0, 0, -1}},
  };
  for (const Case& each : cases) {
    SCOPED_TRACE(each.what);
    const auto hit = Physics::RaycastKept(scene, ray, each.planes);
    ASSERT_EQ(hit.has_value(), each.node != nullptr);
    if (!hit) {
      // With no hit there is nothing to dereference, and the remaining cases still have to run.
      continue;
    }
    EXPECT_EQ(hit->node, each.node);
    EXPECT_NEAR(hit->distance, each.distance, EPS);
    // The ray runs along +z from -10, so the expected point follows from the distance, although
    // the direction has length 2.
    ExpectNear(hit->point, glm::vec3(0, 0, -10 + each.distance));
    ExpectNear(hit->normal, each.normal);
  }
  // The distance limit counts from the ray's origin, not from where the kept part starts.
  EXPECT_FALSE(Physics::RaycastKept(scene, ray, std::vector<glm::vec4>{{0, 0, 1, -2}}, 13.0f));
}

TEST(Raycast, BadRayIsLoggedAndHitsNothing) {
  Scene scene;
  AddCollider(scene, "cube", Cube(), {0, 0, 0});
  const Ray rays[] = {{{0, 0, 10}, {0, 0, 0}},
                      {{0, 0, 10}, {0, 0, std::numeric_limits<float>::quiet_NaN()}},
                      {{INF, 0, 10}, {0, 0, -1}}};
  for (const Ray& ray : rays) {
    // A new capture for each ray keeps the count at two lines: one from Raycast and one from
    // RaycastAll, which reports under the same prefix.
    LogCapture log;
    EXPECT_FALSE(Physics::Raycast(scene, ray));
    EXPECT_TRUE(Physics::RaycastAll(scene, ray).empty());
    EXPECT_EQ(log.Lines(), std::vector<std::string>(
                               2, "Raycast: the ray has a zero or non-finite direction or origin"));
  }
}

TEST(Raycast, CollidersThatDoNotTakePartAreSkipped) {
  // In each case the near cube is taken out of the cast in one way; the far one must then be
  // hit, which shows the near one was skipped rather than the whole cast failing.
  struct Case {
    const char* name;
    // Applied after a first cast has hit the near cube, so the second cast differs from it by this
    // change alone.
    std::function<void(Node& near, Node& parent)> change;
    std::uint32_t layerMask;
  };
  const Case cases[] = {
      {"inactive node", [](Node& near, Node&) { near.SetActive(false); }, Physics::ALL_LAYERS},
      {"inactive parent", [](Node&, Node& parent) { parent.SetActive(false); },
       Physics::ALL_LAYERS},
      {"disabled collider", [](Node& near, Node&) { near.GetCollider()->enabled = false; },
       Physics::ALL_LAYERS},
      {"collider without mesh", [](Node& near, Node&) { near.GetCollider()->mesh = nullptr; },
       Physics::ALL_LAYERS},
      {"collider removed", [](Node& near, Node&) { near.RemoveCollider(); }, Physics::ALL_LAYERS},
      {"zero scale",
       [](Node& near, Node&) {
         // Flattens the cube along z, which leaves a world matrix that cannot be inverted to take
         // the ray into mesh space.
         near.SetLocalScale({1, 1, 0});
       },
       Physics::ALL_LAYERS},
      {"layer outside the mask", [](Node& near, Node&) { near.SetLayer(11); }, ~(1u << 11)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Scene scene;
    Node* parent = scene.CreateNode("parent");
    Node* near = AddCollider(scene, "near", Cube(), {0, 0, 3});
    near->SetParent(parent);
    Node* far = AddCollider(scene, "far", Cube(), {0, 0, 0});
    // The highest layer a 32-bit mask can hold. The far cube must still be found through both
    // ALL_LAYERS and the mask that leaves out layer 11.
    far->SetLayer(31);
    // Proves that the near cube is hit under the same mask before the change; without this, a cube
    // that was never reachable would pass as skipped.
    ASSERT_EQ(Physics::Raycast(scene, DOWN, INF, c.layerMask)->node, near);
    c.change(*near, *parent);
    const auto hit = Physics::Raycast(scene, DOWN, INF, c.layerMask);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->node, far);
    EXPECT_EQ(Physics::RaycastAll(scene, DOWN, INF, c.layerMask).size(), 1u);
  }
}

// A wrong order of scale and rotation, or a distance measured in mesh space, would show up here,
// since every axis ends with a different extent.
TEST(Raycast, ScaledAndRotatedNodesGiveWorldPointAndDistance) {
  Scene scene;
  // Parent: non-uniform scale; child: turned 90 degrees about y and scaled again, so the
  // cube [-1, 1]^3 becomes in world space: x extent from the child's z scale 3 * parent 2,
  // z extent from the child's x scale 0.5 * parent 1, y extent 1 * 4.
  Node* parent = scene.CreateNode("parent");
  parent->SetLocalScale({2, 4, 1});
  parent->SetLocalPosition({10, 0, 0});
  Node* child = AddCollider(scene, "child", Cube(), {0, 0, 0});
  child->SetParent(parent, Attach::KeepLocal);
  // The child's local x offset of 1 is doubled by the parent's scale and added to its position: 10
  // + 1 * 2 = 12, the world centre in x.
  child->SetLocalTransform({1, 0, 0}, glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 1, 0)),
                           {0.5f, 1, 3});
  // World centre (12, 0, 0); half extents (6, 4, 0.5).
  struct Case {
    Ray ray;
    glm::vec3 point;
    float distance;
    glm::vec3 normal;
  };
  // The box spans x from 6 to 18, y from -4 to 4 and z from -0.5 to 0.5. The second ray therefore
  // travels 30 - 18 = 12. The last one goes in 0.1 from two edges, and the two misses after the
  // loop pass 0.1 outside them.
  const Case cases[] = {
      {{{12, 0, 10}, {0, 0, -1}}, {12, 0, 0.5f}, 9.5f, {0, 0, 1}},
      {{{30, 1, 0.2f}, {-1, 0, 0}}, {18, 1, 0.2f}, 12.0f, {1, 0, 0}},
      {{{12, -20, 0}, {0, 2, 0}}, {12, -4, 0}, 16.0f, {0, -1, 0}},
      {{{17.9f, 3.9f, 10}, {0, 0, -1}}, {17.9f, 3.9f, 0.5f}, 9.5f, {0, 0, 1}},
  };
  for (const Case& c : cases) {
    const auto hit = Physics::Raycast(scene, c.ray);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->node, child);
    ExpectNear(hit->point, c.point);
    EXPECT_NEAR(hit->distance, c.distance, EPS);
    ExpectNear(hit->normal, c.normal);
  }
  EXPECT_FALSE(Physics::Raycast(scene, {{18.1f, 0, 10}, {0, 0, -1}}));
  EXPECT_FALSE(Physics::Raycast(scene, {{12, 4.1f, 10}, {0, 0, -1}}));
}

// The order of the casts matters: each one may fill only the cache of the collider it reaches, and
// the checks between them look at the others.
TEST(Raycast, BvhIsBuiltOnlyWhenARayReachesTheCollider) {
  Scene scene;
  const auto shared = Cube();
  Node* a = AddCollider(scene, "a", shared, {0, 0, 0});
  Node* aCopy = AddCollider(scene, "aCopy", shared, {10, 0, 0});
  Node* b = AddCollider(scene, "b", Cube(), {20, 0, 0});
  // No ray below comes near this one.
  Node* ring = AddCollider(scene, "ring", Cube(), {-20, 0, 0});
  for (Node* node : {a, aCopy, b, ring}) {
    EXPECT_EQ(node->GetCollider()->cache, nullptr) << node->Name();
  }

  // aCopy has the same mesh as a, but its cache must stay empty until a ray comes to that collider
  // itself.
  ASSERT_EQ(Physics::Raycast(scene, DOWN)->node, a);
  EXPECT_NE(a->GetCollider()->cache, nullptr);
  EXPECT_EQ(aCopy->GetCollider()->cache, nullptr);
  EXPECT_EQ(b->GetCollider()->cache, nullptr);
  EXPECT_EQ(ring->GetCollider()->cache, nullptr);

  ASSERT_EQ(Physics::Raycast(scene, {{20, 0, 10}, {0, 0, -1}})->node, b);
  EXPECT_NE(b->GetCollider()->cache, nullptr);
  EXPECT_EQ(ring->GetCollider()->cache, nullptr);

  // The second collider on the same mesh reuses the BVH built for the first.
  ASSERT_EQ(Physics::Raycast(scene, {{10, 0, 10}, {0, 0, -1}})->node, aCopy);
  // Equal cache pointers show that the BVH is shared, not merely built again with the same
  // content.
  EXPECT_EQ(aCopy->GetCollider()->cache, a->GetCollider()->cache);
  EXPECT_EQ(Physics::CachedBvh(*a->GetCollider()), Physics::CachedBvh(*aCopy->GetCollider()));
}

// Waits for the worker (a few milliseconds here); false when it never ends.
bool WaitDone(const BvhPrebuild& prebuild) {
  // Polls up to 20000 times with sleeps of at least 100 microseconds, so a stuck worker fails the
  // test after two seconds or a little more instead of hanging it.
  for (int i = 0; i < 20000 && !prebuild.Done(); ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  return prebuild.Done();
}

// Four colliders below the root use three meshes, and a fifth collider lies outside it. Results
// reach the colliders only through Install, so a mesh can change between the build and that call.
TEST(BvhPrebuild, BuildsEachMeshOnceOnAWorkerAndFillsTheCollidersBelowTheRoot) {
  Scene scene;
  Node* root = scene.CreateNode("root");
  const auto shared = Cube();
  const auto own = Cube();
  const auto changed = Cube();
  Node* a = AddCollider(scene, "a", shared, {0, 0, 0});
  Node* aCopy = AddCollider(scene, "a copy", shared, {10, 0, 0});
  Node* b = AddCollider(scene, "b", own, {20, 0, 0});
  Node* c = AddCollider(scene, "c", changed, {30, 0, 0});
  Node* outside = AddCollider(scene, "outside", Cube(), {40, 0, 0});
  for (Node* node : {a, aCopy, b, c}) {
    // The root keeps its default transform, so keeping the local positions leaves the cubes at x =
    // 0, 10, 20 and 30 in the world too.
    node->SetParent(root, Attach::KeepLocal);
  }

  BvhPrebuild prebuild;
  prebuild.Start(scene, root->Id());
  // The worker may already have finished by now, so this holds reliably only if Running stays true
  // until the results are installed or dropped.
  EXPECT_TRUE(prebuild.Running());
  ASSERT_TRUE(WaitDone(prebuild));
  changed->MarkChanged();  // after it was built: the BVH no longer fits
  // Counts colliders, not meshes: a and aCopy share one BVH and b has its own, which makes 3. The
  // result for c is dropped because its mesh changed.
  EXPECT_EQ(prebuild.Install(scene), 3u);
  EXPECT_FALSE(prebuild.Running());
  EXPECT_NE(Physics::CachedBvh(*a->GetCollider()), nullptr);
  EXPECT_EQ(Physics::CachedBvh(*a->GetCollider()), Physics::CachedBvh(*aCopy->GetCollider()));
  EXPECT_NE(Physics::CachedBvh(*b->GetCollider()), nullptr);
  EXPECT_EQ(c->GetCollider()->cache, nullptr);
  EXPECT_EQ(outside->GetCollider()->cache, nullptr);
  // The rays find what they would have found with BVHs built on the spot.
  EXPECT_EQ(Physics::Raycast(scene, {{20, 0, 10}, {0, 0, -1}})->node, b);
  // Also builds the BVH that Install refused for c. The second prebuild below finds nothing to do
  // only because this cast came first.
  EXPECT_EQ(Physics::Raycast(scene, {{30, 0, 10}, {0, 0, -1}})->node, c);

  // Everything has its BVH now: a second prebuild has nothing to do.
  prebuild.Start(scene, root->Id());
  EXPECT_FALSE(prebuild.Running());
  EXPECT_TRUE(prebuild.Done());
}

TEST(BvhPrebuild, StoppedOrForAGoneRootItInstallsNothing) {
  Scene scene;
  Node* root = scene.CreateNode("root");
  Node* node = AddCollider(scene, "cube", Cube(), {0, 0, 0});
  node->SetParent(root, Attach::KeepLocal);
  BvhPrebuild prebuild;
  // The root is passed by id, which stays usable as a value after the node is destroyed; the
  // second half of this test depends on that.
  prebuild.Start(scene, root->Id());
  prebuild.Stop();
  EXPECT_FALSE(prebuild.Running());
  // Stop discards the work whether or not the worker had finished, so Install has nothing to hand
  // out. The same object can then be started again.
  EXPECT_EQ(prebuild.Install(scene), 0u);
  EXPECT_EQ(node->GetCollider()->cache, nullptr);

  prebuild.Start(scene, root->Id());
  ASSERT_TRUE(WaitDone(prebuild));
  // Destroyed after the build has finished but before the install, so finished results exist with
  // no root to receive them. The root pointer must not be used from here on.
  scene.Destroy(root);
  EXPECT_EQ(prebuild.Install(scene), 0u);
  EXPECT_FALSE(prebuild.Running());
}

TEST(Raycast, RayThroughBoundsButPastTheTrianglesStillBuilds) {
  // A single slanted triangle: its box is far larger than the triangle, so a ray can pass
  // through the box and miss.
  Scene scene;
  auto mesh = std::make_shared<Mesh>();
  // The triangle lies in the plane z = x + y and, seen from above, covers x + y <= 4. Its box
  // spans 0 to 4 on each axis, so (3.5, 3.5) is inside the box but past the triangle, while (0.5,
  // 0.5) hits at z = 1.
  mesh->positions = {{0, 0, 0}, {4, 0, 4}, {0, 4, 4}};
  mesh->indices = {0, 1, 2};
  mesh->RecalculateBounds();
  Node* node = AddCollider(scene, "slant", mesh, {0, 0, 0});
  EXPECT_FALSE(Physics::Raycast(scene, {{3.5f, 3.5f, 10}, {0, 0, -1}}));
  // The ray reached the box, and only the triangles could settle the miss, so the BVH was built
  // even though nothing was hit.
  EXPECT_NE(node->GetCollider()->cache, nullptr);
  EXPECT_TRUE(Physics::Raycast(scene, {{0.5f, 0.5f, 10}, {0, 0, -1}}));
}

TEST(Raycast, ChangedMeshIsRebuilt) {
  Scene scene;
  const auto mesh = Cube();
  Node* node = AddCollider(scene, "cube", mesh, {0, 0, 0});
  ASSERT_NEAR(Physics::Raycast(scene, DOWN)->distance, 9.0f, EPS);
  const auto before = Physics::CachedBvh(*node->GetCollider());
  ASSERT_NE(before, nullptr);

  for (glm::vec3& p : mesh->positions) {
    p.z += 2.0f;
  }
  // Writing to the positions directly goes unnoticed by the mesh; this call is what makes the
  // cached BVH stale. The top face is now at z = 3, hence the distance of 7 below.
  mesh->RecalculateBounds();
  EXPECT_EQ(Physics::CachedBvh(*node->GetCollider()), nullptr);
  const auto hit = Physics::Raycast(scene, DOWN);
  ASSERT_TRUE(hit);
  EXPECT_NEAR(hit->distance, 7.0f, EPS);
  const auto after = Physics::CachedBvh(*node->GetCollider());
  ASSERT_NE(after, nullptr);
  EXPECT_NE(after, before);
  EXPECT_EQ(after->MeshVersion(), mesh->Version());

  // Swapping in another mesh counts as a change too.
  auto other = Cube();
  for (glm::vec3& p : other->positions) {
    p *= 0.5f;
  }
  other->RecalculateBounds();
  // Neither mesh is modified by the swap, so the cache must also be matched against the mesh's
  // identity. The halved cube has its top at 0.5, which gives 9.5.
  node->GetCollider()->mesh = other;
  EXPECT_NEAR(Physics::Raycast(scene, DOWN)->distance, 9.5f, EPS);
  EXPECT_EQ(Physics::CachedBvh(*node->GetCollider())->MeshId(), other->Id());
}

TEST(Raycast, MeshWithoutComputedBoundsIsStillHit) {
  Scene scene;
  auto mesh = Cube();
  // Puts the bounds back to their default value while the geometry stays intact, so the cast must
  // not reject the collider on that box.
  mesh->bounds = Bounds{};
  Node* node = AddCollider(scene, "cube", mesh, {0, 0, 0});
  const auto hit = Physics::Raycast(scene, DOWN);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->node, node);
  // Once built, the BVH's own box stands in for the missing one.
  EXPECT_FALSE(Physics::Raycast(scene, {{5, 5, 10}, {0, 0, -1}}));
}

TEST(Raycast, BadIndicesInAColliderMeshAreSkipped) {
  Scene scene;
  auto mesh = Cube();
  // The top face's two triangles now name positions that do not exist.
  mesh->indices[2 * 3 + 2] = 1000;
  mesh->indices[3 * 3 + 1] = 8;
  AddCollider(scene, "cube", mesh, {0, 0, 0});
  // The message is written while the BVH is built, which happens inside the cast, so the capture
  // has to exist before it.
  LogCapture log;
  const auto hit = Physics::Raycast(scene, DOWN);
  ASSERT_TRUE(hit);
  // Through the missing top face onto the inside of the bottom face.
  EXPECT_NEAR(hit->distance, 11.0f, EPS);
  EXPECT_TRUE(log.Has(
      "MeshBvh: left out 2 of 12 triangles with an index outside the positions or a non-finite "
      "corner"));
}

}  // namespace
}  // namespace sparescope::platform
