/*
 * Turns a frame's raw events into a snapshot of mouse, keys, touches and text that holds until the
 * next frame. BeginFrame() first clears what lasts a single frame and ages the touches, then hands
 * the events in order to Apply(). Mouse buttons go through ButtonDown() and ButtonUp(); a primary
 * touch uses the same two when touchesAsMouse is set, so both share one button state and click
 * count. Presses and releases are flags beside the held state, so a press and release within one
 * frame still shows. Reset() hides what is held until it is let go.
 */
#include "platform/frame/Input.h"

#include "platform/log/Assert.h"
#include "platform/log/Log.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>
#include <string>

namespace sparescope::platform {

namespace {
int Index(MouseButton button) {
  return static_cast<int>(button);
}
int Index(Key key) {
  return static_cast<int>(key);
}
bool ValidKey(Key key) {
  return Index(key) >= 0 && Index(key) < KEY_COUNT;
}
bool ValidButton(MouseButton button) {
  return Index(button) >= 0 && Index(button) < MOUSE_BUTTON_COUNT;
}
}  // namespace

void Input::BeginFrame(double frameTime, std::span<const InputEvent> events) {
  now = frameTime;
  for (ButtonState& state : buttons) {
    state.pressed = false;
    state.released = false;
  }
  for (ButtonState& state : keys) {
    state.pressed = false;
    state.released = false;
  }
  clickCounts.fill(0);
  wheel = glm::vec2(0.0f);
  text.clear();
  quitRequested = false;
  lowMemory = false;
  resized = false;
  // Taken before the events are applied, so it keeps the position the previous frame ended with.
  frameStartMouse = mousePosition;

  // An ended touch stays listed for the frame that reports its end and is dropped here. This must
  // come before the loop below, which gives pending touches their end phase for the frame now
  // starting.
  std::erase_if(touches, [](const TouchSlot& slot) {
    return slot.touch.phase == TouchPhase::Ended || slot.touch.phase == TouchPhase::Cancelled;
  });
  for (TouchSlot& slot : touches) {
    slot.touch.deltaPosition = glm::vec2(0.0f);
    slot.frameStart = slot.touch.position;
    if (slot.endPending) {
      // The end arrived in the touch's first frame; report it now, where it was recorded.
      slot.endPending = false;
      slot.touch.phase = slot.pendingPhase;
      // The button flags were cleared above, so this release stays visible: a tap that fits in one
      // frame shows its press in that frame and its release in the next.
      if (slot.primary && touchesAsMouse) {
        ButtonUp(MouseButton::Left);
      }
    } else {
      slot.touch.phase = TouchPhase::Stationary;
    }
  }

  for (const InputEvent& event : events) {
    Apply(event);
  }
}

void Input::SetViewSize(int width, int height) {
  viewWidth = std::max(0, width);
  viewHeight = std::max(0, height);
}

// Converts window rows counted from the top into rows counted from the bottom: with a height of
// 600, y = 0 becomes 599 and y = 599 becomes 0. The height in force when the event is applied
// counts, so a resize affects only the events after it.
glm::vec2 Input::Flip(float x, float y) const {
  return glm::vec2(x, static_cast<float>(viewHeight - 1) - y);
}

// Both limits are inclusive and are measured from the previous tap, not the first of the series. A
// second tap in range after a count of 1 gives 2, a third gives 3, and one too late or too far
// starts again at 1.
int Input::NextCount(const Tap& previous, glm::vec2 position) const {
  const bool soon = now - previous.time <= multiTapSeconds;
  const bool near = glm::distance(previous.position, position) <= multiTapPixels;
  return soon && near ? previous.count + 1 : 1;
}

void Input::Apply(const InputEvent& event) {
  if (touchOnly && (std::holds_alternative<MouseMoveEvent>(event) ||
                    std::holds_alternative<MouseButtonEvent>(event) ||
                    std::holds_alternative<MouseWheelEvent>(event))) {
    if (!mouseIgnoredLogged) {
      mouseIgnoredLogged = true;
      Log::Info("Input: touch input only, the mouse is ignored");
    }
    return;
  }
  if (const auto* move = std::get_if<MouseMoveEvent>(&event)) {
    mousePosition = Flip(move->x, move->y);
  } else if (const auto* button = std::get_if<MouseButtonEvent>(&event)) {
    if (!ValidButton(button->button)) {
      return;
    }
    mousePosition = Flip(button->x, button->y);
    if (button->down) {
      ButtonDown(button->button, mousePosition);
    } else {
      ButtonUp(button->button);
    }
  } else if (const auto* scroll = std::get_if<MouseWheelEvent>(&event)) {
    // Adds up, since one frame may hold several wheel events.
    wheel += glm::vec2(scroll->x, scroll->y);
  } else if (const auto* key = std::get_if<KeyEvent>(&event)) {
    if (!ValidKey(key->key) || key->key == Key::Unknown) {
      return;
    }
    ButtonState& state = keys[Index(key->key)];
    // A repeated down event for a key already held changes nothing, so KeyPressed() is true only
    // in the frame the key went down.
    if (key->down && !state.down) {
      state = ButtonState{true, true, false, false};
    } else if (!key->down && state.down) {
      state.down = false;
      // A key hidden by Reset() goes up without reporting a release; clearing the mark lets its
      // next press count normally.
      state.released = !state.suppressed;
      state.suppressed = false;
    }
  } else if (const auto* typed = std::get_if<TextEvent>(&event)) {
    text += typed->text;
    composition.clear();  // what was composed is committed as this text
    compositionCursor = 0;
  } else if (const auto* composed = std::get_if<CompositionEvent>(&event)) {
    composition = composed->text;
    compositionCursor = composed->cursor;
  } else if (const auto* touch = std::get_if<TouchEvent>(&event)) {
    ApplyTouch(*touch);
  } else if (const auto* size = std::get_if<ResizeEvent>(&event)) {
    SetViewSize(size->width, size->height);
    resized = true;
  } else if (const auto* focus = std::get_if<FocusEvent>(&event)) {
    if (!focus->gained) {
      // A key let go while another window has the focus may send no event here, and would
      // otherwise stay held.
      ReleaseEverything();
    }
  } else if (std::holds_alternative<QuitEvent>(event)) {
    quitRequested = true;
  } else if (std::holds_alternative<LowMemoryEvent>(event)) {
    lowMemory = true;
  }
}

// A down event for a button already held is ignored, so it neither reports a press nor raises the
// click count. Clicks are timed from press to press.
void Input::ButtonDown(MouseButton button, glm::vec2 position) {
  ButtonState& state = buttons[Index(button)];
  if (state.down) {
    return;
  }
  state = ButtonState{true, true, false, false};
  Tap& last = lastClicks[Index(button)];
  const int count = NextCount(last, position);
  last = Tap{now, position, count};
  clickCounts[Index(button)] = count;
}

void Input::ButtonUp(MouseButton button) {
  ButtonState& state = buttons[Index(button)];
  if (!state.down) {
    return;
  }
  state.down = false;
  state.released = !state.suppressed;
  state.suppressed = false;
}

// Begins, moves or ends the touch with the event's id. Moves and ends for an id that is unknown or
// has already ended are ignored, so a reported end is not overwritten.
void Input::ApplyTouch(const TouchEvent& event) {
  const glm::vec2 position = Flip(event.x, event.y);
  auto found = std::find_if(touches.begin(), touches.end(),
                            [&](const TouchSlot& slot) { return slot.touch.id == event.id; });
  switch (event.phase) {
    case TouchPhase::Began: {
      if (found != touches.end() && !found->endPending && found->touch.phase != TouchPhase::Ended &&
          found->touch.phase != TouchPhase::Cancelled) {
        // The window system lost the end of this finger; a new touch replaces it.
        Log::Warning("Input: touch " + std::to_string(event.id) + " began twice");
        EndTouch(*found, TouchPhase::Cancelled, found->touch.position);
        // EndTouch() only marks the end as pending if the touch began in this frame, and the slot
        // is erased next, so the button has to be released here. If EndTouch() did release it,
        // this call does nothing.
        if (found->primary && touchesAsMouse) {
          ButtonUp(MouseButton::Left);
        }
        touches.erase(found);
      }
      const bool othersDown = std::any_of(touches.begin(), touches.end(), [](const TouchSlot& s) {
        return !s.endPending && s.touch.phase != TouchPhase::Ended &&
               s.touch.phase != TouchPhase::Cancelled;
      });
      TouchSlot slot;
      slot.touch.id = event.id;
      slot.touch.position = position;
      slot.touch.phase = TouchPhase::Began;
      slot.touch.tapCount = NextCount(lastTap, position);
      slot.beganAt = position;
      slot.frameStart = position;
      // Decided once, when the touch begins: the finger that lands while no other is down drives
      // the mouse. If it lifts while a second finger stays down, the second does not take over.
      slot.primary = !othersDown;
      touches.push_back(slot);
      if (slot.primary && touchesAsMouse) {
        mousePosition = position;
        ButtonDown(MouseButton::Left, position);
      }
      return;
    }
    case TouchPhase::Moved:
      if (found == touches.end() || found->endPending || found->touch.phase == TouchPhase::Ended ||
          found->touch.phase == TouchPhase::Cancelled) {
        return;
      }
      found->touch.position = position;
      // A touch keeps the Began phase for its whole first frame, even when it moves, so readers do
      // not miss the start. That movement changes the position but not the delta.
      if (found->touch.phase != TouchPhase::Began) {
        found->touch.phase = TouchPhase::Moved;
        // Measured from the start of the frame, not from the last event: moves from x = 100 to 104
        // and then 110 in one frame give 10.
        found->touch.deltaPosition = position - found->frameStart;
      }
      if (found->primary && touchesAsMouse) {
        mousePosition = position;
      }
      return;
    case TouchPhase::Ended:
    case TouchPhase::Cancelled:
      if (found == touches.end() || found->endPending || found->touch.phase == TouchPhase::Ended ||
          found->touch.phase == TouchPhase::Cancelled) {
        return;
      }
      EndTouch(*found, event.phase, position);
      return;
    case TouchPhase::Stationary:
      return;
  }
}

// Ends a touch now, or in the next frame if it began in this one. A tap is judged by the distance
// between start and end alone, so a long hold in place still counts, while a cancelled touch does
// not. The tap's time is that of its end, so the next touch is timed from there.
void Input::EndTouch(TouchSlot& slot, TouchPhase phase, glm::vec2 position) {
  const bool wasTap =
      phase == TouchPhase::Ended && glm::distance(slot.beganAt, position) <= multiTapPixels;
  if (wasTap) {
    lastTap = Tap{now, position, slot.touch.tapCount};
  }
  if (slot.primary && touchesAsMouse) {
    mousePosition = position;
  }
  // A slot can show one phase per frame. The start is left visible, and the next BeginFrame()
  // reports the end and releases the mouse button.
  if (slot.touch.phase == TouchPhase::Began) {
    slot.touch.position = position;
    slot.endPending = true;
    slot.pendingPhase = phase;
    return;
  }
  slot.touch.deltaPosition = position - slot.frameStart;
  slot.touch.position = position;
  slot.touch.phase = phase;
  if (slot.primary && touchesAsMouse) {
    ButtonUp(MouseButton::Left);
  }
}

// Lets go of everything as if the up events had come. The buttons go first, so the ButtonUp() a
// primary touch may trigger below finds its button already up and does nothing.
void Input::ReleaseEverything() {
  for (int i = 0; i < MOUSE_BUTTON_COUNT; ++i) {
    ButtonUp(static_cast<MouseButton>(i));
  }
  for (ButtonState& state : keys) {
    if (state.down) {
      state.down = false;
      state.released = !state.suppressed;
      state.suppressed = false;
    }
  }
  for (TouchSlot& slot : touches) {
    if (!slot.endPending && slot.touch.phase != TouchPhase::Ended &&
        slot.touch.phase != TouchPhase::Cancelled) {
      EndTouch(slot, TouchPhase::Cancelled, slot.touch.position);
    }
  }
}

// Stays true for the whole frame even if the button went up again in it; MouseButtonHeld() is then
// false.
bool Input::MouseButtonPressed(MouseButton button) const {
  if (!ValidButton(button)) {
    return false;
  }
  const ButtonState& state = buttons[Index(button)];
  return state.pressed && !state.suppressed;
}

bool Input::MouseButtonHeld(MouseButton button) const {
  if (!ValidButton(button)) {
    return false;
  }
  const ButtonState& state = buttons[Index(button)];
  return state.down && !state.suppressed;
}

bool Input::MouseButtonReleased(MouseButton button) const {
  // Needs no check of suppressed, because ButtonUp() does not record a release for a suppressed
  // button.
  return ValidButton(button) && buttons[Index(button)].released;
}

bool Input::AnyMouseButtonHeld() const {
  return std::any_of(buttons.begin(), buttons.end(),
                     [](const ButtonState& state) { return state.down && !state.suppressed; });
}

int Input::MouseClickCount(MouseButton button) const {
  // Nonzero only in the frame of the press, such as 2 for the second press of a double click.
  return MouseButtonPressed(button) ? clickCounts[Index(button)] : 0;
}

bool Input::KeyPressed(Key key) const {
  if (!ValidKey(key)) {
    return false;
  }
  const ButtonState& state = keys[Index(key)];
  return state.pressed && !state.suppressed;
}

bool Input::KeyHeld(Key key) const {
  if (!ValidKey(key)) {
    return false;
  }
  const ButtonState& state = keys[Index(key)];
  return state.down && !state.suppressed;
}

bool Input::KeyReleased(Key key) const {
  return ValidKey(key) && keys[Index(key)].released;
}

bool Input::AnyKeyHeld() const {
  return std::any_of(keys.begin(), keys.end(),
                     [](const ButtonState& state) { return state.down && !state.suppressed; });
}

bool Input::AnyKeyPressed() const {
  return std::any_of(keys.begin(), keys.end(),
                     [](const ButtonState& state) { return state.pressed && !state.suppressed; });
}

unsigned Input::Modifiers() const {
  return (ShiftHeld() ? MODIFIER_SHIFT : 0u) | (CtrlHeld() ? MODIFIER_CTRL : 0u) |
         (AltHeld() ? MODIFIER_ALT : 0u);
}

// The reference points into the touch list, which BeginFrame() shrinks and grows, so it must not
// be kept into the next frame.
const Touch& Input::GetTouch(std::size_t index) const {
  SPARESCOPE_ASSERT(index < touches.size(), "Input::GetTouch(): index out of range");
  return touches[index].touch;
}

void Input::SetMultiTapRule(double seconds, float pixels) {
  // The negated comparisons refuse NaN along with negative values. If either value is refused,
  // both old ones stay in force.
  if (!(seconds >= 0.0) || !(pixels >= 0.0f) || !std::isfinite(seconds) || !std::isfinite(pixels)) {
    Log::Error("Input: multi-tap rule " + std::to_string(seconds) + " s, " +
               std::to_string(pixels) + " px refused");
    return;
  }
  multiTapSeconds = seconds;
  multiTapPixels = pixels;
}

// Drops the frame's presses, releases, clicks, wheel and text. A button or key still down reads as
// not held and gives no release when let go; its next press counts again. Touches and the mouse
// position are left as they are.
void Input::Reset() {
  auto forget = [](ButtonState& state) {
    state.pressed = false;
    state.released = false;
    state.suppressed = state.down;
  };
  std::for_each(buttons.begin(), buttons.end(), forget);
  std::for_each(keys.begin(), keys.end(), forget);
  clickCounts.fill(0);
  wheel = glm::vec2(0.0f);
  text.clear();
}

}  // namespace sparescope::platform
