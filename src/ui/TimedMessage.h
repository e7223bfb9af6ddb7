#pragma once
// The short notice box of a screen: shows a text for some seconds with a bar that shrinks as
// the time runs out. Any key or button held, or a press (a touch counts), closes it at once,
// and that press does not reach the controls below the message.
//
// Add it to the frame loop before the screen's UiComponent, so a closing press is taken out
// of the frame's input before the UI sees it.

#include "platform/frame/Component.h"
#include "platform/ui/Ui.h"

#include <functional>
#include <string>

namespace sparescope::ui {

class TimedMessage : public platform::Component {
 public:
  explicit TimedMessage(platform::Ui& ui) : ui(ui) {}

  // Set with the screen definition.
  platform::Widget* rtWindow = nullptr;    // the message window
  platform::Widget* cg = nullptr;          // its group (shown / hidden)
  platform::Label* txt = nullptr;          // the message text
  platform::Widget* rtProgress = nullptr;  // the bar of the remaining time
  std::function<void()> snd;               // plays the message sound once; empty: none

  float maxTime = 5.0f;
  float elapsedTime = 0.0f;
  bool isActive = false;

  // Computed once by CalcLayout().
  float ctlHeight = 0.0f;
  int width = 0;
  float maxProgressWidth = 0.0f;
  float curWidth = 0.0f;

  static constexpr float BAR_HEIGHT = 4.0f;

  // Lays the window out and hides it, unless a message is shown already.
  void Awake() override { awake = true; }
  void Start() override;
  void Update() override;
  std::string_view Name() const override { return "TimedMessage"; }

  // Shows message for duration seconds (callers use 3); replaces a message shown now and
  // restarts the countdown. The UI layout is refreshed at once, so it is drawn in this frame.
  void Show(const std::string& message, float duration);
  // Hides the message at once and forgets the frame's input.
  void Close();
  // The sizes from the screen metrics (done in Start()).
  void CalcLayout();

 private:
  void SetBarWidth(float barWidth);

  platform::Ui& ui;
  bool awake = false;  // in a frame loop
};

}  // namespace sparescope::ui
