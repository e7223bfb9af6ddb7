/*
 * Gives Task sole ownership of its coroutine frame and links coroutines that wait. Awaiting a Task
 * passes control straight to the child, while the frame and time waits park the coroutine through
 * detail::BeginWait() until the scheduler resumes it.
 */
#include "platform/tasks/Task.h"

#include "platform/tasks/TaskScheduler.h"

namespace sparescope::platform {

Task& Task::operator=(Task&& other) noexcept {
  if (this != &other) {
    if (handle) {
      handle.destroy();
    }
    handle = std::exchange(other.handle, {});
  }
  return *this;
}

Task::~Task() {
  if (handle) {
    handle.destroy();
  }
}

std::coroutine_handle<> Task::Awaiter::await_suspend(Handle parent) noexcept {
  // Set before the child first runs, since BeginWait() finds the scheduler's entry through the
  // promise of whichever coroutine waits.
  child.promise().entry = parent.promise().entry;
  child.promise().continuation = parent;
  // Returning the handle resumes the child at once; its final awaiter later resumes the parent
  // through continuation.
  return child;
}

void Task::Awaiter::await_resume() const {
  // The child is null when an empty Task was awaited; await_ready() then skipped the suspension.
  if (child && child.promise().exception) {
    std::rethrow_exception(child.promise().exception);
  }
}

void NextFrame::await_suspend(Task::Handle task) const {
  detail::BeginWait(task, detail::WaitKind::NextFrame, 0.0, {});
}

void EndOfFrame::await_suspend(Task::Handle task) const {
  detail::BeginWait(task, detail::WaitKind::EndOfFrame, 0.0, {});
}

void Seconds::await_suspend(Task::Handle task) const {
  detail::BeginWait(task, detail::WaitKind::Seconds, seconds, {});
}

void WaitUntil::await_suspend(Task::Handle task) {
  detail::BeginWait(task, detail::WaitKind::Until, 0.0, std::move(predicate));
}

}  // namespace sparescope::platform
