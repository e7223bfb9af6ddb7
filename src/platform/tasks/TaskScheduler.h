#pragma once
// Runs cooperative tasks (see Task.h) for the frame loop, on the main thread. Each frame the
// loop calls Update() after the components' updates and EndOfFrame() once the frame is
// drawn. Tasks resume in the order they were started. An exception that leaves a task ends
// it with the log line "Task <name> failed: <message>" ("Task failed: <message>" for an
// unnamed task); it never reaches the loop.

#include "platform/clock/Clock.h"
#include "platform/tasks/Task.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>

namespace sparescope::platform {

using TaskId = std::uint64_t;
// Groups tasks for StopAll(owner); 0 is no owner. See TaskOwner.
using TaskOwnerId = std::uint64_t;

namespace detail {
enum class WaitKind { None, NextFrame, EndOfFrame, Seconds, Until };

struct TaskEntry {
  TaskScheduler* scheduler = nullptr;
  TaskId id = 0;
  TaskOwnerId owner = 0;
  std::string name;
  Task task;                        // the outermost coroutine; owns the frames below it
  std::coroutine_handle<> current;  // the innermost coroutine, the one to resume
  WaitKind wait = WaitKind::None;
  double until = 0.0;               // scaled time, for Seconds
  std::function<bool()> predicate;  // for Until
  std::int64_t waitFrame = 0;       // frame in which the wait began
  std::uint64_t waitSerial = 0;     // tells one wait from the next
  bool running = false;
  bool stopRequested = false;
};

// Called by the awaitables: parks the task at coroutine `at` until the wait is over.
void BeginWait(Task::Handle at, WaitKind kind, double seconds, std::function<bool()> predicate);
}  // namespace detail

class TaskScheduler {
 public:
  // The clock gives the frame count and the scaled time the waits are measured in.
  explicit TaskScheduler(const Clock& clock);
  // Destroys the frames of every task left.
  ~TaskScheduler();
  TaskScheduler(const TaskScheduler&) = delete;
  TaskScheduler& operator=(const TaskScheduler&) = delete;

  // Runs the task's first stretch at once, up to its first wait (or its end), and keeps it
  // for the frame loop. name appears in the failure log line. The id stays unique; a task
  // that already ended is simply not running.
  TaskId Start(Task task, std::string name = {}, TaskOwnerId owner = 0);
  // Ends a task and destroys its coroutine frames (locals are destroyed as on return). A task
  // that stops itself, or is stopped while it runs, ends at its next wait. Unknown ids are
  // ignored.
  void Stop(TaskId id);
  void StopAll(TaskOwnerId owner);
  void StopAll();
  bool IsRunning(TaskId id) const;
  // Tasks not yet ended.
  std::size_t Count() const;
  std::size_t Count(TaskOwnerId owner) const;

  // Resumes the tasks waiting for the next frame, for time (once it has passed) or for a
  // predicate (once it holds), unless the wait began in the current frame.
  void Update();
  // Resumes the tasks that were waiting for the end of the frame when the call began.
  void EndOfFrame();

 private:
  friend class TaskOwner;
  friend void detail::BeginWait(Task::Handle, detail::WaitKind, double, std::function<bool()>);

  void Resume(detail::TaskEntry& entry);
  void Remove(TaskId id);
  void Fail(detail::TaskEntry& entry, const std::string& message);
  template <class Filter>
  void ResumeWaiting(Filter filter);

  const Clock& clock;
  TaskId nextId = 1;
  TaskOwnerId nextOwner = 1;
  std::uint64_t nextWaitSerial = 1;
  std::map<TaskId, std::unique_ptr<detail::TaskEntry>> entries;
  // Lets a TaskOwner outliving the scheduler know it is gone.
  std::shared_ptr<int> alive = std::make_shared<int>(0);
};

// The tasks of one component: started through it, stopped when it is destroyed (or when
// StopAll() is called). Safe to destroy after its scheduler.
class TaskOwner {
 public:
  explicit TaskOwner(TaskScheduler& scheduler)
      : scheduler(&scheduler), alive(scheduler.alive), id(scheduler.nextOwner++) {}
  ~TaskOwner() { StopAll(); }
  TaskOwner(const TaskOwner&) = delete;
  TaskOwner& operator=(const TaskOwner&) = delete;

  TaskId Start(Task task, std::string name = {});
  void StopAll();
  std::size_t Count() const;
  TaskOwnerId Id() const { return id; }

 private:
  TaskScheduler* scheduler;
  std::weak_ptr<int> alive;
  TaskOwnerId id;
};

}  // namespace sparescope::platform
