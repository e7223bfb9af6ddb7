/*
 * Plays a user's pointer, wheel, key and text actions into a Ui, frame by frame on a clock of its
 * own. Each action is turned into raw events and passed through Step, which advances the clock,
 * takes the input snapshot, lets the Ui handle it and builds the frame. Actions on widgets resolve
 * the name first and aim at a rectangle from the current layout, so the layout is refreshed before
 * rectangles are read. The Ui is held by reference and has to outlive the driver.
 */
#include "platform/ui/UiTestDriver.h"

#include "platform/ui/TreeView.h"

namespace sparescope::platform {

UiTestDriver::UiTestDriver(Ui& ui, int width, int height, double secondsPerFrame)
    : ui(ui), width(width), height(height), secondsPerFrame(secondsPerFrame) {
  input.SetViewSize(width, height);
  ui.SetViewSize(width, height);
  ui.RefreshLayout();
}

// The clock moves before the snapshot is taken, so the first frame is at secondsPerFrame, not at
// 0. BuildFrame comes last and so shows what the events changed.
void UiTestDriver::Step(const std::vector<InputEvent>& events) {
  now += secondsPerFrame;
  input.BeginFrame(now, events);
  ui.SetViewSize(width, height);
  ui.HandleInput(input, secondsPerFrame);
  ui.BuildFrame();
}

void UiTestDriver::Wait(double seconds) {
  const double end = now + seconds;
  while (now < end) {
    Step();
  }
}

Widget* UiTestDriver::Resolve(std::string_view nameOrPath) {
  // Automation names ("cart/row/0/amount") first, then widget names and paths.
  if (Widget* found = ui.FindAutomation(nameOrPath)) {
    return found;
  }
  if (Widget* found = ui.Find(nameOrPath)) {
    return found;
  }
  return ui.FindPath(nameOrPath);
}

// Events count y from the top row and widgets from the bottom: in a view 600 high, UI y 0 becomes
// raw y 599.
glm::vec2 UiTestDriver::ToRaw(glm::vec2 point) const {
  return UiToTopLeft(point, static_cast<float>(height));
}

// The hit test runs before the events, because the click itself may move, hide or remove widgets.
// Without a target the result is true.
bool UiTestDriver::ClickAt(glm::vec2 point, const Widget* target) {
  ui.RefreshLayout();
  bool reached = true;
  if (target) {
    reached = false;
    // Climbs from the topmost widget to the root, so a hit on a child of the target, such as a
    // label in a button, counts as reaching it.
    for (const Widget* w = ui.HitTest(point); w; w = w->Parent()) {
      if (w == target) {
        reached = true;
        break;
      }
    }
  }
  const glm::vec2 raw = ToRaw(point);
  Step({MouseMoveEvent{raw.x, raw.y}, MouseButtonEvent{MouseButton::Left, true, raw.x, raw.y}});
  Step({MouseButtonEvent{MouseButton::Left, false, raw.x, raw.y}});
  return reached;
}

bool UiTestDriver::Click(std::string_view nameOrPath) {
  ui.RefreshLayout();
  Widget* widget = Resolve(nameOrPath);
  if (!widget) {
    return false;
  }
  return ClickAt(widget->Rect().Center(), widget);
}

// A covered field gives false and no text is sent, but the click has already been played.
bool UiTestDriver::Type(std::string_view nameOrPath, const std::string& text) {
  if (!Click(nameOrPath)) {
    return false;
  }
  Step();  // the editor takes the focus in the frame after the click
  Step({TextEvent{text}});
  Step();
  return true;
}

void UiTestDriver::PressKey(Key key) {
  Step({KeyEvent{key, true, false}});
  Step({KeyEvent{key, false, false}});
}

// The move goes in the same frame as the wheel, so the pointer is over the widget when the wheel
// is handled. True means only that the widget was found; being covered is not checked.
bool UiTestDriver::Scroll(std::string_view nameOrPath, float steps) {
  ui.RefreshLayout();
  Widget* widget = Resolve(nameOrPath);
  if (!widget) {
    return false;
  }
  const glm::vec2 raw = ToRaw(widget->Rect().Center());
  Step({MouseMoveEvent{raw.x, raw.y}, MouseWheelEvent{0.0f, steps}});
  return true;
}

void UiTestDriver::Drag(glm::vec2 from, glm::vec2 to, int steps) {
  const glm::vec2 start = ToRaw(from);
  Step({MouseMoveEvent{start.x, start.y},
        MouseButtonEvent{MouseButton::Left, true, start.x, start.y}});
  for (int i = 1; i <= steps; ++i) {
    // The cast keeps the division fractional; whole-number division would give 0 until the last
    // step. From x 0 to 60 in 6 steps the pointer stops at 10, 20 and so on to 60.
    const glm::vec2 p = ToRaw(from + (to - from) * (static_cast<float>(i) / steps));
    Step({MouseMoveEvent{p.x, p.y}});
  }
  // Held still before the release, so a scroll view stays where the drag put it.
  Wait(0.1);
  const glm::vec2 end = ToRaw(to);
  Step({MouseButtonEvent{MouseButton::Left, false, end.x, end.y}});
}

// Has no wait before the release, unlike Drag, so the pointer's last movement is still fresh when
// the button goes up.
void UiTestDriver::Fling(glm::vec2 from, glm::vec2 to, int steps) {
  const glm::vec2 start = ToRaw(from);
  Step({MouseMoveEvent{start.x, start.y},
        MouseButtonEvent{MouseButton::Left, true, start.x, start.y}});
  for (int i = 1; i <= steps; ++i) {
    const glm::vec2 p = ToRaw(from + (to - from) * (static_cast<float>(i) / steps));
    Step({MouseMoveEvent{p.x, p.y}});
  }
  const glm::vec2 end = ToRaw(to);
  Step({MouseButtonEvent{MouseButton::Left, false, end.x, end.y}});
}

bool UiTestDriver::PickOption(std::string_view nameOrPath, int index) {
  Widget* widget = Resolve(nameOrPath);
  Dropdown* dropdown = widget ? widget->As<Dropdown>() : nullptr;
  if (!dropdown || index < 0 || index >= static_cast<int>(dropdown->Options().size())) {
    return false;
  }
  // The list has to be open after this click, or there is no option to aim at.
  if (!Click(nameOrPath) || !dropdown->IsOpen()) {
    return false;
  }
  // The list has just opened, so the layout is refreshed first; the option is then scrolled to
  // before its rectangle is read.
  ui.RefreshLayout();
  dropdown->ScrollToOption(static_cast<std::size_t>(index));
  return ClickAt(dropdown->ItemRect(static_cast<std::size_t>(index)).Center(), dropdown);
}

bool UiTestDriver::ToggleTreeItem(std::string_view treeNameOrPath, std::string_view data) {
  ui.RefreshLayout();
  Widget* widget = Resolve(treeNameOrPath);
  TreeView* tree = widget ? widget->As<TreeView>() : nullptr;
  TreeItem* item = tree ? tree->FindByData(data) : nullptr;
  // An item without a row has nothing to click. The tree is not scrolled here to bring a row into
  // view.
  if (!item || tree->RowOf(*item) < 0) {
    return false;
  }
  return ClickAt(tree->ExpanderRect(*item).Center(), tree);
}

bool UiTestDriver::ClickTreeItem(std::string_view treeNameOrPath, std::string_view data) {
  ui.RefreshLayout();
  Widget* widget = Resolve(treeNameOrPath);
  TreeView* tree = widget ? widget->As<TreeView>() : nullptr;
  TreeItem* item = tree ? tree->FindByData(data) : nullptr;
  if (!item || tree->RowOf(*item) < 0) {
    return false;
  }
  // Aims at three quarters of the row's width and half its height: a row at x 10 and 200 wide is
  // clicked at x 160.
  const UiRect row = tree->RowRect(tree->RowOf(*item));
  return ClickAt({row.x + 0.75f * row.width, row.y + 0.5f * row.height}, tree);
}

}  // namespace sparescope::platform
