#pragma once
// Records what the user does as a replay script (platform/frame/Replay.h): sits between the
// window and the frame loop as its event source, passes every event on unchanged and writes
// one line per action as the action completes. A click or tap on a control with an automation
// name is written by that name; elsewhere as the pixel ("click-at X Y"). Two clicks within the
// double-click interval become "double-click X Y". A finger is written with the touch actions
// ("tap-at", "double-tap X Y", "touch-drag"); a second finger is not recorded. Keys that type text
// into a focused field are written as "type" (several in a row as one line), other keys as "key"
// with their modifiers; a pause of a quarter second or more before an action is written as "wait".
// Each line is flushed at once, so a recording survives a crash.

#include "platform/frame/FrameLoop.h"
#include "platform/frame/Replay.h"
#include "platform/ui/Ui.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace sparescope::platform {

class InputRecorder : public EventSource {
 public:
  // window may be null (tests); ui must outlive the recorder.
  InputRecorder(Ui& ui, EventSource* window);
  ~InputRecorder() override;

  // Opens the file (replacing it); false (logged) when it cannot be written.
  bool Open(const std::filesystem::path& file);
  // Writes what is still pending and closes the file.
  void Close();

  void PollEvents(std::vector<InputEvent>& out) override;
  // Records events as if they came from the window (tests; PollEvents calls it).
  void Observe(const InputEvent& event);
  // The lines written so far.
  const std::vector<std::string>& Lines() const { return lines; }

 private:
  // Writes the action done at time at (default: now), after a wait since the last one.
  void Write(const ReplayAction& action, std::optional<double> at = std::nullopt);
  void FlushPending();
  void FlushText();
  void PressAt(glm::vec2 raw);
  void ReleaseAt(glm::vec2 raw, bool touch);
  std::string NameAt(glm::vec2 raw) const;

  Ui& ui;
  EventSource* window;
  std::ofstream file;
  std::vector<std::string> lines;
  double lastAction = -1.0;
  unsigned modifiers = 0;
  bool pressed = false;
  glm::vec2 pressRaw{0.0f};
  glm::vec2 mouseRaw{0.0f};
  std::string pressName;
  std::optional<std::int64_t> touchId;
  // A click held back for a moment: a second one makes it a double click.
  std::optional<ReplayAction> pendingClick;
  double pendingClickTime = 0.0;
  std::string pendingText;
  double pendingTextTime = 0.0;
};

}  // namespace sparescope::platform
