#pragma once
// Reads local files on one worker thread, so a large model file never stalls the frame.
// A job's fields are shared with the worker: take the job's mutex to read them.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace sparescope::platform {

class FileReader {
 public:
  struct Job {
    std::filesystem::path path;
    std::uint64_t maxBytes = 0;
    std::atomic<bool> cancelled{false};

    std::mutex mutex;
    std::uint64_t received = 0;
    std::optional<std::uint64_t> total;
    bool finished = false;
    std::condition_variable finishedChanged;  // notified when finished is set
    std::string error;
    // Written by the worker alone until finished is set.
    std::vector<std::uint8_t> body;
  };

  FileReader() = default;
  // Cancels what is queued and waits for the worker to stop.
  ~FileReader();
  FileReader(const FileReader&) = delete;
  FileReader& operator=(const FileReader&) = delete;

  // Queues a read of the whole file; the worker starts with the first job.
  std::shared_ptr<Job> Read(std::filesystem::path path, std::uint64_t maxBytes);
  // Waits until the job has finished or the deadline has passed; true when it has finished.
  static bool WaitFor(Job& job, std::chrono::steady_clock::time_point deadline);

 private:
  void Run();
  static void Load(Job& job);

  std::thread worker;
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::shared_ptr<Job>> queue;
  bool stopping = false;
};

}  // namespace sparescope::platform
