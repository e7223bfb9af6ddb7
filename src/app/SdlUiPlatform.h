#pragma once
// The UI's platform services over the SDL window: text input (the on-screen keyboard on
// phones, the input method's candidate list beside the field) and the system clipboard.
// SDL 2 has no choice of keyboard kind: the kind reaches this class, and SDL shows its one
// keyboard for every kind.

#include "platform/ui/UiPlatform.h"
#include "platform/window/SdlWindow.h"

#include <cmath>
#include <string>

namespace sparescope::app {

class SdlUiPlatform : public platform::UiPlatform {
 public:
  explicit SdlUiPlatform(platform::SdlWindow& window) : window(window) {}

  void StartTextInput(platform::KeyboardKind, const platform::UiRect& area) override {
    window.SetTextInputArea(
        static_cast<int>(std::lround(area.x)), static_cast<int>(std::lround(area.y)),
        static_cast<int>(std::lround(area.width)), static_cast<int>(std::lround(area.height)));
    window.StartTextInput();
  }
  void StopTextInput() override { window.StopTextInput(); }
  std::string ClipboardText() override { return window.ClipboardText(); }
  void SetClipboardText(const std::string& text) override { window.SetClipboardText(text); }

 private:
  platform::SdlWindow& window;
};

}  // namespace sparescope::app
