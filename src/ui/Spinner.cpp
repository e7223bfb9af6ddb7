/*
 * Rotates busy pictures by the frame time, with negative angles meaning clockwise. The stepped one
 * keeps a smooth running angle and shows a rounded copy, so short frames still add up.
 */
#include "ui/Spinner.h"

#include "screen/ScreenInfo.h"

#include <cmath>

#include "platform/frame/FrameLoop.h"

namespace sparescope::ui {

spinner::spinner() {
  receiver.On("ScreenResolutionChanged", [this] { CalcLayout(); });
}

void spinner::CalcLayout() {
  screen::ScreenInfo::Init();
  const float side = 0.25f * static_cast<float>(screen::ScreenInfo::maxHeight);
  if (rt) {
    rt->SetSize({side, side});
  }
}

void spinner::Update() {
  Advance(static_cast<float>(Loop().GetClock().DeltaTime()));
}

void spinner::Advance(float seconds) {
  zAngle -= animationSpeed * 360.0f * seconds;
  zAngle = std::fmod(zAngle, 360.0f);
  // Truncation goes toward zero: -50 degrees shows as -30, and -60 as -60.
  displayAngle = std::trunc(zAngle / STEP_DEGREES) * STEP_DEGREES;
  if (rt) {
    rt->SetRotation(displayAngle);
  }
}

void Progress::Update() {
  if (!rectComponent) {
    return;
  }
  const auto turn = static_cast<float>(rotateSpeed * Loop().GetClock().DeltaTime());
  rectComponent->SetRotation(std::fmod(rectComponent->Rotation() - turn, 360.0f));
}

}  // namespace sparescope::ui
