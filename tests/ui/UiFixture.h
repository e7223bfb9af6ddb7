#pragma once
// A screen for the component tests: fresh settings, English texts, screen metrics on a
// headless screen, a widget tree and a frame loop on a manual clock that never sleeps. Input
// is injected as the window would deliver it.

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "core/GLB.h"
#include "core/LNG.h"
#include "core/Metrics.h"
#include "platform/clock/Clock.h"
#include "platform/frame/FrameLoop.h"
#include "platform/settings/Settings.h"
#include "platform/ui/Ui.h"
#include "screen/ScreenInfo.h"
#include "support/TempHome.h"

namespace sparescope::ui {

class UiTest : public ::testing::Test {
 protected:
  static constexpr double FRAME = 1.0 / 60.0;

  UiTest() {
    platform::Settings::ResetInstance();
    core::GLB::ResetForTests();
    core::Metrics::ResetForTests();
    core::LNG::ResetForTests();
    core::LNG::SetSystemLanguageProvider([] { return std::string("English"); });
    screen::ScreenInfo::ResetForTests();
    UseScreen(1280, 720);
    loop.SetSleeper([](double) {});
  }
  ~UiTest() override {
    screen::ScreenInfo::ResetForTests();
    core::LNG::ResetForTests();
    core::Metrics::ResetForTests();
    core::GLB::ResetForTests();
    platform::Settings::ResetInstance();
  }

  void UseScreen(int width, int height, std::optional<float> dpi = std::nullopt) {
    screenPlatform = std::make_unique<screen::HeadlessScreen>(width, height, dpi);
    screen::ScreenInfo::SetPlatform(screenPlatform.get());
    screen::ScreenInfo::initialized = false;
    ui.SetViewSize(width, height);
    loop.InjectEvent(platform::ResizeEvent{width, height});
  }

  // One frame of seconds with these events.
  void Frame(const std::vector<platform::InputEvent>& events = {}, double seconds = FRAME) {
    for (const auto& event : events) {
      loop.InjectEvent(event);
    }
    clock.Advance(seconds);
    loop.Step();
  }
  // Frames without input for seconds.
  void Wait(double seconds) {
    const auto frames = static_cast<int>(seconds / FRAME + 0.5);
    for (int i = 0; i < frames; ++i) {
      Frame();
    }
  }
  // A press in one frame and its release in the next at a point in UI coordinates.
  void Tap(glm::vec2 point) {
    const float row = static_cast<float>(ui.ViewHeight()) - 1.0f - point.y;
    Frame({platform::MouseMoveEvent{point.x, row},
           platform::MouseButtonEvent{platform::MouseButton::Left, true, point.x, row}});
    Frame({platform::MouseButtonEvent{platform::MouseButton::Left, false, point.x, row}});
  }
  void SetKey(platform::Key key, bool down) { Frame({platform::KeyEvent{key, down, false}}); }

  testing::TempHome home;
  std::unique_ptr<screen::HeadlessScreen> screenPlatform;
  platform::ManualClock clock{FRAME};
  platform::Ui ui;
  platform::FrameLoop loop{clock};
};

}  // namespace sparescope::ui
