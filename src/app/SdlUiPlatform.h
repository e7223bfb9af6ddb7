#pragma once
// The UI's platform services over the SDL window: text input (the on-screen keyboard on
// phones, the input method's candidate list beside the field) and the system clipboard.
// SDL 2 has no choice of keyboard kind: the kind reaches this class, and SDL shows its one
// keyboard for every kind. On a touch screen each request and dismissal of the on-screen
// keyboard is also a log line ("On-screen keyboard requested for an email field",
// "On-screen keyboard dismissed"), so a desktop run of the phone's paths shows them.

#include "platform/log/Log.h"
#include "platform/ui/UiPlatform.h"
#include "platform/window/SdlWindow.h"

#include <cmath>
#include <string>

namespace sparescope::app {

class SdlUiPlatform : public platform::UiPlatform {
 public:
  explicit SdlUiPlatform(platform::SdlWindow& window, bool touchScreen = false)
      : window(window), touchScreen(touchScreen) {}

  void StartTextInput(platform::KeyboardKind kind, const platform::UiRect& area) override {
    if (touchScreen) {
      platform::Log::Info(std::string("On-screen keyboard requested for ") + KindName(kind) +
                          " field");
      keyboardShown = true;
    }
    window.SetTextInputArea(
        static_cast<int>(std::lround(area.x)), static_cast<int>(std::lround(area.y)),
        static_cast<int>(std::lround(area.width)), static_cast<int>(std::lround(area.height)));
    window.StartTextInput();
  }
  void StopTextInput() override {
    if (touchScreen && keyboardShown) {
      platform::Log::Info("On-screen keyboard dismissed");
      keyboardShown = false;
    }
    window.StopTextInput();
  }
  std::string ClipboardText() override { return window.ClipboardText(); }
  void SetClipboardText(const std::string& text) override { window.SetClipboardText(text); }

 private:
  static const char* KindName(platform::KeyboardKind kind) {
    switch (kind) {
      case platform::KeyboardKind::Number:
        return "a number";
      case platform::KeyboardKind::Email:
        return "an email";
      case platform::KeyboardKind::Password:
        return "a password";
      case platform::KeyboardKind::Text:
        break;
    }
    return "a text";
  }

  platform::SdlWindow& window;
  bool touchScreen = false;
  bool keyboardShown = false;
};

}  // namespace sparescope::app
