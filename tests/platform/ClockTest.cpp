/*
 * Moves a hand-driven clock by chosen amounts and compares its frame count, scaled time and
 * unscaled time with values worked out by hand. A real steady clock is then sampled repeatedly,
 * where only the direction of time can be checked. The pacer tests first pass in plain start and
 * current times, then put pacer and manual clock together in a loop, so no test has to sleep.
 */
#include "platform/clock/Clock.h"
#include "platform/clock/FramePacer.h"
#include "platform/log/Log.h"

#include <gtest/gtest.h>

#include <limits>
#include <utility>

namespace sparescope::platform {
namespace {

TEST(Clock, FramesAccumulateScaledAndUnscaledTime) {
  ManualClock clock(0.25);
  EXPECT_EQ(clock.FrameCount(), 0);
  clock.StepFrame();
  clock.StepFrame();
  EXPECT_EQ(clock.FrameCount(), 2);
  EXPECT_DOUBLE_EQ(clock.Time(), 0.5);
  EXPECT_DOUBLE_EQ(clock.DeltaTime(), 0.25);

  // Scale 0 freezes scaled time at 0.5, while unscaled time still gains the 0.25 period and
  // reaches 0.75.
  clock.SetTimeScale(0.0);
  clock.StepFrame();
  EXPECT_DOUBLE_EQ(clock.DeltaTime(), 0.0);
  EXPECT_DOUBLE_EQ(clock.Time(), 0.5);
  EXPECT_DOUBLE_EQ(clock.UnscaledDeltaTime(), 0.25);
  EXPECT_DOUBLE_EQ(clock.UnscaledTime(), 0.75);

  // A real step of 0.125 at scale 2 gives a delta of 0.25: scaled time goes from 0.5 to 0.75,
  // unscaled time from 0.75 to 0.875.
  clock.SetTimeScale(2.0);
  clock.StepFrame(0.125);
  EXPECT_DOUBLE_EQ(clock.DeltaTime(), 0.25);
  EXPECT_DOUBLE_EQ(clock.Time(), 0.75);
  EXPECT_DOUBLE_EQ(clock.UnscaledTime(), 0.875);
  EXPECT_EQ(clock.FrameCount(), 4);
}

TEST(Clock, ValuesHoldForTheWholeFrame) {
  ManualClock clock;
  clock.StepFrame(0.25);
  clock.Advance(0.5);  // time passes inside the frame
  EXPECT_DOUBLE_EQ(clock.Time(), 0.25);
  EXPECT_DOUBLE_EQ(clock.Now(), 0.75);
  // Beginning a frame without advancing picks up the 0.5 that passed since the last one began.
  clock.BeginFrame();
  EXPECT_DOUBLE_EQ(clock.UnscaledDeltaTime(), 0.5);
}

TEST(Clock, LongFramesAreCappedForScaledTimeOnly) {
  ManualClock clock;
  clock.SetMaximumDeltaTime(0.5);
  clock.StepFrame(3.0);
  EXPECT_DOUBLE_EQ(clock.DeltaTime(), 0.5);
  EXPECT_DOUBLE_EQ(clock.UnscaledDeltaTime(), 3.0);
  EXPECT_DOUBLE_EQ(clock.Time(), 0.5);
  EXPECT_DOUBLE_EQ(clock.UnscaledTime(), 3.0);
}

TEST(Clock, RefusesBadSettingsAndKeepsTheOldOnes) {
  ManualClock clock;
  Log::SetStderr(false);
  LogCapture capture;
  clock.SetTimeScale(-1.0);
  clock.SetTimeScale(std::numeric_limits<double>::quiet_NaN());
  clock.SetMaximumDeltaTime(0.0);
  clock.Advance(-1.0);
  // Switched back on through the static setter, so the silence does not reach later tests.
  Log::SetStderr(true);
  EXPECT_DOUBLE_EQ(clock.TimeScale(), 1.0);
  EXPECT_DOUBLE_EQ(clock.MaximumDeltaTime(), 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(clock.Now(), 0.0);
  // One line for each of the four refused calls.
  EXPECT_EQ(capture.Lines().size(), 4u);
  EXPECT_TRUE(capture.HasPrefix("Clock: time scale -1"));
}

TEST(Clock, SteadyClockNeverGoesBack) {
  SteadyClock clock;
  double last = clock.Now();
  EXPECT_GE(last, 0.0);
  for (int i = 0; i < 1000; ++i) {
    clock.BeginFrame();
    EXPECT_GE(clock.DeltaTime(), 0.0);
    const double now = clock.Now();
    EXPECT_GE(now, last);
    last = now;
  }
  EXPECT_EQ(clock.FrameCount(), 1000);
}

TEST(FramePacer, SleepsTheRestOfTheFramePeriod) {
  const struct {
    int fps;
    double frameStart, now, sleep;
  } cases[] = {
      {60, 1.0, 1.0, 1.0 / 60.0},  // nothing done yet: a whole period
      {60, 1.0, 1.01, 1.0 / 60.0 - 0.01},
      {10, 2.0, 2.04, 0.06},
      {10, 2.0, 2.1, 0.0},  // exactly on time
      {10, 2.0, 2.5, 0.0},  // late: no sleep, and no catching up
      {0, 2.0, 2.0, 0.0},   // unlimited
      {-5, 2.0, 2.0, 0.0},
  };
  // The sleep is frame start plus period minus now, but not below 0: 2.0 + 0.1 - 2.04 = 0.06.
  for (const auto& c : cases) {
    const FramePacer pacer(c.fps);
    EXPECT_NEAR(pacer.SleepSeconds(c.frameStart, c.now), c.sleep, 1e-12) << c.fps << " " << c.now;
  }
}

TEST(FramePacer, HoldsTheTargetRateOverManyFrames) {
  // A loop whose work takes 20 ms: at 10 fps each frame still lasts 100 ms; at 60 fps the
  // work is longer than a period and the loop runs flat out.
  for (const auto& [fps, expectedFrames] : {std::pair{10, 10}, std::pair{60, 50}}) {
    ManualClock clock;
    FramePacer pacer(fps);
    int frames = 0;
    // The margin keeps rounding in the summed steps from leaving the clock just under 1.0 and
    // adding a frame.
    while (clock.Now() < 1.0 - 1e-9) {
      const double frameStart = clock.Now();
      clock.BeginFrame();
      clock.Advance(0.02);
      clock.Advance(pacer.SleepSeconds(frameStart, clock.Now()));
      ++frames;
    }
    EXPECT_EQ(frames, expectedFrames) << fps;
    EXPECT_EQ(pacer.TargetFrameRate(), fps);
  }
}

}  // namespace
}  // namespace sparescope::platform
