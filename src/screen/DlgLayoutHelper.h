#pragma once
// Lays out a dialog built from a title, labelled text rows, a message, a drop-down, up to five
// selectors, an input and a row of buttons, from the top down, in units of the control height
// h and the font size f; when created and again on "ScreenResolutionChanged" (attach receiver
// to the dialog's node).
//
// Every element is optional; rtLabel and rtText are paired by index (the shorter list counts).

#include "screen/LayoutTarget.h"

#include "platform/frame/Component.h"
#include "platform/message/Receiver.h"

#include <string>
#include <vector>

namespace sparescope::screen {

class DlgLayoutHelper : public platform::Component {
 public:
  // name: the dialog node's name, used in log lines.
  explicit DlgLayoutHelper(std::string name = "Dialog");

  LayoutTarget* rtWindow = nullptr;
  LayoutTarget* rtTitle = nullptr;
  std::vector<LayoutTarget*> rtLabel;
  std::vector<LayoutTarget*> rtText;
  std::vector<LayoutTarget*> rtButtons;
  LayoutTarget* rtMessage = nullptr;
  LayoutTarget* rtDropdown = nullptr;
  LayoutTarget* rtDropdownTemplate = nullptr;
  LayoutTarget* rtDropdownContentItem = nullptr;
  LayoutTarget* rtMenu = nullptr;
  LayoutTarget* rtMenu2 = nullptr;
  LayoutTarget* rtMenu3 = nullptr;
  LayoutTarget* rtMenu4 = nullptr;
  LayoutTarget* rtMenu5 = nullptr;
  LayoutTarget* rtInput = nullptr;
  LayoutTarget* inputPlaceholder = nullptr;
  LayoutTarget* inputText = nullptr;
  LayoutTarget* inputField = nullptr;

  // Computed by Layout().
  float ctlHeight = 0.0f;
  float fontSize = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  float windowWidth = 0.0f;

  // Handles "ScreenResolutionChanged".
  platform::Receiver receiver;

  void Awake() override { Layout(); }
  std::string_view Name() const override { return "DlgLayoutHelper"; }

  // The dialog's height in control heights for the elements it has.
  int HeightInControls() const;
  void Layout();

 private:
  void LayoutInput();

  std::string dialogName;
};

}  // namespace sparescope::screen
