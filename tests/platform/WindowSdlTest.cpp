// Opens a real window (SDL's offscreen driver when there is no display, so this runs in CI)
// with each kind of GL context, draws into it and feeds SDL events through the frame loop.

#include "platform/window/SdlWindow.h"

#include "platform/clock/Clock.h"
#include "platform/frame/FrameLoop.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace sparescope::platform {
namespace {

// The few GL entry points the test needs, loaded through the window.
struct Gl {
  using ClearColor = void (*)(float, float, float, float);
  using Clear = void (*)(unsigned int);
  using ReadPixels = void (*)(int, int, int, int, unsigned int, unsigned int, void*);
  using GetString = const unsigned char* (*)(unsigned int);
  using Finish = void (*)();
  // Values fixed by the GL specification, spelled out so that the test needs no GL header.
  static constexpr unsigned int COLOR_BUFFER_BIT = 0x4000;
  static constexpr unsigned int RGBA = 0x1908;
  static constexpr unsigned int UNSIGNED_BYTE = 0x1401;
  static constexpr unsigned int VERSION = 0x1F02;

  // A failed lookup stays null in its member, so Loaded() has to be checked before one of the
  // pointers is called.
  explicit Gl(const SdlWindow& window)
      : clearColor(reinterpret_cast<ClearColor>(window.GetProcAddress("glClearColor"))),
        clear(reinterpret_cast<Clear>(window.GetProcAddress("glClear"))),
        readPixels(reinterpret_cast<ReadPixels>(window.GetProcAddress("glReadPixels"))),
        getString(reinterpret_cast<GetString>(window.GetProcAddress("glGetString"))),
        finish(reinterpret_cast<Finish>(window.GetProcAddress("glFinish"))) {}
  bool Loaded() const { return clearColor && clear && readPixels && getString && finish; }

  // Coordinates are in pixels from the bottom left, as GL counts them. The array starts zeroed, so
  // a read that writes nothing shows up as 0, 0, 0, 0 and not as random bytes.
  std::array<std::uint8_t, 4> Pixel(int x, int y) const {
    std::array<std::uint8_t, 4> rgba{};
    readPixels(x, y, 1, 1, RGBA, UNSIGNED_BYTE, rgba.data());
    return rgba;
  }

  ClearColor clearColor;
  Clear clear;
  ReadPixels readPixels;
  GetString getString;
  Finish finish;
};

// The parameter is the kind of GL context; the instantiation at the end runs the tests once with
// Core33 and once with Es30.
class WindowSdlTest : public ::testing::TestWithParam<GlApi> {};

TEST_P(WindowSdlTest, ContextDrawsAndSdlEventsReachTheSnapshot) {
  WindowOptions options;
  options.width = 320;
  options.height = 240;
  options.api = GetParam();
  std::unique_ptr<SdlWindow> window = SdlWindow::Create(options);
  ASSERT_TRUE(window) << "no window on video driver " << SDL_GetCurrentVideoDriver();
  EXPECT_EQ(window->Api(), GetParam());
  const char* display = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  // Offscreen is expected only if no driver was chosen by hand and neither display variable holds
  // text; a variable set to "" counts as no display. On a desktop the test uses the real driver.
  if (!std::getenv("SDL_VIDEODRIVER") && !(display && *display) && !(wayland && *wayland)) {
    EXPECT_EQ(window->VideoDriver(), "offscreen");
  }

  const Gl gl(*window);
  ASSERT_TRUE(gl.Loaded());
  const std::string version = reinterpret_cast<const char*>(gl.getString(Gl::VERSION));
  if (GetParam() == GlApi::Es30) {
    // rfind with start position 0 can match only at the beginning, which makes this a prefix test.
    EXPECT_EQ(version.rfind("OpenGL ES 3.", 0), 0u) << version;
  } else {
    // This compares text, not numbers: "4.6.0" sorts after "3.3" by its first character, and
    // "3.3.0" does because it is longer.
    EXPECT_GE(version, "3.3") << version;
  }
  EXPECT_NE(window->GraphicsDeviceName(), "(Unknown GPU)");

  // The size in pixels, which can exceed the window's size on high-density screens. GL reads and
  // the snapshot's coordinates are checked against this one.
  const WindowSize size = window->DrawableSize();
  ASSERT_GT(size.width, 0);
  ASSERT_GT(size.height, 0);
  // Both colours are read back before a swap, since a swap leaves the back buffer's content
  // undefined. The second colour, read at another place, shows that the first result was not left
  // over. Components of 0 and 1 become exactly 0 and 255, so no tolerance is needed.
  gl.clearColor(1.0f, 0.0f, 0.0f, 1.0f);
  gl.clear(Gl::COLOR_BUFFER_BIT);
  gl.finish();
  EXPECT_EQ(gl.Pixel(0, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  gl.clearColor(0.0f, 0.0f, 1.0f, 1.0f);
  gl.clear(Gl::COLOR_BUFFER_BIT);
  gl.finish();
  EXPECT_EQ(gl.Pixel(size.width / 2, size.height / 2),
            (std::array<std::uint8_t, 4>{0, 0, 255, 255}));

  // Events exactly as SDL produces them, through the window into the loop's snapshot.
  ManualClock clock;
  // The loop gets a plain pointer to the window and a callback that refers to local variables.
  // They are declared before it and so outlive it.
  FrameLoop loop(clock);
  loop.SetEventSource(window.get());
  int swaps = 0;
  loop.SetPresentCallback([&] {
    window->Swap();
    ++swaps;
  });

  // What the window system sends by itself at the start (exposure, the pointer entering the
  // window) goes first, so the frame below sees only the pushed events.
  for (int i = 0; i < 3; ++i) {
    clock.Advance(1.0 / 60.0);
    loop.Step();
  }

  // SDL gives finger positions as fractions of the window, from 0 to 1 with y downwards, while the
  // mouse click below uses window coordinates.
  SDL_Event finger{};
  finger.type = SDL_FINGERDOWN;
  finger.tfinger.fingerId = 7;
  finger.tfinger.x = 0.5f;
  finger.tfinger.y = 0.25f;
  // SDL_PushEvent returns 1 when the event was queued, 0 when a filter dropped it and a negative
  // value on error, so a plain truth test would not do.
  ASSERT_EQ(SDL_PushEvent(&finger), 1) << SDL_GetError();
  SDL_Event click{};
  click.type = SDL_MOUSEBUTTONDOWN;
  click.button.button = SDL_BUTTON_RIGHT;
  click.button.state = SDL_PRESSED;
  click.button.x = 10;
  click.button.y = 20;
  ASSERT_EQ(SDL_PushEvent(&click), 1) << SDL_GetError();
  SDL_Event wheel{};
  wheel.type = SDL_MOUSEWHEEL;
  wheel.wheel.y = 1;
  wheel.wheel.preciseY = 1.0f;
  wheel.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  ASSERT_EQ(SDL_PushEvent(&wheel), 1) << SDL_GetError();

  clock.Advance(1.0 / 60.0);
  loop.Step();
  // The reference is kept and read again after the next Step, so the test relies on the loop
  // updating this same object.
  const Input& input = loop.GetInput();
  EXPECT_EQ(input.ViewWidth(), size.width);
  EXPECT_EQ(input.ViewHeight(), size.height);
  ASSERT_EQ(input.TouchCount(), 1u);
  const Touch& touch = input.GetTouch(0);
  EXPECT_EQ(touch.id, 7);
  EXPECT_EQ(touch.phase, TouchPhase::Began);
  // Pixels per window unit, 1 on ordinary screens. SDL counts y from the top and the snapshot from
  // the bottom, so with a 320 x 240 window at scale 1 the finger lands at (0.5 * 319, 239 - 0.25 *
  // 239) = (159.5, 179.25) and the click at (10, 239 - 20) = (10, 219).
  const float scaleX = static_cast<float>(size.width) / window->Size().width;
  const float scaleY = static_cast<float>(size.height) / window->Size().height;
  EXPECT_NEAR(touch.position.x, 0.5f * (window->Size().width - 1) * scaleX, 1e-3);
  EXPECT_NEAR(touch.position.y, (size.height - 1) - 0.25f * (window->Size().height - 1) * scaleY,
              1e-3);
  EXPECT_TRUE(input.MouseButtonPressed(MouseButton::Left)) << "the touch is also the left button";
  EXPECT_TRUE(input.MouseButtonPressed(MouseButton::Right));
  // The position is that of the click, the later of the two events, although the touch acts as the
  // left button.
  EXPECT_EQ(input.MousePosition(), glm::vec2(10.0f * scaleX, (size.height - 1) - 20.0f * scaleY));
  EXPECT_EQ(input.MouseWheel(), glm::vec2(0.0f, 1.0f));
  // Three warm-up frames and the one just stepped present once per Step.
  EXPECT_EQ(swaps, 4);

  SDL_Event lift{};
  lift.type = SDL_FINGERUP;
  lift.tfinger.fingerId = 7;
  lift.tfinger.x = 0.5f;
  lift.tfinger.y = 0.25f;
  ASSERT_EQ(SDL_PushEvent(&lift), 1);
  SDL_Event lowMemory{};
  lowMemory.type = SDL_APP_LOWMEMORY;
  ASSERT_EQ(SDL_PushEvent(&lowMemory), 1);
  int lowMemoryCalls = 0;
  // Adding the handler after the push is early enough, because the queued event is handed out only
  // in the Step below.
  loop.AddLowMemoryHandler([&] { ++lowMemoryCalls; });
  clock.Advance(1.0 / 60.0);
  loop.Step();
  // A lifted finger stays in the snapshot for the frame in which it ends, so that its Ended phase
  // can be seen.
  ASSERT_EQ(input.TouchCount(), 1u);
  EXPECT_EQ(input.GetTouch(0).phase, TouchPhase::Ended);
  EXPECT_TRUE(input.MouseButtonReleased(MouseButton::Left));
  // No release was pushed for the right button, so it goes from pressed to held.
  EXPECT_TRUE(input.MouseButtonHeld(MouseButton::Right));
  EXPECT_EQ(lowMemoryCalls, 1);

  SDL_Event quit{};
  quit.type = SDL_QUIT;
  ASSERT_EQ(SDL_PushEvent(&quit), 1);
  // The quit is queued before Run, since nothing else in this test would end the loop.
  loop.Run();
  EXPECT_TRUE(loop.QuitRequested());
}

TEST_P(WindowSdlTest, PlatformQueries) {
  WindowOptions options;
  options.width = 300;
  options.height = 200;
  options.api = GetParam();
  std::unique_ptr<SdlWindow> window = SdlWindow::Create(options);
  ASSERT_TRUE(window);

  EXPECT_EQ(window->Size(), (WindowSize{300, 200}));
  EXPECT_TRUE(window->SetSize(400, 250));
  EXPECT_EQ(window->Size(), (WindowSize{400, 250}));
  // A refused size must leave the previous one in place, which the next line checks.
  EXPECT_FALSE(window->SetSize(0, 250));
  EXPECT_EQ(window->Size(), (WindowSize{400, 250}));

  const std::vector<DisplayMode> modes = window->DisplayModes();
  ASSERT_FALSE(modes.empty());
  for (const DisplayMode& mode : modes) {
    EXPECT_GT(mode.width, 0);
    EXPECT_GT(mode.height, 0);
  }
  const std::optional<DisplayMode> current = window->CurrentResolution();
  ASSERT_TRUE(current.has_value());
  EXPECT_GT(current->width, 0);

  EXPECT_TRUE(window->SetClipboardText("https://example.invalid/a b"));
  EXPECT_EQ(window->ClipboardText(), "https://example.invalid/a b");

  EXPECT_FALSE(window->IsFullscreen());
  // A driver may refuse fullscreen, which is no failure here; only a switch that succeeded has to
  // be reported and undone.
  if (window->SetFullscreen(true)) {
    EXPECT_TRUE(window->IsFullscreen());
    EXPECT_TRUE(window->SetFullscreen(false));
    EXPECT_FALSE(window->IsFullscreen());
  }
  EXPECT_TRUE(window->SetResolution(320, 240, false));
  EXPECT_EQ(window->Size(), (WindowSize{320, 240}));
  EXPECT_FALSE(window->SetResolution(-1, 240, false));

  // The language depends on the machine, so the test asks only for some text.
  EXPECT_FALSE(SdlWindow::SystemLanguage().empty());
}

INSTANTIATE_TEST_SUITE_P(Contexts, WindowSdlTest, ::testing::Values(GlApi::Core33, GlApi::Es30),
                         [](const ::testing::TestParamInfo<GlApi>& info) {
                           // GoogleTest appends this to the test name, so it must be unique and
                           // made of letters, digits or underscores.
                           return info.param == GlApi::Core33 ? std::string("Gl33Core")
                                                              : std::string("Gles30");
                         });

}  // namespace
}  // namespace sparescope::platform
