/*
 * Workers take jobs from a shared queue in the order posted and run them outside the lock, so a
 * long job blocks neither TryPost nor the other workers. The mutex guards the queue and the
 * stopping flag.
 */
#include "server/WorkPool.h"

#include "platform/log/Log.h"

#include <algorithm>
#include <exception>

namespace sparescope::server {

WorkPool::WorkPool(std::string poolName, std::size_t threads, std::size_t limit)
    : name(std::move(poolName)), queueLimit(limit) {
  threads = std::max<std::size_t>(1, threads);
  workers.reserve(threads);
  for (std::size_t i = 0; i < threads; ++i) {
    workers.emplace_back([this] { Work(); });
  }
}

WorkPool::~WorkPool() {
  Stop();
}

bool WorkPool::TryPost(std::function<void()> job) {
  {
    std::lock_guard lock(mutex);
    if (stopping || queue.size() >= queueLimit) {
      return false;
    }
    queue.push_back(std::move(job));
  }
  wake.notify_one();
  return true;
}

void WorkPool::Stop() {
  {
    std::lock_guard lock(mutex);
    if (stopping && workers.empty()) {
      return;
    }
    stopping = true;
  }
  wake.notify_all();
  for (std::thread& t : workers) {
    if (t.joinable()) {
      t.join();
    }
  }
  // With the list empty, a later Stop, such as the destructor's, returns early.
  workers.clear();
}

void WorkPool::Work() {
  while (true) {
    std::function<void()> job;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [this] { return stopping || !queue.empty(); });
      // An empty queue after the wait means stopping, so workers leave only once the waiting jobs
      // are taken.
      if (queue.empty()) {
        return;
      }
      job = std::move(queue.front());
      queue.pop_front();
    }
    try {
      job();
    } catch (const std::exception& e) {
      platform::Log::Error(name + ": a job failed: " + e.what());
    }
  }
}

}  // namespace sparescope::server
