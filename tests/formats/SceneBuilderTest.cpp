/*
 * Builds small models in memory, feeds them to QVLT_bin and checks the resulting scene nodes,
 * totals, statistics and log lines. A test writes records with the fixtures, hands the bytes to
 * SetModel, runs the build in one pass or step by step, then inspects the scene. The builder keeps
 * its state in statics of QVLT_bin, QVLT_mat and GLB, so the fixture resets them around each test
 * and gives the builder a scene of its own. A step-wise build must go Begin, then Iterate until it
 * returns false, then End. Describe turns a scene into text, so that two builds can be compared as
 * strings.
 */
#include "ModelFixtures.h"
#include "core/GLB.h"
#include "formats/MaterialKey.h"
#include "formats/QVLT_bin.h"
#include "formats/QVLT_mat.h"
#include "platform/gzip/Gzip.h"
#include "platform/log/Log.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace sparescope::formats;
using sparescope::core::GLB;
using sparescope::platform::LogCapture;
using sparescope::platform::Node;
using sparescope::platform::Scene;
using Bytes = std::vector<std::uint8_t>;
using Records = std::vector<ModelRecord>;

// glm's quaternion constructor takes w first, so this is w = 1 with a zero vector part: no
// rotation.
const glm::quat IDENTITY(1.0f, 0.0f, 0.0f, 0.0f);

// Googletest makes a new fixture object for each test, so the scene starts empty, while the
// builder's statics would carry over without Reset.
class SceneBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Reset();
    QVLT_bin::SetScene(&scene);
  }
  // Runs while the scene member is still alive, so the builder's statics are reset before the
  // scene they were given is destroyed.
  void TearDown() override { Reset(); }

  // Settings that a test changes, such as GLB::useMeshColliders, are static too and would
  // otherwise reach the next test.
  static void Reset() {
    QVLT_bin::ResetForTests();
    QVLT_mat::ResetForTests();
    GLB::ResetForTests();
  }

  // Makes buffer the model buffer; ahead: as a model file decompressed and read into its
  // records on another thread delivers it.
  static void SetModel(Bytes buffer, bool ahead) {
    if (!ahead) {
      QVLT_bin::SetBuffer(std::move(buffer));
      return;
    }
    // Reads the records before the buffer is installed, since the hook below has to hand over both
    // together. ASSERT_TRUE returns from this function only, which is also why it must return
    // void.
    std::optional<QVLT_bin::RecordsAhead> records = QVLT_bin::ReadRecordsAhead(buffer);
    ASSERT_TRUE(records) << "every model of these tests has a valid header";
    // Stands in for the decompression step: it ignores the compressed bytes it is given and
    // answers with the plain buffer and its records. It captures locals by reference and moves the
    // records out, so it is good for one call made during this function.
    QVLT_bin::decompressedSource = [&](std::span<const std::uint8_t>, std::uint64_t) {
      return std::optional<QVLT_bin::Decompressed>({buffer, std::move(records)});
    };
    // The data passed is real gzip of the same buffer, so the compressed input and what the hook
    // delivers agree.
    EXPECT_TRUE(QVLT_bin::SetBufferFromGZ(sparescope::platform::Gzip::Compress(buffer)));
    // The hook must be cleared before returning, because it refers to buffer and records, which
    // end with this function.
    QVLT_bin::decompressedSource = nullptr;
  }

  // Builds the buffer in one pass.
  static void BuildOnePass(Bytes buffer, const glm::quat& rotation = IDENTITY, bool ahead = false) {
    SetModel(std::move(buffer), ahead);
    // True is expected even for models with a failing record: the tests below find that failure in
    // buildError, and only a buffer shorter than its header is shown to make BufferToScene return
    // false.
    EXPECT_TRUE(QVLT_bin::BufferToScene(rotation));
  }

  // Builds the buffer step by step; returns the tag of every step, the final "." included.
  static std::vector<std::string> BuildStepwise(Bytes buffer, const glm::quat& rotation = IDENTITY,
                                                bool ahead = false) {
    SetModel(std::move(buffer), ahead);
    QVLT_bin::BufferToSceneBegin(rotation);
    std::vector<std::string> tags;
    // A placeholder that no step reports, so a step that left the tag untouched would show up as
    // "?" in the result.
    std::string tag = "?";
    bool more = true;
    while (more) {
      // The tag is stored even when the step returns false, so the vector holds one entry per call
      // and its last entry belongs to the step that ended the build.
      more = QVLT_bin::BufferToSceneIterate(tag);
      tags.push_back(tag);
    }
    QVLT_bin::BufferToSceneEnd();
    return tags;
  }

  Node* Find(const std::string& name) const { return scene.Find(name); }

  // Each build replaces the nodes of the build before it, so a test may build several times into
  // this one scene.
  Scene scene;
};

// An empty parent makes a top-level node. The rotation holds Euler angles in degrees in x, y and
// z; the tests expect its fourth value to have no effect. The scale is the node's world scale, not
// one relative to its parent.
TransformRecord T(std::string parent, std::string name, glm::vec3 position = {},
                  glm::vec4 rotation = {}, glm::vec3 scale = {1, 1, 1}) {
  return TransformRecord{std::move(parent), std::move(name), position, rotation, scale};
}

// The default is a quad-sized mesh of 4 vertices and 2 triangles that brings its own normals;
// passing 0 as flags leaves the normals for the builder to compute.
MeshRecord ColouredMesh(glm::vec4 colour, std::int32_t n = 4, std::int32_t t = 2,
                        std::int32_t flags = MESH_NORMALS) {
  MeshRecord m = fixtures::MakeMesh(n, t, flags);
  m.colour = colour;
  return m;
}

// A model in the authoring shape: root, element 000001 with two mesh-carrying parts, and
// element 000002 that reuses 000001's meshes.
Records ReferenceModel() {
  // The order matters: a mesh record attaches to the transform just before it, and the reference
  // applies to 000002 because that is the current node by then. The meshes differ in size (4/2 and
  // 3/1) and colour, so mixing them up changes the results.
  return {
      T("", "root"),
      T("root", "000001", {1, 2, 3}),
      T("000001", "a"),
      ColouredMesh({1, 0, 0, 1}, 4, 2),
      T("000001", "b"),
      ColouredMesh({0, 0, 1, 0.5f}, 3, 1),
      T("root", "000002", {5, 0, 0}),
      ReferenceRecord{"root", "000001"},
  };
}

// One line per node, parents before children: everything the builder sets on a node.
std::string Describe(const Scene& scene) {
  std::ostringstream out;
  // Used as a stack: the last entry is visited next. Roots and children are pushed in reverse, so
  // they come out in their scene order and a change of sibling order changes the text.
  std::vector<const Node*> pending(scene.Roots().rbegin(), scene.Roots().rend());
  while (!pending.empty()) {
    const Node* n = pending.back();
    pending.pop_back();
    const glm::vec3 p = n->LocalPosition();
    const glm::quat r = n->LocalRotation();
    const glm::vec3 s = n->LocalScale();
    char line[256];
    // Values are rounded to four decimals, which hides tiny float differences between builds.
    // snprintf cuts the line at 255 characters, so the paths must stay short for the numbers to
    // appear.
    std::snprintf(line, sizeof line,
                  "%s p(%.4f %.4f %.4f) r(%.4f %.4f %.4f %.4f) s(%.4f %.4f %.4f)",
                  n->Path().c_str(), p.x, p.y, p.z, r.w, r.x, r.y, r.z, s.x, s.y, s.z);
    out << line;
    // Meshes and materials are described by size and name, not by pointer. One-pass and step-wise
    // builds can therefore give equal text although they share materials differently.
    if (const auto* holder = n->GetMeshHolder()) {
      out << " mesh " << holder->mesh->VertexCount() << "/" << holder->mesh->TriangleCount();
    }
    if (const auto* renderer = n->GetRenderer()) {
      out << " material " << renderer->material->name << " " << renderer->material->shaderName
          << (renderer->material->enableInstancing ? " instanced" : "");
    }
    if (n->GetCollider()) {
      out << " collider";
    }
    out << "\n";
    pending.insert(pending.end(), n->Children().rbegin(), n->Children().rend());
  }
  return out.str();
}

// A model without records is valid: the first step already returns false with ".", no error is
// set, and the read offset stays at 7, just behind the header.
TEST_F(SceneBuilderTest, HeaderOnlyBuildsNothing) {
  QVLT_bin::SetBuffer(fixtures::WriteModel(3, {}));
  QVLT_bin::BufferToSceneBegin(IDENTITY);
  std::string tag = "?";
  EXPECT_FALSE(QVLT_bin::BufferToSceneIterate(tag));
  EXPECT_EQ(tag, ".");
  QVLT_bin::BufferToSceneEnd();
  EXPECT_EQ(QVLT_bin::RootNode(), nullptr);
  EXPECT_EQ(scene.NodeCount(), 0u);
  EXPECT_EQ(QVLT_bin::fileVersion, 3);
  EXPECT_EQ(QVLT_bin::offset, 7u);

  BuildOnePass(fixtures::WriteModel(3, {}));
  EXPECT_EQ(QVLT_bin::RootNode(), nullptr);
  EXPECT_TRUE(QVLT_bin::buildError.empty());
}

TEST_F(SceneBuilderTest, ShortBufferIsLoggedAndBuildsNothing) {
  LogCapture log;
  QVLT_bin::SetBuffer({'Q', 'V', 'L'});
  EXPECT_FALSE(QVLT_bin::BufferToScene(IDENTITY));
  EXPECT_TRUE(log.Has("model buffer of 3 bytes is shorter than its 7-byte header"));

  // Begin reports nothing to the caller here; the step-wise path shows the failure only by its
  // first step ending the build at once.
  QVLT_bin::BufferToSceneBegin(IDENTITY);
  std::string tag;
  EXPECT_FALSE(QVLT_bin::BufferToSceneIterate(tag));
  EXPECT_EQ(tag, ".");
  QVLT_bin::BufferToSceneEnd();
  EXPECT_EQ(scene.NodeCount(), 0u);
}

// Eight model records give the first eight tags, then come x for the structure text and d for the
// end mark. The terminator yields no tag of its own, only the final ".".
TEST_F(SceneBuilderTest, CurrentTagOfEveryStep) {
  ModelWriter writer(1);
  for (const ModelRecord& r : ReferenceModel()) {
    writer.Write(r);
  }
  writer.Write(StructureRecord{"<CadRoot/>"});
  writer.Write(EndMarkRecord{});
  writer.WriteTerminator();
  const std::vector<std::string> tags = BuildStepwise(writer.Take());
  EXPECT_EQ(tags,
            (std::vector<std::string>{"t", "t", "t", "m", "t", "m", "t", "r", "x", "d", "."}));
  EXPECT_EQ(QVLT_bin::fileXML, "<CadRoot/>");
}

// The reference in 000002 makes new nodes named after the originals with "R" appended, so a
// becomes aR and b becomes bR.
TEST_F(SceneBuilderTest, ReferenceSharesMeshesMaterialsAndStatistics) {
  BuildOnePass(fixtures::WriteModel(3, ReferenceModel()));

  Node* a = Find("a");
  Node* b = Find("b");
  Node* aR = Find("aR");
  Node* bR = Find("bR");
  ASSERT_TRUE(a && b && aR && bR);
  Node* second = Find("000002");
  EXPECT_EQ(aR->Parent(), second);
  EXPECT_EQ(bR->Parent(), second);
  EXPECT_EQ(second->Children(), (std::vector<Node*>{aR, bR}));
  EXPECT_EQ(QVLT_bin::sharedCount, 2);

  // Shared, not copied; instancing is on for the shared materials.
  EXPECT_EQ(aR->GetMeshHolder()->mesh, a->GetMeshHolder()->mesh);
  EXPECT_EQ(bR->GetMeshHolder()->mesh, b->GetMeshHolder()->mesh);
  EXPECT_EQ(aR->GetRenderer()->material, a->GetRenderer()->material);
  EXPECT_TRUE(a->GetRenderer()->material->enableInstancing);
  EXPECT_TRUE(b->GetRenderer()->material->enableInstancing);
  EXPECT_EQ(aR->GetCollider()->mesh, a->GetMeshHolder()->mesh);
  // The new node sits at the origin of 000002, whose position (5, 0, 0) gives the world position;
  // nothing of 000001's own (1, 2, 3) comes along.
  EXPECT_EQ(aR->LocalPosition(), glm::vec3(0.0f));
  EXPECT_EQ(aR->WorldPosition(), glm::vec3(5, 0, 0));

  // One entry under both names.
  ASSERT_EQ(QVLT_bin::statistics.size(), 2u);
  const auto& first = QVLT_bin::statistics.at("000001");
  EXPECT_EQ(first, QVLT_bin::statistics.at("000002"));
  // Element 000001 holds 4 + 3 = 7 vertices and 2 + 1 = 3 triangles in 2 meshes.
  EXPECT_EQ(*first, (ChildInfo{7, 3, 2, true}));

  // The totals count shared meshes again for each use: 2 read plus 2 referenced make 4 meshes, 2 *
  // 7 = 14 vertices and 2 * 3 = 6 triangles. The reference counters below hold the second half
  // alone.
  EXPECT_EQ(QVLT_bin::totalMeshes, 4);
  EXPECT_EQ(QVLT_bin::totalVerts, 14);
  EXPECT_EQ(QVLT_bin::totalTris, 6);
  EXPECT_EQ(QVLT_bin::referenceMeshes, 2);
  EXPECT_EQ(QVLT_bin::referenceVerts, 7);
  EXPECT_EQ(QVLT_bin::referenceTris, 3);
  EXPECT_EQ(QVLT_bin::RootNode(), Find("root"));
  // The nodes made by a reference do not become the current node; it stays the one of the last
  // transform record.
  EXPECT_EQ(QVLT_bin::CurrentNode(), second);
}

TEST_F(SceneBuilderTest, CollidersOnlyWhenMeshCollidersAreUsed) {
  for (const bool colliders : {true, false}) {
    SCOPED_TRACE(colliders);
    // Set before the build, because colliders are attached while the nodes are built. The setting
    // must cover referenced nodes as well as those with their own mesh record.
    GLB::useMeshColliders = colliders;
    BuildOnePass(fixtures::WriteModel(3, ReferenceModel()));
    for (const char* name : {"a", "b", "aR", "bR"}) {
      ASSERT_NE(Find(name), nullptr);
      EXPECT_EQ(Find(name)->GetCollider() != nullptr, colliders) << name;
    }
  }
}

TEST_F(SceneBuilderTest, MissingReferenceIsLoggedAndBuildingGoesOn) {
  Records records = ReferenceModel();
  // Three references that match nothing: an unknown name, an existing name under the wrong parent,
  // and a path given where a plain parent name is expected. Each is logged and skipped, unlike the
  // failures further down that end the build.
  records.insert(records.end(),
                 {T("root", "000003"), ReferenceRecord{"root", "000009"},
                  ReferenceRecord{"elsewhere", "000001"}, ReferenceRecord{"root/000001", "a"},
                  T("000003", "c"), ColouredMesh({0, 1, 0, 1})});
  LogCapture log;
  BuildOnePass(fixtures::WriteModel(3, records));
  int notFound = 0;
  for (const std::string& line : log.Lines()) {
    notFound += line == "Reference not found!" ? 1 : 0;
  }
  EXPECT_EQ(notFound, 3);
  ASSERT_NE(Find("c"), nullptr);
  EXPECT_NE(Find("c")->GetMeshHolder(), nullptr);
  EXPECT_TRUE(QVLT_bin::buildError.empty());
  // The entry comes from c's mesh, which is booked under its parent's name. The failed references
  // left none behind, so 000003 could still collect its own.
  EXPECT_EQ(QVLT_bin::statistics.count("000003"), 1u);
  EXPECT_EQ(QVLT_bin::sharedCount, 2);
}

TEST_F(SceneBuilderTest, LargeMeshThresholds) {
  struct Case {
    std::int32_t vertices;
    std::int32_t triangles;
    std::int32_t large;
  };
  // A mesh is large when either its vertices or its indices exceed 65,535. Indices are three per
  // triangle: 21,845 * 3 = 65,535 is still within the limit, 21,846 * 3 = 65,538 is over it.
  const Case cases[] = {
      {65536, 1, 1},      // more than 65,535 vertices
      {65535, 21845, 0},  // 65,535 of each: not large
      {3, 21846, 1},      // 65,538 indices
      {3, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.vertices) + " vertices, " + std::to_string(c.triangles));
    BuildOnePass(fixtures::WriteModel(
        3, {T("", "root"), T("root", "p"), ColouredMesh({1, 1, 1, 1}, c.vertices, c.triangles)}));
    EXPECT_EQ(QVLT_bin::largeMeshes, c.large);
    EXPECT_EQ(Find("p")->GetMeshHolder()->mesh->VertexCount(), static_cast<size_t>(c.vertices));
  }
}

TEST_F(SceneBuilderTest, StepwiseAndOnePassBuildTheSameScene) {
  Records records = ReferenceModel();
  // Adds what the reference model lacks: rotation, uneven scale, nested scales and a mesh without
  // normals, so both build paths must agree on those too.
  records.insert(records.end(), {T("root", "000003", {0, 1, 0}, {30, 45, 60, 0}, {2, 1, 3}),
                                 T("000003", "c", {9, 9, 9}, {10, 0, 0, 0}, {1, 2, 1}),
                                 ColouredMesh({0.2f, 0.4f, 0.6f, 1}, 5, 3, 0)});
  ModelWriter writer(1);
  for (const ModelRecord& r : records) {
    writer.Write(r);
  }
  writer.Write(StructureRecord{"<x/>"});
  const Bytes buffer = writer.Take();
  const glm::quat rotation = glm::angleAxis(glm::radians(90.0f), glm::vec3(1, 0, 0));

  BuildOnePass(buffer, rotation);
  const std::string onePass = Describe(scene);
  // Copied now, because the second build overwrites these statics.
  const auto onePassTotals = std::vector<std::int64_t>{QVLT_bin::totalMeshes, QVLT_bin::totalVerts,
                                                       QVLT_bin::totalTris, QVLT_bin::sharedCount};

  BuildStepwise(buffer, rotation);
  EXPECT_EQ(Describe(scene), onePass);
  EXPECT_EQ((std::vector<std::int64_t>{QVLT_bin::totalMeshes, QVLT_bin::totalVerts,
                                       QVLT_bin::totalTris, QVLT_bin::sharedCount}),
            onePassTotals);
  // The earlier build's nodes are gone, not doubled.
  EXPECT_EQ(scene.FindAll("a").size(), 1u);
  // The extra rotation belongs to one build; it must be back at identity afterwards or it would
  // turn the next model as well.
  EXPECT_EQ(QVLT_bin::addRotation, IDENTITY);
}

TEST_F(SceneBuilderTest, MaterialsSharedWithinOneCache) {
  const glm::vec4 red(1, 0, 0, 1);
  const Records records = {T("", "root"),     T("root", "e"), T("e", "p1"),
                           ColouredMesh(red), T("e", "p2"),   ColouredMesh(red)};
  // One pass keeps a single material cache for the whole model, so equal colours end up with the
  // same material object.
  BuildOnePass(fixtures::WriteModel(3, records));
  EXPECT_EQ(Find("p1")->GetRenderer()->material, Find("p2")->GetRenderer()->material);
  EXPECT_EQ(Find("p1")->GetRenderer()->material->name, "OFF0000");

  // Every step starts a new cache: equal colours get equal, separate materials.
  BuildStepwise(fixtures::WriteModel(3, records));
  const auto m1 = Find("p1")->GetRenderer()->material;
  const auto m2 = Find("p2")->GetRenderer()->material;
  EXPECT_NE(m1, m2);
  EXPECT_EQ(m1->name, m2->name);
  EXPECT_EQ(m1->GetColor("_Color"), red);
}

TEST_F(SceneBuilderTest, TransformsKeepWorldScaleAndRotateTopLevelNodes) {
  // A quarter turn about Z, applied on top of the file's rotation. It must reach nodes with an
  // empty parent only: children inherit it through their parent, and applying it again would turn
  // them twice.
  const glm::quat extra = glm::angleAxis(glm::radians(90.0f), glm::vec3(0, 0, 1));
  BuildOnePass(fixtures::WriteModel(3, {T("", "root", {1, 2, 3}, {0, 90, 0, 0}, {2, 2, 4}),
                                        T("root", "child", {1, 0, 0}, {90, 0, 0, 7}, {1, 0.5f, 1}),
                                        T("child", "part", {4, 4, 4}, {0, 0, 45, 0}, {3, 3, 3}),
                                        ColouredMesh({1, 1, 1, 1}),
                                        T("nowhere", "loose", {7, 8, 9}, {0, 0, 90, 0})}),
               extra);
  const Node* root = Find("root");
  EXPECT_EQ(root->LocalPosition(), glm::vec3(1, 2, 3));
  const glm::quat expectedRoot = extra * QVLT_bin::ConvertRotation(0, 90, 0);
  // For unit quaternions the dot product is 1 when they are equal, so one number compares all four
  // components with a tolerance.
  EXPECT_NEAR(glm::dot(root->LocalRotation(), expectedRoot), 1.0f, 1e-6f);

  const Node* child = Find("child");
  EXPECT_EQ(child->Parent(), root);
  EXPECT_EQ(child->LocalPosition(), glm::vec3(1, 0, 0));
  // The record held (90, 0, 0, 7); the 7 must not influence the result.
  EXPECT_NEAR(glm::dot(child->LocalRotation(), QVLT_bin::ConvertRotation(90, 0, 0)), 1.0f, 1e-6f);
  // The record's scale is the world scale: the local one is divided by the parent's.
  EXPECT_EQ(child->LocalScale(), glm::vec3(0.5f, 0.25f, 0.25f));
  EXPECT_EQ(child->WorldScale(), glm::vec3(1, 0.5f, 1));

  // A mesh-carrying node keeps only its scale.
  const Node* part = Find("part");
  EXPECT_EQ(part->LocalPosition(), glm::vec3(0.0f));
  EXPECT_EQ(part->LocalRotation(), IDENTITY);
  // The world scale of child is (1, 0.5, 1), so a world scale of 3 on each axis needs a local
  // scale of (3, 6, 3) here.
  EXPECT_EQ(part->WorldScale(), glm::vec3(3, 3, 3));

  // A parent that is not found: top level, placed by its local values, no extra rotation.
  const Node* loose = Find("loose");
  EXPECT_EQ(loose->Parent(), nullptr);
  EXPECT_EQ(loose->LocalPosition(), glm::vec3(7, 8, 9));
  EXPECT_NEAR(glm::dot(loose->LocalRotation(), QVLT_bin::ConvertRotation(0, 0, 90)), 1.0f, 1e-6f);
}

// Parents are looked up by name, so this node could match itself; parenting it to itself would
// make a cycle instead of a tree.
TEST_F(SceneBuilderTest, NodeNamedAfterItsOwnParentStaysTopLevel) {
  BuildOnePass(fixtures::WriteModel(3, {T("self", "self", {1, 1, 1})}));
  ASSERT_NE(Find("self"), nullptr);
  EXPECT_EQ(Find("self")->Parent(), nullptr);
  EXPECT_EQ(Find("self")->LocalPosition(), glm::vec3(1, 1, 1));
}

TEST_F(SceneBuilderTest, VersionZeroPositionsAreConverted) {
  MeshRecord m = ColouredMesh({1, 1, 1, 1}, 3, 1);
  // Three different values, so that a swapped axis or a changed sign shows in the result.
  m.positions[0] = {1, 2, 3};
  // The writer stores the reader's convention converted back, so this reads as (1, 2, 3).
  BuildOnePass(fixtures::WriteModel(0, {T("", "root"), T("root", "p"), m}));
  EXPECT_EQ(Find("p")->GetMeshHolder()->mesh->positions[0], glm::vec3(1, 2, 3));

  // The bytes as stored: (1, 2, 3) in a version 0 file is (-1, 3, 2).
  Bytes raw = fixtures::WriteModel(1, {T("", "root"), T("root", "p"), m});
  // Byte 3 of the header is the version. Changing it alone keeps the version 1 bytes as written,
  // so the reader's own conversion is seen without the writer undoing it: (x, y, z) becomes (-x,
  // z, y).
  raw[3] = 0;
  BuildOnePass(raw);
  EXPECT_EQ(Find("p")->GetMeshHolder()->mesh->positions[0], glm::vec3(-1, 3, 2));
}

TEST_F(SceneBuilderTest, MissingNormalsAreComputed) {
  MeshRecord m;
  m.vertexCount = 4;
  m.triangleCount = 2;
  m.flags = 0;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // The first triangle gives X cross Y = +Z, the second Z cross X = +Y. Vertices 0 and 1 belong to
  // both, vertex 2 to the first only and vertex 3 to the second only.
  m.indices = {0, 1, 2, 0, 3, 1};  // faces +Z and +Y (winding order)
  m.colour = {1, 1, 1, 1};
  MeshRecord withNormals = m;
  withNormals.flags = MESH_NORMALS;
  // No face points along +X, so these normals could not result from a calculation and prove that
  // the file's own were kept.
  withNormals.normals.assign(4, glm::vec3(1, 0, 0));

  BuildOnePass(
      fixtures::WriteModel(3, {T("", "root"), T("root", "p"), m, T("root", "q"), withNormals}));
  const auto& computed = Find("p")->GetMeshHolder()->mesh->normals;
  ASSERT_EQ(computed.size(), 4u);
  EXPECT_NEAR(computed[2].z, 1.0f, 1e-6f);
  EXPECT_NEAR(computed[3].y, 1.0f, 1e-6f);
  // Vertex 0 takes both faces with equal weight, so its normal lies midway between +Y and +Z,
  // about (0, 0.707, 0.707), and is scaled back to length 1.
  EXPECT_NEAR(computed[0].y, computed[0].z, 1e-6f);
  EXPECT_NEAR(glm::length(computed[0]), 1.0f, 1e-6f);
  // Normals in the file are taken as they are.
  EXPECT_EQ(Find("q")->GetMeshHolder()->mesh->normals, withNormals.normals);
  EXPECT_GE(QVLT_bin::sumNormals, 0);
  EXPECT_FALSE(Find("p")->GetMeshHolder()->mesh->bounds.IsEmpty());
}

// Each case: records that build, one that ends the build, and one that must not be built.
TEST_F(SceneBuilderTest, FailingRecordEndsTheBuildAndKeepsWhatWasBuilt) {
  struct Case {
    const char* name;
    Records records;  // the failing record comes last
    // Includes the nodes a successful reference made: in the case of two references on one node
    // these are root, 000001, p, 000002 and pR, hence 5.
    size_t nodesBefore;
    const char* error;
  };
  MeshRecord badIndex = ColouredMesh({1, 1, 1, 1}, 3, 1);
  // With 3 vertices the valid indices are 0 to 2, so 3 is the first one out of range.
  badIndex.indices = {0, 1, 3};
  const std::vector<Case> cases = {
      {"mesh before any transform", {ColouredMesh({1, 1, 1, 1})}, 0, "before any transform"},
      {"reference before any transform", {ReferenceRecord{"root", "x"}}, 0, "before any transform"},
      {"mesh node without parent",
       {T("", "root"), ColouredMesh({1, 1, 1, 1})},
       1,
       "without parent"},
      {"reference to an element without statistics",
       {T("", "root"), T("root", "000001"), T("root", "000002"), ReferenceRecord{"root", "000001"}},
       3,
       "without statistics"},
      {"current node's name already in the statistics",
       {T("", "root"), T("root", "000001"), T("000001", "p"), ColouredMesh({1, 1, 1, 1}),
        T("root", "000001"), ReferenceRecord{"root", "000001"}},
       4,
       "already has statistics"},
      {"second reference on one node",
       {T("", "root"), T("root", "000001"), T("000001", "p"), ColouredMesh({1, 1, 1, 1}),
        T("root", "000002"), ReferenceRecord{"root", "000001"}, ReferenceRecord{"root", "000001"}},
       5,
       "already has statistics"},
      {"mesh index out of range", {T("", "root"), T("root", "p"), badIndex}, 2, "mesh index"},
  };
  for (const Case& c : cases) {
    for (const bool stepwise : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (stepwise ? ", step-wise" : ", one pass"));
      Records records = c.records;
      // A valid record behind the failing one; if its node appears, the build did not stop.
      records.push_back(T("", "after"));
      const Bytes buffer = fixtures::WriteModel(3, records);
      if (stepwise) {
        const auto tags = BuildStepwise(buffer);
        // Every record before the failing one was a step that returned true.
        EXPECT_EQ(tags.size(), c.records.size());
      } else {
        BuildOnePass(buffer);
      }
      EXPECT_EQ(scene.Find("after"), nullptr);
      EXPECT_EQ(scene.NodeCount(), c.nodesBefore);
      EXPECT_NE(QVLT_bin::buildError.find(c.error), std::string::npos) << QVLT_bin::buildError;
      // Stops the nodes of this case from counting towards the next.
      scene.Clear();
    }
  }
}

TEST_F(SceneBuilderTest, TruncatedRecordKeepsWhatWasBuilt) {
  const Records records = ReferenceModel();
  const Bytes whole = fixtures::WriteModel(3, records);
  BuildOnePass(whole);
  const std::string complete = Describe(scene);
  // Cut inside the last mesh record (4 bytes before its end): the records before it stay.
  const Bytes prefix = fixtures::WriteModel(3, {records.begin(), records.begin() + 5});
  const Bytes withMesh = fixtures::WriteModel(3, {records.begin(), records.begin() + 6});
  // Tries each cut from one byte into the record to one byte short of its end. A cut exactly at
  // prefix.size() is left out, since that is a complete shorter model.
  for (size_t length = prefix.size() + 1; length < withMesh.size(); ++length) {
    BuildOnePass(Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(length)));
    ASSERT_NE(Find("b"), nullptr);
    EXPECT_EQ(Find("b")->GetMeshHolder(), nullptr) << length;
    EXPECT_NE(Find("a")->GetMeshHolder(), nullptr);
    EXPECT_EQ(QVLT_bin::totalMeshes, 1);
    EXPECT_FALSE(QVLT_bin::buildError.empty());
  }
  // A full build after the failed ones must match the first, which shows that no error or partly
  // read state is left over.
  BuildOnePass(whole);
  EXPECT_EQ(Describe(scene), complete);
}

TEST_F(SceneBuilderTest, LogLines) {
  // 70,000 vertices are above the 65,535 limit, which gives the one large mesh in the log. The
  // mesh carries normals, so no calculation is counted.
  const Records records = {T("", "root"), T("root", "p"), ColouredMesh({1, 1, 1, 1}, 70000, 1)};
  const Bytes buffer = fixtures::WriteModel(3, records);
  {
    LogCapture log;
    BuildStepwise(buffer);
    EXPECT_TRUE(
        log.Has("Buffer size =" + GLB::GetMemStr(static_cast<std::int32_t>(buffer.size()))));
    EXPECT_TRUE(log.HasPrefix("Bytes per second = "));
    EXPECT_TRUE(log.HasPart(", large meshes = 1, normal calculations = 0"));
  }
  Bytes unknown = fixtures::WriteModel(3, {T("", "root")});
  // An unknown tag after a valid record. Only the one-pass build logs it, and only the step-wise
  // build logs the size and rate lines; root is built before the tag is met.
  unknown.push_back('q');
  {
    LogCapture log;
    BuildStepwise(unknown);
    EXPECT_FALSE(log.HasPrefix("Unexpected tag"));
  }
  {
    LogCapture log;
    BuildOnePass(unknown);
    EXPECT_TRUE(log.Has("Unexpected tag (BufferToScene): q"));
    EXPECT_FALSE(log.HasPrefix("Buffer size ="));
    EXPECT_NE(Find("root"), nullptr);
  }
}

// Records read ahead on another thread build what the buffer read on the spot builds: the
// same nodes, totals, steps, error and log lines, for whole models and for models whose
// reading or building fails part way.
TEST_F(SceneBuilderTest, RecordsReadAheadBuildWhatTheBufferBuilds) {
  Records whole = ReferenceModel();
  // Records follow the end mark on purpose: it is a step like others and does not stop the build,
  // as the check for "mesh 5/3" at the end confirms.
  whole.insert(whole.end(), {StructureRecord{"<x/>"}, EndMarkRecord{},
                             T("root", "000003", {0, 1, 0}, {30, 45, 60, 0}, {2, 1, 3}),
                             ColouredMesh({0.2f, 0.4f, 0.6f, 1}, 5, 3, 0)});
  const Bytes wholeBuffer = fixtures::WriteModel(2, whole);
  Bytes unknownTag = fixtures::WriteModel(3, ReferenceModel());
  unknownTag.push_back('q');
  Bytes terminated = fixtures::WriteModel(3, ReferenceModel());
  terminated.push_back(0);
  terminated.push_back('t');
  // Only the size of this buffer is used, to place the cut of the "record cut short" case.
  const Bytes prefix = fixtures::WriteModel(3, {whole.begin(), whole.begin() + 5});
  MeshRecord badIndex = ColouredMesh({1, 1, 1, 1}, 3, 1);
  badIndex.indices = {0, 1, 3};
  const struct {
    const char* name;
    Bytes buffer;
  } cases[] = {
      {"whole model, version 2", wholeBuffer},
      {"unknown tag", unknownTag},
      {"zero byte before more records", terminated},
      {"record cut short",
       Bytes(wholeBuffer.begin(),
             wholeBuffer.begin() + static_cast<std::ptrdiff_t>(prefix.size()) + 9)},
      {"index out of range", fixtures::WriteModel(3, {T("", "root"), T("root", "p"), badIndex})},
      {"mesh before any transform", fixtures::WriteModel(3, {ColouredMesh({1, 1, 1, 1})})},
      {"header only", fixtures::WriteModel(3, {})},
  };
  // All that one build leaves to compare. The defaulted operator== compares member by member, but
  // the checks below go through the members one at a time so that a failure names the part that
  // differs.
  struct Outcome {
    std::string scene;
    std::vector<std::int64_t> totals;
    std::vector<std::string> tags;
    std::string error;
    std::vector<std::string> log;
    bool operator==(const Outcome&) const = default;
  };
  auto build = [&](const Bytes& buffer, bool stepwise, bool ahead) {
    Outcome outcome;
    // Created before the model is set, so lines logged while loading the buffer are compared too,
    // not just those of the build.
    LogCapture log;
    if (stepwise) {
      outcome.tags = BuildStepwise(buffer, IDENTITY, ahead);
    } else {
      BuildOnePass(buffer, IDENTITY, ahead);
    }
    outcome.scene = Describe(scene);
    // The offset is included because a build from records must leave the read position where
    // reading the bytes would have left it, also after a failure.
    outcome.totals = {QVLT_bin::totalMeshes, QVLT_bin::totalVerts, QVLT_bin::totalTris,
                      QVLT_bin::sharedCount, static_cast<std::int64_t>(QVLT_bin::offset)};
    outcome.error = QVLT_bin::buildError;
    for (const std::string& line : log.Lines()) {
      // The rate is a measurement; the rest of its line must match.
      outcome.log.push_back(line.rfind("Bytes per second = ", 0) == 0
                                ? line.substr(line.find(", large meshes"))
                                : line);
    }
    scene.Clear();
    return outcome;
  };
  for (const auto& c : cases) {
    for (const bool stepwise : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (stepwise ? ", step-wise" : ", one pass"));
      const Outcome read = build(c.buffer, stepwise, false);
      const Outcome ahead = build(c.buffer, stepwise, true);
      EXPECT_EQ(ahead.scene, read.scene);
      EXPECT_EQ(ahead.totals, read.totals);
      EXPECT_EQ(ahead.tags, read.tags);
      EXPECT_EQ(ahead.error, read.error);
      EXPECT_EQ(ahead.log, read.log);
    }
  }
  // The records serve one build; building the same buffer again reads it.
  BuildOnePass(wholeBuffer, IDENTITY, true);
  const std::string first = Describe(scene);
  // Calls the builder directly rather than through BuildOnePass, which would set the model again
  // and supply new records.
  EXPECT_TRUE(QVLT_bin::BufferToScene(IDENTITY));
  EXPECT_EQ(Describe(scene), first);
  EXPECT_NE(first.find("mesh 5/3"), std::string::npos) << first;
  // A buffer with a bad header is not read ahead.
  EXPECT_FALSE(QVLT_bin::ReadRecordsAhead(Bytes{'Q', 'V', 'L', 4, 0, 0, 0, 't'}));
  EXPECT_FALSE(QVLT_bin::ReadRecordsAhead(Bytes{'Q', 'V', 'L'}));
}

// Relies on the reset in SetUp: with no Begin in this test, the step has to return false with the
// final tag instead of reading.
TEST_F(SceneBuilderTest, IterateWithoutBeginIsLogged) {
  LogCapture log;
  std::string tag;
  EXPECT_FALSE(QVLT_bin::BufferToSceneIterate(tag));
  EXPECT_EQ(tag, ".");
  EXPECT_TRUE(log.Has("BufferToSceneIterate: no build has begun"));
}

TEST_F(SceneBuilderTest, ReplacingTheBufferMidBuildStopsIt) {
  for (const bool ahead : {false, true}) {
    SCOPED_TRACE(ahead ? "records read ahead" : "buffer read");
    SetModel(fixtures::WriteModel(3, ReferenceModel()), ahead);
    QVLT_bin::BufferToSceneBegin(IDENTITY);
    std::string tag;
    // One step builds root, so the build is under way when the buffer is replaced.
    EXPECT_TRUE(QVLT_bin::BufferToSceneIterate(tag));
    QVLT_bin::SetBuffer(fixtures::WriteModel(3, {T("", "other")}));
    LogCapture log;
    EXPECT_FALSE(QVLT_bin::BufferToSceneIterate(tag));
    EXPECT_TRUE(log.HasPrefix("BufferToSceneIterate: the model reader was closed"));
    QVLT_bin::BufferToSceneEnd();
    // The single node is root from the first step: it stays, and nothing of the new buffer is
    // built, since that needs a Begin of its own.
    EXPECT_EQ(scene.NodeCount(), 1u);
    scene.Clear();
  }
}

}  // namespace
