#pragma once
// Frame time for everything the frame loop drives. The loop calls BeginFrame() once at the
// start of every frame; all readers see the same values for the whole frame.
//
// Scaled time is what timed behaviour uses (delayed invocations, task waits, animations): it
// advances by the frame time multiplied by the time scale, so a time scale of 0 pauses it.
// Unscaled time always follows the underlying source.

#include <cstdint>

namespace sparescope::platform {

class Clock {
 public:
  virtual ~Clock() = default;

  // Seconds on the underlying monotonic source since the clock was made. Reads the source now,
  // not the frame start.
  virtual double Now() const = 0;

  // Starts the next frame: the frame time is the source time passed since the previous
  // BeginFrame() (since construction for the first frame). Scaled frame time is that, limited
  // to MaximumDeltaTime(), times the time scale.
  void BeginFrame();

  // Scaled seconds since start, as of the current frame's start.
  double Time() const { return time; }
  // Unscaled seconds since start, as of the current frame's start.
  double UnscaledTime() const { return unscaledTime; }
  // Scaled seconds of the current frame (0 while the time scale is 0).
  double DeltaTime() const { return deltaTime; }
  // Unscaled seconds of the current frame.
  double UnscaledDeltaTime() const { return unscaledDeltaTime; }
  // Frames begun so far (0 before the first BeginFrame()).
  std::int64_t FrameCount() const { return frameCount; }

  // 1 is real time, 0 pauses scaled time; negative or non-finite values are refused with a
  // log line and the scale is kept.
  void SetTimeScale(double scale);
  double TimeScale() const { return timeScale; }

  // Upper bound of one frame's scaled time, so a long stall (a blocking load, a debugger) does
  // not make every timer jump at once. Values <= 0 are refused with a log line.
  void SetMaximumDeltaTime(double seconds);
  double MaximumDeltaTime() const { return maximumDeltaTime; }

 private:
  double lastFrameStart = 0.0;
  double time = 0.0;
  double unscaledTime = 0.0;
  double deltaTime = 0.0;
  double unscaledDeltaTime = 0.0;
  std::int64_t frameCount = 0;
  double timeScale = 1.0;
  double maximumDeltaTime = 1.0 / 3.0;
};

// Real time from std::chrono::steady_clock.
class SteadyClock : public Clock {
 public:
  SteadyClock();
  double Now() const override;

 private:
  std::int64_t startNanoseconds;
};

// Time that moves only when told to; for tests and for offscreen rendering at a fixed rate.
class ManualClock : public Clock {
 public:
  // secondsPerFrame is what StepFrame() advances by.
  explicit ManualClock(double secondsPerFrame = 1.0 / 60.0);

  double Now() const override { return now; }
  // Moves the source time forward (negative values are refused with a log line).
  void Advance(double seconds);
  // Advance(secondsPerFrame), then BeginFrame().
  void StepFrame();
  // Advance(seconds), then BeginFrame().
  void StepFrame(double seconds);

  double SecondsPerFrame() const { return secondsPerFrame; }

 private:
  double now = 0.0;
  double secondsPerFrame;
};

}  // namespace sparescope::platform
