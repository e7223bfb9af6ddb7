#pragma once
// Raw input as the window system delivers it, before it becomes a per-frame snapshot (Input.h).
// The SDL backend translates its events into these; tests inject the same events, so both
// reach the snapshot through one path.
//
// Positions here are in drawable pixels with the origin at the TOP left (pixel indices, as the
// window system reports them); the snapshot flips them to the bottom-left origin.

#include <cstdint>
#include <string>
#include <variant>

namespace sparescope::platform {

enum class MouseButton { Left, Right, Middle };
inline constexpr int MOUSE_BUTTON_COUNT = 3;

// Keys by meaning (the layout's letter, not the physical position).
// clang-format off
enum class Key : std::uint16_t {
  Unknown,
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
  Return, KeypadEnter, Tab, Escape, Backspace, Delete, Insert, Space,
  Left, Right, Up, Down, Home, End, PageUp, PageDown,
  LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Count
};
// clang-format on
inline constexpr int KEY_COUNT = static_cast<int>(Key::Count);

enum class TouchPhase { Began, Moved, Stationary, Ended, Cancelled };

struct MouseMoveEvent {
  float x = 0.0f;
  float y = 0.0f;
};

struct MouseButtonEvent {
  MouseButton button = MouseButton::Left;
  bool down = true;
  float x = 0.0f;
  float y = 0.0f;
};

// Positive y scrolls up (away from the user), positive x to the right.
struct MouseWheelEvent {
  float x = 0.0f;
  float y = 0.0f;
};

// repeat marks the key repetition of a held key; it does not press the key again.
struct KeyEvent {
  Key key = Key::Unknown;
  bool down = true;
  bool repeat = false;
};

// Typed text, UTF-8.
struct TextEvent {
  std::string text;
};

// The text an input method is composing (not yet typed), UTF-8, with its caret in characters;
// an empty text ends the composition.
struct CompositionEvent {
  std::string text;
  int cursor = 0;
};

// phase is Began, Moved, Ended or Cancelled (Stationary is what the snapshot says of a touch
// that got no event in a frame).
struct TouchEvent {
  std::int64_t id = 0;
  TouchPhase phase = TouchPhase::Began;
  float x = 0.0f;
  float y = 0.0f;
};

// The drawable size in pixels changed (also sent once when a window starts).
struct ResizeEvent {
  int width = 0;
  int height = 0;
};

// Losing the focus releases every held key, button and touch (their up events go elsewhere).
struct FocusEvent {
  bool gained = false;
};

// The user asked to close the window or the application.
struct QuitEvent {};

// The operating system is short of memory; release what can be released.
struct LowMemoryEvent {};

using InputEvent =
    std::variant<MouseMoveEvent, MouseButtonEvent, MouseWheelEvent, KeyEvent, TextEvent, TouchEvent,
                 ResizeEvent, FocusEvent, QuitEvent, LowMemoryEvent, CompositionEvent>;

}  // namespace sparescope::platform
