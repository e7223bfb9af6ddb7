// Idle frame loop at a target frame rate: how much processor time holding 60 and 10 frames per
// second costs, and whether the rates are held.
//   bench_window [seconds per rate, default 3] [--window]
// --window adds the headless window: a clear in the render callback and a buffer swap.

#include "platform/clock/Clock.h"
#include "platform/frame/FrameLoop.h"
#include "platform/window/SdlWindow.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

using namespace sparescope::platform;

namespace {

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double WallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// What an idle screen does each frame: looks at the input and finds nothing to do.
class IdleComponent : public Component {
 public:
  void Update() override {
    const Input& input = Loop().GetInput();
    if (input.AnyKeyHeld() || input.AnyMouseButtonHeld() || input.TouchCount() > 0) {
      ++busyFrames;
    }
  }
  int busyFrames = 0;
};

struct Result {
  int target = 0;
  long frames = 0;
  double wall = 0.0;
  double cpu = 0.0;
};

Result RunAt(int target, double seconds, SdlWindow* window) {
  SteadyClock clock;
  FrameLoop loop(clock);
  loop.Add<IdleComponent>();
  loop.SetTargetFrameRate(target);
  using ClearColor = void (*)(float, float, float, float);
  using Clear = void (*)(unsigned int);
  ClearColor clearColor = nullptr;
  Clear clear = nullptr;
  if (window) {
    loop.SetEventSource(window);
    clearColor = reinterpret_cast<ClearColor>(window->GetProcAddress("glClearColor"));
    clear = reinterpret_cast<Clear>(window->GetProcAddress("glClear"));
    loop.SetRenderCallback([&] {
      if (clearColor && clear) {
        clearColor(0.2f, 0.3f, 0.4f, 1.0f);
        clear(0x4000);
      }
    });
    loop.SetPresentCallback([&] { window->Swap(); });
  }
  // One frame to settle (first poll, first swap), not counted.
  loop.Step();
  Result result;
  result.target = target;
  const double wallStart = WallSeconds();
  const double cpuStart = ProcessCpuSeconds();
  while (WallSeconds() - wallStart < seconds) {
    loop.Step();
    ++result.frames;
  }
  result.wall = WallSeconds() - wallStart;
  result.cpu = ProcessCpuSeconds() - cpuStart;
  return result;
}

void Print(const Result& r) {
  std::printf(
      "target %3d fps: %6ld frames in %.3f s = %7.2f fps, cpu %.4f s (%.2f%% of one core, "
      "%.1f us per frame)\n",
      r.target, r.frames, r.wall, r.frames / r.wall, r.cpu, 100.0 * r.cpu / r.wall,
      1e6 * r.cpu / static_cast<double>(r.frames));
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 3.0;
  bool useWindow = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--window") == 0) {
      useWindow = true;
    } else {
      char* end = nullptr;
      const double value = std::strtod(argv[i], &end);
      if (end == argv[i] || *end != '\0' || !(value > 0.0)) {
        std::fprintf(stderr, "usage: %s [seconds per rate] [--window]\n", argv[0]);
        return 2;
      }
      seconds = value;
    }
  }
  std::unique_ptr<SdlWindow> window;
  if (useWindow) {
    WindowOptions options;
    options.width = 640;
    options.height = 480;
    options.vsync = false;  // the loop alone holds the rate, as under Xvfb and offscreen
    window = SdlWindow::Create(options);
    if (!window) {
      return 1;
    }
    std::printf("window: %s, %s\n", window->VideoDriver().c_str(),
                window->GraphicsDeviceName().c_str());
  }
  const Result fast = RunAt(60, seconds, window.get());
  Print(fast);
  const Result slow = RunAt(10, seconds, window.get());
  Print(slow);
  const double fastRate = fast.cpu / fast.wall;
  const double slowRate = slow.cpu / slow.wall;
  std::printf("cpu time 60 fps / 10 fps: %.2f (frame-rate ratio %.2f)\n",
              slowRate > 0.0 ? fastRate / slowRate : 0.0,
              (fast.frames / fast.wall) / (slow.frames / slow.wall));
  return 0;
}
