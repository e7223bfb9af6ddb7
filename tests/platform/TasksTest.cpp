/*
 * Runs small coroutines on a TaskScheduler under a hand-stepped clock and checks when each one
 * resumes, stops or fails. The coroutines append to a shared journal, so the order of its entries
 * is the order of execution, while a live counter shows when their frames are destroyed. A
 * simulated frame steps the clock first, then calls Update and then EndOfFrame; the tests that
 * need a finer view make these calls themselves. Failures are read from captured log lines, since
 * a task's exception ends in the log and not in the test.
 */
#include "platform/clock/Clock.h"
#include "platform/log/Log.h"
#include "platform/tasks/TaskScheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

using Journal = std::vector<std::string>;

// Counts live instances, so tests see that stopped frames destroy their locals.
struct Guard {
  explicit Guard(int* live) : live(live) { ++*live; }
  ~Guard() { --*live; }
  int* live;
};

// The name is taken by value so that the coroutine frame owns it; a reference to the caller's
// temporary would dangle after the first wait. With frames = 2 the journal gets name0 at the
// start, name1 one frame later and "name done" the frame after that.
Task Ticker(Journal* journal, std::string name, int frames) {
  for (int i = 0; i < frames; ++i) {
    journal->push_back(name + std::to_string(i));
    co_await NextFrame{};
  }
  journal->push_back(name + " done");
}

Task Sleeper(Journal* journal, const Clock* clock, double seconds, int* live) {
  Guard guard(live);
  journal->push_back("sleep");
  co_await Seconds{seconds};
  journal->push_back("woke at " + std::to_string(clock->FrameCount()));
}

class TasksTest : public ::testing::Test {
 protected:
  // A step of 0.25 s is exact in binary, so sums such as 0.75 meet their due time without rounding
  // error.
  TasksTest() : clock(0.25), scheduler(clock) {}
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      clock.StepFrame();
      scheduler.Update();
      scheduler.EndOfFrame();
    }
  }

  // Declared before the scheduler, which is constructed from it and is destroyed first.
  ManualClock clock;
  TaskScheduler scheduler;
  Journal journal;
  int live = 0;
};

TEST_F(TasksTest, TasksRunTheirFirstStretchAtOnceThenResumeInStartOrder) {
  scheduler.Start(Ticker(&journal, "a", 2));
  scheduler.Start(Ticker(&journal, "b", 1));
  scheduler.Start(Ticker(&journal, "c", 3));
  EXPECT_EQ(journal, (Journal{"a0", "b0", "c0"}));
  scheduler.Update();  // same frame: nothing waiting for the next one is due
  EXPECT_EQ(journal.size(), 3u);
  Frames(1);
  EXPECT_EQ(journal, (Journal{"a0", "b0", "c0", "a1", "b done", "c1"}));
  // Frame 2 adds "a done" and "c2", frame 3 adds "c done". That b finished between them in frame 1
  // does not disturb the order of the others.
  Frames(2);
  EXPECT_EQ(journal, (Journal{"a0", "b0", "c0", "a1", "b done", "c1", "a done", "c2", "c done"}));
  EXPECT_EQ(scheduler.Count(), 0u);
}

Task FrameEnds(Journal* journal) {
  journal->push_back("start");
  co_await EndOfFrame{};
  journal->push_back("end of frame");
  co_await EndOfFrame{};
  journal->push_back("end of next frame");
}

TEST_F(TasksTest, EndOfFrameWaitsForThisFramesEnd) {
  clock.StepFrame();
  scheduler.Start(FrameEnds(&journal));
  scheduler.Update();
  EXPECT_EQ(journal, (Journal{"start"}));
  scheduler.EndOfFrame();
  EXPECT_EQ(journal, (Journal{"start", "end of frame"}));
  scheduler.EndOfFrame();  // the wait begun in the previous call is not served by this pass...
  EXPECT_EQ(journal.size(), 3u);  // ...but by the next call, which is the next frame's end
}

TEST_F(TasksTest, SecondsCountScaledTime) {
  const struct {
    double timeScale;
    double seconds;
    int pausedFrames;  // frames at time scale 0 after the first one
    std::int64_t wakeFrame;
  } cases[] = {
      {1.0, 0.5, 0, 3},  // started in frame 1 at t = 0.25: due at 0.75
      {1.0, 0.0, 0, 2},  // no time: the next frame
      {2.0, 1.0, 0, 3},  // 0.5 s of scaled time per frame
      {1.0, 0.5, 10, 13},
  };
  for (const auto& c : cases) {
    ManualClock clock(0.25);
    TaskScheduler scheduler(clock);
    Journal journal;
    int live = 0;
    clock.SetTimeScale(c.timeScale);
    // The task starts in frame 1, not 0, so the expected wake frames count from there. At time
    // scale 2 that is t = 0.5: one second more is due at 1.5, in frame 3.
    clock.StepFrame();
    scheduler.Start(Sleeper(&journal, &clock, c.seconds, &live));
    // Frame 2 brings the time to 0.5, then frames 3 to 12 leave it there. The first frame after
    // the pause, 13, reaches 0.75 and wakes the task.
    if (c.pausedFrames > 0) {
      clock.StepFrame();
      scheduler.Update();
      clock.SetTimeScale(0.0);
      for (int i = 0; i < c.pausedFrames; ++i) {
        clock.StepFrame();
        scheduler.Update();
      }
      EXPECT_EQ(journal, (Journal{"sleep"})) << "time scale 0 must hold the wait";
      clock.SetTimeScale(c.timeScale);
    }
    // The limit of 20 frames turns a task that never wakes into a failed check instead of an
    // endless loop.
    for (int i = 0; i < 20 && scheduler.Count() > 0; ++i) {
      clock.StepFrame();
      scheduler.Update();
    }
    EXPECT_EQ(journal, (Journal{"sleep", "woke at " + std::to_string(c.wakeFrame)}))
        << c.timeScale << " " << c.seconds;
    EXPECT_EQ(live, 0);
  }
}

TEST_F(TasksTest, StoppingDestroysTheFrameMidWait) {
  const TaskId sleeping = scheduler.Start(Sleeper(&journal, &clock, 1.0, &live));
  const TaskId ticking = scheduler.Start(Ticker(&journal, "t", 100));
  EXPECT_EQ(live, 1);
  Frames(1);
  scheduler.Stop(sleeping);
  // The count falls inside Stop itself, with no further Update: the guard is a local of the
  // suspended frame and dies with it.
  EXPECT_EQ(live, 0);
  EXPECT_FALSE(scheduler.IsRunning(sleeping));
  EXPECT_TRUE(scheduler.IsRunning(ticking));
  Frames(10);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "sleep"), 1);
  EXPECT_EQ(std::find(journal.begin(), journal.end(), "woke at 5"), journal.end());
  scheduler.Stop(sleeping);  // unknown by now: ignored
  scheduler.StopAll();
  EXPECT_EQ(scheduler.Count(), 0u);
}

TEST_F(TasksTest, OwnersStopTheirTasksWhenTheyDie) {
  auto owner = std::make_unique<TaskOwner>(scheduler);
  owner->Start(Sleeper(&journal, &clock, 5.0, &live));
  owner->Start(Sleeper(&journal, &clock, 5.0, &live));
  const TaskId other = scheduler.Start(Sleeper(&journal, &clock, 5.0, &live));
  EXPECT_EQ(owner->Count(), 2u);
  EXPECT_EQ(live, 3);
  // Only the two tasks started through the owner go; the third was started on the scheduler
  // directly and keeps its guard alive.
  owner.reset();
  EXPECT_EQ(live, 1);
  EXPECT_TRUE(scheduler.IsRunning(other));

  // An owner that outlives its scheduler does nothing when it goes.
  auto lateOwner = std::make_unique<TaskOwner>(scheduler);
  {
    ManualClock clock2;
    auto shortScheduler = std::make_unique<TaskScheduler>(clock2);
    lateOwner = std::make_unique<TaskOwner>(*shortScheduler);
    lateOwner->Start(Sleeper(&journal, &clock2, 5.0, &live));
    // One guard belongs to the task left over from above, the other to the task on the short-lived
    // scheduler.
    EXPECT_EQ(live, 2);
    shortScheduler.reset();  // destroys the frames it still holds
    EXPECT_EQ(live, 1);
  }
  EXPECT_EQ(lateOwner->Count(), 0u);
  lateOwner.reset();
}

// Takes the address of its own id because the id is known only after Start has returned. It must
// not be read before the first wait, when it is still 0.
Task StopsItself(Journal* journal, TaskScheduler* scheduler, const TaskId* self, int* live) {
  Guard guard(live);
  co_await NextFrame{};
  // The frame cannot be destroyed while its own code is running, so Stop lets it go on to the next
  // co_await. The journal entry after this call proves that.
  scheduler->Stop(*self);
  journal->push_back("goes on to its wait");
  co_await NextFrame{};
  journal->push_back("never");
}

TEST_F(TasksTest, ATaskStoppedWhileRunningEndsAtItsNextWait) {
  TaskId self = 0;
  self = scheduler.Start(StopsItself(&journal, &scheduler, &self, &live));
  scheduler.Start(Ticker(&journal, "x", 2));
  Frames(1);
  // "x1" shows that the update pass carries on with the next task after one has stopped itself.
  EXPECT_EQ(journal, (Journal{"x0", "goes on to its wait", "x1"}));
  EXPECT_FALSE(scheduler.IsRunning(self));
  EXPECT_EQ(live, 0);
  Frames(2);
  EXPECT_EQ(std::count(journal.begin(), journal.end(), "never"), 0);
}

Task Child(Journal* journal, int frames, bool fail) {
  for (int i = 0; i < frames; ++i) {
    journal->push_back("child " + std::to_string(i));
    co_await NextFrame{};
  }
  if (fail) {
    throw std::runtime_error("child failed");
  }
  journal->push_back("child done");
}

// Awaits three children in turn: one that succeeds, one whose exception is caught here, and one
// whose exception leaves this task too and so ends it.
Task Parent(Journal* journal, int* live) {
  Guard guard(live);
  journal->push_back("parent");
  co_await Child(journal, 2, false);
  journal->push_back("parent after child");
  try {
    co_await Child(journal, 1, true);
  } catch (const std::exception& error) {
    journal->push_back(std::string("caught ") + error.what());
  }
  co_await Child(journal, 1, true);
  journal->push_back("never");
}

TEST_F(TasksTest, TasksAwaitOtherTasksAndTheirFailures) {
  LogCapture capture;
  // Keeps the expected failure off stderr; the capture still receives it. The switch is static, so
  // it is set back before the checks.
  Log::SetStderr(false);
  scheduler.Start(Parent(&journal, &live), "build");
  EXPECT_EQ(journal, (Journal{"parent", "child 0"}));
  // Frame 1 gives "child 1". Frame 2 finishes that child, resumes the parent and starts the next
  // child, all without losing a frame. Frame 3 brings the caught failure and the last child, frame
  // 4 the failure that ends the task.
  Frames(4);
  Log::SetStderr(true);
  EXPECT_EQ(journal, (Journal{"parent", "child 0", "child 1", "child done", "parent after child",
                              "child 0", "caught child failed", "child 0"}));
  EXPECT_EQ(capture.Lines(), (Journal{"Task build failed: child failed"}));
  EXPECT_EQ(scheduler.Count(), 0u);
  EXPECT_EQ(live, 0);
}

TEST_F(TasksTest, NestedTaskStoppedMidWaitDestroysEveryFrame) {
  const TaskId id = scheduler.Start(Parent(&journal, &live));
  Frames(1);
  // The parent alone holds a guard, so the count is 1 although a child frame is suspended inside
  // it.
  EXPECT_EQ(live, 1);
  scheduler.Stop(id);
  EXPECT_EQ(live, 0);
  Frames(3);
  EXPECT_EQ(journal, (Journal{"parent", "child 0", "child 1"}));
}

// With 0 the loop is skipped and the exception is thrown in the first stretch, while Start is
// still running; it must be logged there and not reach the caller.
Task Throws(int afterFrames) {
  for (int i = 0; i < afterFrames; ++i) {
    co_await NextFrame{};
  }
  throw std::runtime_error("broken at " + std::to_string(afterFrames));
}

Task Waits(Journal* journal, std::function<bool()> predicate) {
  co_await WaitUntil{std::move(predicate)};
  journal->push_back("condition met");
}

TEST_F(TasksTest, FailuresAreLoggedAndTheLoopGoesOn) {
  LogCapture capture;
  Log::SetStderr(false);
  scheduler.Start(Throws(0));
  scheduler.Start(Throws(1), "download");
  scheduler.Start(Ticker(&journal, "t", 2));
  int checks = 0;
  scheduler.Start(Waits(&journal, [&checks]() -> bool {
    // The first check happens at the await and the second in frame 1, so the predicate throws
    // inside Update. It comes after "download" in the log because that task was started earlier.
    if (++checks == 2) {
      throw std::runtime_error("predicate broke");
    }
    return false;
  }));
  Frames(3);
  Log::SetStderr(true);
  EXPECT_EQ(capture.Lines(),
            (Journal{"Task failed: broken at 0", "Task download failed: broken at 1",
                     "Task failed: predicate broke"}));
  EXPECT_EQ(journal, (Journal{"t0", "t1", "t done"}));
  EXPECT_EQ(scheduler.Count(), 0u);
}

TEST_F(TasksTest, WaitUntilChecksOncePerFrame) {
  bool ready = true;
  scheduler.Start(Waits(&journal, [&ready] { return ready; }));
  EXPECT_EQ(journal, (Journal{"condition met"}));  // already true: no wait at all

  ready = false;
  int checks = 0;
  scheduler.Start(Waits(&journal, [&] {
    ++checks;
    return ready;
  }));
  Frames(3);
  EXPECT_EQ(checks, 4);  // once at the await, then once per frame
  ready = true;
  Frames(1);
  EXPECT_EQ(journal, (Journal{"condition met", "condition met"}));
}

Task Spawner(Journal* journal, TaskScheduler* scheduler) {
  co_await NextFrame{};
  // Start runs the new task's first stretch before it returns, hence "spawned0" ahead of "spawner
  // done".
  scheduler->Start(Ticker(journal, "spawned", 1));
  journal->push_back("spawner done");
}

TEST_F(TasksTest, TaskStartedDuringUpdateWaitsForTheNextFrame) {
  scheduler.Start(Spawner(&journal, &scheduler));
  Frames(1);
  // If the running pass also picked up the new task, "spawned done" would already be here.
  EXPECT_EQ(journal, (Journal{"spawned0", "spawner done"}));
  Frames(1);
  EXPECT_EQ(journal, (Journal{"spawned0", "spawner done", "spawned done"}));
}

}  // namespace
}  // namespace sparescope::platform
