#pragma once
// The screens' dialogs, built one way: a window with a bold title, then, by shape, labelled
// text rows, a message, a drop-down, selectors or an input, and a row of buttons. The viewer's
// message window and confirmation and every dialog shape of the gallery come from here, so the
// gallery shows the dialogs the screens draw.
//
// The dialog layout (screen::DlgLayoutHelper) gives every part its size, position and font
// size; DialogLayout then places the parts on those numbers through their pivots, so that
//   - the title keeps its band at the top of the window;
//   - the buttons sit half a control height above the window's lower edge, their row
//     centred whatever the count;
//   - the parts between (rows, message, drop-down, selectors, input) move down as one block,
//     at least half a control height below the title's band, and centred between the band and
//     the buttons where there is room;
//   - a message too long for its box is drawn smaller (TextStyle::shrinkToFit).

#include "screen/DlgLayoutHelper.h"
#include "screen/WidgetTargets.h"

#include "platform/frame/Component.h"
#include "platform/message/Receiver.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Inputs.h"
#include "platform/ui/Label.h"
#include "platform/ui/Widget.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::app {

struct DialogButton {
  std::string name;  // the widget's name ("OK", "Cancel")
  std::string text;
  bool primary = false;           // filled with the accent colour
  std::function<void()> onClick;  // may be empty
};

// A labelled text row: the caption above a field showing the value.
struct DialogRow {
  std::string caption;
  std::string value;
};

struct DialogContent {
  std::string name;   // the dialog's name in log lines
  std::string title;  // drawn bold
  std::vector<DialogRow> rows;
  std::optional<std::string> message;  // a message box (its text may be changed later)
  std::optional<std::vector<std::string>> dropdown;  // a drop-down with these options
  int dropdownValue = 0;                             // the option chosen at first
  // Selector panels (a previous and a next arrow around a text): the layout knows two or five.
  int selectors = 0;
  bool input = false;  // a text field (the layout fills in the sender's mail address)
  std::vector<DialogButton> buttons;

  // The message window: title, message and one button.
  static DialogContent Message(std::string name, std::string title, std::string text,
                               DialogButton ok);
  // The confirmation: title, question, and the button that confirms before the one that
  // cancels.
  static DialogContent Confirmation(std::string name, std::string title, std::string question,
                                    DialogButton ok, DialogButton cancel);
  // Title, a text field and buttons.
  static DialogContent Input(std::string name, std::string title,
                             std::vector<DialogButton> buttons);
  // Title, a drop-down with options (chosen the one at value) and buttons.
  static DialogContent Dropdown(std::string name, std::string title,
                                std::vector<std::string> options, int value,
                                std::vector<DialogButton> buttons);
};

// Lays a built dialog out when added to the frame loop and again on "ScreenResolutionChanged"
// (attach receiver to the dialog's node): the dialog layout's numbers, then the placement
// described at the top of this file.
class DialogLayout final : public platform::Component {
 public:
  explicit DialogLayout(std::string name);

  screen::DlgLayoutHelper& Helper() { return helper; }
  const screen::DlgLayoutHelper& Helper() const { return helper; }

  platform::Receiver receiver;

  void Awake() override { Layout(); }
  std::string_view Name() const override { return "DialogLayout"; }
  void Layout();

 private:
  void Place();

  screen::DlgLayoutHelper helper;
};

// A selector panel: "Prev" and "Next" arrows at its ends and a "Text" label between them (a
// screen::MenuScaler sizes the arrows and sets the text).
struct DialogSelector {
  platform::Widget* panel = nullptr;
  platform::Button* prev = nullptr;
  platform::Button* next = nullptr;
  platform::Label* text = nullptr;
};

// The widgets of a built dialog, children of its window (by name: "Title", "Caption1" and
// "Row1" (its text "Value"), ..., "Message", "Dropdown", "Menu1", ..., "Input" (holding
// "InputField" and "Placeholder"), then the buttons by their names). Null or empty for the
// parts the dialog lacks.
struct Dialog {
  platform::Widget* window = nullptr;
  platform::Label* title = nullptr;
  std::vector<platform::Label*> rowValues;
  platform::Label* message = nullptr;
  platform::Dropdown* dropdown = nullptr;
  std::vector<DialogSelector> selectors;
  platform::InputField* input = nullptr;
  std::vector<platform::Button*> buttons;
  // Goes into the frame loop, which lays the dialog out at once.
  std::unique_ptr<DialogLayout> layout;
};

class DialogBuilder {
 public:
  // targets hands out the layout's adapters and must outlive the dialogs; controlHeight and
  // fontSize are the screen's (ScreenInfo) and size the parts that the layout does not.
  DialogBuilder(screen::WidgetTargets& targets, float controlHeight, float fontSize);

  // Builds content into window, which keeps its own anchors (the layout sets its size) and
  // gets the card look.
  Dialog Build(platform::Widget& window, const DialogContent& content) const;

 private:
  screen::WidgetTargets& targets;
  float h;
  float f;
};

}  // namespace sparescope::app
