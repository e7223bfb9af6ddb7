#include "ui/CPUSaver.h"

#include "core/GLB.h"
#include "platform/frame/FrameLoop.h"

namespace sparescope::ui {

// Unscaled: a paused game clock must not keep the screen at full rate, nor idle it early.
double CPUSaver::Now() const {
  return Loop().GetClock().UnscaledTime();
}

void CPUSaver::Awake() {
  Loop().SetTargetFrameRate(maxFrameRate);
  frames = 0;
  // The first frame's clock reading is what Now() will start from.
  sleepTime = Loop().GetClock().UnscaledTime() + addTime;
}

void CPUSaver::Wake(double now) {
  isIdle = false;
  sleepTime = now + addTime;
  if (Loop().TargetFrameRate() != maxFrameRate) {
    Loop().SetTargetFrameRate(maxFrameRate);
  }
}

void CPUSaver::Update() {
  ++frames;
  elapsedTime += static_cast<float>(Loop().GetClock().UnscaledDeltaTime());
  if (elapsedTime >= updateFrequency) {
    frameRate = static_cast<float>(frames) / updateFrequency;
    frames = 0;
    elapsedTime = 0.0f;
  }

  const double now = Now();
  const platform::Input& input = Loop().GetInput();
  if (core::GLB::buildingModel) {
    Wake(now);
  } else if (input.AnyKeyHeld() || input.AnyMouseButtonHeld() || input.TouchCount() > 0) {
    Wake(now);
  } else if (now > sleepTime) {
    isIdle = true;
    if (Loop().TargetFrameRate() == maxFrameRate) {
      Loop().SetTargetFrameRate(minFrameRate);
    }
  }
}

}  // namespace sparescope::ui
