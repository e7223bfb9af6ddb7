// Building a scene from a model buffer: one pass and step by step, next to merely reading the
// same records with ModelReader (the reference the build is measured against), and the peak
// heap the build needs as a multiple of the buffer size.
//
// The model: 1,000 elements below one root; 750 carry two grid meshes each (27 x 27 vertices,
// 1,352 triangles, with normals), about 2 million triangles in all; the other 250 are
// reference records to earlier elements.
//
// Peak memory is measured with a counting allocator (operator new / delete of this program,
// sized by malloc_usable_size): the highest live heap during a build, minus the live heap just
// before it (which holds the buffer), divided by the buffer size.

#include "core/GLB.h"
#include "formats/ModelReader.h"
#include "formats/ModelWriter.h"
#include "formats/QVLT_bin.h"
#include "formats/QVLT_mat.h"
#include "platform/log/Log.h"
#include "platform/scene/Scene.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <new>
#include <string>
#include <vector>

namespace {

std::atomic<std::int64_t> liveBytes{0};
std::atomic<std::int64_t> peakBytes{0};

void* Allocate(std::size_t size) {
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) {
    throw std::bad_alloc();
  }
  const auto now = liveBytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                   static_cast<std::int64_t>(malloc_usable_size(p));
  std::int64_t peak = peakBytes.load();
  while (now > peak && !peakBytes.compare_exchange_weak(peak, now)) {
  }
  return p;
}

void Release(void* p) noexcept {
  if (p) {
    liveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
    std::free(p);
  }
}

}  // namespace

void* operator new(std::size_t size) {
  return Allocate(size);
}
void* operator new[](std::size_t size) {
  return Allocate(size);
}
void operator delete(void* p) noexcept {
  Release(p);
}
void operator delete[](void* p) noexcept {
  Release(p);
}
void operator delete(void* p, std::size_t) noexcept {
  Release(p);
}
void operator delete[](void* p, std::size_t) noexcept {
  Release(p);
}

namespace {

using namespace sparescope::formats;
using sparescope::platform::Scene;
using Bytes = std::vector<std::uint8_t>;

constexpr int ELEMENTS = 1000;
constexpr int GRID_SIDE = 27;
const glm::quat IDENTITY(1.0f, 0.0f, 0.0f, 0.0f);

MeshRecord GridMesh(std::uint32_t& seed) {
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  constexpr int side = GRID_SIDE;
  MeshRecord m;
  m.vertexCount = side * side;
  m.triangleCount = 2 * (side - 1) * (side - 1);
  m.flags = MESH_NORMALS;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      m.positions.emplace_back(static_cast<float>(x) * 0.5f, static_cast<float>(y) * 0.5f,
                               next() * 0.2f);
      m.normals.emplace_back(next() * 0.1f, next() * 0.1f, 0.99f);
    }
  }
  for (int y = 0; y + 1 < side; ++y) {
    for (int x = 0; x + 1 < side; ++x) {
      const auto i = static_cast<std::uint32_t>(y * side + x);
      const auto s = static_cast<std::uint32_t>(side);
      m.indices.insert(m.indices.end(), {i, i + 1, i + s, i + 1, i + s + 1, i + s});
    }
  }
  // A palette of 16 colours, so materials are shared as in real models.
  const auto shade = static_cast<float>(seed % 16) / 16.0f;
  m.colour = {shade, 0.5f, 1.0f - shade, 1.0f};
  return m;
}

std::string ElementName(int i) {
  char name[16];
  std::snprintf(name, sizeof name, "%06d", i);
  return name;
}

struct Model {
  Bytes buffer;
  std::int64_t storedTriangles = 0;
};

const Model& TheModel() {
  static const Model model = [] {
    Model m;
    ModelWriter writer(3);
    std::uint32_t seed = 4711;
    writer.Write(TransformRecord{"", "root", {}, {}, {1, 1, 1}});
    for (int e = 1; e <= ELEMENTS; ++e) {
      const std::string name = ElementName(e);
      writer.Write(TransformRecord{"root", name, {static_cast<float>(e), 0, 0}, {}, {1, 1, 1}});
      if (e % 4 == 0) {
        // An earlier element with meshes: e - 1 - 4j is never a multiple of 4.
        seed = seed * 1664525u + 1013904223u;
        const int back = static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(e / 4));
        writer.Write(ReferenceRecord{"root", ElementName(e - 1 - 4 * back)});
        continue;
      }
      for (int part = 0; part < 2; ++part) {
        writer.Write(TransformRecord{name, name + "_" + std::to_string(part), {}, {}, {1, 1, 1}});
        const MeshRecord mesh = GridMesh(seed);
        m.storedTriangles += mesh.triangleCount;
        writer.Write(mesh);
      }
    }
    m.buffer = writer.Take();
    return m;
  }();
  return model;
}

void Prepare() {
  sparescope::platform::Log::SetStderr(false);
  sparescope::core::GLB::useMeshColliders = true;
  QVLT_bin::SetBuffer(TheModel().buffer);
}

void ReadRecords(benchmark::State& state) {
  const Bytes& buffer = TheModel().buffer;
  for (auto _ : state) {
    ModelReader reader(buffer);
    while (auto record = reader.Next()) {
      benchmark::DoNotOptimize(record->index());
    }
    if (reader.Stop().reason != ReadStopReason::EndOfData) {
      state.SkipWithError("the model does not read");
      break;
    }
  }
  state.counters["triangles/s"] = benchmark::Counter(
      static_cast<double>(TheModel().storedTriangles) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

template <bool STEPWISE>
void Build(benchmark::State& state) {
  Prepare();
  for (auto _ : state) {
    state.PauseTiming();
    auto scene = std::make_unique<Scene>();
    QVLT_bin::SetScene(scene.get());
    state.ResumeTiming();
    if constexpr (STEPWISE) {
      QVLT_bin::BufferToSceneBegin(IDENTITY);
      std::string tag;
      while (QVLT_bin::BufferToSceneIterate(tag)) {
      }
      QVLT_bin::BufferToSceneEnd();
    } else {
      QVLT_bin::BufferToScene(IDENTITY);
    }
    state.PauseTiming();
    if (!QVLT_bin::buildError.empty() || QVLT_bin::sharedCount == 0) {
      state.SkipWithError("the model does not build");
    }
    QVLT_bin::SetScene(nullptr);
    scene.reset();
    state.ResumeTiming();
  }
  state.counters["triangles/s"] = benchmark::Counter(
      static_cast<double>(TheModel().storedTriangles) * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
  state.counters["sceneTriangles"] = static_cast<double>(QVLT_bin::totalTris);
}

void BuildOnePass(benchmark::State& state) {
  Build<false>(state);
}
void BuildStepwise(benchmark::State& state) {
  Build<true>(state);
}

BENCHMARK(ReadRecords)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildOnePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BuildStepwise)->Unit(benchmark::kMillisecond);

// Peak live heap of one build above the heap before it, as a multiple of the buffer size.
double PeakMultiple(bool stepwise) {
  Prepare();
  auto scene = std::make_unique<Scene>();
  QVLT_bin::SetScene(scene.get());
  const std::int64_t before = liveBytes.load();
  peakBytes.store(before);
  if (stepwise) {
    QVLT_bin::BufferToSceneBegin(IDENTITY);
    std::string tag;
    while (QVLT_bin::BufferToSceneIterate(tag)) {
    }
    QVLT_bin::BufferToSceneEnd();
  } else {
    QVLT_bin::BufferToScene(IDENTITY);
  }
  const double multiple = static_cast<double>(peakBytes.load() - before) /
                          static_cast<double>(TheModel().buffer.size());
  QVLT_bin::SetScene(nullptr);
  scene.reset();
  return multiple;
}

// Keeps the real time of each run, to print the ratios to the reader at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.run_type == Run::RT_Iteration) {
        seconds[run.run_name.function_name] = run.GetAdjustedRealTime();
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  const Model& model = TheModel();
  std::printf("model: %zu bytes, %lld stored triangles, %d elements\n", model.buffer.size(),
              static_cast<long long>(model.storedTriangles), ELEMENTS);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const double read = reporter.seconds["ReadRecords"];
  for (const char* name : {"BuildOnePass", "BuildStepwise"}) {
    if (read > 0 && reporter.seconds.count(name)) {
      std::printf("%s / ReadRecords = %.2fx\n", name, reporter.seconds[name] / read);
    }
  }
  std::printf(
      "peak heap while building, over the heap before, per buffer byte: one pass %.2fx, "
      "step-wise %.2fx\n",
      PeakMultiple(false), PeakMultiple(true));
  benchmark::Shutdown();
  return 0;
}
