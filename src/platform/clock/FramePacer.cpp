/*
 * Turns a target frame rate into a frame period and works out how much of it is left.
 */
#include "platform/clock/FramePacer.h"

namespace sparescope::platform {

void FramePacer::SetTargetFrameRate(int framesPerSecond) {
  targetFrameRate = framesPerSecond > 0 ? framesPerSecond : 0;
  period = targetFrameRate > 0 ? 1.0 / targetFrameRate : 0.0;
}

double FramePacer::FrameEnd(double frameStart) const {
  return frameStart + period;
}

double FramePacer::SleepSeconds(double frameStart, double now) const {
  // At 50 frames per second, 0.015 s into a frame leaves 0.005 s.
  const double remaining = FrameEnd(frameStart) - now;
  return remaining > 0.0 ? remaining : 0.0;
}

}  // namespace sparescope::platform
