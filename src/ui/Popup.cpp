/*
 * Runs a drop-down list inside immediate-mode GUI passes: a call first handles the current event,
 * then draws the button and, while the list is open, its entries. The open flag and the choice
 * live in the caller's variables, while a pending long press is kept by the Gui under the
 * control's id.
 */
#include "ui/Popup.h"

#include <cmath>

namespace sparescope::ui {

const int Popup::popupListHash = Gui::HashOf("PopupList");

bool Popup::List(Gui& gui, const platform::UiRect& position, bool& showList, int& listEntry,
                 const std::string& buttonContent, const std::vector<std::string>& listContent,
                 const GuiStyle& listStyle) {
  return List(gui, position, showList, listEntry, buttonContent, listContent, gui.Skin().button,
              gui.Skin().box, listStyle);
}

bool Popup::List(Gui& gui, const platform::UiRect& position, bool& showList, int& listEntry,
                 const std::string& buttonContent, const std::vector<std::string>& listContent,
                 const GuiStyle& buttonStyle, const GuiStyle& boxStyle, const GuiStyle& listStyle) {
  const int controlId = gui.GetControlId(popupListHash);
  const GuiEvent& event = gui.Current();
  bool done = false;
  GuiLongPress& longPress = gui.LongPressOf(controlId);
  const GuiEventType type = gui.GetTypeForControl(controlId);
  switch (type) {
    case GuiEventType::MouseUp:
      // Only notes that the list was open. Clearing showList here would skip the grid below in
      // this pass, and the release could not choose an entry.
      done = showList;
      longPress.armed = false;
      break;
    case GuiEventType::MouseDown:
      if (event.button == platform::MouseButton::Right && position.Contains(event.mousePosition)) {
        gui.SetHotControl(controlId);
        showList = true;
      } else if (event.button == platform::MouseButton::Left) {
        listEntry = -1;
        // A touch screen has no right button: holding the press opens the list as well.
        longPress.armed = !showList && position.Contains(event.mousePosition);
        longPress.since = event.time;
        longPress.at = event.mousePosition;
      }
      break;
    default:
      break;
  }
  // The hold is timed in repaint passes. A pointer moved by (6, 8) is exactly 10 pixels away and
  // still counts as held; going further or letting go disarms the press.
  if (longPress.armed && type == GuiEventType::Repaint) {
    const glm::vec2 moved = event.mousePosition - longPress.at;
    if (!event.leftHeld || std::hypot(moved.x, moved.y) > LONG_PRESS_SLOP) {
      longPress.armed = false;
    } else if (event.time - longPress.since >= LONG_PRESS_SECONDS) {
      longPress.armed = false;
      gui.SetHotControl(controlId);
      showList = true;
    }
  }

  gui.Label(position, buttonContent, buttonStyle);
  if (showList && !listContent.empty()) {
    const platform::UiRect listRect = ListRect(position, listContent, listStyle);
    gui.Box(listRect, {}, boxStyle);
    listEntry = gui.SelectionGrid(listRect, listEntry, listContent, 1, listStyle, controlId);
  }
  if (done) {
    showList = false;
  }
  return done;
}

platform::UiRect Popup::ListRect(const platform::UiRect& position,
                                 const std::vector<std::string>& listContent,
                                 const GuiStyle& listStyle) {
  // The first entry's height stands for all rows. Three entries of height 20 below a top edge at
  // 100 give a height of 60 and y = 40.
  const float entry = listContent.empty() ? 0.0f : listStyle.CalcHeight(listContent.front(), 1.0f);
  const float height = entry * static_cast<float>(listContent.size());
  return {position.x, position.Top() - height, position.width, height};
}

}  // namespace sparescope::ui
