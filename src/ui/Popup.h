#pragma once
// An immediate-mode drop-down list (Gui.h), called in every GUI pass: a button text in
// position; a right mouse press inside it opens the list and takes the mouse, and so does a
// left press (or a touch) held still on it for LONG_PRESS_SECONDS; a left press anywhere
// clears the choice (listEntry -1), and the next mouse release closes the list and chooses
// the entry under the pointer. The open list is one column of listContent over the
// button, its top on the button's top edge, as wide as the button and n entries of the list
// style's height high.
//
//   bool shown = false;
//   int entry = 0;
//   if (Popup::List(gui, rect, shown, entry, "Shader", {"MatCap", "Legacy"}, listStyle)) {
//     // the list was open and has just been closed; entry is the choice (-1: none)
//   }

#include "ui/Gui.h"

#include <string>
#include <vector>

namespace sparescope::ui {

class Popup {
 public:
  // The control identity key of every popup list.
  static const int popupListHash;
  // A left press held this long, moving at most LONG_PRESS_SLOP pixels, opens the list.
  static constexpr double LONG_PRESS_SECONDS = 0.5;
  static constexpr float LONG_PRESS_SLOP = 10.0f;

  // Returns true in the pass in which an open list is closed by a mouse release. showList and
  // listEntry are the caller's state, kept between passes. With no entries the list opens
  // and closes but shows nothing. The short form draws the button with the skin's "button"
  // style and the list's frame with its "box" style.
  static bool List(Gui& gui, const platform::UiRect& position, bool& showList, int& listEntry,
                   const std::string& buttonContent, const std::vector<std::string>& listContent,
                   const GuiStyle& listStyle);
  static bool List(Gui& gui, const platform::UiRect& position, bool& showList, int& listEntry,
                   const std::string& buttonContent, const std::vector<std::string>& listContent,
                   const GuiStyle& buttonStyle, const GuiStyle& boxStyle,
                   const GuiStyle& listStyle);
  // The rectangle of the open list for a button at position.
  static platform::UiRect ListRect(const platform::UiRect& position,
                                   const std::vector<std::string>& listContent,
                                   const GuiStyle& listStyle);
};

}  // namespace sparescope::ui
