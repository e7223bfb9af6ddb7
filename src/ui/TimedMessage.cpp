#include "ui/TimedMessage.h"

#include "screen/ScreenInfo.h"

#include <algorithm>

#include "platform/frame/FrameLoop.h"

namespace sparescope::ui {

using screen::ScreenInfo;

void TimedMessage::Start() {
  CalcLayout();
  if (isActive) {
    SetBarWidth(maxProgressWidth);
    return;
  }
  if (cg) {
    cg->ShowGroup(false);
  }
  SetBarWidth(0.0f);
}

void TimedMessage::CalcLayout() {
  ScreenInfo::Init();
  ctlHeight = 2.0f * ScreenInfo::GetCtlHeight();
  // The longer screen side, but never wider than the screen is now: in portrait the longer
  // side is the height, and a window that wide would run off both edges.
  const int screenWidth = ScreenInfo::GetPixelSize().x;
  width = screenWidth > 0 ? std::min(ScreenInfo::maxWidth, screenWidth) : ScreenInfo::maxWidth;
  if (txt) {
    txt->SetFontSize(2.0f * static_cast<float>(ScreenInfo::GetFontSize()));
  }
  maxProgressWidth = std::max(0.0f, static_cast<float>(width) - 2.0f * ctlHeight);
  if (rtWindow) {
    rtWindow->SetSize({maxProgressWidth, 1.5f * ctlHeight});
  }
}

void TimedMessage::Show(const std::string& message, float duration) {
  maxTime = duration;
  if (txt) {
    txt->SetText(message);
  }
  elapsedTime = 0.0f;
  isActive = true;
  if (cg) {
    cg->ShowGroup(true);
  }
  if (snd) {
    snd();
  }
  SetBarWidth(maxProgressWidth);
  ui.RefreshLayout();
}

void TimedMessage::Update() {
  if (!isActive) {
    return;
  }
  const platform::Input& input = Loop().GetInput();
  if (input.AnyKeyHeld() || input.AnyMouseButtonHeld() ||
      input.MouseButtonPressed(platform::MouseButton::Left)) {
    Close();
    return;
  }
  elapsedTime += static_cast<float>(Loop().GetClock().DeltaTime());
  const float fraction = maxTime > 0.0f ? elapsedTime / maxTime : 1.0f;
  SetBarWidth(std::max(0.0f, maxProgressWidth - fraction * maxProgressWidth));
  if (elapsedTime >= maxTime) {
    Close();
  }
}

void TimedMessage::Close() {
  isActive = false;
  if (cg) {
    cg->ShowGroup(false);
  }
  SetBarWidth(0.0f);
  // The press that closed the message must not also reach the controls below it.
  if (awake) {
    Loop().GetInput().Reset();
  }
}

void TimedMessage::SetBarWidth(float barWidth) {
  curWidth = barWidth;
  if (rtProgress) {
    rtProgress->SetSize({barWidth, BAR_HEIGHT});
  }
}

}  // namespace sparescope::ui
