/*
 * Shows a tip image that grows and fades at a screen position, and pulses another image's opacity.
 * A left press or a direct call restarts the tip, and later updates advance it until it hides
 * itself.
 */
#include "ui/VisualTipCanvas.h"

#include "screen/ScreenInfo.h"

#include <algorithm>

#include "platform/frame/FrameLoop.h"

namespace sparescope::ui {

void VisualTipCanvas::Start() {
  if (rtTip) {
    rtTip->SetAnchoredPosition({0.0f, 0.0f});
    rtTip->SetSize({0.0f, 0.0f});
  }
  SetShown(false);
}

glm::vec2 VisualTipCanvas::ScreenSize() const {
  const glm::ivec2 pixels = screen::ScreenInfo::GetPixelSize();
  return {static_cast<float>(pixels.x), static_cast<float>(pixels.y)};
}

bool VisualTipCanvas::Shown() const {
  // Visibility doubles as the running flag: without imgTip, Update() never advances a tip.
  return imgTip && imgTip->Visible();
}

void VisualTipCanvas::SetShown(bool shown) {
  if (imgTip) {
    imgTip->SetVisible(shown);
  }
}

void VisualTipCanvas::SetOpacity(float opacity) {
  if (imgTip) {
    imgTip->SetColor(imgTip->ImageColor().WithAlpha(opacity));
  }
}

void VisualTipCanvas::Update() {
  const platform::Input& input = Loop().GetInput();
  if (alwaysShow && input.MouseButtonPressed(platform::MouseButton::Left)) {
    elapsedTime = 0.0f;
    // Measured from the screen centre: on an 800 x 600 screen, (600, 300) becomes (200, 0).
    pos = input.MousePosition() - 0.5f * ScreenSize();
    DrawTip(minSize);
    SetOpacity(1.0f);
    SetShown(true);
    return;
  }
  if (!Shown()) {
    return;
  }
  // Counts the finished share of the animation, so a speed of 2 ends it in half a second.
  elapsedTime += static_cast<float>(Loop().GetClock().DeltaTime()) * speed;
  if (elapsedTime >= 1.0f) {
    SetShown(false);
    return;
  }
  DrawTip(minSize + (maxSize - minSize) * elapsedTime);
  SetOpacity(1.0f - elapsedTime);
}

void VisualTipCanvas::ShowTipAt(glm::vec2 p) {
  pos = p - 0.5f * ScreenSize();
  SetShown(true);
  elapsedTime = 0.0f;
  DrawTip(minSize);
}

void VisualTipCanvas::DrawTip(float size) {
  if (rtTip) {
    rtTip->SetAnchoredPosition(pos);
    rtTip->SetSize({size, size});
  }
}

void AnimateAlpha::Update() {
  Advance(static_cast<float>(Loop().GetClock().DeltaTime()));
}

void AnimateAlpha::Advance(float seconds) {
  t += seconds;
  if (t >= 1.0f) {
    t -= 1.0f;
  }
  if (img) {
    // The opacity formula turns negative past t = 0.6, for example -0.2 at 0.8, so it is held at
    // zero there.
    img->SetColor(platform::Color(1.0f, 1.0f, 1.0f, std::max(0.0f, OpacityAt(t))));
  }
}

float AnimateAlpha::OpacityAt(float at) {
  return at < 0.5f ? at + 0.1f : 0.6f - at;
}

}  // namespace sparescope::ui
