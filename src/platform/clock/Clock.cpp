/*
 * Keeps scaled and unscaled frame time on top of a source that a derived class supplies through
 * Now(). BeginFrame() is where the frame's values change; ManualClock moves its source first and
 * then calls it.
 */
#include "platform/clock/Clock.h"

#include "platform/log/Log.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

namespace sparescope::platform {

void Clock::BeginFrame() {
  const double now = Now();
  unscaledDeltaTime = std::max(0.0, now - lastFrameStart);
  lastFrameStart = now;
  unscaledTime = now;
  // The limit comes before the scale: a 2 s stall with a limit of 0.5 s and a scale of 0.5 adds
  // 0.25 s, while the unscaled time shows all 2 s.
  deltaTime = std::min(unscaledDeltaTime, maximumDeltaTime) * timeScale;
  time += deltaTime;
  ++frameCount;
}

void Clock::SetTimeScale(double scale) {
  if (!std::isfinite(scale) || scale < 0.0) {
    Log::Error("Clock: time scale " + std::to_string(scale) + " refused");
    return;
  }
  timeScale = scale;
}

void Clock::SetMaximumDeltaTime(double seconds) {
  // Written as a negation so that NaN, which fails every comparison, is refused as well.
  if (!(seconds > 0.0)) {
    Log::Error("Clock: maximum frame time " + std::to_string(seconds) + " refused");
    return;
  }
  maximumDeltaTime = seconds;
}

namespace {
std::int64_t SteadyNanoseconds() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}
}  // namespace

SteadyClock::SteadyClock() : startNanoseconds(SteadyNanoseconds()) {}

double SteadyClock::Now() const {
  // Subtracts as integers first; a large count turned into a double could lose its last
  // nanoseconds.
  return static_cast<double>(SteadyNanoseconds() - startNanoseconds) * 1e-9;
}

ManualClock::ManualClock(double secondsPerFrame) : secondsPerFrame(secondsPerFrame) {}

void ManualClock::Advance(double seconds) {
  if (!(seconds >= 0.0)) {
    Log::Error("ManualClock: cannot go back " + std::to_string(seconds) + " seconds");
    return;
  }
  now += seconds;
}

void ManualClock::StepFrame() {
  StepFrame(secondsPerFrame);
}

void ManualClock::StepFrame(double seconds) {
  Advance(seconds);
  BeginFrame();
}

}  // namespace sparescope::platform
