/*
 * Keeps each started task in a map entry and resumes it when its wait is over. Start() runs the
 * first stretch; from there every wait goes through BeginWait(), which records in the entry what
 * is awaited and which coroutine to continue. Update() and EndOfFrame() both use ResumeWaiting(),
 * which picks the due entries and hands them to Resume(). Ended, failed and stopped tasks all
 * leave through Remove(). Since coroutine code can call back into the scheduler at many points,
 * ids are collected before acting and looked up again afterwards.
 */
#include "platform/tasks/TaskScheduler.h"

#include "platform/log/Assert.h"
#include "platform/log/Log.h"

#include <utility>
#include <vector>

namespace sparescope::platform {

namespace {
// Scaled time is a running sum of frame times; a wait of 1 s must not take a frame longer
// because sixty steps of 1/60 add up to 0.9999999.
constexpr double TIME_TOLERANCE = 1e-9;

// Rethrowing is the way to reach the object behind an exception_ptr; anything not derived from
// std::exception carries no text to read.
std::string ErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}
}  // namespace

namespace detail {
void BeginWait(Task::Handle at, WaitKind kind, double seconds, std::function<bool()> predicate) {
  TaskEntry* entry = at.promise().entry;
  SPARESCOPE_ASSERT(entry, "co_await in a task that no TaskScheduler runs");
  TaskScheduler& scheduler = *entry->scheduler;
  // This may be a nested coroutine, so the next Resume() continues there directly and not in the
  // outermost one.
  entry->current = at;
  entry->wait = kind;
  // Only a Seconds wait reads this: 0.5 s begun at time 12.0 is due at 12.5. Other kinds pass 0.
  entry->until = scheduler.clock.Time() + seconds;
  entry->predicate = std::move(predicate);
  entry->waitFrame = scheduler.clock.FrameCount();
  // A fresh serial per wait lets ResumeWaiting() notice that a task picked earlier has since moved
  // on to another wait.
  entry->waitSerial = scheduler.nextWaitSerial++;
}
}  // namespace detail

TaskScheduler::TaskScheduler(const Clock& clock) : clock(clock) {}

TaskScheduler::~TaskScheduler() {
  // One at a time, each taken out first: a destructor inside a frame may call back in.
  while (!entries.empty()) {
    Remove(entries.begin()->first);
  }
}

TaskId TaskScheduler::Start(Task task, std::string name, TaskOwnerId owner) {
  SPARESCOPE_ASSERT(task.Valid(), "TaskScheduler::Start(): the task is empty");
  const TaskId id = nextId++;
  auto entry = std::make_unique<detail::TaskEntry>();
  entry->scheduler = this;
  entry->id = id;
  entry->owner = owner;
  entry->name = std::move(name);
  entry->task = std::move(task);
  // The root promise needs its entry before the first resume, or the assertion in BeginWait()
  // would fail at the first wait. The entry lives on the heap, so this pointer and ref below stay
  // valid when the unique_ptr moves into the map.
  entry->task.handle.promise().entry = entry.get();
  entry->current = entry->task.handle;
  detail::TaskEntry& ref = *entry;
  entries.emplace(id, std::move(entry));
  // A task without waits ends in here and its entry is gone on return, so ref must not be used
  // after this call; the id is returned from the local.
  Resume(ref);
  return id;
}

void TaskScheduler::Resume(detail::TaskEntry& entry) {
  entry.wait = detail::WaitKind::None;
  entry.predicate = nullptr;
  // While this is set, Stop() only flags the entry, which keeps the frame from being destroyed
  // under its own running code and the entry usable after resume() returns.
  entry.running = true;
  entry.current.resume();
  entry.running = false;
  // Completion is judged by the outermost coroutine: a nested one that finishes passes control to
  // its parent within the same resume(). An exception from a nested task arrives here only if its
  // parents let it through.
  const Task::Handle root = entry.task.handle;
  if (root.done()) {
    // Tested before stopRequested, so a task that fails after being told to stop still gets its
    // log line.
    if (root.promise().exception) {
      Fail(entry, ErrorText(root.promise().exception));
      return;
    }
    Remove(entry.id);
  } else if (entry.stopRequested) {
    // The stop came during this stretch; the task is now parked at a wait, where its frames can be
    // destroyed.
    Remove(entry.id);
  }
}

void TaskScheduler::Fail(detail::TaskEntry& entry, const std::string& message) {
  Log::Error((entry.name.empty() ? std::string("Task") : "Task " + entry.name) +
             " failed: " + message);
  Remove(entry.id);
}

void TaskScheduler::Remove(TaskId id) {
  const auto it = entries.find(id);
  if (it == entries.end()) {
    return;
  }
  // Out of the map before the frames die: their destructors may start or stop tasks.
  std::unique_ptr<detail::TaskEntry> entry = std::move(it->second);
  entries.erase(it);
  entry.reset();
}

void TaskScheduler::Stop(TaskId id) {
  const auto it = entries.find(id);
  if (it == entries.end()) {
    return;
  }
  if (it->second->running) {
    it->second->stopRequested = true;
    return;
  }
  Remove(id);
}

void TaskScheduler::StopAll(TaskOwnerId owner) {
  // Stop() can erase from the map, and destructors of the task's locals can change it further, so
  // the ids are copied out before the first stop.
  std::vector<TaskId> ids;
  for (const auto& [id, entry] : entries) {
    if (entry->owner == owner) {
      ids.push_back(id);
    }
  }
  for (const TaskId id : ids) {
    Stop(id);
  }
}

void TaskScheduler::StopAll() {
  std::vector<TaskId> ids;
  for (const auto& [id, entry] : entries) {
    ids.push_back(id);
  }
  for (const TaskId id : ids) {
    Stop(id);
  }
}

bool TaskScheduler::IsRunning(TaskId id) const {
  const auto it = entries.find(id);
  // A task told to stop while running counts as ended here, though its entry stays until its next
  // wait. Count() does the same.
  return it != entries.end() && !it->second->stopRequested;
}

std::size_t TaskScheduler::Count() const {
  std::size_t count = 0;
  for (const auto& [id, entry] : entries) {
    count += entry->stopRequested ? 0 : 1;
  }
  return count;
}

std::size_t TaskScheduler::Count(TaskOwnerId owner) const {
  std::size_t count = 0;
  for (const auto& [id, entry] : entries) {
    count += (entry->owner == owner && !entry->stopRequested) ? 1 : 0;
  }
  return count;
}

template <class Filter>
void TaskScheduler::ResumeWaiting(Filter filter) {
  // Taken up front: tasks started or parked while this pass runs wait for the next one.
  std::vector<std::pair<TaskId, std::uint64_t>> ready;
  for (const auto& [id, entry] : entries) {
    // With false the filter must not run a predicate, as that could change the map while it is
    // being iterated.
    if (!entry->running && !entry->stopRequested && filter(*entry, false)) {
      ready.emplace_back(id, entry->waitSerial);
    }
  }
  for (const auto& [id, serial] : ready) {
    const auto it = entries.find(id);
    // An earlier task in this pass may have ended this one or told it to stop. A different serial
    // means it was resumed and waits anew, so the old choice no longer holds.
    if (it == entries.end() || it->second->waitSerial != serial || it->second->running ||
        it->second->stopRequested) {
      continue;
    }
    detail::TaskEntry& entry = *it->second;
    bool due = false;
    try {
      // Only a predicate is expected to throw here. The task itself is not resumed, so the failure
      // is reported from this spot and not by Resume().
      due = filter(entry, true);
    } catch (const std::exception& error) {
      Fail(entry, error.what());
      continue;
    } catch (...) {
      Fail(entry, "unknown error");
      continue;
    }
    if (due) {
      Resume(entry);
    }
  }
}

void TaskScheduler::Update() {
  const std::int64_t frame = clock.FrameCount();
  const double now = clock.Time();
  // evaluate = false only selects the candidates; predicates run once, in order, when their
  // task's turn comes.
  ResumeWaiting([frame, now](detail::TaskEntry& entry, bool evaluate) {
    // A wait begun in frame 10 is first considered in frame 11, even Seconds{0} or a predicate
    // that already holds.
    if (entry.waitFrame >= frame) {
      return false;
    }
    switch (entry.wait) {
      case detail::WaitKind::NextFrame:
        return true;
      case detail::WaitKind::Seconds:
        return now + TIME_TOLERANCE >= entry.until;
      case detail::WaitKind::Until:
        // Always a candidate in the first pass; if the predicate then gives false, the entry stays
        // parked unchanged and is asked again in the next frame.
        return !evaluate || entry.predicate();
      default:
        return false;
    }
  });
}

void TaskScheduler::EndOfFrame() {
  // No frame check here, unlike in Update(): a wait begun earlier in this frame has to end in this
  // frame.
  ResumeWaiting(
      [](detail::TaskEntry& entry, bool) { return entry.wait == detail::WaitKind::EndOfFrame; });
}

TaskId TaskOwner::Start(Task task, std::string name) {
  SPARESCOPE_ASSERT(!alive.expired(), "TaskOwner::Start(): the scheduler is gone");
  return scheduler->Start(std::move(task), std::move(name), id);
}

void TaskOwner::StopAll() {
  // The raw scheduler pointer may dangle once alive has expired, so it is followed only after this
  // check.
  if (!alive.expired()) {
    scheduler->StopAll(id);
  }
}

std::size_t TaskOwner::Count() const {
  return alive.expired() ? 0 : scheduler->Count(id);
}

}  // namespace sparescope::platform
