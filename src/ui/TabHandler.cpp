/*
 * Polls the keyboard once per frame to move the input focus along a list or to flip a canvas's
 * visibility.
 */
#include "ui/TabHandler.h"

#include "platform/frame/FrameLoop.h"

namespace sparescope::ui {

using platform::Key;

void TabHandler::Update() {
  if (inputFields.empty()) {
    return;
  }
  const auto count = static_cast<int>(inputFields.size());
  const platform::Input& input = Loop().GetInput();
  // Tested before plain Tab, which would otherwise also match and move forward.
  if (input.ShiftHeld() && input.KeyPressed(Key::Tab)) {
    activeId = activeId - 1 < 0 ? count - 1 : activeId - 1;
  } else if (input.KeyPressed(Key::Tab) || input.KeyPressed(Key::Return) ||
             input.KeyPressed(Key::KeypadEnter)) {
    // The double remainder copes with a negative activeId: with three fields, -5 becomes -4, then
    // -1, then 2.
    activeId = ((activeId + 1) % count + count) % count;
  } else {
    return;
  }
  // activeId may have been set from outside to something the list no longer holds.
  if (activeId < 0 || activeId >= count) {
    activeId = 0;
  }
  ui.Focus(inputFields[static_cast<std::size_t>(activeId)]);
}

void ToggleCanvas::Update() {
  const platform::Input& input = Loop().GetInput();
  if (canvas && input.KeyHeld(Key::LeftAlt) && input.KeyPressed(Key::C)) {
    canvas->SetVisible(!canvas->Visible());
  }
}

}  // namespace sparescope::ui
