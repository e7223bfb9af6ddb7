// Pick latency of the orbit camera in both collision modes, on a generated model of 1,000
// elements (10 x 10 x 10, each one part of 1,152 triangles, 1.15 million in all) seen from the
// ISO view: each run makes 1,000 picks at fixed pseudo-random screen positions and reports
// the median and the worst single pick besides the mean. The first mesh-collider picks build
// the colliders' BVHs; the warm-up run takes that cost, as the first picks of a session do.
// Also the rebuild of the octree that follows every explode step.

#include "camera/MultiTouchCameraEx.h"
#include "core/GLB.h"
#include "platform/clock/Clock.h"
#include "platform/frame/FrameLoop.h"
#include "platform/log/Log.h"
#include "platform/message/MessageBus.h"
#include "platform/render/Camera.h"
#include "platform/scene/Scene.h"

#include <benchmark/benchmark.h>
#include <glm/gtc/constants.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

using namespace sparescope;

constexpr int GRID = 10;
constexpr int PICKS = 1000;

// A UV sphere of radius 0.4: 24 segments by 24 rings, 1,152 triangles.
std::shared_ptr<platform::Mesh> Sphere() {
  constexpr int SEGMENTS = 24;
  constexpr int RINGS = 24;
  auto mesh = std::make_shared<platform::Mesh>();
  for (int ring = 0; ring <= RINGS; ++ring) {
    const float theta = glm::pi<float>() * static_cast<float>(ring) / RINGS;
    for (int segment = 0; segment <= SEGMENTS; ++segment) {
      const float phi = glm::two_pi<float>() * static_cast<float>(segment) / SEGMENTS;
      mesh->positions.push_back(0.4f * glm::vec3(std::sin(theta) * std::cos(phi), std::cos(theta),
                                                 std::sin(theta) * std::sin(phi)));
    }
  }
  for (std::uint32_t ring = 0; ring < RINGS; ++ring) {
    for (std::uint32_t segment = 0; segment < SEGMENTS; ++segment) {
      const std::uint32_t a = ring * (SEGMENTS + 1) + segment;
      const std::uint32_t b = a + SEGMENTS + 1;
      mesh->indices.insert(mesh->indices.end(), {a, b, a + 1, a + 1, b, b + 1});
    }
  }
  mesh->RecalculateBounds();
  return mesh;
}

class PickScene {
 public:
  explicit PickScene(bool meshColliders) : loop(clock) {
    core::GLB::useMeshColliders = meshColliders;
    const auto mesh = Sphere();
    root = scene.CreateNode("Model");
    root->SetTag("root");
    for (int i = 0; i < GRID * GRID * GRID; ++i) {
      platform::Node* element = scene.CreateNode("element");
      element->SetParent(root);
      platform::Node* part = scene.CreateNode("part");
      part->SetParent(element);
      part->SetLocalPosition(glm::vec3(i % GRID, (i / GRID) % GRID, i / (GRID * GRID)) -
                             glm::vec3(GRID / 2.0f));
      part->AddMeshHolder().mesh = mesh;
      part->AddRenderer();
      if (meshColliders) {
        part->AddCollider().mesh = mesh;
      }
    }
    platform::Node* target = scene.CreateNode("Bounds");
    target->SetLocalScale(glm::vec3(static_cast<float>(GRID)));
    camera = &loop.Add<camera::MultiTouchCameraEx>(screen::MessageServices{bus, scene}, mainCamera);
    camera->cameraTarget = target->Id();
    loop.InjectEvent(platform::ResizeEvent{1280, 720});
    clock.Advance(1.0 / 60.0);
    loop.Step();
    camera->SetDistanceMinMax();
    camera->CamDistance(2.0f * GRID);
    camera->SetISO();
    if (!meshColliders) {
      camera->BuildOctree(root);
    }
    std::uint32_t state = 12345u;
    for (int i = 0; i < PICKS; ++i) {
      state = state * 1664525u + 1013904223u;
      const float x = static_cast<float>(state >> 8 & 0xFFFF) / 65535.0f * 1280.0f;
      state = state * 1664525u + 1013904223u;
      const float y = static_cast<float>(state >> 8 & 0xFFFF) / 65535.0f * 720.0f;
      positions.emplace_back(x, y);
    }
  }
  ~PickScene() { core::GLB::ResetForTests(); }

  platform::ManualClock clock;
  platform::FrameLoop loop;
  platform::Scene scene;
  platform::MessageBus bus;
  platform::Camera mainCamera;
  platform::Node* root = nullptr;
  camera::MultiTouchCameraEx* camera = nullptr;
  std::vector<glm::vec2> positions;
};

void Picks(benchmark::State& state, bool meshColliders) {
  platform::Log::SetStderr(false);
  PickScene pick(meshColliders);
  std::vector<double> times(PICKS);
  for (auto _ : state) {
    for (int i = 0; i < PICKS; ++i) {
      const auto start = std::chrono::steady_clock::now();
      pick.camera->DoPicking(pick.positions[static_cast<std::size_t>(i)]);
      times[static_cast<std::size_t>(i)] =
          std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
              .count();
    }
  }
  std::sort(times.begin(), times.end());
  state.counters["median_us"] = times[PICKS / 2];
  state.counters["worst_us"] = times.back();
  state.SetItemsProcessed(state.iterations() * PICKS);
}

void BM_PickMeshColliders(benchmark::State& state) {
  Picks(state, true);
}
void BM_PickOctree(benchmark::State& state) {
  Picks(state, false);
}

void BM_BuildOctree(benchmark::State& state) {
  platform::Log::SetStderr(false);
  PickScene pick(false);
  for (auto _ : state) {
    pick.camera->BuildOctree(pick.root);
  }
}

BENCHMARK(BM_PickMeshColliders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PickOctree)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildOctree)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
