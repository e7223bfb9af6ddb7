/*
 * Queues whole-file reads and carries them out one after another on a single thread. Read() hands
 * back a Job at once; Run() takes jobs off the queue in order and Load() fills them in, while the
 * caller watches the progress or blocks in WaitFor(). Two kinds of lock keep this apart: the
 * reader's mutex guards the queue and the stop flag, each job's own mutex guards its progress and
 * result.
 */
#include "platform/http/FileReader.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace sparescope::platform {

namespace {

constexpr std::size_t CHUNK_BYTES = std::size_t{1} << 20;

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Error, empty body and finished change under one lock, so a waiter that sees finished also sees
// the matching error.
void Fail(FileReader::Job& job, std::string error) {
  {
    std::lock_guard lock(job.mutex);
    job.error = std::move(error);
    job.body.clear();
    job.finished = true;
  }
  job.finishedChanged.notify_all();
}

}  // namespace

FileReader::~FileReader() {
  {
    std::lock_guard lock(mutex);
    stopping = true;
    // A job the worker has already taken is no longer in the queue and is not cancelled here, so
    // join() lasts until its Load() returns.
    for (const auto& job : queue) {
      job->cancelled = true;
    }
    queue.clear();
  }
  wake.notify_all();
  if (worker.joinable()) {
    worker.join();
  }
}

std::shared_ptr<FileReader::Job> FileReader::Read(std::filesystem::path path,
                                                  std::uint64_t maxBytes) {
  auto job = std::make_shared<Job>();
  job->path = std::move(path);
  job->maxBytes = maxBytes;
  {
    std::lock_guard lock(mutex);
    queue.push_back(job);
    if (!worker.joinable()) {
      worker = std::thread([this] { Run(); });
    }
  }
  wake.notify_one();
  return job;
}

void FileReader::Run() {
  for (;;) {
    std::shared_ptr<Job> job;
    {
      std::unique_lock lock(mutex);
      wake.wait(lock, [this] { return stopping || !queue.empty(); });
      if (stopping) {
        return;
      }
      // Taken out under the lock but loaded after its release, so Read() can queue more during a
      // long load.
      job = std::move(queue.front());
      queue.pop_front();
    }
    if (!job->cancelled) {
      Load(*job);
    }
  }
}

void FileReader::Load(Job& job) {
  const std::string shown = job.path.string();
  std::error_code error;
  const auto status = std::filesystem::status(job.path, error);
  if (error || !std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
    Fail(job, "file not found: " + shown);
    return;
  }
  // A pipe or device could block the worker for good, and has no size to show.
  if (!std::filesystem::is_regular_file(status)) {
    Fail(job, "not a regular file: " + shown);
    return;
  }
  const std::uint64_t size = std::filesystem::file_size(job.path, error);
  if (error) {
    Fail(job, "cannot read file: " + shown);
    return;
  }
  if (size > job.maxBytes) {
    Fail(job, "file larger than the limit of " + std::to_string(job.maxBytes) + " bytes: " + shown);
    return;
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(job.path.c_str(), "rb"));
  if (!file) {
    Fail(job, "cannot read file: " + shown + " (" + std::strerror(errno) + ")");
    return;
  }
  {
    std::lock_guard lock(job.mutex);
    job.total = size;
  }
  std::vector<std::uint8_t> body;
  body.reserve(static_cast<std::size_t>(size));
  std::vector<std::uint8_t> chunk(CHUNK_BYTES);
  for (;;) {
    // Checked once per chunk. A job cancelled here returns without finished being set, so
    // WaitFor() on it runs to its deadline.
    if (job.cancelled) {
      return;
    }
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    // The file may have grown since its size was checked.
    if (body.size() + got > job.maxBytes) {
      Fail(job,
           "file larger than the limit of " + std::to_string(job.maxBytes) + " bytes: " + shown);
      return;
    }
    body.insert(body.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    {
      std::lock_guard lock(job.mutex);
      job.received = body.size();
    }
    // A short read means end of file or an error, told apart below. A file of exactly 1 MiB needs
    // a second read, which returns 0.
    if (got < CHUNK_BYTES) {
      break;
    }
  }
  if (std::ferror(file.get())) {
    Fail(job, "cannot read file: " + shown);
    return;
  }
  {
    std::lock_guard lock(job.mutex);
    // The size taken before reading may be out of date; the bytes actually read are the final
    // total.
    job.total = body.size();
    job.body = std::move(body);
    job.finished = true;
  }
  job.finishedChanged.notify_all();
}

bool FileReader::WaitFor(Job& job, std::chrono::steady_clock::time_point deadline) {
  std::unique_lock lock(job.mutex);
  return job.finishedChanged.wait_until(lock, deadline, [&job] { return job.finished; });
}

}  // namespace sparescope::platform
