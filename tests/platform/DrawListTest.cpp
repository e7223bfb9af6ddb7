// The draw list without a GL context: which nodes a camera pass draws, their queues and order,
// how they are batched and the per-instance data they hand to the GPU side.

#include "platform/render/DrawList.h"

#include <gtest/gtest.h>
#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

// Answers as the renderer's caches would, without GL: a mesh is checked once per mesh, a
// program builds unless it is listed as failing.
class FakeSources final : public DrawSources {
 public:
  // The first request for a mesh id fills its entry and later ones return the same entry, so
  // changes to the mesh after that are not seen. An invalid mesh still gets an entry, with valid
  // false and no indices, instead of null. The pointer stays good as meshes are added, because
  // std::map does not move its elements. The stats argument is ignored, so the skipped meshes the
  // tests count are counted by the draw list.
  GpuMesh* MeshFor(const std::shared_ptr<const Mesh>& mesh, const Node&, RenderStats&) override {
    GpuMesh& gpu = meshes[mesh->Id()];
    if (!gpu.known) {
      gpu.known = true;
      gpu.mesh = mesh;
      gpu.valid = mesh->IsValid();
      gpu.indexCount = gpu.valid ? static_cast<int>(mesh->indices.size()) : 0;
    }
    return &gpu;
  }
  // Looks at the set on each call, so a test can make a further program fail between two
  // collections.
  bool ProgramUsable(ShaderKind kind) override { return failing.count(kind) == 0; }

  std::map<std::uint64_t, GpuMesh> meshes;
  std::set<ShaderKind> failing;
};

// Three vertices make 0 to 2 the valid indices; the invalid mesh case relies on that by using 3.
// Bounds are computed last, from the positions set above.
std::shared_ptr<Mesh> MakeTriangle() {
  auto mesh = std::make_shared<Mesh>();
  mesh->positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  mesh->indices = {0, 1, 2};
  mesh->RecalculateBounds();
  return mesh;
}

// A queue of -1 leaves the choice to the shader, as the queue test shows with 2000 for Specular
// and 3000 for Transparent/Diffuse.
std::shared_ptr<Material> MakeMaterial(const std::string& shader, int queue = -1,
                                       bool instancing = false) {
  auto material = std::make_shared<Material>();
  material->shaderName = shader;
  material->renderQueue = queue;
  material->enableInstancing = instancing;
  return material;
}

// Builds a node with all it needs to be drawn: a mesh holder, and a renderer with a material. The
// node is returned so that a caller can take one of these away or change it.
Node* AddDrawn(Scene& scene, const std::string& name, std::shared_ptr<const Mesh> mesh,
               std::shared_ptr<Material> material, const glm::vec3& position = glm::vec3(0)) {
  Node* node = scene.CreateNode(name);
  node->AddMeshHolder().mesh = std::move(mesh);
  node->AddRenderer().material = std::move(material);
  node->SetLocalPosition(position);
  return node;
}

// A camera at the origin looking along +z, so an object's distance is its z.
Camera MakeCamera() {
  Camera camera;
  // The result is stored as the camera's placement in the world, not as a view matrix.
  camera.worldMatrix = Camera::LookAt({0, 0, 0}, {0, 0, 1});
  return camera;
}

std::vector<std::string> Names(const std::vector<DrawItem>& items) {
  std::vector<std::string> names;
  for (const DrawItem& item : items) {
    names.push_back(item.node->Name());
  }
  return names;
}

// Starts from one drawable node and breaks a single condition per case. Scene, camera, sources,
// list and stats are new for each case, so no cached mesh or count carries over.
TEST(DrawList, OnlyWhatTheCameraDrawsIsCollected) {
  struct Case {
    const char* what;
    std::function<void(Scene&, Camera&)> build;
    std::size_t drawn;
    // Only a mesh that fails its validity check is counted; a missing or empty mesh is dropped
    // silently.
    int skippedMeshes;
  };
  const auto standard = [](Scene& scene) {
    return AddDrawn(scene, "node", MakeTriangle(), MakeMaterial("Specular"));
  };
  const Case cases[] = {
      {"drawable", [&](Scene& scene, Camera&) { standard(scene); }, 1, 0},
      {"inactive", [&](Scene& scene, Camera&) { standard(scene)->SetActive(false); }, 0, 0},
      {"below an inactive parent",
       [&](Scene& scene, Camera&) {
         Node* parent = scene.CreateNode("parent");
         parent->SetActive(false);
         // The node itself stays active here, so the parent's state must be what hides it.
         standard(scene)->SetParent(parent);
       },
       0, 0},
      {"renderer disabled",
       [&](Scene& scene, Camera&) { standard(scene)->GetRenderer()->enabled = false; }, 0, 0},
      {"no material",
       [&](Scene& scene, Camera&) { standard(scene)->GetRenderer()->material = nullptr; }, 0, 0},
      {"no mesh holder",
       [&](Scene& scene, Camera&) {
         scene.CreateNode("renderer only")->AddRenderer().material = MakeMaterial("Specular");
       },
       0, 0},
      {"no mesh", [&](Scene& scene, Camera&) { standard(scene)->GetMeshHolder()->mesh = nullptr; },
       0, 0},
      {"layer outside the mask",
       [&](Scene& scene, Camera& camera) {
         standard(scene)->SetLayer(5);
         // Clears bit 5 alone, so the node is rejected for its layer while the other layers remain
         // visible.
         camera.layerMask = ~(1u << 5);
       },
       0, 0},
      {"invalid mesh",
       [&](Scene& scene, Camera&) {
         auto mesh = MakeTriangle();
         // Index 3 points past the last of three vertices.
         mesh->indices = {0, 1, 3};
         AddDrawn(scene, "node", mesh, MakeMaterial("Specular"));
       },
       0, 1},
      {"mesh without triangles",
       [&](Scene& scene, Camera&) {
         auto mesh = MakeTriangle();
         // With no indices the entry has an index count of 0, which leaves nothing to draw but is
         // not an error.
         mesh->indices.clear();
         AddDrawn(scene, "node", mesh, MakeMaterial("Specular"));
       },
       0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Scene scene;
    Camera camera = MakeCamera();
    c.build(scene, camera);
    FakeSources sources;
    DrawList list;
    RenderStats stats;
    list.Collect(scene, camera, sources, stats);
    list.BuildBatches();
    EXPECT_EQ(list.OpaqueItems().size() + list.TransparentItems().size(), c.drawn);
    // At most one object is drawn per case, so batches and items must be equal in number.
    EXPECT_EQ(list.Batches().size(), c.drawn);
    EXPECT_EQ(stats.skippedMeshes, c.skippedMeshes);
  }
}

// An explicit queue wins over the shader's own, and the resulting number picks the pass: 2500 is
// still opaque and 2501 is already transparent. For a blended shader the queue is raised to at
// least 3000, so 2000 becomes 3000 while 3100 is kept.
TEST(DrawList, TheQueueComesFromTheMaterialOrItsShaderAndPicksThePass) {
  struct Case {
    const char* shader;
    int renderQueue;
    ShaderKind kind;
    int queue;
    bool transparentPass;
  };
  const Case cases[] = {
      {"Specular", -1, ShaderKind::Specular, 2000, false},
      {"Standard", 2450, ShaderKind::Standard, 2450, false},
      {"Standard", 2500, ShaderKind::Standard, 2500, false},
      {"Standard", 2501, ShaderKind::Standard, 2501, true},
      {"Transparent/Diffuse", -1, ShaderKind::TransparentDiffuse, 3000, true},
      // A blended shader never draws before the transparent queue.
      {"Transparent/Diffuse", 2000, ShaderKind::TransparentDiffuse, 3000, true},
      {"Ciconia Studio/Double Sided/Transparent/Diffuse Bump2", 3100,
       ShaderKind::DoubleSidedTransparent, 3100, true},
      {"Flat With Shadows", -1, ShaderKind::Flat, 2000, false},
      {"No/Such Shader", -1, ShaderKind::Default, 2000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.shader) + " " + std::to_string(c.renderQueue));
    Scene scene;
    AddDrawn(scene, "node", MakeTriangle(), MakeMaterial(c.shader, c.renderQueue));
    FakeSources sources;
    DrawList list;
    RenderStats stats;
    list.Collect(scene, MakeCamera(), sources, stats);
    list.BuildBatches();
    const auto& items = c.transparentPass ? list.TransparentItems() : list.OpaqueItems();
    // Stops the test here if the item landed in the other pass, since the next lines index into
    // the list.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].kind, c.kind);
    EXPECT_EQ(items[0].queue, c.queue);
    ASSERT_EQ(list.Batches().size(), 1u);
    EXPECT_EQ(list.Batches()[0].transparentPass, c.transparentPass);
  }
}

TEST(DrawList, AProgramThatDoesNotBuildFallsBackToTheDefaultOne) {
  Scene scene;
  AddDrawn(scene, "specular", MakeTriangle(), MakeMaterial("Specular"));
  AddDrawn(scene, "unknown", MakeTriangle(), MakeMaterial("No/Such Shader"));
  FakeSources sources;
  // Only Specular fails. The unknown shader maps to the default kind anyway, so both items end up
  // with the same kind for different reasons.
  sources.failing = {ShaderKind::Specular};
  DrawList list;
  RenderStats stats;
  list.Collect(scene, MakeCamera(), sources, stats);
  ASSERT_EQ(list.OpaqueItems().size(), 2u);
  EXPECT_EQ(list.OpaqueItems()[0].kind, ShaderKind::Default);
  EXPECT_EQ(list.OpaqueItems()[1].kind, ShaderKind::Default);

  // Without a default program nothing of either is drawn.
  sources.failing.insert(ShaderKind::Default);
  // Reuses the list that still holds two items, so the check below also shows that collecting
  // replaces the earlier contents.
  list.Collect(scene, MakeCamera(), sources, stats);
  EXPECT_TRUE(list.OpaqueItems().empty());
}

TEST(DrawList, OpaqueItemsGroupIntoInstancedBatchesAndTransparentOnesSortBackToFront) {
  Scene scene;
  // One mesh for all objects, so grouping depends only on queue, material and the instancing flag.
  const auto shared = MakeTriangle();
  const auto instanced = MakeMaterial("Specular", -1, true);
  const auto single = MakeMaterial("Specular");
  const auto later = MakeMaterial("Standard", 2450, true);
  // Instancing is on for the glass as well, to show that the transparent pass ignores it when
  // batching.
  const auto glass = MakeMaterial("Transparent/Diffuse", -1, true);
  // Scene order mixes what sorting brings together.
  AddDrawn(scene, "later", shared, later, {0, 0, 5});
  AddDrawn(scene, "instanced 1", shared, instanced, {1, 0, 5});
  AddDrawn(scene, "single 1", shared, single, {2, 0, 5});
  AddDrawn(scene, "glass near", shared, glass, {0, 0, 10});
  AddDrawn(scene, "instanced 2", shared, instanced, {3, 0, 5});
  AddDrawn(scene, "glass far", shared, glass, {0, 0, 30});
  AddDrawn(scene, "single 2", shared, single, {4, 0, 5});
  AddDrawn(scene, "glass middle A", shared, glass, {0, 0, 20});
  AddDrawn(scene, "glass middle B", shared, glass, {0, 0, 20});
  Node* scaled = AddDrawn(scene, "instanced 3", shared, instanced, {5, 0, 5});
  // A scale along one axis makes the normal matrix differ from the model matrix, which a pure
  // translation would not.
  scaled->SetLocalScale({2, 1, 1});

  FakeSources sources;
  DrawList list;
  RenderStats stats;
  list.Collect(scene, MakeCamera(), sources, stats);
  list.BuildBatches();

  // Grouped by material (in address order) within the queue; the later queue last.
  const bool instancedFirst = std::less<const Material*>()(instanced.get(), single.get());
  std::vector<const Material*> materials;
  for (const DrawItem& item : list.OpaqueItems()) {
    materials.push_back(item.material);
  }
  std::vector<const Material*> expectedMaterials;
  for (const Material* material :
       instancedFirst ? std::vector<const Material*>{instanced.get(), single.get()}
                      : std::vector<const Material*>{single.get(), instanced.get()}) {
    // Three nodes use the instanced material and two the single one.
    expectedMaterials.insert(expectedMaterials.end(), material == instanced.get() ? 3 : 2,
                             material);
  }
  expectedMaterials.push_back(later.get());
  EXPECT_EQ(materials, expectedMaterials);
  // Equally distant objects keep scene order; transparent ones never share a batch.
  EXPECT_EQ(
      Names(list.TransparentItems()),
      (std::vector<std::string>{"glass far", "glass middle A", "glass middle B", "glass near"}));

  std::vector<int> counts;
  int next = 0;
  for (const Batch& batch : list.Batches()) {
    // Batches must cover the instance data without gaps or overlaps: each starts where the
    // previous ones end, so counts 3, 1, 1 start at 0, 3 and 4.
    EXPECT_EQ(batch.firstInstance, next);
    next += batch.count;
    counts.push_back(batch.count);
  }
  // Three instanced objects share a batch; the two singles, the later one and the four glass
  // objects get one each. That makes eight batches for ten objects.
  const std::vector<int> expected = instancedFirst ? std::vector<int>{3, 1, 1, 1, 1, 1, 1, 1}
                                                   : std::vector<int>{1, 1, 3, 1, 1, 1, 1, 1};
  EXPECT_EQ(counts, expected);
  ASSERT_EQ(list.InstanceData().size(), static_cast<std::size_t>(next) * INSTANCE_FLOATS);

  // Each object's model matrix, then its normal matrix, at its instance.
  for (std::size_t index = 0; index < list.OpaqueItems().size(); ++index) {
    const DrawItem& item = list.OpaqueItems()[index];
    SCOPED_TRACE(item.node->Name());
    const float* data = list.InstanceData().data() + index * INSTANCE_FLOATS;
    const glm::mat4 model = glm::make_mat4(data);
    const glm::mat3 normal = glm::make_mat3(data + 16);
    EXPECT_EQ(model, item.node->WorldMatrix());
    // The comparison is exact, so the normal matrix must come from the same inverse and transpose
    // steps; an equivalent formula could differ in the last bits.
    EXPECT_EQ(normal, glm::transpose(glm::inverse(glm::mat3(item.node->WorldMatrix()))));
  }
  const auto& items = list.OpaqueItems();
  // Looked up by node, because its index depends on which material group came first.
  const auto at = std::find_if(items.begin(), items.end(),
                               [&](const DrawItem& item) { return item.node == scaled; });
  ASSERT_NE(at, items.end());
  const float* scaledData =
      list.InstanceData().data() +
      static_cast<std::size_t>(at - items.begin()) * static_cast<std::size_t>(INSTANCE_FLOATS);
  EXPECT_FLOAT_EQ(scaledData[0], 2.0f);       // the model matrix's x scale
  EXPECT_FLOAT_EQ(scaledData[16 + 0], 0.5f);  // the normal matrix undoes it
  // Matrices are stored column by column, so the fourth column, the translation, starts at float
  // 12.
  EXPECT_FLOAT_EQ(scaledData[12], 5.0f);      // translation x
}

}  // namespace
}  // namespace sparescope::platform
