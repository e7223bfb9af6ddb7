#pragma once
// What the UI asks of the platform it runs on, without linking it: text input (the on-screen
// keyboard on phones, the input method on desktops) and the system clipboard. The application
// implements it over its window (SdlWindow); without one the UI keeps a clipboard of its own
// and starts no text input.

#include "platform/ui/UiTypes.h"

#include <string>

namespace sparescope::platform {

// The keyboard a field asks for (phones show digits for Number, the at sign for Email, and
// no suggestions for Password).
enum class KeyboardKind { Text, Number, Email, Password };

class UiPlatform {
 public:
  virtual ~UiPlatform() = default;
  // A field took the focus: text input starts (again, when the kind changed) with the
  // field's rectangle in pixels from the view's top left.
  virtual void StartTextInput(KeyboardKind kind, const UiRect& area) = 0;
  // No field has the focus any more.
  virtual void StopTextInput() = 0;
  virtual std::string ClipboardText() = 0;
  virtual void SetClipboardText(const std::string& text) = 0;
};

}  // namespace sparescope::platform
