/*
 * Steps an index through a list of texts and shows the entry it points to. Init shows the starting
 * entry and sizes the elements from ScreenInfo, while Prev and Next only move the index and leave
 * the range check and the display to ShowText.
 */
#include "screen/ScaleDropdown.h"

#include "platform/log/Log.h"
#include "screen/ScreenInfo.h"

namespace sparescope::screen {

namespace {

void Scale(LayoutTarget* target, float factor, bool position) {
  if (!target) {
    return;
  }
  LayoutRect layout = target->GetLayout();
  layout.sizeDelta *= factor;
  if (position) {
    layout.anchoredPosition *= factor;
  }
  target->SetLayout(layout);
}

}  // namespace

void ScaleDropdown::Init() {
  ShowText(true);
  // The factor multiplies the current layout, so a second run would scale again: at a control
  // height of 45 it is 1.5, and two runs would give 2.25.
  const float s = ScreenInfo::GetCtlHeight() / DESIGNED_CONTROL_HEIGHT;
  Scale(rtMenuPanel, s, false);
  Scale(rtMenuPrev, s, true);
  Scale(rtMenuNext, s, true);
  SetFontSize(txtMenuText, static_cast<float>(ScreenInfo::GetFontSize()));
}

void ScaleDropdown::Prev() {
  const auto count = static_cast<int>(menuItems.size());
  if (count == 0) {
    return;
  }
  // With 3 entries, 0 wraps to 2, and so does a start outside the list such as -1 or 7.
  menuItemIdx = menuItemIdx <= 0 || menuItemIdx > count ? count - 1 : menuItemIdx - 1;
  ShowText(false);
}

void ScaleDropdown::Next() {
  const auto count = static_cast<int>(menuItems.size());
  if (count == 0) {
    return;
  }
  menuItemIdx = menuItemIdx >= count - 1 ? 0 : menuItemIdx + 1;
  ShowText(false);
}

void ScaleDropdown::ShowText(bool log) {
  if (menuItemIdx < 0 || menuItemIdx >= static_cast<int>(menuItems.size())) {
    platform::Log::Warning("ScaleDropdown: index " + std::to_string(menuItemIdx) +
                           " is out of range (" + std::to_string(menuItems.size()) + " entries)");
    if (txtMenuText) {
      txtMenuText->SetText("");
    }
    return;
  }
  const std::string& item = menuItems[static_cast<std::size_t>(menuItemIdx)];
  if (log) {
    platform::Log::Info(item);
  }
  if (txtMenuText) {
    txtMenuText->SetText(item);
  }
}

}  // namespace sparescope::screen
