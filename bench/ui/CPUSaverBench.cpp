// What the frame-rate saver saves: process CPU time of a screen that paints a small widget
// tree into a (headless) window every frame, first held at 60 fps as while the user works,
// then idle, where the saver drops the loop to 10 fps.
//   bench_ui_cpusaver [seconds per phase, default 2; 10 for the full measurement]

#include "ui/CPUSaver.h"

#include "app/SdlScreen.h"
#include "core/GLB.h"
#include "platform/clock/Clock.h"
#include "platform/frame/FrameLoop.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiPainter.h"
#include "platform/window/SdlWindow.h"
#include "screen/ScreenInfo.h"

#include <time.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

using namespace sparescope;
using platform::Color;
using platform::RectLayout;

namespace {

double ProcessCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BuildTree(platform::Ui& ui) {
  auto& root = ui.Root();
  root.SetBackground(Color(0.95f, 0.96f, 0.97f, 1.0f));
  auto& bar = root.Add<platform::Widget>("Toolbar");
  bar.SetLayout(RectLayout::Stretch(0, 440, 0, 0));
  bar.SetBackground(Color(0.12f, 0.16f, 0.23f, 1.0f));
  for (int i = 0; i < 6; ++i) {
    auto& button = bar.Add<platform::Button>("Button" + std::to_string(i));
    button.SetLayout(RectLayout::Fixed({0, 0.5f}, {8.0f + 44.0f * i, 0}, {36, 36}));
    button.SetPivot({0, 0.5f});
    button.SetIcon(platform::icons::COG);
  }
  auto& label = root.Add<platform::Label>("Status", "<b>42</b> parts loaded");
  label.SetLayout(RectLayout::Stretch(16, 0, 16, 400));
  auto& tree = root.Add<platform::TreeView>("Tree");
  tree.SetLayout(RectLayout::Stretch(16, 60, 320, 60));
  auto& top = tree.AddItem("Gearbox", "1");
  for (int i = 0; i < 8; ++i) {
    top.AddChild("Part " + std::to_string(i), std::to_string(10 + i));
  }
  tree.ExpandAll();
}

struct Phase {
  int target = 0;
  long frames = 0;
  double wall = 0.0;
  double cpu = 0.0;
};

}  // namespace

int main(int argc, char** argv) {
  double seconds = 2.0;
  if (argc > 1) {
    char* end = nullptr;
    seconds = std::strtod(argv[1], &end);
    if (end == argv[1] || *end != '\0' || !(seconds > 0.0)) {
      std::fprintf(stderr, "usage: %s [seconds per phase]\n", argv[0]);
      return 2;
    }
  }
  platform::WindowOptions options;
  options.width = 640;
  options.height = 480;
  options.vsync = false;  // the loop alone holds the rate, as under Xvfb and offscreen
  auto window = platform::SdlWindow::Create(options);
  if (!window) {
    return 1;
  }
  std::printf("window: %s, %s\n", window->VideoDriver().c_str(),
              window->GraphicsDeviceName().c_str());
  app::SdlScreen screenPlatform(*window);
  screen::ScreenInfo::SetPlatform(&screenPlatform);

  platform::Ui ui;
  BuildTree(ui);
  platform::UiPainter painter;
  platform::SteadyClock clock;
  platform::FrameLoop loop(clock);
  loop.SetEventSource(window.get());
  auto& saver = loop.Add<ui::CPUSaver>();
  loop.Add<platform::UiComponent>(ui);
  using ClearColor = void (*)(float, float, float, float);
  using Clear = void (*)(unsigned int);
  auto clearColor = reinterpret_cast<ClearColor>(window->GetProcAddress("glClearColor"));
  auto clear = reinterpret_cast<Clear>(window->GetProcAddress("glClear"));
  loop.SetRenderCallback([&] {
    const platform::WindowSize size = window->DrawableSize();
    if (clearColor && clear) {
      clearColor(1.0f, 1.0f, 1.0f, 1.0f);
      clear(0x4000);
    }
    painter.Paint(ui, size.width, size.height);
  });
  loop.SetPresentCallback([&] { window->Swap(); });

  const auto measure = [&](double duration) {
    Phase phase;
    const double wallStart = clock.Now();
    const double cpuStart = ProcessCpuSeconds();
    while (clock.Now() - wallStart < duration) {
      loop.Step();
      ++phase.frames;
    }
    phase.wall = clock.Now() - wallStart;
    phase.cpu = ProcessCpuSeconds() - cpuStart;
    phase.target = loop.TargetFrameRate();
    return phase;
  };

  // Working: a model being built keeps the saver at its full rate.
  core::GLB::buildingModel = true;
  measure(0.5);  // fonts, textures and the first frames settle
  const Phase busy = measure(seconds);
  // Idle: no input, nothing loading; the saver drops the rate after its two seconds.
  core::GLB::buildingModel = false;
  measure(saver.addTime + 0.5);
  const Phase idle = measure(seconds);
  if (!saver.isIdle) {
    std::fprintf(stderr, "the saver did not go idle\n");
    return 1;
  }
  for (const Phase& p : {busy, idle}) {
    std::printf(
        "target %2d fps: %5ld frames in %.2f s = %6.2f fps, cpu %.3f s (%.1f%% of one core, "
        "%.0f us per frame)\n",
        p.target, p.frames, p.wall, p.frames / p.wall, p.cpu, 100.0 * p.cpu / p.wall,
        1e6 * p.cpu / static_cast<double>(p.frames));
  }
  const double busyRate = busy.cpu / busy.wall;
  const double idleRate = idle.cpu / idle.wall;
  std::printf("cpu time per second, 60 fps / 10 fps: %.2f\n",
              idleRate > 0.0 ? busyRate / idleRate : 0.0);
  screen::ScreenInfo::SetPlatform(nullptr);
  return 0;
}
