#pragma once
// A fixed set of worker threads behind a bounded queue: work that blocks (database, files,
// password hashing) runs here instead of on the threads that serve the connections.

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace sparescope::server {

class WorkPool {
 public:
  // threads workers (at least 1); at most queueLimit jobs wait behind the running ones.
  WorkPool(std::string name, std::size_t threads, std::size_t queueLimit);
  // Runs the jobs still queued, then joins the workers.
  ~WorkPool();
  WorkPool(const WorkPool&) = delete;
  WorkPool& operator=(const WorkPool&) = delete;

  // Queues the job; false (and the job is dropped) when the queue is full or the pool stops.
  bool TryPost(std::function<void()> job);
  // Lets the queued jobs finish and joins the workers; later TryPost calls fail.
  void Stop();

  std::size_t Threads() const { return workers.size(); }

 private:
  void Work();

  std::string name;
  std::size_t queueLimit;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::function<void()>> queue;
  bool stopping = false;
  std::vector<std::thread> workers;
};

}  // namespace sparescope::server
