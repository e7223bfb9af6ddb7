/*
 * Plays a script of UI actions by turning each into input events, grouped into frames that
 * PollEvents hands out one per call. When the queue is empty and no wait is running, PollEvents
 * takes the next action and Start fills the queue or sets a wait. Waits are measured with the UI's
 * clock, so they do not depend on the frame rate. The first failure stores an error and ends the
 * script, after which window events pass through unfiltered.
 */
#include "platform/ui/ReplayPlayer.h"

#include "platform/log/Log.h"

#include <cmath>
#include <fstream>

namespace sparescope::platform {

namespace {

// Quiet frames after each action, so its effect is laid out before the next one.
constexpr int SETTLE_FRAMES = 2;
// Moves of a drag.
constexpr int DRAG_STEPS = 8;
// Seconds between the last press of one action and the first of the next, longer than the
// double-click interval: two clicks of a script are two single clicks.
constexpr double PRESS_GAP = 0.45;

// Walks up from the widget, so a hit on a child counts as a hit on its control. A null widget
// gives false.
bool IsSelfOrAncestor(const Widget* candidate, const Widget* widget) {
  for (const Widget* w = widget; w; w = w->Parent()) {
    if (w == candidate) {
      return true;
    }
  }
  return false;
}

// The window's other events, such as mouse, key and touch input, are dropped while the script
// runs, so they cannot disturb it.
bool PassesDuringReplay(const InputEvent& event) {
  return std::holds_alternative<QuitEvent>(event) || std::holds_alternative<ResizeEvent>(event) ||
         std::holds_alternative<FocusEvent>(event) || std::holds_alternative<LowMemoryEvent>(event);
}

// The wheel counts as a mouse action here, but Start does not treat it as a press.
bool IsMouseAction(ReplayVerb verb) {
  return verb == ReplayVerb::Click || verb == ReplayVerb::ClickAt ||
         verb == ReplayVerb::DoubleClick || verb == ReplayVerb::Drag || verb == ReplayVerb::Wheel;
}

bool IsTouchAction(ReplayVerb verb) {
  return verb == ReplayVerb::Tap || verb == ReplayVerb::TapAt || verb == ReplayVerb::DoubleTap ||
         verb == ReplayVerb::LongPress || verb == ReplayVerb::TouchDrag ||
         verb == ReplayVerb::Pinch;
}

std::vector<KeyEvent> ModifierKeys(unsigned modifiers, bool down) {
  std::vector<KeyEvent> keys;
  if (modifiers & MODIFIER_SHIFT) {
    keys.push_back({Key::LeftShift, down, false});
  }
  if (modifiers & MODIFIER_CTRL) {
    keys.push_back({Key::LeftCtrl, down, false});
  }
  if (modifiers & MODIFIER_ALT) {
    keys.push_back({Key::LeftAlt, down, false});
  }
  return keys;
}

// One line per shown widget with a text, depth first: its automation name (empty when it has
// none), a tab, and the text with backslashes, line breaks and tabs written as \\, \n, \t.
void WriteTexts(Widget& widget, std::ostream& out) {
  // Ends the whole branch: children of a hidden or fully transparent widget are not listed.
  if (!widget.EffectiveVisible() || widget.EffectiveAlpha() <= 0.0f) {
    return;
  }
  const std::string text = ReplayPlayer::TextOf(widget);
  // A widget without text or size gets no line of its own, but its children are still visited.
  if (!text.empty() && widget.Rect().width > 0.0f && widget.Rect().height > 0.0f) {
    out << widget.AutomationName() << '\t';
    for (const char c : text) {
      switch (c) {
        case '\\':
          out << "\\\\";
          break;
        case '\n':
          out << "\\n";
          break;
        case '\t':
          out << "\\t";
          break;
        default:
          out << c;
      }
    }
    out << '\n';
  }
  for (std::size_t i = 0; i < widget.ChildCount(); ++i) {
    WriteTexts(widget.Child(i), out);
  }
}

}  // namespace

ReplayPlayer::ReplayPlayer(Ui& ui, ReplayScript script, ReplayHost host, EventSource* window)
    : ui(ui), script(std::move(script)), host(std::move(host)), window(window) {
  // The parameter of the same name has been moved from, so the member must be asked. An empty
  // script is finished at once and lets the window's events through from the first call.
  finished = this->script.actions.empty();
}

// Gives the stored text, so the tags of a rich text label are included and a shortened text comes
// back in full. Other kinds of widget give an empty string, which WriteTexts takes as nothing to
// list.
std::string ReplayPlayer::TextOf(Widget& widget) {
  if (auto* label = widget.As<Label>()) {
    return label->Text();
  }
  if (auto* button = widget.As<Button>()) {
    return button->Text();
  }
  if (auto* field = widget.As<InputField>()) {
    return field->Text();
  }
  if (auto* dropdown = widget.As<Dropdown>()) {
    return dropdown->CaptionText();
  }
  if (auto* toggle = widget.As<Toggle>()) {
    return toggle->TextLabel().Text();
  }
  if (auto* radio = widget.As<RadioButton>()) {
    return radio->TextLabel().Text();
  }
  return {};
}

// Drops the queued frames and a pending finger lift as well, so nothing more of the script is
// sent. The error reads like "demo.txt:12: no control is named Save".
void ReplayPlayer::Fail(const ReplayAction& action, const std::string& message) {
  error = script.file + ":" + std::to_string(action.line) + ": " + message;
  Log::Error("Replay: " + *error);
  finished = true;
  frames.clear();
  pendingRelease.reset();
}

// Finds the pixel at which a control can be pressed. When there is none, Fail has already been
// called and the caller only has to stop.
std::optional<glm::vec2> ReplayPlayer::ControlPoint(const ReplayAction& action) {
  Widget* widget = ui.FindAutomation(action.name);
  if (!widget) {
    Fail(action, "no control is named " + action.name);
    return std::nullopt;
  }
  // Events handled since the last layout may have moved or resized the control, and both the size
  // check and the hit test need its current rectangle.
  ui.RefreshLayout();
  if (!widget->EffectiveVisible() || widget->EffectiveAlpha() <= 0.0f ||
      widget->Rect().width <= 0.0f || widget->Rect().height <= 0.0f) {
    Fail(action, action.name + " is not shown");
    return std::nullopt;
  }
  const glm::vec2 centre = widget->Rect().Center();
  Widget* hit = ui.HitTest(centre);
  // The hit may be the control itself or something inside it; anything else would take the press
  // in its place, so the action fails instead of pressing the wrong control.
  if (!IsSelfOrAncestor(widget, hit)) {
    Widget* named = Ui::NamedAncestor(hit);
    const std::string cover = named ? named->AutomationName()
                              : hit ? hit->Path()
                                    : std::string("nothing that takes input");
    Fail(action, action.name + " is covered by " + cover);
    return std::nullopt;
  }
  // Window events count y from the top, UI rectangles from the bottom.
  return UiToTopLeft(centre, static_cast<float>(ui.ViewHeight()));
}

// Turns one action into queued frames, a wait or an immediate check. False means that Fail was
// called; true may also mean that nothing was queued, as for a wait or a press that is held back.
bool ReplayPlayer::Start(const ReplayAction& action) {
  auto settle = [this] {
    for (int i = 0; i < SETTLE_FRAMES; ++i) {
      frames.emplace_back();
    }
  };
  auto click = [this](glm::vec2 p) {
    // The move comes first, so the pointer is already at the spot when the button goes down. The
    // release has a frame of its own, so press and release are seen one after the other.
    frames.push_back(
        {MouseMoveEvent{p.x, p.y}, MouseButtonEvent{MouseButton::Left, true, p.x, p.y}});
    frames.push_back({MouseButtonEvent{MouseButton::Left, false, p.x, p.y}});
  };
  auto tap = [this](glm::vec2 p) {
    frames.push_back({TouchEvent{1, TouchPhase::Began, p.x, p.y}});
    frames.push_back({TouchEvent{1, TouchPhase::Ended, p.x, p.y}});
  };
  if (touchOnly && IsMouseAction(action.verb)) {
    Fail(action, std::string(ReplayVerbName(action.verb)) +
                     " is a mouse action and this screen takes touch input only (tap, tap-at, "
                     "double-tap, long-press, touch-drag, pinch)");
    return false;
  }
  const bool presses = (IsMouseAction(action.verb) && action.verb != ReplayVerb::Wheel) ||
                       IsTouchAction(action.verb);
  if (presses && ui.Time() < nextPressAt) {
    // Held back until the gap has passed; the action starts again then.
    --next;
    waitUntil = nextPressAt;
    return true;
  }
  if (presses) {
    nextPressAt = ui.Time() + PRESS_GAP;
  }
  switch (action.verb) {
    case ReplayVerb::Click: {
      const auto p = ControlPoint(action);
      if (!p) {
        return false;
      }
      click(*p);
      break;
    }
    case ReplayVerb::Tap: {
      const auto p = ControlPoint(action);
      if (!p) {
        return false;
      }
      tap(*p);
      break;
    }
    case ReplayVerb::TapAt:
      tap(action.from);
      break;
    case ReplayVerb::DoubleTap:
    case ReplayVerb::LongPress: {
      // A given point is used as it is, without ControlPoint's checks for a shown and uncovered
      // control.
      const auto p = action.hasPoint ? std::optional<glm::vec2>(action.from) : ControlPoint(action);
      if (!p) {
        return false;
      }
      if (action.verb == ReplayVerb::DoubleTap) {
        // Both taps go out in four frames in a row, with no quiet frames or gap between them, so
        // they can count as a double tap.
        tap(*p);
        tap(*p);
        break;
      }
      frames.push_back({TouchEvent{1, TouchPhase::Began, p->x, p->y}});
      // The lift is kept out of the queue because it depends on time and not on a number of
      // frames. PollEvents queues it once releaseAt is reached.
      pendingRelease = std::vector<InputEvent>{TouchEvent{1, TouchPhase::Ended, p->x, p->y}};
      releaseAt = ui.Time() + LONG_PRESS_SECONDS;
      return true;  // settles after the lift
    }
    case ReplayVerb::TouchDrag: {
      const glm::vec2 a = action.from;
      const glm::vec2 b = action.to;
      frames.push_back({TouchEvent{1, TouchPhase::Began, a.x, a.y}});
      // From x = 0 to x = 80 the moves go to 10, 20 and so on up to 80. The last one reaches the
      // end point before the finger lifts there.
      for (int i = 1; i <= DRAG_STEPS; ++i) {
        const glm::vec2 p = a + (b - a) * (static_cast<float>(i) / DRAG_STEPS);
        frames.push_back({TouchEvent{1, TouchPhase::Moved, p.x, p.y}});
      }
      frames.push_back({TouchEvent{1, TouchPhase::Ended, b.x, b.y}});
      break;
    }
    case ReplayVerb::Pinch: {
      // The fingers move apart (or together) symmetrically about the pixel.
      const glm::vec2 axis = action.sideways ? glm::vec2(1.0f, 0.0f) : glm::vec2(0.0f, 1.0f);
      const glm::vec2 c = action.from;
      // Both fingers are placed half the span from the centre, which therefore stays put while the
      // span changes.
      auto fingers = [&](float span, TouchPhase phase) {
        const glm::vec2 a = c - axis * (span / 2.0f);
        const glm::vec2 b = c + axis * (span / 2.0f);
        return std::vector<InputEvent>{TouchEvent{1, phase, a.x, a.y},
                                       TouchEvent{2, phase, b.x, b.y}};
      };
      frames.push_back(fingers(PINCH_SPAN, TouchPhase::Began));
      for (int i = 1; i <= DRAG_STEPS; ++i) {
        const float t = static_cast<float>(i) / DRAG_STEPS;
        // The span grows or shrinks evenly: with a factor of 2 it is 1.5 times PINCH_SPAN at the
        // fourth of the eight moves and twice PINCH_SPAN at the last.
        frames.push_back(
            fingers(PINCH_SPAN * (1.0f + (action.factor - 1.0f) * t), TouchPhase::Moved));
      }
      frames.push_back(fingers(PINCH_SPAN * action.factor, TouchPhase::Ended));
      break;
    }
    case ReplayVerb::ClickAt:
      click(action.from);
      break;
    case ReplayVerb::DoubleClick:
      click(action.from);
      click(action.from);
      break;
    case ReplayVerb::Drag: {
      const glm::vec2 a = action.from;
      const glm::vec2 b = action.to;
      frames.push_back(
          {MouseMoveEvent{a.x, a.y}, MouseButtonEvent{MouseButton::Left, true, a.x, a.y}});
      for (int i = 1; i <= DRAG_STEPS; ++i) {
        const glm::vec2 p = a + (b - a) * (static_cast<float>(i) / DRAG_STEPS);
        frames.push_back({MouseMoveEvent{p.x, p.y}});
      }
      frames.push_back({MouseButtonEvent{MouseButton::Left, false, b.x, b.y}});
      break;
    }
    case ReplayVerb::Wheel:
      if (action.hasPoint) {
        frames.push_back(
            {MouseMoveEvent{action.from.x, action.from.y}, MouseWheelEvent{0.0f, action.steps}});
      } else {
        // Without a point the wheel turns wherever the pointer was left.
        frames.push_back({MouseWheelEvent{0.0f, action.steps}});
      }
      break;
    case ReplayVerb::Key: {
      // Modifiers go down before the key and come up after it, so they are held for the whole key
      // press.
      std::vector<InputEvent> down;
      for (const KeyEvent& key : ModifierKeys(action.modifiers, true)) {
        down.emplace_back(key);
      }
      down.emplace_back(KeyEvent{action.key, true, false});
      frames.push_back(std::move(down));
      std::vector<InputEvent> up{KeyEvent{action.key, false, false}};
      for (const KeyEvent& key : ModifierKeys(action.modifiers, false)) {
        up.emplace_back(key);
      }
      frames.push_back(std::move(up));
      break;
    }
    case ReplayVerb::Type:
      frames.push_back({TextEvent{action.text}});
      break;
    case ReplayVerb::Wait:
      waitUntil = ui.Time() + action.seconds;
      // Returns without quiet frames, since the wait itself lets frames pass.
      return true;
    case ReplayVerb::WaitReady:
      waitingReady = true;
      readyDeadline = ui.Time() + host.readyTimeout;
      return true;
    case ReplayVerb::Screenshot: {
      ui.RefreshLayout();
      // A host without a screenshot function fails the action too, so a script cannot pass without
      // its pictures.
      if (!host.screenshot || !host.screenshot(action.text)) {
        Fail(action, "the screenshot " + action.text + " could not be written");
        return false;
      }
      Log::Info("Replay: took screenshot to: " + action.text);
      break;
    }
    case ReplayVerb::Texts: {
      ui.RefreshLayout();
      std::ofstream out(action.text, std::ios::binary | std::ios::trunc);
      WriteTexts(ui.Root(), out);
      // Closed before the check, because buffered text may only be written now and a full disk
      // would show up here. A file that could not be opened fails the same check.
      out.close();
      if (!out) {
        Fail(action, "the texts could not be written to " + action.text);
        return false;
      }
      break;
    }
    case ReplayVerb::ExpectText: {
      Widget* widget = ui.FindAutomation(action.name);
      if (!widget) {
        Fail(action, "no control is named " + action.name);
        return false;
      }
      // The comparison is exact, including case, spaces and tags. The control need not be visible,
      // unlike for a click.
      const std::string shown = TextOf(*widget);
      if (shown != action.text) {
        Fail(action, action.name + " shows \"" + shown + "\", not \"" + action.text + "\"");
        return false;
      }
      break;
    }
    case ReplayVerb::Quit:
      frames.push_back({QuitEvent{}});
      break;
  }
  // Reached by the actions that end in break; those that wait have returned above.
  settle();
  return true;
}

// Called for the events of one frame: first come those of the window that may pass, then at most
// one queued frame of the script.
void ReplayPlayer::PollEvents(std::vector<InputEvent>& out) {
  std::vector<InputEvent> fromWindow;
  if (window) {
    // Polled even while the script runs, so that closing or resizing the window still works.
    window->PollEvents(fromWindow);
  }
  for (InputEvent& event : fromWindow) {
    if (finished || PassesDuringReplay(event)) {
      out.push_back(std::move(event));
    }
  }
  if (finished && frames.empty()) {
    return;
  }
  // Waits hold the next action back; an action's frames go out one per frame.
  while (frames.empty() && !finished) {
    // The lift comes before all other waits and actions, so no new action starts while the finger
    // is down.
    if (pendingRelease) {
      if (ui.Time() < releaseAt) {
        return;  // the finger stays down
      }
      frames.push_back(std::move(*pendingRelease));
      pendingRelease.reset();
      for (int i = 0; i < SETTLE_FRAMES; ++i) {
        frames.emplace_back();
      }
      break;
    }
    // A negative value means that no wait is set.
    if (waitUntil >= 0.0) {
      if (ui.Time() < waitUntil) {
        return;
      }
      waitUntil = -1.0;
    }
    if (waitingReady) {
      // Asked once per call until it says yes; a host without a ready function counts as ready.
      // The deadline is looked at only after a no, so a screen that gets ready late but before the
      // next call still passes.
      if (!(host.ready ? host.ready() : true)) {
        if (ui.Time() > readyDeadline) {
          waitingReady = false;
          // next already points past the waiting action, so the one before it is named in the
          // error.
          Fail(script.actions[next - 1], "the screen was not ready after " +
                                             std::to_string(static_cast<int>(host.readyTimeout)) +
                                             " s");
        }
        return;
      }
      waitingReady = false;
    }
    // Checked only after the waits above, so a wait at the end of the script is still kept in
    // full.
    if (next >= script.actions.size()) {
      finished = true;
      break;
    }
    // Advanced before Start, which steps it back for a press that is held back. An action that
    // queues nothing sends the loop round again, where the wait it has set is checked in the same
    // call.
    const ReplayAction& action = script.actions[next++];
    if (!Start(action)) {
      return;
    }
  }
  if (!frames.empty()) {
    // An empty frame adds no events but still uses up a call, which is how the quiet frames after
    // an action pass.
    for (InputEvent& event : frames.front()) {
      out.push_back(std::move(event));
    }
    frames.pop_front();
  }
}

}  // namespace sparescope::platform
