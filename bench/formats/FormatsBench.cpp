// Reading a model: the decompression of its gzip container and the record reader, each next
// to a memcpy of the same buffer as the reference, and plain single-call libdeflate as the
// peer of the decompression.

#include "formats/ModelReader.h"
#include "formats/ModelWriter.h"
#include "formats/QVLT_bin.h"
#include "platform/gzip/Gzip.h"

#include <benchmark/benchmark.h>
#include <libdeflate.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

using namespace sparescope::formats;
using sparescope::platform::Gzip;
using Bytes = std::vector<std::uint8_t>;

// 64 MiB (67,108,864 bytes) of raw records. The size is tested before an element is added, so the
// finished model ends at or somewhat above this value.
constexpr size_t MODEL_BYTES = 64u << 20;

// A mesh in the shape of CAD output: a grid of vertices with smooth noise (so positions and
// normals compress somewhat, as real ones do) and triangles over neighbouring vertices.
MeshRecord GridMesh(std::uint32_t& seed, int side) {
  // A linear congruential step; the unsigned product wraps modulo 2^32. Dropping the low 8 bits
  // leaves 24, which a float holds exactly, so dividing by 2^24 gives a value from 0 up to but not
  // including 1.
  const auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  MeshRecord m;
  m.vertexCount = side * side;
  m.triangleCount = 2 * (side - 1) * (side - 1);
  m.flags = MESH_NORMALS;
  const float base = next() * 100.0f;
  for (int y = 0; y < side; ++y) {
    for (int x = 0; x < side; ++x) {
      m.positions.emplace_back(base + static_cast<float>(x) * 0.5f + next() * 0.01f,
                               static_cast<float>(y) * 0.5f, next() * 0.2f);
      m.normals.emplace_back(next() * 0.1f, next() * 0.1f, 0.99f);
    }
  }
  // Vertices are stored row by row, so i + 1 is the neighbour in x and i + s the one in y.
  // Stopping one short of the edge gives (side - 1)^2 quads: side 20 makes 361 quads and 722
  // triangles, matching triangleCount. Both triangles wind counter-clockwise seen from +z, the
  // side the normals point to.
  for (int y = 0; y + 1 < side; ++y) {
    for (int x = 0; x + 1 < side; ++x) {
      const auto i = static_cast<std::uint32_t>(y * side + x);
      const auto s = static_cast<std::uint32_t>(side);
      m.indices.insert(m.indices.end(), {i, i + 1, i + s, i + 1, i + s + 1, i + s});
    }
  }
  m.colour = {next(), next(), next(), 1.0f};
  return m;
}

struct Model {
  Bytes raw;
  Bytes gz;
};

// Built once, on the first call. Each benchmark calls this before its timing loop, so generation
// and compression stay out of the figures.
const Model& TheModel() {
  static const Model model = [] {
    ModelWriter writer(3);
    std::uint32_t seed = 12345;
    writer.Write(TransformRecord{"", "root", {}, {}, {1, 1, 1}});
    int element = 0;
    while (writer.Size() < MODEL_BYTES) {
      const std::string name = std::to_string(++element);
      writer.Write(TransformRecord{"root", name, {}, {}, {1, 1, 1}});
      writer.Write(TransformRecord{name, name + "m", {}, {}, {1, 1, 1}});
      // The side, 20 to 79, comes from the seed as the previous mesh left it. For the first mesh
      // 12345 % 60 = 45, so side 65 with 4,225 vertices and 8,192 triangles.
      writer.Write(GridMesh(seed, 20 + static_cast<int>(seed % 60)));
    }
    Model m;
    m.raw = writer.Take();
    m.gz = Gzip::Compress(m.raw);
    return m;
  }();
  return model;
}

void Memcpy(benchmark::State& state) {
  const Bytes& raw = TheModel().raw;
  Bytes copy(raw.size());
  for (auto _ : state) {
    std::memcpy(copy.data(), raw.data(), raw.size());
    benchmark::DoNotOptimize(copy.data());
    // Makes the compiler treat the copied bytes as observed, so it cannot drop the memcpy.
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw.size()));
}

void GzipLoad(benchmark::State& state) {
  const Model& model = TheModel();
  for (auto _ : state) {
    const bool valid = QVLT_bin::SetBufferFromGZ(model.gz);
    if (!valid) {
      state.SkipWithError("the model does not load");
      break;
    }
    benchmark::DoNotOptimize(QVLT_bin::buffer.data());
  }
  state.counters["ratio"] =
      static_cast<double>(model.raw.size()) / static_cast<double>(model.gz.size());
  // Counts decompressed bytes, not compressed ones, so the rate compares directly with the other
  // benchmarks.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * model.raw.size()));
  QVLT_bin::ClearBuffer();
}

void PlainLibdeflate(benchmark::State& state) {
  const Model& model = TheModel();
  libdeflate_decompressor* d = libdeflate_alloc_decompressor();
  // The output vector is created inside the loop, so its allocation and zero fill are timed,
  // unlike the destination in Memcpy.
  for (auto _ : state) {
    // Sized by the trailer, as a single-call user would.
    Bytes out(model.raw.size());
    size_t actual = 0;
    if (libdeflate_gzip_decompress(d, model.gz.data(), model.gz.size(), out.data(), out.size(),
                                   &actual) != LIBDEFLATE_SUCCESS) {
      state.SkipWithError("libdeflate failed");
      break;
    }
    benchmark::DoNotOptimize(out.data());
  }
  libdeflate_free_decompressor(d);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * model.raw.size()));
}

void RecordReader(benchmark::State& state) {
  const Bytes& raw = TheModel().raw;
  std::int64_t vertices = 0;
  for (auto _ : state) {
    ModelReader reader(raw);
    // Reset per pass, so the counter reports the vertices of one model whatever the iteration
    // count.
    vertices = 0;
    while (auto record = reader.Next()) {
      if (const auto* mesh = std::get_if<MeshRecord>(&*record)) {
        vertices += mesh->vertexCount;
        benchmark::DoNotOptimize(mesh->positions.data());
      }
    }
    // An empty result from Next() ends the loop whatever the cause; only the stop reason tells a
    // complete read from a broken one.
    if (reader.Stop().reason != ReadStopReason::EndOfData) {
      state.SkipWithError("the model does not read");
      break;
    }
  }
  state.counters["vertices"] = static_cast<double>(vertices);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * raw.size()));
}

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(GzipLoad)->Unit(benchmark::kMillisecond);
BENCHMARK(PlainLibdeflate)->Unit(benchmark::kMillisecond);
BENCHMARK(RecordReader)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
