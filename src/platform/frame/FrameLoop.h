#pragma once
// The frame loop: owns the components of a screen and drives, once per frame and in this order:
//   1. the clock (Clock::BeginFrame)
//   2. the input snapshot from the event source and the injected events (then the low-memory
//      handlers when the frame's events held a LowMemoryEvent)
//   3. Start() of components not started yet, then every component's Update()
//   4. delayed calls (Invoker::Update)
//   5. cooperative tasks (TaskScheduler::Update)
//   6. every component's LateUpdate()
//   7. the render callback
//   8. end-of-frame tasks (TaskScheduler::EndOfFrame): they see the drawn frame
//   9. the present callback (the buffer swap)
//  10. freeing removed components, then sleeping to hold the target frame rate
// It knows no window: the window is an EventSource plus the two callbacks, and tests drive
// Step() with a ManualClock and InjectEvent().

#include "platform/clock/Clock.h"
#include "platform/clock/FramePacer.h"
#include "platform/frame/Component.h"
#include "platform/frame/Input.h"
#include "platform/frame/InputEvent.h"
#include "platform/message/Invoker.h"
#include "platform/tasks/TaskScheduler.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

namespace sparescope::platform {

// Where the raw events of a frame come from (the window).
class EventSource {
 public:
  virtual ~EventSource() = default;
  // Appends the events that arrived since the last call.
  virtual void PollEvents(std::vector<InputEvent>& out) = 0;
};

class FrameLoop {
 public:
  // Waits the given seconds; the default sleeps the thread. A ManualClock loop passes one that
  // advances the clock.
  using Sleeper = std::function<void(double seconds)>;

  // The clock must outlive the loop.
  explicit FrameLoop(Clock& clock);
  // Calls OnDestroy() of every component still in the loop, newest first, then frees them.
  ~FrameLoop();
  FrameLoop(const FrameLoop&) = delete;
  FrameLoop& operator=(const FrameLoop&) = delete;

  // Adds a component and calls its Awake() at once. It starts (and updates) from the next
  // frame on, also when it is added in the middle of one.
  Component& Add(std::unique_ptr<Component> component);
  template <class T, class... Args>
  T& Add(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "FrameLoop::Add(): T must be a Component");
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& added = *component;
    Add(std::unique_ptr<Component>(std::move(component)));
    return added;
  }
  // Calls OnDestroy() at once; the component gets no further calls, also in the current frame.
  // It is freed once no frame is running (the end of the current frame, at once otherwise).
  // A component of another loop, or removed already, is ignored.
  void Remove(Component& component);
  // Components added and not removed.
  std::size_t ComponentCount() const;

  // Runs one frame.
  void Step();
  // Runs frames until RequestQuit() or a QuitEvent; the frame in which that happens is
  // finished first.
  void Run();
  void RequestQuit() { quitRequested = true; }
  bool QuitRequested() const { return quitRequested; }

  // The source is polled at the start of every frame (null: none). It must outlive its use.
  void SetEventSource(EventSource* source) { eventSource = source; }
  // Queues an event for the next frame's snapshot, after the source's events.
  void InjectEvent(const InputEvent& event);

  void SetRenderCallback(std::function<void()> callback) { render = std::move(callback); }
  void SetPresentCallback(std::function<void()> callback) { present = std::move(callback); }
  // Called in the frame whose events held a LowMemoryEvent, after the snapshot. Returns an id
  // for RemoveLowMemoryHandler.
  int AddLowMemoryHandler(std::function<void()> handler);
  void RemoveLowMemoryHandler(int id);

  // Frames per second the loop holds by sleeping; 0 or less is unlimited (the default).
  void SetTargetFrameRate(int framesPerSecond) { pacer.SetTargetFrameRate(framesPerSecond); }
  int TargetFrameRate() const { return pacer.TargetFrameRate(); }
  void SetSleeper(Sleeper sleeper);
  // Seconds slept at the end of the last frame.
  double LastSleepSeconds() const { return lastSleep; }

  Clock& GetClock() { return clock; }
  const Clock& GetClock() const { return clock; }
  Input& GetInput() { return input; }
  const Input& GetInput() const { return input; }
  Invoker& GetInvoker() { return invoker; }
  TaskScheduler& GetTasks() { return tasks; }
  // True while Step() runs.
  bool InFrame() const { return inFrame; }

 private:
  template <class Call>
  void Guarded(Component& component, const char* method, Call call);
  void Guarded(const char* what, const std::function<void()>& call);
  void Destroy(Component& component);
  void Sweep();
  void Pace(double frameStart);

  Clock& clock;
  Input input;
  Invoker invoker;
  TaskScheduler tasks;
  FramePacer pacer;
  Sleeper sleeper;
  EventSource* eventSource = nullptr;
  std::vector<InputEvent> events;
  std::vector<InputEvent> injected;
  std::function<void()> render;
  std::function<void()> present;
  std::map<int, std::function<void()>> lowMemoryHandlers;
  int nextHandlerId = 1;
  // Declared after the scheduler and the invoker, so components (and the task owners they
  // hold) go first.
  std::vector<std::unique_ptr<Component>> components;
  std::vector<std::unique_ptr<Component>> added;  // joins components at the next frame
  bool inFrame = false;
  int busy = 0;  // Step(), Add() or the destructor is running: removed components wait
  bool needsSweep = false;
  bool quitRequested = false;
  bool paced = false;  // nextFrameStart is valid
  double nextFrameStart = 0.0;
  double lastSleep = 0.0;
};

}  // namespace sparescope::platform
