#pragma once
// Drives a Ui without a window: builds per-frame Input snapshots from injected raw events
// (the same events the window layer produces, top-left origin) and runs HandleInput and
// BuildFrame for each frame. Widgets are addressed by name or path; a pointer action goes to
// the centre of the widget's rectangle (or of a part of it), through hit-testing like real
// input, so a widget covered by another, hidden or not interactable does not get it.

#include "platform/frame/Input.h"
#include "platform/frame/InputEvent.h"
#include "platform/ui/Ui.h"

#include <string>
#include <string_view>
#include <vector>

namespace sparescope::platform {

class UiTestDriver {
 public:
  // The view is width x height pixels; each frame lasts secondsPerFrame.
  UiTestDriver(Ui& ui, int width, int height, double secondsPerFrame = 1.0 / 60.0);

  // Runs one frame with these events.
  void Step(const std::vector<InputEvent>& events = {});
  // Runs frames with no events for at least seconds.
  void Wait(double seconds);

  // The widget by name, else by path ("Window/Message"); null when neither finds one.
  Widget* Resolve(std::string_view nameOrPath);

  // Moves the pointer to point (UI coordinates) and presses and releases the left button in
  // two frames. Returns whether the topmost widget there is the target or inside it (the
  // click is injected either way, as a user's would be).
  bool ClickAt(glm::vec2 point, const Widget* target = nullptr);
  // Clicks the centre of the named widget; false when it is missing or covered there.
  bool Click(std::string_view nameOrPath);
  // Clicks a field, then types text (one text event) and lets the editor take it.
  bool Type(std::string_view nameOrPath, const std::string& text);
  // Presses and releases a key (two frames).
  void PressKey(Key key);
  // Wheel steps over the named widget (positive: up).
  bool Scroll(std::string_view nameOrPath, float steps);
  // Drags with the left button from one point to another in several frames, and holds the
  // pointer still for a moment before letting go (no fling).
  void Drag(glm::vec2 from, glm::vec2 to, int steps = 6);
  // The same drag let go while still moving: a scroll view flings on.
  void Fling(glm::vec2 from, glm::vec2 to, int steps = 6);
  // Opens a drop-down and clicks its option index.
  bool PickOption(std::string_view nameOrPath, int index);
  // Clicks the expander of the tree item whose data is data.
  bool ToggleTreeItem(std::string_view treeNameOrPath, std::string_view data);
  // Clicks the row of the tree item whose data is data.
  bool ClickTreeItem(std::string_view treeNameOrPath, std::string_view data);

  const Input& GetInput() const { return input; }
  double Now() const { return now; }

 private:
  glm::vec2 ToRaw(glm::vec2 point) const;
  Ui& ui;
  Input input;
  int width;
  int height;
  double secondsPerFrame;
  double now = 0.0;
};

}  // namespace sparescope::platform
