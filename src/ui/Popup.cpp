#include "ui/Popup.h"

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
  switch (gui.GetTypeForControl(controlId)) {
    case GuiEventType::MouseUp:
      done = showList;
      break;
    case GuiEventType::MouseDown:
      if (event.button == platform::MouseButton::Right && position.Contains(event.mousePosition)) {
        gui.SetHotControl(controlId);
        showList = true;
      } else if (event.button == platform::MouseButton::Left) {
        listEntry = -1;
      }
      break;
    default:
      break;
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
  const float entry = listContent.empty() ? 0.0f : listStyle.CalcHeight(listContent.front(), 1.0f);
  const float height = entry * static_cast<float>(listContent.size());
  return {position.x, position.Top() - height, position.width, height};
}

}  // namespace sparescope::ui
