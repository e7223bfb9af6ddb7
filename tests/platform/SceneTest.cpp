/*
 * Checks the scene graph and its meshes against values worked out by hand. Each test builds its
 * own small scene or mesh, so the tests share no state, and the two Near overloads compare the
 * resulting vectors and rotations. The scene tests follow nodes through attaching, moving, lookup
 * by name or path, and destruction, often reading a result before a change and again after it to
 * catch stale caches. Node pointers come from the scene and must not be used once their node is
 * destroyed. The mesh tests cover computed normals and the id and version that tell copies and
 * changes apart.
 */
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

// An absolute tolerance that suits the small coordinates used here: floats near 20 are about 2e-6
// apart, which leaves room for a few roundings. Near 1000 the spacing alone is larger than this.
constexpr float EPS = 1e-5f;

// Whether two vectors agree to EPS in every component; the message names the first that does
// not.
::testing::AssertionResult Near(const glm::vec3& actual, const glm::vec3& expected) {
  for (int i = 0; i < 3; ++i) {
    // Written as a negated "within" so that NaN fails: every comparison with NaN is false, and a
    // plain "greater than" test would let it pass.
    if (!(std::abs(actual[i] - expected[i]) <= EPS)) {
      return ::testing::AssertionFailure()
             << "component " << i << " is " << actual[i] << ", expected " << expected[i];
    }
  }
  return ::testing::AssertionSuccess();
}

// The same for rotations; q and -q are the same rotation.
::testing::AssertionResult Near(const glm::quat& actual, const glm::quat& expected) {
  // A negative dot product means the two lie on opposite sides, so one is flipped first. For
  // actual = -expected the dot product is -1 and the flipped components match exactly.
  const float sign = glm::dot(actual, expected) < 0.0f ? -1.0f : 1.0f;
  for (int i = 0; i < 4; ++i) {
    if (!(std::abs(actual[i] * sign - expected[i]) <= EPS)) {
      return ::testing::AssertionFailure()
             << "component " << i << " is " << actual[i] * sign << ", expected " << expected[i];
    }
  }
  return ::testing::AssertionSuccess();
}

// Takes degrees for readability. The axis must have unit length, because glm::angleAxis does not
// normalise it.
glm::quat AxisAngle(float degrees, const glm::vec3& axis) {
  return glm::angleAxis(glm::radians(degrees), axis);
}

const glm::vec3 X(1, 0, 0), Y(0, 1, 0), Z(0, 0, 1);

// Three levels with uneven scales and two different turns, so that applying scale, rotation and
// translation in the wrong order, or the parents in the wrong order, gives a visibly different
// position.
TEST(Scene, WorldTransformFollowsTheLocalChain) {
  Scene scene;
  Node* parent = scene.CreateNode("parent");
  Node* child = scene.CreateNode("child");
  Node* grandchild = scene.CreateNode("grandchild");
  child->SetParent(parent, Attach::KeepLocal);
  grandchild->SetParent(child, Attach::KeepLocal);

  parent->SetLocalTransform({1, 2, 3}, AxisAngle(90, Z), {2, 1, 1});
  child->SetLocalTransform({1, 0, 0}, AxisAngle(90, X), {1, 3, 1});
  grandchild->SetLocalPosition({0, 1, 0});

  // child: (1,0,0) scaled by 2 -> (2,0,0), turned about Z -> (0,2,0), moved -> (1,4,3).
  EXPECT_TRUE(Near(child->WorldPosition(), {1, 4, 3})) << "child";
  // grandchild: (0,1,0) in child space: scale 3 -> (0,3,0), about X -> (0,0,3); that is the
  // parent's local (1,0,3), which the parent maps to (0,2,3) + (1,2,3).
  EXPECT_TRUE(Near(grandchild->WorldPosition(), {1, 4, 6})) << "grandchild";
  EXPECT_TRUE(Near(child->WorldRotation(), AxisAngle(90, Z) * AxisAngle(90, X)));
  // World scale is the product of the scales component by component, (2,1,1) * (1,3,1), with the
  // rotations between them left out.
  EXPECT_TRUE(Near(child->WorldScale(), {2, 3, 1})) << "scale";
  EXPECT_TRUE(Near(grandchild->TransformPoint({0, 0, 0}), grandchild->WorldPosition())) << "point";

  // The parent is top-level, so its local matrix is also its world matrix, and the child's is
  // multiplied on the right. glm indexes a matrix by column first, then row.
  const glm::mat4 expected = parent->LocalMatrix() * child->LocalMatrix();
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 4; ++r) {
      EXPECT_NEAR(child->WorldMatrix()[c][r], expected[c][r], EPS);
    }
  }
}

// Attaches an equal node in each of the three modes under a chain that is both scaled and turned,
// and checks what each mode keeps and what it lets change.
TEST(Scene, AttachingKeepsWorldScaleUnderScaledRotatedParent) {
  Scene scene;
  Node* parent = scene.CreateNode("parent");
  parent->SetLocalTransform({5, 0, 0}, AxisAngle(30, Y), {2, 4, 0.5f});
  Node* outer = scene.CreateNode("outer");
  outer->SetParent(parent, Attach::KeepLocal);
  outer->SetLocalScale({1, 0.5f, 2});  // parent world scale now (2, 2, 1)

  struct Case {
    Attach mode;
    glm::vec3 localScale;
  } cases[] = {
      {Attach::KeepWorldScale, {1.5f, 1.0f, 1.0f}},
      {Attach::KeepLocal, {3, 2, 1}},
      {Attach::KeepWorldTransform, {1.5f, 1.0f, 1.0f}},
  };
  for (const Case& c : cases) {
    Node* node = scene.CreateNode("node");
    node->SetLocalTransform({1, 2, 3}, AxisAngle(45, X), {3, 2, 1});
    // Read while the node is still top-level, as these are the values that KeepWorldTransform has
    // to preserve.
    const glm::vec3 worldPosition = node->WorldPosition();
    const glm::quat worldRotation = node->WorldRotation();

    node->SetParent(outer, c.mode);
    EXPECT_EQ(node->Parent(), outer);
    EXPECT_TRUE(Near(node->LocalScale(), c.localScale)) << "local scale";
    if (c.mode == Attach::KeepWorldTransform) {
      EXPECT_TRUE(Near(node->WorldPosition(), worldPosition)) << "kept position";
      EXPECT_TRUE(Near(node->WorldRotation(), worldRotation));
    } else {
      // Position and rotation stay local: the caller places the node relative to the parent.
      EXPECT_TRUE(Near(node->LocalPosition(), {1, 2, 3})) << "local position";
      EXPECT_TRUE(Near(node->LocalRotation(), AxisAngle(45, X)));
      EXPECT_TRUE(Near(node->WorldPosition(), outer->TransformPoint({1, 2, 3})))
          << "placed position";
    }
    // KeepLocal is left out because its world scale does change: (3,2,1) under (2,2,1) comes to
    // (6,4,1).
    if (c.mode != Attach::KeepLocal) {
      EXPECT_TRUE(Near(node->WorldScale(), {3, 2, 1})) << "world scale";
    }
    scene.Destroy(node);
  }
}

TEST(Scene, WorldSettersInvertTheParentChain) {
  Scene scene;
  Node* parent = scene.CreateNode("parent");
  parent->SetLocalTransform({0, 1, 0}, AxisAngle(90, Y), {2, 2, 2});
  Node* node = scene.CreateNode("node");
  node->SetParent(parent);

  // Going back through the parent: (4,1,0) minus its position is (4,0,0), undoing the turn gives
  // (0,0,4), and halving gives the local (0,0,2).
  node->SetWorldPosition({4, 1, 0});
  EXPECT_TRUE(Near(node->WorldPosition(), {4, 1, 0})) << "position";
  // World +X is the parent's +Z (90 degrees about Y turns +Z to +X), halved by its scale.
  EXPECT_TRUE(Near(node->LocalPosition(), {0, 0, 2})) << "local position";

  node->SetWorldRotation(AxisAngle(10, X));
  EXPECT_TRUE(Near(node->WorldRotation(), AxisAngle(10, X)));
  // Divided by the parent's scale of 2 this must be stored as (0.5,2,4). The world position set
  // earlier has to survive both this call and the rotation.
  node->SetWorldScale({1, 4, 8});
  EXPECT_TRUE(Near(node->LocalScale(), {0.5f, 2, 4})) << "local scale";
  EXPECT_TRUE(Near(node->WorldPosition(), {4, 1, 0})) << "position kept by rotation and scale";
}

// Every change is followed by a read of the leaf, two levels down, which was read before. A change
// that failed to reach the descendants would show up as the old position.
TEST(Scene, ChangingAnAncestorMovesCachedDescendants) {
  Scene scene;
  Node* a = scene.CreateNode("a");
  Node* b = scene.CreateNode("b");
  Node* leaf = scene.CreateNode("leaf");
  b->SetParent(a);
  leaf->SetParent(b);
  leaf->SetLocalPosition({1, 0, 0});
  EXPECT_TRUE(Near(leaf->WorldPosition(), {1, 0, 0})) << "first read";

  a->SetLocalPosition({0, 10, 0});
  EXPECT_TRUE(Near(leaf->WorldPosition(), {1, 10, 0})) << "after moving the root";
  // Two changes with no read in between: the leaf is out of date after the first already, and the
  // second must still count. Scaled by 3 and raised by 20 it is at (3,20,0).
  a->SetLocalScale({3, 3, 3});
  a->SetLocalPosition({0, 20, 0});  // a second change before any read
  EXPECT_TRUE(Near(leaf->WorldPosition(), {3, 20, 0})) << "after two changes";

  // The turn takes the leaf's (1,0,0) to (0,1,0), which the root scales to (0,3,0) and lifts to
  // (0,23,0).
  b->SetLocalRotation(AxisAngle(90, Z));
  EXPECT_TRUE(Near(leaf->WorldPosition(), {0, 23, 0})) << "after turning the middle";
  EXPECT_TRUE(Near(b->WorldPosition(), {0, 20, 0})) << "middle itself";

  Node* other = scene.CreateNode("other");
  other->SetLocalPosition({-5, 0, 0});
  // The middle keeps its own quarter turn but loses the old root's scale of 3, so the leaf is one
  // unit above the new parent instead of three.
  b->SetParent(other, Attach::KeepLocal);
  EXPECT_TRUE(Near(leaf->WorldPosition(), {-5, 1, 0})) << "after re-parenting the middle";
  other->SetLocalPosition({0, 0, 0});
  // Moving the former parent must leave the leaf alone: only the new parent's return to the origin
  // shows in the result.
  a->SetLocalPosition({100, 0, 0});  // no longer an ancestor
  EXPECT_TRUE(Near(leaf->WorldPosition(), {0, 1, 0})) << "after moving the new parent";
}

// Names need not be unique, so creation order decides. Attaching a node or renaming it does not
// change its place in that order.
TEST(Scene, FindByNameTakesTheFirstCreated) {
  Scene scene;
  Node* first = scene.CreateNode("part");
  Node* holder = scene.CreateNode("holder");
  Node* second = scene.CreateNode("part");
  second->SetParent(holder);
  Node* renamed = scene.CreateNode("old");

  EXPECT_EQ(scene.Find("part"), first);
  EXPECT_EQ(scene.Find("missing"), nullptr);
  EXPECT_EQ(scene.Find(""), nullptr);
  EXPECT_EQ(scene.FindAll("part"), (std::vector<Node*>{first, second}));

  renamed->SetName("part");  // made after both: third, however late the rename
  EXPECT_EQ(scene.Find("old"), nullptr);
  EXPECT_EQ(scene.FindAll("part"), (std::vector<Node*>{first, second, renamed}));

  scene.Destroy(first);
  EXPECT_EQ(scene.Find("part"), second);
  // Takes the second "part" along as its child, so the renamed node is the only one of that name
  // left.
  scene.Destroy(holder);
  EXPECT_EQ(scene.Find("part"), renamed);
  // The variable is reused for a new node, as the one it pointed to is destroyed. The new node
  // ranks behind the renamed one, which is older.
  first = scene.CreateNode("part");  // a new node comes after the living ones
  EXPECT_EQ(scene.Find("part"), renamed);
  scene.Destroy(renamed);
  EXPECT_EQ(scene.Find("part"), first);
}

// A path starts with a slash and names every level from a top-level node down. Equal names on the
// way are all tried, so a dead end under the first does not end the search.
TEST(Scene, FindPathWalksFromTheTopLevel) {
  Scene scene;
  Node* top = scene.CreateNode("model");
  Node* element = scene.CreateNode("000001");
  Node* part = scene.CreateNode("part");
  element->SetParent(top);
  part->SetParent(element);
  // A second top-level node of the same name, created later, with the same child name.
  Node* top2 = scene.CreateNode("model");
  // Built after the first tree with the same two names, but with a different node below them, so
  // that a path can lead into either tree.
  Node* element2 = scene.CreateNode("000001");
  element2->SetParent(top2);
  Node* only2 = scene.CreateNode("only");
  only2->SetParent(element2);

  const struct {
    const char* path;
    Node* expected;
  } cases[] = {
      {"/model", top},
      {"/model/000001", element},
      {"/model/000001/part", part},
      {"/model/000001/only", only2},  // the first "model" lacks it; the second has it
      {"/000001", nullptr},           // not top-level
      {"/model/part", nullptr},       // skips a level
      {"/model/000001/part/x", nullptr},
      {"model/000001", nullptr},
      {"/", nullptr},
      {"", nullptr},
      {"//model", nullptr},
      {"/model/", nullptr},
      {"/model//000001", nullptr},
  };
  // The malformed paths, with a missing, doubled or trailing slash, must find nothing instead of
  // being tidied up.
  for (const auto& c : cases) {
    EXPECT_EQ(scene.FindPath(c.path), c.expected) << c.path;
  }
  EXPECT_EQ(part->Path(), "/model/000001/part");
  // Relative to the node it is called on, hence no leading slash and no name of the node itself.
  EXPECT_EQ(top->FindChild("000001/part"), part);
  EXPECT_EQ(top->FindChild("000001/none"), nullptr);

  scene.Destroy(element);
  EXPECT_EQ(scene.FindPath("/model/000001/part"), nullptr);
  // The first "model" still exists but has lost this child, so the same path now leads into the
  // second one.
  EXPECT_EQ(scene.FindPath("/model/000001"), element2);
}

TEST(Scene, DestroyRemovesTheWholeSubtreeAtOnce) {
  Scene scene;
  Node* root = scene.CreateNode("root");
  Node* keep = scene.CreateNode("keep");
  Node* doomed = scene.CreateNode("doomed");
  keep->SetParent(root);
  doomed->SetParent(root);
  // Ids and not pointers, because the pointers may not be used after the nodes are destroyed,
  // while an id can still be looked up and must then give null.
  std::vector<NodeId> below;
  Node* at = doomed;
  for (int i = 0; i < 50; ++i) {
    Node* child = scene.CreateNode("d" + std::to_string(i));
    // Odd children go below the one made just before, even ones directly below the doomed node: d1
    // under d0, d2 under doomed, d3 under d2. The subtree is thus both wide and more than one
    // level deep.
    child->SetParent(i % 2 ? at : doomed);
    at = child;
    below.push_back(child->Id());
  }
  const NodeId doomedId = doomed->Id();
  // The fifty plus root, keep and doomed.
  ASSERT_EQ(scene.NodeCount(), 53u);

  scene.Destroy(doomed);
  EXPECT_EQ(scene.NodeCount(), 2u);
  EXPECT_EQ(scene.Get(doomedId), nullptr);
  for (const NodeId id : below) {
    EXPECT_EQ(scene.Get(id), nullptr);
  }
  EXPECT_EQ(scene.Find("doomed"), nullptr);
  EXPECT_EQ(scene.Find("d7"), nullptr);
  // The parent's child list must drop the destroyed node and keep its sibling.
  EXPECT_EQ(root->Children(), (std::vector<Node*>{keep}));
  EXPECT_EQ(scene.Get(keep->Id()), keep);

  scene.Destroy(root);
  EXPECT_TRUE(scene.Roots().empty());
  EXPECT_EQ(scene.NodeCount(), 0u);
  scene.Destroy(nullptr);  // ignored
}

TEST(Scene, ActiveInHierarchyNeedsEveryAncestorActive) {
  Scene scene;
  Node* a = scene.CreateNode("a");
  Node* b = scene.CreateNode("b");
  Node* c = scene.CreateNode("c");
  b->SetParent(a);
  c->SetParent(b);
  const struct {
    bool a, b, c, expected;
  } cases[] = {
      {true, true, true, true},   {false, true, true, false},   {true, false, true, false},
      {true, true, false, false}, {false, false, false, false},
  };
  // Each row sets all three flags anew, so no row depends on the one before.
  for (const auto& k : cases) {
    a->SetActive(k.a);
    b->SetActive(k.b);
    c->SetActive(k.c);
    EXPECT_EQ(c->ActiveInHierarchy(), k.expected) << k.a << k.b << k.c;
    // The node's own flag reads back as it was set, whatever its ancestors are.
    EXPECT_EQ(c->ActiveSelf(), k.c);
  }
}

// Bits 0, 1 and 2 of the index choose the side in x, y and z: corner 5, binary 101, is
// (0.5,-0.5,0.5). It has no triangles, as bounds need only positions, and CubeCornersPointOutwards
// relies on this numbering for its indices.
std::shared_ptr<const Mesh> UnitCube() {
  auto mesh = std::make_shared<Mesh>();
  for (int i = 0; i < 8; ++i) {
    mesh->positions.emplace_back(i & 1 ? 0.5f : -0.5f, i & 2 ? 0.5f : -0.5f, i & 4 ? 0.5f : -0.5f);
  }
  mesh->RecalculateBounds();
  return mesh;
}

TEST(Scene, WorldBoundsJoinTheActiveEnabledRenderers) {
  Scene scene;
  const auto cube = UnitCube();
  auto material = std::make_shared<Material>();
  Node* root = scene.CreateNode("root");
  root->SetLocalPosition({10, 0, 0});

  // Position and scale are set after attaching, so they are relative to the root at x = 10. All
  // parts share one mesh, and only their transforms differ.
  auto addPart = [&](const char* name, glm::vec3 position, glm::vec3 scale) {
    Node* node = scene.CreateNode(name);
    node->SetParent(root);
    node->SetLocalPosition(position);
    node->SetLocalScale(scale);
    node->AddMeshHolder().mesh = cube;
    node->AddRenderer().material = material;
    return node;
  };
  Node* a = addPart("a", {0, 0, 0}, {1, 1, 1});
  Node* b = addPart("b", {0, 2, 0}, {1, 2, 1});
  b->SetLocalRotation(AxisAngle(90, Z));  // its 1 x 2 box lies along X now
  // This part and the next two lie 50 units off on different sides, so counting any of them by
  // mistake would stretch the box far beyond the expected corners.
  Node* off = addPart("off", {50, 0, 0}, {1, 1, 1});
  off->GetRenderer()->enabled = false;
  Node* hidden = addPart("hidden", {-50, 0, 0}, {1, 1, 1});
  hidden->SetActive(false);
  Node* bare = addPart("bare", {0, -50, 0}, {1, 1, 1});
  bare->RemoveRenderer();

  // Part a spans x 9.5 to 10.5 and y -0.5 to 0.5. The turned b spans x 9 to 11 and y 1.5 to 2.5.
  // Together they give the corners below.
  const Bounds bounds = root->WorldRendererBounds();
  EXPECT_TRUE(Near(bounds.min, {9, -0.5f, -0.5f})) << "min";
  EXPECT_TRUE(Near(bounds.max, {11, 2.5f, 0.5f})) << "max";

  a->SetActive(false);
  const Bounds onlyB = root->WorldRendererBounds();
  EXPECT_TRUE(Near(onlyB.min, {9, 1.5f, -0.5f})) << "min without a";
  // Part b is still active itself, but under an inactive root it no longer counts, and the box
  // becomes empty.
  root->SetActive(false);
  EXPECT_TRUE(root->WorldRendererBounds().IsEmpty());
  EXPECT_TRUE(scene.CreateNode("empty")->WorldRendererBounds().IsEmpty());
}

TEST(Scene, BuildingManyNodesUsesTheIndex) {
  // As a model is built: each node is made top-level, its parent is found by name and it is
  // attached. Every lookup must touch one index entry, not scan the scene.
  constexpr int COUNT = 100000;
  Scene scene;
  scene.CreateNode("model");
  std::uint64_t finds = 0;
  for (int i = 0; i < COUNT; ++i) {
    Node* node = scene.CreateNode("n" + std::to_string(i));
    // Elements below the model, parts below the element made just before them.
    const std::string parentName = i % 4 == 0 ? "model" : "n" + std::to_string(i - i % 4);
    // For i = 7 this looks up "n4", since 7 - 7 % 4 = 4. For i = 8 it looks up "model".
    Node* parent = scene.Find(parentName);
    ++finds;
    ASSERT_NE(parent, nullptr) << parentName;
    node->SetParent(parent);
  }
  // Exactly one probe for each Find, so making and attaching the nodes must not add probes of
  // their own.
  EXPECT_EQ(scene.IndexProbes(), finds);
  EXPECT_EQ(scene.NodeCount(), static_cast<std::size_t>(COUNT) + 1);
  EXPECT_EQ(scene.Roots().size(), 1u);
  // Every fourth node hangs directly below the model, which gives 25000 children. The rest are
  // their parts.
  EXPECT_EQ(scene.Roots()[0]->ChildCount(), static_cast<std::size_t>(COUNT / 4));

  const std::uint64_t before = scene.IndexProbes();
  Node* deep = scene.FindPath("/model/n99996/n99999");
  ASSERT_NE(deep, nullptr);
  EXPECT_EQ(deep->Name(), "n99999");
  // A path of three names costs a single probe, so it is not looked up in the index level by
  // level.
  EXPECT_EQ(scene.IndexProbes() - before, 1u);
}

// Layers run from 0 to 31, and both neighbours of that range must end the program with a message
// naming the method. EXPECT_DEATH runs the call in a child process, so this process and its node
// carry on.
TEST(Scene, LayerOutsideTheMaskIsMisuse) {
  Scene scene;
  Node* node = scene.CreateNode("n");
  node->SetLayer(31);
  EXPECT_EQ(node->Layer(), 31);
  EXPECT_DEATH(node->SetLayer(32), "Node::SetLayer");
  EXPECT_DEATH(node->SetLayer(-1), "Node::SetLayer");
}

TEST(Mesh, NormalsAreTheNormalisedSumOfUnnormalisedFaceNormals) {
  Mesh mesh;
  // Vertex 0 is shared by a small triangle facing +Z (area-weighted normal (0,0,1)) and a
  // larger one facing +Y ((0,4,0)); vertex 5 is unused, the last triangle points outside.
  mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 2}, {2, 0, 0}, {9, 9, 9}};
  // The last triangle refers to vertex 77 of 6. It must be skipped without spoiling vertices 0 and
  // 1, which it shares with good triangles.
  mesh.indices = {0, 1, 2, 0, 3, 4, 0, 1, 77};
  const std::uint32_t version = mesh.Version();
  mesh.RecalculateNormals();

  ASSERT_EQ(mesh.normals.size(), 6u);
  // Adding the faces at their full size gives (0,4,1). Had each been normalised first, the sum
  // would lean equally to both sides as (0,1,1).
  EXPECT_TRUE(Near(mesh.normals[0], glm::normalize(glm::vec3(0, 4, 1)))) << "shared";
  EXPECT_TRUE(Near(mesh.normals[1], {0, 0, 1})) << "first triangle";
  EXPECT_TRUE(Near(mesh.normals[3], {0, 1, 0})) << "second triangle";
  // A vertex without a triangle keeps a zero normal, where normalising a zero sum would give NaN.
  EXPECT_TRUE(Near(mesh.normals[5], {0, 0, 0})) << "unused";
  // The version has to rise whenever the data changes, so that a holder of the old version can
  // tell.
  EXPECT_GT(mesh.Version(), version);
  EXPECT_FALSE(mesh.IsValid());  // index 77

  // Reversed winding turns the normal around.
  Mesh quad;
  quad.positions = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  // Seen from +Z these run clockwise: (1,1,0) x (1,0,0) is (0,0,-1), so the whole quad faces away.
  quad.indices = {0, 2, 1, 0, 3, 2};
  quad.RecalculateNormals();
  for (const glm::vec3& n : quad.normals) {
    EXPECT_TRUE(Near(n, {0, 0, -1})) << "quad";
  }
  EXPECT_TRUE(quad.IsValid());
}

TEST(Mesh, CubeCornersPointOutwards) {
  // 8 shared corners, 12 triangles wound counter-clockwise seen from outside.
  Mesh cube = *UnitCube();
  // Uses the corner numbering of UnitCube, where for instance 0, 1, 2 and 3 are the side at z =
  // -0.5.
  cube.indices = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                  2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  cube.RecalculateNormals();
  for (std::size_t i = 0; i < cube.positions.size(); ++i) {
    const glm::vec3 outward = glm::normalize(cube.positions[i]);
    // Not exactly 1, because the split into triangles weights the sides unevenly. Corner 1 has two
    // triangles on +X but one each on -Y and -Z, so its normal leans to (2,-1,-1) and the dot
    // product is about 0.94.
    EXPECT_GT(glm::dot(cube.normals[i], outward), 0.5f) << "corner " << i;
    EXPECT_NEAR(glm::length(cube.normals[i]), 1.0f, EPS);
  }
}

// A copy gets an id of its own, so it is not taken for the original although the positions are
// equal. Assigning to an existing mesh replaces its contents and must therefore raise its version.
TEST(Mesh, CopiesAreNewMeshesForTheUploadCache) {
  Mesh original = *UnitCube();
  Mesh copy = original;
  EXPECT_NE(copy.Id(), original.Id());
  EXPECT_EQ(copy.positions, original.positions);
  const std::uint32_t version = copy.Version();
  copy = original;
  EXPECT_GT(copy.Version(), version);
}

}  // namespace
}  // namespace sparescope::platform
