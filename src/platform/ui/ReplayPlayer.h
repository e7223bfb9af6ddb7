#pragma once
// Plays a replay script (platform/frame/Replay.h) into a running Ui: each action becomes the
// raw input events a user's hand would make, handed to the frame loop as its event source, so
// they take the same path as the window's events (nothing calls a handler directly). A named
// control is found by its automation name and acted on at the centre of its rectangle.
//
// One action runs at a time: its events go out over a few frames, then two quiet frames let
// the screen react before the next action starts. Presses of two actions are further apart
// than the double-click interval, so two clicks are two single clicks. While the script runs, the
// window's pointer, key and text events are dropped (the user's hand would disturb it); its quit,
// resize, focus and low-memory events pass. After the last action the window's events pass again.
//
// Touch actions put fingers down as the window system reports them (TouchEvent), one finger
// per tap, two for a pinch; taps of one double-tap are a frame apart. With SetTouchOnly(true)
// (a touch screen) the mouse actions (click, click-at, double-click, drag, wheel) fail.
//
// A failure ends the replay with Error() set to "FILE:LINE: what went wrong": a control that
// no widget has as its automation name, one that is hidden or covered where it would be acted
// on, an expect-text whose control shows another text, a wait-ready that times out, or a
// screenshot that could not be written. The application then ends with exit status 2.

#include "platform/frame/FrameLoop.h"
#include "platform/frame/Replay.h"
#include "platform/ui/Ui.h"

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sparescope::platform {

struct ReplayHost {
  // Whether the screen's model or tiles have arrived (null: at once).
  std::function<bool()> ready;
  // Writes the window's picture; false when it could not (null: always false).
  std::function<bool(const std::filesystem::path&)> screenshot;
  // Seconds a wait-ready may take.
  double readyTimeout = 120.0;
};

class ReplayPlayer : public EventSource {
 public:
  // window may be null (tests); ui must outlive the player.
  ReplayPlayer(Ui& ui, ReplayScript script, ReplayHost host, EventSource* window);

  void PollEvents(std::vector<InputEvent>& out) override;
  void SetTouchOnly(bool enabled) { touchOnly = enabled; }

  // Every action ran, or one failed.
  bool Finished() const { return finished; }
  const std::optional<std::string>& Error() const { return error; }
  // The text a control shows: a label's, a button's, a field's, a drop-down's caption, a
  // toggle's or radio button's label; empty for other widgets.
  static std::string TextOf(Widget& widget);

 private:
  // Starts the action at next; false when it failed (error set) or must wait.
  bool Start(const ReplayAction& action);
  // The window pixel (top-left origin) at the centre of the named control; error set if none.
  std::optional<glm::vec2> ControlPoint(const ReplayAction& action);
  void Fail(const ReplayAction& action, const std::string& message);

  Ui& ui;
  ReplayScript script;
  ReplayHost host;
  EventSource* window;
  std::size_t next = 0;
  std::deque<std::vector<InputEvent>> frames;
  double waitUntil = -1.0;
  double nextPressAt = -1.0;  // no press before then (see PRESS_GAP)
  double readyDeadline = -1.0;
  bool waitingReady = false;
  // A long-press's lift, held back until releaseAt.
  std::optional<std::vector<InputEvent>> pendingRelease;
  double releaseAt = -1.0;
  bool touchOnly = false;
  bool finished = false;
  std::optional<std::string> error;
};

}  // namespace sparescope::platform
