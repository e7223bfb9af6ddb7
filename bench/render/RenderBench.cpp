// Frame time of a generated model of 2 million triangles in 1,000 elements (a quarter of them
// drawn from shared meshes with instancing) at 1280x720, against the same triangles as one
// merged mesh drawn in one call (ideal batching), measured in the same run; and the same model
// cut by a section plane through its middle, capped, against it uncut, with clip distances and
// with the fragment discard GLES falls back to.

#include "platform/render/GlRenderer.h"
#include "platform/render/OffscreenContext.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/constants.hpp>

#include <chrono>
#include <cmath>

namespace sparescope::platform {
namespace {

// Times RenderToImage on two scenes that hold the same spheres, one as separate nodes and one as a
// single mesh. The Fixture constructor fills both and aims one camera at them; each benchmark
// keeps its own static Fixture and skips itself without a ready renderer. It draws untimed frames
// first, then in each iteration times two variants one after the other, hands one of the times to
// the library as manual time and turns the sums into counters. One more untimed frame after the
// loop sets the renderer statistics that are read next.
constexpr int ELEMENTS = 1000;
constexpr int SHARED_TEMPLATES = 10;
constexpr int RINGS = 20;
constexpr int SECTORS = 50;  // 2 * 20 * 50 = 2,000 triangles per element

// Appends to what the mesh already holds, so one call fills an element's own mesh and 1,000 calls
// fill the merged one. A sphere takes 21 x 51 vertices: the last sector repeats the positions of
// the first, which closes the seam without wrapping indices. At the poles one triangle of each
// quad shrinks to almost no area but still counts among the 2,000.
void AppendSphere(Mesh& mesh, const glm::vec3& centre, float radius) {
  const auto base = static_cast<std::uint32_t>(mesh.positions.size());
  for (int ring = 0; ring <= RINGS; ++ring) {
    const float theta = glm::pi<float>() * static_cast<float>(ring) / RINGS;
    for (int sector = 0; sector <= SECTORS; ++sector) {
      const float phi = 2.0f * glm::pi<float>() * static_cast<float>(sector) / SECTORS;
      const glm::vec3 normal(std::sin(theta) * std::cos(phi), std::cos(theta),
                             std::sin(theta) * std::sin(phi));
      mesh.positions.push_back(centre + normal * radius);
      mesh.normals.push_back(normal);
    }
  }
  const std::uint32_t row = SECTORS + 1;
  for (std::uint32_t ring = 0; ring < RINGS; ++ring) {
    for (std::uint32_t sector = 0; sector < SECTORS; ++sector) {
      // base skips the vertices of earlier spheres. With base 0, ring 1 and sector 2, a is 53 and
      // b, one ring further, is 104; the triangles are 53, 54, 104 and 54, 105, 104,
      // counter-clockwise seen from outside.
      const std::uint32_t a = base + ring * row + sector;
      const std::uint32_t b = a + row;
      mesh.indices.insert(mesh.indices.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
  }
}

glm::vec3 GridPosition(int element) {
  return glm::vec3(element % 10, (element / 10) % 10, element / 100) * 2.5f;
}

// Members are built in declaration order and destroyed in reverse, so the renderer is made after
// the context and goes before it. Without a context the renderer stays null, so test it before
// calling FrameSeconds.
struct Fixture {
  std::unique_ptr<OffscreenContext> context = OffscreenContext::Create(GlApi::DesktopCore33);
  std::unique_ptr<GlRenderer> renderer = context ? std::make_unique<GlRenderer>() : nullptr;
  Scene model;
  Scene merged;
  Camera camera;
  std::vector<std::uint8_t> image;

  Fixture() {
    std::vector<std::shared_ptr<Material>> materials;
    for (int colour = 0; colour < 8; ++colour) {
      auto material = std::make_shared<Material>();
      material->shaderName = "Standard";
      material->SetColor("_Color", glm::vec4(0.3f + 0.1f * colour, 0.5f, 0.8f - 0.1f * colour, 1));
      material->SetFloat("_Glossiness", 0.6f);
      material->SetFloat("_Metallic", 0.75f);
      material->enableInstancing = true;
      materials.push_back(material);
    }
    std::vector<std::shared_ptr<Mesh>> templates;
    auto all = std::make_shared<Mesh>();
    for (int element = 0; element < ELEMENTS; ++element) {
      Node* node = model.CreateNode("element");
      node->SetLocalPosition(GridPosition(element));
      // Every fourth element reuses one of a few shared meshes, as reference records do.
      std::shared_ptr<Mesh> mesh;
      // The first ten elements, 3 and 7 among them, build their own mesh and become the templates.
      // Sharing starts at element 11, which takes template 1, and ends at 999: 248 elements in
      // all.
      if (element % 4 == 3 && templates.size() == SHARED_TEMPLATES) {
        mesh = templates[static_cast<std::size_t>(element) % SHARED_TEMPLATES];
      } else {
        mesh = std::make_shared<Mesh>();
        AppendSphere(*mesh, glm::vec3(0), 1.0f);
        mesh->RecalculateBounds();
        if (templates.size() < SHARED_TEMPLATES) {
          templates.push_back(mesh);
        }
      }
      node->AddMeshHolder().mesh = mesh;
      node->AddRenderer().material = materials[static_cast<std::size_t>(element) % 8];
      // Bakes into the vertices the offset that the model keeps in the node's position, so both
      // scenes show the same surfaces.
      AppendSphere(*all, GridPosition(element), 1.0f);
    }
    all->RecalculateBounds();
    Node* one = merged.CreateNode("merged");
    one->AddMeshHolder().mesh = all;
    one->AddRenderer().material = materials[0];
    const glm::vec3 centre = all->bounds.Center();
    camera.worldMatrix = Camera::LookAt(centre + glm::vec3(-30, 30, -30), centre);
    camera.farClip = 200.0f;
  }

  double FrameSeconds(const Scene& scene, const Camera* with = nullptr) {
    const auto start = std::chrono::steady_clock::now();
    renderer->RenderToImage(scene, with ? *with : camera, 1280, 720, image);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
};

void BM_ModelAgainstMergedMesh(benchmark::State& state) {
  // Static because the library may call this function several times with growing iteration counts;
  // the scenes are built only once.
  static Fixture fixture;
  if (!fixture.renderer || !fixture.renderer->Ready()) {
    state.SkipWithError("no GL 3.3 core context");
    return;
  }
  fixture.FrameSeconds(fixture.model);  // uploads
  fixture.FrameSeconds(fixture.merged);
  double modelTotal = 0.0;
  double mergedTotal = 0.0;
  for (auto _ : state) {
    // Both variants are timed within one iteration, so a slow spell of the machine tends to weigh
    // on both sides of the ratio.
    const double model = fixture.FrameSeconds(fixture.model);
    const double merged = fixture.FrameSeconds(fixture.merged);
    modelTotal += model;
    mergedTotal += merged;
    state.SetIterationTime(model);
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["model_ms"] = modelTotal / frames * 1e3;
  state.counters["merged_ms"] = mergedTotal / frames * 1e3;
  state.counters["ratio"] = modelTotal / mergedTotal;
  // The loop ended on a merged frame, so the model is drawn again before its statistics are read.
  fixture.FrameSeconds(fixture.model);
  state.counters["draw_calls"] = fixture.renderer->Stats().drawCalls;
  state.counters["triangles"] = static_cast<double>(fixture.renderer->Stats().triangles);
}
BENCHMARK(BM_ModelAgainstMergedMesh)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(3);

void BM_SectionedAgainstUncut(benchmark::State& state) {
  static Fixture fixture;
  if (!fixture.renderer || !fixture.renderer->Ready()) {
    state.SkipWithError("no GL 3.3 core context");
    return;
  }
  fixture.renderer->UseClipDistances(state.range(0) != 0);
  // A copy, so the uncut frames keep a camera without planes. Of the ten columns, four stay whole,
  // one is cut and five vanish: 400, 100 and 500 elements.
  Camera cut = fixture.camera;
  // Keeps x <= 10: the columns of elements beyond are cut away, the one at x = 10 is cut
  // through its middle.
  cut.clipPlanes[0] = glm::vec4(-1, 0, 0, 10.0f);
  cut.clipPlaneCount = 1;
  fixture.FrameSeconds(fixture.model);
  fixture.FrameSeconds(fixture.model, &cut);  // builds the clipped programs
  double uncutTotal = 0.0;
  double cutTotal = 0.0;
  for (auto _ : state) {
    const double uncut = fixture.FrameSeconds(fixture.model);
    const double sectioned = fixture.FrameSeconds(fixture.model, &cut);
    uncutTotal += uncut;
    cutTotal += sectioned;
    state.SetIterationTime(sectioned);
  }
  const double frames = static_cast<double>(state.iterations());
  state.counters["uncut_ms"] = uncutTotal / frames * 1e3;
  state.counters["sectioned_ms"] = cutTotal / frames * 1e3;
  state.counters["ratio"] = cutTotal / uncutTotal;
  fixture.FrameSeconds(fixture.model, &cut);
  state.counters["draw_calls"] = fixture.renderer->Stats().drawCalls;
  fixture.renderer->UseClipDistances(true);
}
BENCHMARK(BM_SectionedAgainstUncut)
    ->ArgName("clip_distances")
    ->Arg(1)
    ->Arg(0)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->MinTime(3);

}  // namespace
}  // namespace sparescope::platform

BENCHMARK_MAIN();
