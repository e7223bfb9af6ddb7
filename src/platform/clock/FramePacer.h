#pragma once
// How long the frame loop sleeps to hold a target frame rate. Pure arithmetic on source times
// (Clock::Now()), so it works with any clock; the loop does the sleeping.

namespace sparescope::platform {

class FramePacer {
 public:
  // A target of 0 or less means unlimited: never sleep.
  explicit FramePacer(int targetFrameRate = 0) { SetTargetFrameRate(targetFrameRate); }

  void SetTargetFrameRate(int framesPerSecond);
  int TargetFrameRate() const { return targetFrameRate; }

  // The source time at which a frame that began at frameStart should end: frameStart plus one
  // frame period, or frameStart itself when unlimited.
  double FrameEnd(double frameStart) const;
  // Seconds to sleep at source time now so the frame that began at frameStart lasts one
  // period; 0 when unlimited or when the frame already took longer (a late frame is not made
  // up by shortening the following ones).
  double SleepSeconds(double frameStart, double now) const;

 private:
  int targetFrameRate = 0;
  double period = 0.0;
};

}  // namespace sparescope::platform
