// Ray casts against one mesh of a million triangles: the first ray through a fresh collider
// (which builds its BVH), rays after that, and the same rays tested against every triangle.
// The ratios between them are printed after the table.

#include "platform/scene/Scene.h"
#include "platform/spatial/MeshBvh.h"
#include "platform/spatial/Physics.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/constants.hpp>

#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using sparescope::platform::Mesh;
using sparescope::platform::MeshBvh;
using sparescope::platform::Physics;
using sparescope::platform::Ray;
using sparescope::platform::Scene;

// A bumpy sphere of rings x segments quads: 2 * rings * segments triangles, 1,000,000 for
// 500 x 1000. Bumps make the surface uneven so the tree is not a trivially regular grid.
std::shared_ptr<const Mesh> BumpySphere(int rings, int segments) {
  auto mesh = std::make_shared<Mesh>();
  for (int r = 0; r <= rings; ++r) {
    const float theta = glm::pi<float>() * static_cast<float>(r) / rings;
    for (int s = 0; s <= segments; ++s) {
      const float phi = 2.0f * glm::pi<float>() * static_cast<float>(s) / segments;
      const float radius = 1.0f + 0.05f * std::sin(7.0f * theta) * std::cos(11.0f * phi);
      mesh->positions.push_back(radius * glm::vec3(std::sin(theta) * std::cos(phi),
                                                   std::sin(theta) * std::sin(phi),
                                                   std::cos(theta)));
    }
  }
  for (int r = 0; r < rings; ++r) {
    for (int s = 0; s < segments; ++s) {
      const auto a = static_cast<std::uint32_t>(r * (segments + 1) + s);
      const auto b = a + 1, c = a + segments + 1, d = c + 1;
      mesh->indices.insert(mesh->indices.end(), {a, c, d, a, d, b});
    }
  }
  mesh->RecalculateBounds();
  return mesh;
}

const std::shared_ptr<const Mesh>& MillionTriangles() {
  static const auto mesh = BumpySphere(500, 1000);
  return mesh;
}

// Rays from a shell around the sphere towards points inside it: every ray hits.
const std::vector<Ray>& Rays() {
  static const std::vector<Ray> rays = [] {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::vector<Ray> result;
    for (int i = 0; i < 1024; ++i) {
      const glm::vec3 from =
          3.0f * glm::normalize(glm::vec3(unit(random), unit(random), unit(random)));
      const glm::vec3 to = 0.5f * glm::vec3(unit(random), unit(random), unit(random));
      result.push_back({from, glm::normalize(to - from)});
    }
    return result;
  }();
  return rays;
}

void BM_FirstRayBuildsBvh(benchmark::State& state) {
  Scene scene;
  auto* node = scene.CreateNode("part");
  node->AddCollider().mesh = MillionTriangles();
  for (auto _ : state) {
    state.PauseTiming();
    node->GetCollider()->cache.reset();
    state.ResumeTiming();
    benchmark::DoNotOptimize(Physics::Raycast(scene, Rays()[0]));
  }
  state.counters["triangles"] = static_cast<double>(MillionTriangles()->TriangleCount());
  state.counters["nodes"] =
      static_cast<double>(Physics::CachedBvh(*node->GetCollider())->NodeCount());
}
BENCHMARK(BM_FirstRayBuildsBvh)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_RayAfterBuild(benchmark::State& state) {
  Scene scene;
  auto* node = scene.CreateNode("part");
  node->AddCollider().mesh = MillionTriangles();
  Physics::ColliderBvh(*node->GetCollider());
  std::size_t i = 0, hits = 0;
  for (auto _ : state) {
    const auto hit = Physics::Raycast(scene, Rays()[i++ % Rays().size()]);
    hits += hit ? 1 : 0;
    benchmark::DoNotOptimize(hit);
  }
  state.counters["hit share"] = static_cast<double>(hits) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RayAfterBuild)->Unit(benchmark::kMicrosecond);

void BM_RayBruteForce(benchmark::State& state) {
  const Mesh& mesh = *MillionTriangles();
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(MeshBvh::RaycastBruteForce(mesh, Rays()[i++ % Rays().size()]));
  }
}
BENCHMARK(BM_RayBruteForce)->Unit(benchmark::kMillisecond)->Iterations(64);

// Keeps each benchmark's real time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration && run.iterations > 0) {
        seconds[run.run_name.function_name] =
            run.real_accumulated_time / static_cast<double>(run.iterations);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  MillionTriangles();
  Rays();
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto& s = reporter.seconds;
  if (s.count("BM_FirstRayBuildsBvh") && s.count("BM_RayAfterBuild") &&
      s.count("BM_RayBruteForce")) {
    const double build = s.at("BM_FirstRayBuildsBvh");
    const double ray = s.at("BM_RayAfterBuild");
    const double brute = s.at("BM_RayBruteForce");
    std::printf("first ray (build included) / brute-force ray: %.2f\n", build / brute);
    std::printf("brute-force ray / ray after build:             %.0f\n", brute / ray);
    std::printf("rays after build that pay for the build versus brute force: %.1f\n",
                build / (brute - ray));
  }
  benchmark::Shutdown();
  return 0;
}
