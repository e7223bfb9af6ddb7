/*
 * Runs a frame loop on a hand-driven clock and checks which calls it makes and in what order.
 * Components, tasks and callbacks append lines to one shared journal, so comparing it as a whole
 * shows wrong order as well as missing or extra calls. The fixture advances the clock and then
 * steps the loop. The quit and pacing tests instead let a replaced sleeper move the clock, so
 * nothing waits in real time.
 */
#include "platform/frame/FrameLoop.h"

#include "platform/clock/Clock.h"
#include "platform/log/Log.h"
#include "platform/message/Receiver.h"
#include "platform/tasks/Task.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

using Journal = std::vector<std::string>;

// Writes every call into a journal; onUpdate lets a test act from inside the frame.
class Recorder : public Component {
 public:
  // Only the journal's address is kept, so it must outlive the component, including its OnDestroy.
  Recorder(Journal* journal, std::string name) : journal(journal), name(std::move(name)) {}
  void Awake() override { Note("Awake"); }
  void Start() override { Note("Start"); }
  void Update() override {
    Note("Update");
    // Calling an empty std::function would throw, and most recorders have no action set. The note
    // above is written first, so whatever the action logs comes after "Update".
    if (onUpdate) {
      onUpdate(*this);
    }
  }
  void LateUpdate() override { Note("LateUpdate"); }
  void OnDestroy() override { Note("OnDestroy"); }
  std::string_view Name() const override { return name; }

  std::function<void(Recorder&)> onUpdate;

 private:
  void Note(const std::string& what) { journal->push_back(name + "." + what); }
  Journal* journal;
  std::string name;
};

// The journal is passed as a pointer, which is copied into the coroutine and still usable when it
// resumes after this call has returned.
Task NoteNextFrame(Journal* journal) {
  co_await NextFrame{};
  journal->push_back("task next frame");
}

Task NoteEndOfFrame(Journal* journal) {
  co_await EndOfFrame{};
  journal->push_back("task end of frame");
}

// Waits in scaled time: a time scale of 0 holds it, as a test below checks.
Task NoteAfter(Journal* journal, double seconds) {
  co_await Seconds{seconds};
  journal->push_back("task woke");
}

class FrameLoopTest : public ::testing::Test {
 protected:
  FrameLoopTest() : clock(0.1), loop(clock) {}
  // One frame of the clock's period (sleeping, when paced, advances the clock).
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      // Only moves time on. The loop begins the frame itself, so StepFrame here would count an
      // additional one.
      clock.Advance(clock.SecondsPerFrame());
      loop.Step();
    }
  }

  // Declared before the loop that is built on it, so it is also destroyed after it.
  ManualClock clock;
  Journal journal;  // before the loop: the loop's end still writes OnDestroy into it
  FrameLoop loop;
};

TEST_F(FrameLoopTest, AFrameRunsItsStagesInOrder) {
  Receiver receiver;
  receiver.On("Delayed", [&] { journal.push_back("invoke"); });
  // A delay of 0 is due in the first frame, but still runs after the components' Update.
  loop.GetInvoker().Invoke(receiver, "Delayed", 0.0);
  // Started before any frame, so the next frame it waits for is frame 1; it resumes between the
  // delayed call and LateUpdate.
  loop.GetTasks().Start(NoteNextFrame(&journal));
  Recorder& recorder = loop.Add<Recorder>(&journal, "a");
  recorder.onUpdate = [&](Recorder&) {
    const Input& input = loop.GetInput();
    journal.push_back("frame " + std::to_string(clock.FrameCount()) + " key " +
                      (input.KeyPressed(Key::S) ? "pressed" : "up"));
    // Started during Update: runs at this frame's end, after the render callback.
    loop.GetTasks().Start(NoteEndOfFrame(&journal));
  };
  loop.SetRenderCallback([&] { journal.push_back("render"); });
  loop.SetPresentCallback([&] { journal.push_back("present"); });
  // Queued before the step, so the key already reads as pressed in that frame's Update.
  loop.InjectEvent(KeyEvent{Key::S, true});

  Frames(1);
  const Journal expected{
      "a.Awake",         "a.Start",      "a.Update", "frame 1 key pressed", "invoke",
      "task next frame", "a.LateUpdate", "render",   "task end of frame",   "present"};
  EXPECT_EQ(journal, expected);
}

TEST_F(FrameLoopTest, ComponentsStartBeforeTheirFirstUpdateAndJoinInTheNextFrame) {
  Recorder& first = loop.Add<Recorder>(&journal, "first");
  bool added = false;
  first.onUpdate = [&](Recorder&) {
    // The action runs in both frames; the flag keeps it from adding a second component.
    if (!added) {
      added = true;
      loop.Add<Recorder>(&journal, "late");  // mid-frame: Awake now, Start next frame
    }
  };
  EXPECT_EQ(journal, Journal{"first.Awake"});
  Frames(2);
  const Journal expected{"first.Awake",      "first.Start",    "first.Update", "late.Awake",
                         "first.LateUpdate", "late.Start",     "first.Update", "late.Update",
                         "first.LateUpdate", "late.LateUpdate"};
  EXPECT_EQ(journal, expected);
  EXPECT_EQ(loop.ComponentCount(), 2u);
}

TEST_F(FrameLoopTest, RemovedComponentsGetNoFurtherCallsAndOnDestroyOnce) {
  Recorder& a = loop.Add<Recorder>(&journal, "a");
  Recorder& b = loop.Add<Recorder>(&journal, "b");
  loop.Add<Recorder>(&journal, "c");
  Frames(1);
  journal.clear();
  // a removes b (not yet updated in this frame) and then itself.
  a.onUpdate = [&](Recorder& self) {
    // b hears OnDestroy at once, in the middle of a's Update, and c is still updated in the same
    // frame.
    loop.Remove(b);
    // Both this call and the removal of self need the objects to exist after OnDestroy: b's
    // reference is used again, and self is still running its own Update.
    loop.Remove(b);  // a second removal changes nothing
    loop.Remove(self);
  };
  Frames(2);
  const Journal expected{"a.Update",     "b.OnDestroy", "a.OnDestroy", "c.Update",
                         "c.LateUpdate", "c.Update",    "c.LateUpdate"};
  EXPECT_EQ(journal, expected);
  EXPECT_EQ(loop.ComponentCount(), 1u);

  // Outside a frame, removal is immediate; the loop's end destroys what is left.
  journal.clear();
  {
    // This loop is never stepped, so neither component gets Start; y gets OnDestroy when the scope
    // closes.
    FrameLoop other(clock);
    Recorder& x = other.Add<Recorder>(&journal, "x");
    other.Add<Recorder>(&journal, "y");
    other.Remove(x);
    EXPECT_EQ(other.ComponentCount(), 1u);
  }
  EXPECT_EQ(journal, (Journal{"x.Awake", "y.Awake", "x.OnDestroy", "y.OnDestroy"}));
}

TEST_F(FrameLoopTest, DisabledComponentsWaitAndFailuresAreLoggedWithoutStoppingTheFrame) {
  LogCapture log;
  Recorder& sleeper = loop.Add<Recorder>(&journal, "sleeper");
  // Disabled before its first frame, so Start is held back along with the updates.
  sleeper.SetEnabled(false);
  Recorder& thrower = loop.Add<Recorder>(&journal, "thrower");
  thrower.onUpdate = [](Recorder&) { throw std::runtime_error("broken"); };
  loop.Add<Recorder>(&journal, "after");
  loop.SetRenderCallback([] { throw std::runtime_error("no device"); });
  Frames(1);
  EXPECT_FALSE(sleeper.Started());
  EXPECT_TRUE(log.Has("thrower.Update failed: broken"));
  EXPECT_TRUE(log.Has("FrameLoop render failed: no device"));

  journal.clear();
  thrower.onUpdate = nullptr;
  sleeper.SetEnabled(true);
  // Only the sleeper starts now, as the others did so in the first frame. The thrower is updated
  // again, so its exception neither removed nor disabled it.
  Frames(1);
  const Journal expected{"sleeper.Start",   "sleeper.Update",     "thrower.Update",
                         "after.Update",    "sleeper.LateUpdate", "thrower.LateUpdate",
                         "after.LateUpdate"};
  EXPECT_EQ(journal, expected);
}

TEST_F(FrameLoopTest, TimeScaleZeroHoldsDelayedCallsAndWaitsInsideTheLoop) {
  Receiver receiver;
  receiver.On("Hide", [&] { journal.push_back("invoke"); });
  loop.GetInvoker().Invoke(receiver, "Hide", 0.5);
  loop.GetTasks().Start(NoteAfter(&journal, 0.5));
  clock.SetTimeScale(0.0);
  Frames(20);  // two seconds of unscaled time
  EXPECT_TRUE(journal.empty());
  EXPECT_DOUBLE_EQ(clock.Time(), 0.0);

  clock.SetTimeScale(1.0);
  // Four frames of 0.1 bring scaled time to 0.4, short of the 0.5 both are waiting for; the fifth
  // frame reaches it.
  Frames(4);
  EXPECT_TRUE(journal.empty());
  Frames(1);
  EXPECT_EQ(journal, (Journal{"invoke", "task woke"}));
}

TEST_F(FrameLoopTest, QuitEventEndsRunAfterItsFrameAndLowMemoryReachesTheHandlers) {
  int lowMemory = 0;
  int removedCalls = 0;
  loop.AddLowMemoryHandler([&] { ++lowMemory; });
  const int removed = loop.AddLowMemoryHandler([&] { ++removedCalls; });
  // Removal goes by the number that adding returned, and must leave the other handler in place.
  loop.RemoveLowMemoryHandler(removed);
  Recorder& recorder = loop.Add<Recorder>(&journal, "r");
  recorder.onUpdate = [&](Recorder&) {
    if (clock.FrameCount() == 2) {
      loop.InjectEvent(LowMemoryEvent{});
    }
    if (clock.FrameCount() == 4) {
      // Sent during frame 4's Update, after that frame has taken its events, so it is handled in
      // frame 5.
      loop.InjectEvent(QuitEvent{});
    }
  };
  loop.SetSleeper([&](double seconds) { clock.Advance(seconds); });
  loop.SetTargetFrameRate(10);
  loop.Run();
  // Frame 5 saw the quit event and still finished.
  EXPECT_EQ(clock.FrameCount(), 5);
  EXPECT_EQ(journal.back(), "r.LateUpdate");
  EXPECT_EQ(lowMemory, 1);
  EXPECT_EQ(removedCalls, 0);
}

// Each frame works `work` seconds of clock time; the sleeper advances the clock by what it is
// asked plus `overshoot`, as a real sleep does.
struct PacingCase {
  int target;
  double work;
  double overshoot;
  double sleep;   // expected sleep once the rhythm is set
  double period;  // expected frame-to-frame time
};

TEST(FramePacingTest, TheLoopSleepsTheRestOfEachFrame) {
  const PacingCase cases[] = {
      {10, 0.03, 0.0, 0.07, 0.1},    {60, 0.0, 0.0, 1.0 / 60.0, 1.0 / 60.0},
      {10, 0.15, 0.0, 0.0, 0.15},     // late frames are not made up
      {0, 0.02, 0.0, 0.0, 0.02},      // unlimited
      {10, 0.03, 0.002, 0.068, 0.1},  // the overshoot is taken from the next sleep
  };
  for (const PacingCase& c : cases) {
    SCOPED_TRACE("target " + std::to_string(c.target) + " work " + std::to_string(c.work) +
                 " overshoot " + std::to_string(c.overshoot));
    // A period of 0 leaves time to the worker and the sleeper alone.
    ManualClock clock(0.0);
    FrameLoop loop(clock);
    std::vector<double> sleeps;
    loop.SetSleeper([&](double seconds) {
      sleeps.push_back(seconds);
      // With an overshoot of 0.002 the settled frame is 0.03 of work, 0.068 asked for and 0.002
      // too long, together 0.1.
      clock.Advance(seconds + c.overshoot);
    });
    loop.SetTargetFrameRate(c.target);
    struct Worker : Component {
      ManualClock* clock;
      double work;
      void Update() override { clock->Advance(work); }
    };
    Worker& worker = loop.Add<Worker>();
    // Must be set before the first step, because Update goes through this pointer.
    worker.clock = &clock;
    worker.work = c.work;
    const int frames = 12;
    for (int i = 0; i < frames; ++i) {
      loop.Step();
      // An overshoot can only be taken off once a sleep has happened, so the first two frames are
      // left out.
      if (i >= 2) {
        EXPECT_NEAR(clock.UnscaledDeltaTime(), c.period, 1e-9) << "frame " << i;
        EXPECT_NEAR(loop.LastSleepSeconds(), c.sleep, 1e-9) << "frame " << i;
      }
    }
    // When there is no time left the sleeper is not called at all, rather than called with 0.
    EXPECT_EQ(sleeps.empty(), c.sleep == 0.0);
  }
}

}  // namespace
}  // namespace sparescope::platform
