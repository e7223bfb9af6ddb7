// Building a model-shaped scene: each node made top-level, its parent found by name, then
// attached keeping its world scale; and destroying it again at once.

#include "platform/scene/Scene.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using sparescope::platform::Node;
using sparescope::platform::Scene;

// Measures building a scene, destroying it and reading world values after its root moves. All
// three benchmarks pass these names to Build, which hangs the nodes under one root called "model",
// so Roots().front() is that root.
std::vector<std::string> Names(int count) {
  std::vector<std::string> names;
  names.reserve(count);
  for (int i = 0; i < count; ++i) {
    names.push_back("n" + std::to_string(i));
  }
  return names;
}

void Build(Scene& scene, const std::vector<std::string>& names) {
  scene.CreateNode("model");
  for (std::size_t i = 0; i < names.size(); ++i) {
    Node* node = scene.CreateNode(names[i]);
    node->SetLocalScale({2.0f, 2.0f, 2.0f});
    // Makes groups of four: n4 goes under "model", and n5, n6 and n7 go under n4, which exists by
    // then because it has the lowest index of its group.
    Node* parent = scene.Find(i % 4 == 0 ? std::string_view("model") : names[i - i % 4]);
    node->SetParent(parent);
    // Set after attaching, so the offset counts in the parent's space.
    node->SetLocalPosition({1.0f, 0.0f, 0.0f});
  }
}

void BM_BuildScene(benchmark::State& state) {
  const auto names = Names(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Declared inside the loop, so the scene's destructor is part of the measured time too.
    Scene scene;
    Build(scene, names);
    benchmark::DoNotOptimize(scene.NodeCount());
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildScene)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(300000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

void BM_DestroyScene(benchmark::State& state) {
  const auto names = Names(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Keeps the building out of the result; timing resumes just before Destroy.
    state.PauseTiming();
    Scene scene;
    Build(scene, names);
    Node* root = scene.Roots().front();
    state.ResumeTiming();
    scene.Destroy(root);
    benchmark::DoNotOptimize(scene.NodeCount());
  }
}
BENCHMARK(BM_DestroyScene)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_WorldPositionsAfterRootMove(benchmark::State& state) {
  Scene scene;
  Build(scene, Names(100000));
  Node* root = scene.Roots().front();
  float x = 0.0f;
  for (auto _ : state) {
    // x grows so that the root gets a new position before each round of reads. The loop below
    // visits its 25,000 direct children, not the nodes under them.
    root->SetLocalPosition({x += 1.0f, 0.0f, 0.0f});
    benchmark::DoNotOptimize(root->WorldRendererBounds());
    for (Node* element : root->Children()) {
      benchmark::DoNotOptimize(element->WorldPosition());
    }
  }
}
BENCHMARK(BM_WorldPositionsAfterRootMove)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
