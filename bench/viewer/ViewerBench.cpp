// The viewer screen with the real renderer offscreen at 1280x720, on two models: the largest
// demo machine and a generated model of 2 million triangles (1,000 elements, a quarter of
// them sharing ten meshes). Each load is served by a scripted HTTP client, as the demo server
// serves it (structure description, gzip model, documents description); the frame loop runs
// on the steady clock and draws the scene and the UI every frame, as a window would.
//
//   BM_Load          "ModelDownloaded" delivered -> input allowed (load_ms), -> the first
//                    frame drawn after that (first_frame_ms); the peak resident memory and the
//                    peak C++ heap above what was held at the delivery, as multiples of the
//                    model buffer (the decompressed model file).
//   BM_OrbitFrame    one frame while the left button drags across the view: the camera turns,
//                    the scene and the UI are drawn (the frame loop does not sleep here); a
//                    model above the turning budget draws coarse stand-ins (coarse_meshes).
//   BM_PickLoaded    1,000 double-click picks at fixed pseudo-random points of the 3D view,
//                    median and worst, in both collision modes: the pick alone (pick_*) and
//                    the pick with the selection it makes in the part list and the scene
//                    (select_*); before them, the time from the first frame until the mesh
//                    colliders' BVHs, built on a worker, are ready (colliders_ready_ms), and
//                    the first pick after that (first_pick_ms). bench/camera measures
//                    picking on a synthetic scene.
//
// bench_viewer --export DIR writes, for each model, DIR/<name>/ (the model folder that
// `sparescope --view file://DIR/<name>/data` opens) and DIR/<name>.glb (the scene as built,
// exported for other viewers). bench/viewer/run.sh compares both with a reference viewer.

#include "HeapCounter.h"
#include "formats/GlbExport.h"

#include "app/ViewCommand.h"
#include "app/ViewerScreen.h"
#include "core/GLB.h"
#include "core/UserDefinedProperties.h"
#include "demo/DemoCatalogue.h"
#include "demo/DemoMachines.h"
#include "formats/QVLT_bin.h"
#include "formats/QVLT_mat.h"
#include "platform/clock/Clock.h"
#include "platform/http/FakeHttp.h"
#include "platform/log/Log.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/OffscreenContext.h"
#include "platform/settings/Settings.h"
#include "platform/spatial/Physics.h"
#include "platform/ui/UiPainter.h"
#include "screen/ScreenInfo.h"
#include "screen/ScreenPlatform.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace sparescope::bench {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr int PICKS = 1000;
constexpr const char* BASE_URL = "http://bench.test/company/Bench/";

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

// ---- the models

struct BenchModel {
  std::string name;  // folder and file name
  tools::DemoModel model;
  std::size_t bufferBytes = 0;  // the decompressed model file
  std::string gz;               // 000.gz as served
  std::string info;
  std::string documents;
};

BenchModel Prepare(std::string name, tools::DemoModel model) {
  BenchModel made{std::move(name), std::move(model), 0, {}, {}, {}};
  const std::vector<std::uint8_t> buffer = made.model.ModelBuffer();
  made.bufferBytes = buffer.size();
  const std::vector<std::uint8_t> packed = formats::QVLT_bin::Compress(buffer);
  made.gz.assign(packed.begin(), packed.end());
  made.info = made.model.InfoXml(true);
  made.documents = made.model.DocumentsXml();
  return made;
}

// The demo machine with the largest model buffer.
const BenchModel& LargestDemo() {
  static const BenchModel largest = [] {
    std::vector<tools::DemoModel> machines = tools::DemoMachines();
    std::size_t best = 0;
    std::size_t bestBytes = 0;
    for (std::size_t i = 0; i < machines.size(); ++i) {
      const std::size_t bytes = machines[i].ModelBuffer().size();
      if (bytes > bestBytes) {
        best = i;
        bestBytes = bytes;
      }
    }
    std::string name = "demo-" + machines[best].folder;
    return Prepare(std::move(name), std::move(machines[best]));
  }();
  return largest;
}

// Tori on a grid of ten a side; with shareEvery > 0, every shareEvery-th one shows one of the
// first ten shapes again (written once, referenced after that).
BenchModel Tori(const char* folder, const char* title, int elements, int segments, int sides,
                int shareEvery) {
  constexpr int SHARED = 10;
  const glm::vec4 palette[] = {{0.62f, 0.64f, 0.67f, 1}, {0.24f, 0.34f, 0.50f, 1},
                               {0.20f, 0.45f, 0.32f, 1}, {0.78f, 0.12f, 0.10f, 1},
                               {0.96f, 0.72f, 0.08f, 1}, {0.80f, 0.62f, 0.26f, 1},
                               {0.32f, 0.33f, 0.36f, 1}, {0.55f, 0.30f, 0.60f, 1}};
  tools::DemoModel model;
  model.folder = folder;
  model.rootName = "Generated";
  model.displayName = title;
  model.description = std::string("Generated model: ") + title;
  model.orderNumber = "GEN-0000";
  model.catalogueFolder = "Bench/Generated";
  for (int i = 0; i < elements; ++i) {
    std::size_t shape = model.shapes.size();
    if (shareEvery > 0 && i % shareEvery == shareEvery - 1) {
      shape = static_cast<std::size_t>(i / shareEvery % SHARED);
    } else {
      tools::Shape made;
      // segments by sides, two triangles each; each own shape a little different.
      made.meshes.push_back(
          {palette[shape % 8],
           tools::Torus(30.0f + 0.02f * static_cast<float>(shape),
                        10.0f + 0.005f * static_cast<float>(shape), segments, sides)});
      model.shapes.push_back(std::move(made));
    }
    tools::Element element;
    char number[32];
    std::snprintf(number, sizeof number, "GEN-%04d", i + 1);
    element.displayName = std::string("Ring ") + number;
    element.description = "Ring " + std::to_string(i + 1);
    element.orderNumber = number;
    element.shape = shape;
    element.position = glm::vec3(i % 10, i / 10 % 10, i / 100) * 100.0f;
    element.rotation =
        glm::vec3(static_cast<float>(i % 7) * 15.0f, 0.0f, static_cast<float>(i % 5) * 20.0f);
    model.elements.push_back(std::move(element));
  }
  std::string name = model.folder;
  return Prepare(std::move(name), std::move(model));
}

// 1,000 tori of 2,000 triangles each (50 segments by 20 sides): 750 of their own shape, every
// fourth one showing one of the first ten shapes again.
const BenchModel& Generated() {
  static const BenchModel generated = Tori("generated-2m", "Generated 2M", 1000, 50, 20, 4);
  return generated;
}

// 100 tori of 10,000 triangles each (100 segments by 50 sides), each of its own shape: the
// start-up comparison's 1M model (exported for run.sh only).
const BenchModel& Generated1M() {
  static const BenchModel generated = Tori("generated-1m", "Generated 1M", 100, 100, 50, 0);
  return generated;
}

const BenchModel& ModelOf(int index) {
  return index == 0 ? LargestDemo() : index == 1 ? Generated() : Generated1M();
}

// ---- process state shared by every benchmark

std::size_t ResidentBytes(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) {
      return static_cast<std::size_t>(
                 std::strtoull(line.c_str() + std::strlen(field), nullptr, 10)) *
             1024;
    }
  }
  return 0;
}

// Resets the peak resident size to the size now (Linux 4.0 and later).
bool ResetResidentPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  return static_cast<bool>(clear);
}

void ResetStatics() {
  core::GLB::ResetForTests();
  core::UserDefinedProperties::ResetForTests();
  formats::QVLT_bin::ResetForTests();
  formats::QVLT_mat::ResetForTests();
  screen::ScreenInfo::ResetForTests();
  platform::Settings::ResetInstance();
}

// The GL context, the renderers and a 1280x720 framebuffer the frames are drawn into.
struct Gl {
  std::unique_ptr<platform::OffscreenContext> context =
      platform::OffscreenContext::Create(platform::GlApi::DesktopCore33);
  std::unique_ptr<platform::GlRenderer> renderer;
  std::unique_ptr<platform::UiPainter> painter;
  GLuint framebuffer = 0;
  GLuint colour = 0;
  GLuint depth = 0;

  Gl() {
    if (!context) {
      return;
    }
    renderer = std::make_unique<platform::GlRenderer>();
    painter = std::make_unique<platform::UiPainter>();
    glGenFramebuffers(1, &framebuffer);
    glGenRenderbuffers(1, &colour);
    glGenRenderbuffers(1, &depth);
    glBindRenderbuffer(GL_RENDERBUFFER, colour);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, WIDTH, HEIGHT);
    glBindRenderbuffer(GL_RENDERBUFFER, depth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH24_STENCIL8, WIDTH, HEIGHT);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, colour);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_STENCIL_ATTACHMENT, GL_RENDERBUFFER, depth);
    if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
      std::fprintf(stderr, "bench_viewer: the offscreen framebuffer is incomplete\n");
      framebuffer = 0;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  bool Usable() const { return renderer && renderer->Ready() && framebuffer != 0; }
};

Gl& SharedGl() {
  static Gl gl;
  return gl;
}

// Notes when the viewer became ready: after the frame's tasks, before its drawing.
class ReadyWatch : public platform::Component {
 public:
  explicit ReadyWatch(app::ViewerScreen& screen) : screen(screen) {}
  std::string_view Name() const override { return "ReadyWatch"; }
  void LateUpdate() override {
    if (!ready && delivered && screen.Ready()) {
      ready = Clock::now();
    }
  }
  app::ViewerScreen& screen;
  std::optional<Clock::time_point> delivered;
  std::optional<Clock::time_point> ready;
};

struct LoadFigures {
  double loadMs = 0.0;
  double firstFrameMs = 0.0;
  double peakResidentBytes = 0.0;  // above the resident size at the delivery
  double peakHeapBytes = 0.0;      // above the heap held at the delivery
  int frames = 0;
};

// One viewer screen with a model loaded into it.
class Session {
 public:
  Session(const BenchModel& bench, bool meshColliders)
      : screenPlatform(WIDTH, HEIGHT), loop(clock) {
    ResetStatics();
    screen::ScreenInfo::SetPlatform(&screenPlatform);
    const std::string base = BASE_URL + bench.name + "/";
    http.Respond(base + "data/info.xml", platform::FakeResponse::Ok(bench.info));
    http.Respond(base + "data/000.gz", platform::FakeResponse::Ok(bench.gz));
    http.Respond(base + "documents/documents.xml", platform::FakeResponse::Ok(bench.documents));
    if (!app::WriteModelSettings(app::ModelSettingsFor(base + "data", "1"))) {
      std::fprintf(stderr, "bench_viewer: the settings could not be saved\n");
    }
    core::GLB::useMeshColliders = meshColliders;
    screen = std::make_unique<app::ViewerScreen>(ui, loop, http);
    loop.GetInput().SetViewSize(WIDTH, HEIGHT);
    watch = &loop.Add<ReadyWatch>(*screen);

    // The tap goes first, so the time and the memory are read before the controller's handler.
    platform::Node& viewer = *screen->Widgets().viewerNode;
    viewer::ModelManager& manager = screen->Manager();
    tap.On("ModelDownloaded", [this] {
      malloc_trim(0);
      ResetResidentPeak();
      residentAtDelivery = ResidentBytes("VmRSS:");
      ResetHeapPeak();
      heapAtDelivery = HeapNow();
      watch->delivered = Clock::now();
    });
    screen->Bus().Detach(viewer, manager.receiver);
    screen->Bus().Attach(viewer, tap);
    screen->Bus().Attach(viewer, manager.receiver);

    loop.SetRenderCallback([this] {
      Gl& gl = SharedGl();
      glBindFramebuffer(GL_FRAMEBUFFER, gl.framebuffer);
      // As the screen draws itself, with the figures of every camera's pass added up.
      frameStats = {};
      screen->Render(*gl.renderer, WIDTH, HEIGHT, &frameStats);
      gl.painter->Paint(ui, WIDTH, HEIGHT);
      glFinish();
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
      if (watch->ready && !firstFrame) {
        firstFrame = Clock::now();
      }
    });
  }
  ~Session() {
    screen.reset();
    SharedGl().renderer->ReleaseUnused();
    screen::ScreenInfo::SetPlatform(nullptr);
    ResetStatics();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Runs frames (paced as on a window) until the first frame after the model is ready.
  std::optional<LoadFigures> Load(double timeoutSeconds = 300.0) {
    const auto start = Clock::now();
    LoadFigures figures;
    while (!firstFrame) {
      loop.Step();
      ++figures.frames;
      if (Milliseconds(Clock::now() - start) > timeoutSeconds * 1e3) {
        std::fprintf(stderr, "bench_viewer: the viewer was not ready after %.0f s\n",
                     timeoutSeconds);
        return std::nullopt;
      }
    }
    if (!screen->Manager().instanced) {
      std::fprintf(stderr, "bench_viewer: the load ended without a model\n");
      return std::nullopt;
    }
    figures.loadMs = Milliseconds(*watch->ready - *watch->delivered);
    figures.firstFrameMs = Milliseconds(*firstFrame - *watch->delivered);
    figures.peakResidentBytes =
        static_cast<double>(ResidentBytes("VmHWM:")) - static_cast<double>(residentAtDelivery);
    figures.peakHeapBytes = static_cast<double>(HeapPeak()) - static_cast<double>(heapAtDelivery);
    return figures;
  }

  // From now on the loop does not sleep between frames.
  void Unpaced() {
    loop.SetSleeper([](double) {});
  }

  platform::Node* Root() { return screen->Manager().instanced; }

  screen::HeadlessScreen screenPlatform;
  platform::SteadyClock clock;
  platform::FrameLoop loop;
  platform::FakeHttp http;
  platform::Ui ui;
  std::unique_ptr<app::ViewerScreen> screen;
  ReadyWatch* watch = nullptr;
  platform::Receiver tap;
  std::size_t residentAtDelivery = 0;
  std::size_t heapAtDelivery = 0;
  std::optional<Clock::time_point> firstFrame;
  platform::RenderStats frameStats;
};

bool GlOrSkip(benchmark::State& state) {
  if (!SharedGl().Usable()) {
    state.SkipWithError("no GL 3.3 core context for offscreen drawing");
    return false;
  }
  return true;
}

// ---- benchmarks

// range(0): 0 the largest demo model, 1 the generated one; range(1): 1 mesh colliders, 0 the
// octree.
void BM_Load(benchmark::State& state) {
  if (!GlOrSkip(state)) {
    return;
  }
  const BenchModel& bench = ModelOf(static_cast<int>(state.range(0)));
  LoadFigures last;
  for (auto _ : state) {
    Session session(bench, state.range(1) != 0);
    const std::optional<LoadFigures> figures = session.Load();
    if (!figures) {
      state.SkipWithError("the load failed");
      return;
    }
    state.SetIterationTime(figures->loadMs / 1e3);
    last = *figures;
  }
  const double buffer = static_cast<double>(bench.bufferBytes);
  state.SetLabel(bench.name);
  state.counters["load_ms"] = last.loadMs;
  state.counters["first_frame_ms"] = last.firstFrameMs;
  state.counters["frames"] = last.frames;
  state.counters["buffer_MB"] = buffer / 1e6;
  state.counters["peak_rss_x"] = last.peakResidentBytes / buffer;
  if (HeapCounting()) {
    state.counters["peak_heap_x"] = last.peakHeapBytes / buffer;
  }
}

// Left button held at the view's centre, then moving 4 pixels a frame, 300 pixels right and
// back, as long as the benchmark runs.
void BM_OrbitFrame(benchmark::State& state) {
  if (!GlOrSkip(state)) {
    return;
  }
  const BenchModel& bench = ModelOf(static_cast<int>(state.range(0)));
  Session session(bench, true);
  if (!session.Load()) {
    state.SkipWithError("the load failed");
    return;
  }
  session.Unpaced();
  // The coarse stand-ins drawn while the view turns are made on a worker after the load.
  while (!session.screen->CoarseMeshesDone()) {
    session.loop.Step();
  }
  const float y = HEIGHT * 0.5f;
  float x = WIDTH * 0.5f;
  float step = 4.0f;
  session.loop.InjectEvent(platform::MouseMoveEvent{x, y});
  session.loop.Step();
  session.loop.InjectEvent(platform::MouseButtonEvent{platform::MouseButton::Left, true, x, y});
  session.loop.Step();
  const auto& camera = session.screen->Camera();
  const float startX = camera.curRotX;
  const float startY = camera.curRotY;
  int travelled = 0;
  for (auto _ : state) {
    if (++travelled > 75) {
      travelled = 0;
      step = -step;
    }
    x += step;
    session.loop.InjectEvent(platform::MouseMoveEvent{x, y});
    const auto start = Clock::now();
    session.loop.Step();
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  if (camera.curRotX == startX && camera.curRotY == startY) {
    state.SkipWithError("the drag did not turn the camera");
    return;
  }
  state.SetLabel(bench.name);
  const platform::RenderStats& stats = session.frameStats;
  state.counters["fps"] =
      benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["draw_calls"] = stats.drawCalls;
  state.counters["instanced_calls"] = stats.instancedDrawCalls;
  state.counters["triangles"] = static_cast<double>(stats.triangles);
  state.counters["coarse_meshes"] = stats.coarseMeshes;
}

struct PickFigures {
  double median = 0.0;
  double worst = 0.0;
};

// The bytes held by the distinct BVHs of the mesh colliders at or below root, and their
// triangles.
std::pair<double, double> BvhBytesAndTriangles(platform::Node& root) {
  std::set<const platform::MeshBvh*> seen;
  double bytes = 0.0;
  double triangles = 0.0;
  std::vector<platform::Node*> pending{&root};
  while (!pending.empty()) {
    platform::Node* node = pending.back();
    pending.pop_back();
    if (const platform::MeshCollider* collider = node->GetCollider(); collider && collider->mesh) {
      if (const auto bvh = platform::Physics::CachedBvh(*collider);
          bvh && seen.insert(bvh.get()).second) {
        bytes += static_cast<double>(bvh->MemoryBytes());
        triangles += static_cast<double>(bvh->TriangleCount());
      }
    }
    const std::vector<platform::Node*> children = node->Children();
    pending.insert(pending.end(), children.begin(), children.end());
  }
  return {bytes, triangles};
}

PickFigures TimePicks(camera::MultiTouchCameraEx& camera, const std::vector<glm::vec2>& points) {
  std::vector<double> times;
  times.reserve(points.size());
  for (const glm::vec2& point : points) {
    const auto start = Clock::now();
    camera.DoPicking(point);
    times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return {times[times.size() / 2], times.back()};
}

void BM_PickLoaded(benchmark::State& state) {
  if (!GlOrSkip(state)) {
    return;
  }
  const BenchModel& bench = ModelOf(static_cast<int>(state.range(0)));
  Session session(bench, state.range(1) != 0);
  if (!session.Load()) {
    state.SkipWithError("the load failed");
    return;
  }
  // Points over the middle of the view, where the model is drawn and no panel lies.
  std::vector<glm::vec2> points;
  std::uint32_t seed = 12345u;
  for (int i = 0; i < PICKS; ++i) {
    seed = seed * 1664525u + 1013904223u;
    const float u = static_cast<float>(seed >> 8 & 0xFFFF) / 65535.0f;
    seed = seed * 1664525u + 1013904223u;
    const float v = static_cast<float>(seed >> 8 & 0xFFFF) / 65535.0f;
    points.emplace_back(WIDTH * (0.3f + 0.5f * u), HEIGHT * (0.2f + 0.6f * v));
  }
  camera::MultiTouchCameraEx& camera = session.screen->Camera();
  platform::Node& viewer = *session.screen->Widgets().viewerNode;
  viewer::ModelManager& manager = session.screen->Manager();
  // The mesh colliders' BVHs are built on a worker after the first frame; frames go on
  // meanwhile. Then the first pick, which found no BVH before and built them on the spot.
  const auto firstFrameAt = *session.firstFrame;
  session.Unpaced();
  while (!camera.CollidersReady()) {
    session.loop.Step();
  }
  const double collidersReadyMs = Milliseconds(Clock::now() - firstFrameAt);
  const auto [bvhBytes, bvhTriangles] = BvhBytesAndTriangles(*session.Root());
  const auto firstPickStart = Clock::now();
  camera.DoPicking(points.front());
  const double firstPickMs = Milliseconds(Clock::now() - firstPickStart);
  PickFigures alone;
  PickFigures selecting;
  int selected = 0;
  for (auto _ : state) {
    // Without the controller listening, a pick selects nothing: the ray cast and the walk up
    // to the element alone.
    session.screen->Bus().Detach(viewer, manager.receiver);
    alone = TimePicks(camera, points);
    session.screen->Bus().Attach(viewer, manager.receiver);
    selected = 0;
    std::vector<double> times;
    for (const glm::vec2& point : points) {
      const auto start = Clock::now();
      camera.DoPicking(point);
      times.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
      selected += manager.selectedId >= 0 ? 1 : 0;
    }
    std::sort(times.begin(), times.end());
    selecting = {times[times.size() / 2], times.back()};
  }
  if (selected == 0) {
    state.SkipWithError("no pick hit the model");
    return;
  }
  state.SetLabel(bench.name + (state.range(1) ? " mesh colliders" : " octree"));
  state.counters["colliders_ready_ms"] = collidersReadyMs;
  state.counters["first_pick_ms"] = firstPickMs;
  if (bvhTriangles > 0.0) {
    // What the colliders' BVHs hold beyond the meshes, in bytes a triangle.
    state.counters["bvh_bytes_per_triangle"] = bvhBytes / bvhTriangles;
  }
  state.counters["pick_median_us"] = alone.median;
  state.counters["pick_worst_us"] = alone.worst;
  state.counters["select_median_us"] = selecting.median;
  state.counters["select_worst_us"] = selecting.worst;
  state.counters["hits"] = selected;
}

int Repetitions() {
  const char* value = std::getenv("VIEWER_BENCH_LOADS");
  const int n = value ? std::atoi(value) : 5;
  return std::max(1, n);
}

// ---- the files for the comparison

int Export(const fs::path& dir) {
  if (!SharedGl().Usable()) {
    std::fprintf(stderr, "bench_viewer: no GL 3.3 core context for offscreen drawing\n");
    return 1;
  }
  std::error_code ec;
  fs::create_directories(dir, ec);
  for (const int index : {0, 2, 1}) {
    const BenchModel& bench = ModelOf(index);
    std::string error;
    if (!tools::WriteModelFolder(bench.model, dir / bench.name, {}, error)) {
      std::fprintf(stderr, "bench_viewer: %s\n", error.c_str());
      return 1;
    }
    Session session(bench, true);
    const std::optional<LoadFigures> figures = session.Load();
    if (!figures || !session.Root()) {
      return 1;
    }
    formats::GlbSummary summary;
    if (!formats::WriteGlb(*session.Root(), dir / (bench.name + ".glb"), summary, error)) {
      std::fprintf(stderr, "bench_viewer: %s\n", error.c_str());
      return 1;
    }
    std::printf("%s\t%zu elements\t%llu triangles\t%zu meshes\t%zu placed\t%.1f MB buffer\n",
                bench.name.c_str(), bench.model.elements.size(),
                static_cast<unsigned long long>(summary.triangles), summary.meshes, summary.nodes,
                static_cast<double>(bench.bufferBytes) / 1e6);
  }
  return 0;
}

// A fresh settings and cache folder for this run, removed at exit.
class BenchHome {
 public:
  BenchHome() {
    std::string pattern = (fs::temp_directory_path() / "sparescope-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      path = pattern;
      setenv("SPARESCOPE_HOME", path.c_str(), 1);
    }
  }
  ~BenchHome() {
    std::error_code ec;
    if (!path.empty()) {
      fs::remove_all(path, ec);
    }
  }

 private:
  fs::path path;
};

}  // namespace
}  // namespace sparescope::bench

int main(int argc, char** argv) {
  using namespace sparescope::bench;
  sparescope::platform::Log::SetStderr(false);
  BenchHome home;
  if (argc == 3 && std::string(argv[1]) == "--export") {
    return Export(argv[2]);
  }
  const int loads = Repetitions();
  benchmark::RegisterBenchmark("BM_Load", BM_Load)
      ->ArgsProduct({{0, 1}, {1, 0}})
      ->ArgNames({"model", "mesh"})
      ->Iterations(1)
      ->Repetitions(loads)
      ->ReportAggregatesOnly(true)
      ->ComputeStatistics(
          "max", [](const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); })
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_OrbitFrame", BM_OrbitFrame)
      ->Arg(0)
      ->Arg(1)
      ->ArgName("model")
      ->UseManualTime()
      ->MinTime(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("BM_PickLoaded", BM_PickLoaded)
      ->ArgsProduct({{0, 1}, {1, 0}})
      ->ArgNames({"model", "mesh"})
      ->Iterations(3)
      ->Unit(benchmark::kMillisecond);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
