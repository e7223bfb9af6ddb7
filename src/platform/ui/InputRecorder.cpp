/*
 * Turns the window's events into replay lines while handing them on. PollEvents fetches a batch
 * and shows each new event to Observe before the caller gets it, so the control names and the
 * focus looked up are those from before the event acts. A click and typed text are held back,
 * because a second click or more text may still join them. At most one of the two is held at a
 * time, since each flushes the other before it starts. Write turns finished actions into lines,
 * and works without an open file.
 */
#include "platform/ui/InputRecorder.h"

#include "platform/log/Log.h"

#include <cmath>

namespace sparescope::platform {

namespace {

// Pixels a press may move and still be a click.
constexpr float CLICK_SLOP = 6.0f;
// Seconds and pixels within which two clicks make a double click (as Input counts them).
constexpr double DOUBLE_CLICK_SECONDS = 0.35;
constexpr float DOUBLE_CLICK_PIXELS = 40.0f;
// A pause at least this long is written as a wait.
constexpr double MIN_WAIT = 0.25;

unsigned ModifierOf(Key key) {
  switch (key) {
    case Key::LeftShift:
    case Key::RightShift:
      return MODIFIER_SHIFT;
    case Key::LeftCtrl:
    case Key::RightCtrl:
      return MODIFIER_CTRL;
    case Key::LeftAlt:
    case Key::RightAlt:
      return MODIFIER_ALT;
    default:
      return 0;
  }
}

// Keys whose typing arrives as text as well.
bool TypesText(Key key) {
  // Relies on the enum keeping letters and digits in one run from A to Digit9: a key inserted
  // between them would count as typing.
  const int k = static_cast<int>(key);
  return (k >= static_cast<int>(Key::A) && k <= static_cast<int>(Key::Digit9)) || key == Key::Space;
}

}  // namespace

InputRecorder::InputRecorder(Ui& ui, EventSource* window) : ui(ui), window(window) {}

InputRecorder::~InputRecorder() {
  Close();
}

bool InputRecorder::Open(const std::filesystem::path& path) {
  // Binary mode keeps each line ending a single newline on every platform.
  file.open(path, std::ios::binary | std::ios::trunc);
  if (!file) {
    Log::Error("Record: cannot write " + path.string());
    return false;
  }
  file << "# Sparescope input recording\n";
  file.flush();
  return true;
}

// Held actions go out first, as after the close they would reach only the list in memory. A second
// call, such as the destructor's, finds nothing left to do.
void InputRecorder::Close() {
  FlushPending();
  FlushText();
  if (file.is_open()) {
    file.close();
  }
}

// A held action passes the time it happened, so the delay before its flush is not recorded as a
// pause. lastAction is negative until the first action, which therefore gets no wait before it.
void InputRecorder::Write(const ReplayAction& action, std::optional<double> at) {
  const double now = at ? *at : ui.Time();
  if (lastAction >= 0.0 && now - lastAction >= MIN_WAIT) {
    ReplayAction wait;
    wait.verb = ReplayVerb::Wait;
    // Rounded to tenths: a pause of 1.26 seconds is written as 1.3.
    wait.seconds = std::round((now - lastAction) * 10.0) / 10.0;
    lines.push_back(FormatReplayAction(wait));
    if (file.is_open()) {
      file << lines.back() << '\n';
    }
  }
  lastAction = now;
  lines.push_back(FormatReplayAction(action));
  if (file.is_open()) {
    file << lines.back() << '\n';
    file.flush();
  }
}

void InputRecorder::FlushText() {
  if (!pendingText.empty()) {
    ReplayAction type;
    type.verb = ReplayVerb::Type;
    type.text = std::move(pendingText);
    pendingText.clear();
    Write(type, pendingTextTime);
  }
}

void InputRecorder::FlushPending() {
  if (pendingClick) {
    ReplayAction click = *pendingClick;
    pendingClick.reset();
    Write(click, pendingClickTime);
  }
}

std::string InputRecorder::NameAt(glm::vec2 raw) const {
  Widget* named =
      Ui::NamedAncestor(ui.HitTest(TopLeftToUi(raw, static_cast<float>(ui.ViewHeight()))));
  return named ? named->AutomationName() : std::string();
}

void InputRecorder::PressAt(glm::vec2 raw) {
  pressed = true;
  pressRaw = raw;
  // Looked up at the press, because the control may have moved or gone by the release.
  pressName = NameAt(raw);
}

void InputRecorder::ReleaseAt(glm::vec2 raw, bool touch) {
  if (!pressed) {
    return;
  }
  pressed = false;
  // Text typed since the last action came after any pending click.
  FlushText();
  // Only the distance between press and release counts, not the path: 3 and 4 pixels make 5, a
  // click; 6 and 8 make 10, a drag.
  const bool click = std::hypot(raw.x - pressRaw.x, raw.y - pressRaw.y) <= CLICK_SLOP;
  if (!click) {
    FlushPending();
    ReplayAction drag;
    drag.verb = touch ? ReplayVerb::TouchDrag : ReplayVerb::Drag;
    drag.from = pressRaw;
    drag.to = raw;
    Write(drag);
    return;
  }
  const double now = ui.Time();
  // The interval runs from release to release. Both clicks must have the same name, which is empty
  // for both away from named controls. The held click is dropped unwritten, so the pair gives one
  // line.
  if (pendingClick && now - pendingClickTime <= DOUBLE_CLICK_SECONDS &&
      pendingClick->name == pressName &&
      std::hypot(pressRaw.x - pendingClick->from.x, pressRaw.y - pendingClick->from.y) <=
          DOUBLE_CLICK_PIXELS) {
    ReplayAction twice;
    twice.verb = touch ? ReplayVerb::DoubleTap : ReplayVerb::DoubleClick;
    twice.from = pendingClick->from;
    twice.hasPoint = true;
    pendingClick.reset();
    Write(twice);
    return;
  }
  FlushPending();
  ReplayAction action;
  action.from = pressRaw;
  action.to = pressRaw;
  if (pressName.empty()) {
    action.verb = touch ? ReplayVerb::TapAt : ReplayVerb::ClickAt;
  } else {
    action.verb = touch ? ReplayVerb::Tap : ReplayVerb::Click;
    action.name = pressName;
  }
  pendingClick = action;
  pendingClickTime = now;
}

void InputRecorder::Observe(const InputEvent& event) {
  if (const auto* move = std::get_if<MouseMoveEvent>(&event)) {
    mouseRaw = {move->x, move->y};
  } else if (const auto* button = std::get_if<MouseButtonEvent>(&event)) {
    mouseRaw = {button->x, button->y};
    if (button->button == MouseButton::Left) {
      if (button->down) {
        PressAt(mouseRaw);
      } else {
        ReleaseAt(mouseRaw, false);
      }
    }
  } else if (const auto* touch = std::get_if<TouchEvent>(&event)) {
    const glm::vec2 raw{touch->x, touch->y};
    // The first finger keeps touchId until it ends or is cancelled; events of other fingers match
    // neither branch.
    if (touch->phase == TouchPhase::Began && !touchId) {
      touchId = touch->id;
      PressAt(raw);
    } else if (touchId && touch->id == *touchId &&
               (touch->phase == TouchPhase::Ended || touch->phase == TouchPhase::Cancelled)) {
      touchId.reset();
      ReleaseAt(raw, true);
    }
  } else if (const auto* wheel = std::get_if<MouseWheelEvent>(&event)) {
    if (wheel->y != 0.0f) {
      FlushPending();
      ReplayAction action;
      action.verb = ReplayVerb::Wheel;
      action.steps = wheel->y;
      action.hasPoint = true;
      // The wheel is placed at the mouse position last seen in a move or button event.
      action.from = mouseRaw;
      Write(action);
    }
  } else if (const auto* key = std::get_if<KeyEvent>(&event)) {
    if (const unsigned bit = ModifierOf(key->key)) {
      // A modifier gets no line of its own; its state goes into the next key's line.
      modifiers = key->down ? (modifiers | bit) : (modifiers & ~bit);
      return;
    }
    if (!key->down || key->repeat || key->key == Key::Unknown) {
      return;
    }
    // In a field, letters come as text; elsewhere the key itself is what acts.
    const bool typing = ui.FocusedField() && TypesText(key->key) &&
                        (modifiers & (MODIFIER_CTRL | MODIFIER_ALT)) == 0;
    if (typing) {
      return;
    }
    FlushPending();
    FlushText();
    ReplayAction action;
    action.verb = ReplayVerb::Key;
    action.key = key->key;
    action.modifiers = modifiers;
    Write(action);
  } else if (const auto* text = std::get_if<TextEvent>(&event)) {
    if (ui.FocusedField() && !text->text.empty() && text->text.find('\n') == std::string::npos) {
      FlushPending();
      if (pendingText.empty()) {
        // The time of the first piece stands for the whole line, so the wait before it ends where
        // the typing began.
        pendingTextTime = ui.Time();
      }
      pendingText += text->text;
    }
  } else if (std::holds_alternative<QuitEvent>(event)) {
    FlushPending();
    ReplayAction quit;
    quit.verb = ReplayVerb::Quit;
    Write(quit);
  }
}

void InputRecorder::PollEvents(std::vector<InputEvent>& out) {
  // The caller's vector may already hold events; only those appended here are observed.
  const std::size_t first = out.size();
  if (window) {
    window->PollEvents(out);
  }
  for (std::size_t i = first; i < out.size(); ++i) {
    Observe(out[i]);
  }
  // Checked after the loop, so a second click in this batch can still join the held one. Once the
  // interval has passed none can, and the click is written.
  if (pendingClick && ui.Time() - pendingClickTime > DOUBLE_CLICK_SECONDS) {
    FlushPending();
  }
}

}  // namespace sparescope::platform
