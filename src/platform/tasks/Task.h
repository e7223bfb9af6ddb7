#pragma once
// Cooperative tasks: C++20 coroutines returning Task, resumed by a TaskScheduler that the
// frame loop drives. Inside a task:
//   co_await NextFrame{};          resumes in the next frame's TaskScheduler::Update()
//   co_await EndOfFrame{};         resumes in this frame's TaskScheduler::EndOfFrame()
//   co_await Seconds{0.5};         resumes once 0.5 s of scaled time have passed (held while
//                                  the time scale is 0), at the earliest in the next frame
//   co_await WaitUntil{predicate}; goes on at once when predicate() holds, else checks it in
//                                  each following Update()
//   co_await OtherTask(...);       runs another task to its end, its waits included; its
//                                  exception is rethrown here
// A task's parameters should be taken by value: the task outlives the call that made it.

#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <utility>

namespace sparescope::platform {

class TaskScheduler;

namespace detail {
struct TaskEntry;
}

class Task {
 public:
  struct promise_type {
    detail::TaskEntry* entry = nullptr;    // the scheduled task this coroutine runs within
    std::coroutine_handle<> continuation;  // the task awaiting this one, if any
    std::exception_ptr exception;

    Task get_return_object() {
      return Task(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    std::suspend_always initial_suspend() noexcept { return {}; }
    struct FinalAwaiter {
      bool await_ready() noexcept { return false; }
      std::coroutine_handle<> await_suspend(std::coroutine_handle<promise_type> done) noexcept {
        const std::coroutine_handle<> next = done.promise().continuation;
        return next ? next : std::noop_coroutine();
      }
      void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }
    void return_void() noexcept {}
    void unhandled_exception() noexcept { exception = std::current_exception(); }
  };
  using Handle = std::coroutine_handle<promise_type>;

  Task() = default;
  Task(Task&& other) noexcept : handle(std::exchange(other.handle, {})) {}
  Task& operator=(Task&& other) noexcept;
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task();

  // False for a default-made or moved-from task.
  bool Valid() const { return static_cast<bool>(handle); }

  struct Awaiter {
    Handle child;
    bool await_ready() const noexcept { return !child || child.done(); }
    std::coroutine_handle<> await_suspend(Handle parent) noexcept;
    void await_resume() const;
  };
  Awaiter operator co_await() && noexcept { return Awaiter{handle}; }

 private:
  friend class TaskScheduler;
  explicit Task(Handle handle) : handle(handle) {}
  Handle handle;
};

struct NextFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle task) const;
  void await_resume() const noexcept {}
};

struct EndOfFrame {
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle task) const;
  void await_resume() const noexcept {}
};

struct Seconds {
  double seconds = 0.0;
  bool await_ready() const noexcept { return false; }
  void await_suspend(Task::Handle task) const;
  void await_resume() const noexcept {}
};

// An exception thrown by predicate ends the task, logged like any other.
struct WaitUntil {
  std::function<bool()> predicate;
  bool await_ready() const { return predicate(); }
  void await_suspend(Task::Handle task);
  void await_resume() const noexcept {}
};

}  // namespace sparescope::platform
