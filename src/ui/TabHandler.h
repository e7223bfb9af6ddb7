#pragma once
// Keyboard helpers: TabHandler moves the keyboard focus through a list of input fields (Tab,
// Return and the keypad's Enter forward, Shift+Tab back, wrapping at both ends); ToggleCanvas
// switches the whole UI on and off with left Alt+C.

#include "platform/frame/Component.h"
#include "platform/ui/Ui.h"

#include <vector>

namespace sparescope::ui {

class TabHandler : public platform::Component {
 public:
  explicit TabHandler(platform::Ui& ui) : ui(ui) {}

  std::vector<platform::InputField*> inputFields;  // in focus order
  int activeId = 0;

  void Update() override;
  std::string_view Name() const override { return "TabHandler"; }

 private:
  platform::Ui& ui;
};

class ToggleCanvas : public platform::Component {
 public:
  explicit ToggleCanvas(platform::Widget* canvas = nullptr) : canvas(canvas) {}

  platform::Widget* canvas = nullptr;

  void Update() override;
  std::string_view Name() const override { return "ToggleCanvas"; }
};

}  // namespace sparescope::ui
