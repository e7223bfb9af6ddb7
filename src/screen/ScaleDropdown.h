#pragma once
// A simpler cycling selector: a text between a previous and a next arrow, stepping through
// fixed texts without notifying anyone. Its screen was designed for a control height of 30
// pixels, so when created the panel's and arrows' sizes and the arrows' positions are scaled
// by h / 30.

#include "screen/LayoutTarget.h"

#include "platform/frame/Component.h"

#include <string>
#include <vector>

namespace sparescope::screen {

class ScaleDropdown : public platform::Component {
 public:
  static constexpr float DESIGNED_CONTROL_HEIGHT = 30.0f;

  LayoutTarget* rtMenuPanel = nullptr;
  LayoutTarget* rtMenuPrev = nullptr;
  LayoutTarget* rtMenuNext = nullptr;
  LayoutTarget* txtMenuText = nullptr;
  std::vector<std::string> menuItems{"MatCap", "Legacy", "Physical Based"};
  int menuItemIdx = 0;

  void Awake() override { Init(); }
  std::string_view Name() const override { return "ScaleDropdown"; }

  // Shows (and logs) the entry and scales the designed sizes; run once.
  void Init();
  // One entry back / on, wrapping at both ends, and shows it.
  void Prev();
  void Next();

 private:
  void ShowText(bool log);
};

// The parts of a drop-down list that a screen definition names; it has no behaviour.
struct DropdownLayout {
  LayoutTarget* rtDropdown = nullptr;
  LayoutTarget* rtDropdownContent = nullptr;
  LayoutTarget* rtDropdownContentItem = nullptr;
};

}  // namespace sparescope::screen
