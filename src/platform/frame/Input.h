#pragma once
// The input of one frame, as the frame loop hands it to components: built at the start of each
// frame from the raw events since the previous frame (InputEvent.h), then unchanged for the
// whole frame.
//
// Positions are in drawable pixels with the origin at the BOTTOM left, y up: a raw event at
// pixel row r of a view h pixels high becomes y = h - 1 - r.
//
// Buttons and keys: Pressed is true only in the frame of the press, Held in every frame the
// button is down (the press frame included), Released only in the frame of the release. A
// press and a release between two frames give Pressed and Released in the same frame and
// Held not at all.
//
// Touches keep the order in which they began. A touch reports Began in its first frame, then
// Moved or Stationary, and Ended or Cancelled in its last frame, after which it is gone. A
// touch that begins and ends between two frames reports Began, and Ended in the next frame, so
// no phase is skipped. The primary touch (one that begins while no other touch is down) also
// drives the mouse position and the left button unless SetTouchesAsMouse(false): the UI
// toolkit only sees mouse input, and "a touch counts as the left button".

#include "platform/frame/InputEvent.h"

#include <glm/vec2.hpp>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sparescope::platform {

struct Touch {
  std::int64_t id = 0;
  glm::vec2 position{0.0f};       // bottom-left origin
  glm::vec2 deltaPosition{0.0f};  // movement in this frame
  TouchPhase phase = TouchPhase::Began;
  // 1 for a first tap; n for the n-th of consecutive taps, each beginning within the multi-tap
  // interval of the previous tap's end and within its distance. Fixed when the touch begins.
  int tapCount = 1;
};

enum Modifier : unsigned {
  MODIFIER_NONE = 0,
  MODIFIER_SHIFT = 1,
  MODIFIER_CTRL = 2,
  MODIFIER_ALT = 4
};

class Input {
 public:
  // Starts a frame at unscaled time now (seconds, non-decreasing): what was pressed in the
  // previous frame counts as held, releases, wheel, text and ended touches are forgotten; then
  // events are applied in order.
  void BeginFrame(double now, std::span<const InputEvent> events);

  // The view size used to flip rows; ResizeEvent sets it too.
  void SetViewSize(int width, int height);
  int ViewWidth() const { return viewWidth; }
  int ViewHeight() const { return viewHeight; }

  glm::vec2 MousePosition() const { return mousePosition; }
  // Mouse movement in this frame.
  glm::vec2 MouseDelta() const { return mousePosition - frameStartMouse; }
  bool MouseButtonPressed(MouseButton button) const;
  bool MouseButtonHeld(MouseButton button) const;
  bool MouseButtonReleased(MouseButton button) const;
  bool AnyMouseButtonHeld() const;
  // For a button pressed in this frame: 1 for a single click, 2 for a double click, ... (the
  // same interval and distance rule as taps); 0 when the button was not pressed in this frame.
  int MouseClickCount(MouseButton button) const;
  // Wheel movement in this frame; y positive when scrolling up.
  glm::vec2 MouseWheel() const { return wheel; }

  bool KeyPressed(Key key) const;
  bool KeyHeld(Key key) const;
  bool KeyReleased(Key key) const;
  bool AnyKeyHeld() const;
  bool AnyKeyPressed() const;
  // Left or right modifier key held; Modifiers() is the set as Modifier bits.
  bool ShiftHeld() const { return KeyHeld(Key::LeftShift) || KeyHeld(Key::RightShift); }
  bool CtrlHeld() const { return KeyHeld(Key::LeftCtrl) || KeyHeld(Key::RightCtrl); }
  bool AltHeld() const { return KeyHeld(Key::LeftAlt) || KeyHeld(Key::RightAlt); }
  unsigned Modifiers() const;
  // Text typed in this frame, UTF-8.
  const std::string& Text() const { return text; }
  // The input method's composition as its last event left it (kept across frames until it
  // commits or ends), with its caret in characters.
  const std::string& Composition() const { return composition; }
  int CompositionCursor() const { return compositionCursor; }

  std::size_t TouchCount() const { return touches.size(); }
  // index < TouchCount(), else an assertion fails.
  const Touch& GetTouch(std::size_t index) const;

  // Set in the frame whose events held a QuitEvent / LowMemoryEvent / ResizeEvent.
  bool QuitRequested() const { return quitRequested; }
  bool LowMemory() const { return lowMemory; }
  bool Resized() const { return resized; }

  void SetTouchesAsMouse(bool enabled) { touchesAsMouse = enabled; }
  bool TouchesAsMouse() const { return touchesAsMouse; }
  // Touch input only, as on a phone: mouse moves, buttons and the wheel are ignored (the first
  // one with a log line), so only fingers (and the mouse they drive) reach the screens.
  void SetTouchOnly(bool enabled) { touchOnly = enabled; }
  bool TouchOnly() const { return touchOnly; }
  // Consecutive taps and clicks count up while each begins at most seconds after the previous
  // one (the previous tap's end, the previous click's press) and at most pixels away from it.
  void SetMultiTapRule(double seconds, float pixels);
  double MultiTapSeconds() const { return multiTapSeconds; }
  float MultiTapPixels() const { return multiTapPixels; }

  // Forgets this frame's presses, releases, wheel and text, and ignores the buttons and keys
  // held now until they are released and pressed again: the input that closed a message does
  // not also reach the controls below it. Touches are kept.
  void Reset();

 private:
  struct ButtonState {
    bool down = false;
    bool pressed = false;
    bool released = false;
    bool suppressed = false;
  };
  struct TouchSlot {
    Touch touch;
    glm::vec2 beganAt{0.0f};     // for telling a tap from a drag
    glm::vec2 frameStart{0.0f};  // position at the start of this frame, for the delta
    bool endPending = false;     // began and ended in one frame: end reported next frame
    TouchPhase pendingPhase = TouchPhase::Ended;
    bool primary = false;  // drives the mouse
  };
  struct Tap {
    double time = -1e30;
    glm::vec2 position{0.0f};
    int count = 0;
  };

  void Apply(const InputEvent& event);
  void ApplyTouch(const TouchEvent& event);
  void EndTouch(TouchSlot& slot, TouchPhase phase, glm::vec2 position);
  void ButtonDown(MouseButton button, glm::vec2 position);
  void ButtonUp(MouseButton button);
  void ReleaseEverything();
  glm::vec2 Flip(float x, float y) const;
  int NextCount(const Tap& previous, glm::vec2 position) const;

  double now = 0.0;
  int viewWidth = 0;
  int viewHeight = 0;
  glm::vec2 mousePosition{0.0f};
  glm::vec2 frameStartMouse{0.0f};
  glm::vec2 wheel{0.0f};
  std::array<ButtonState, MOUSE_BUTTON_COUNT> buttons{};
  std::array<int, MOUSE_BUTTON_COUNT> clickCounts{};
  std::array<Tap, MOUSE_BUTTON_COUNT> lastClicks{};
  std::array<ButtonState, KEY_COUNT> keys{};
  std::string text;
  std::string composition;
  int compositionCursor = 0;
  std::vector<TouchSlot> touches;
  Tap lastTap;
  bool touchesAsMouse = true;
  bool touchOnly = false;
  bool mouseIgnoredLogged = false;
  double multiTapSeconds = 0.35;
  float multiTapPixels = 40.0f;
  bool quitRequested = false;
  bool lowMemory = false;
  bool resized = false;
};

}  // namespace sparescope::platform
