/*
 * Cuts the query strings out of a line, then hands the same text to stderr, the file and the sinks
 * under one mutex, so lines from different threads do not mix. The settings and the sink list live
 * in one shared state behind that mutex. LogCapture is a sink with a mutex of its own, which is
 * taken inside the log's during a write; its readers take only their own.
 */
#include "platform/log/Log.h"

#include <cstdio>
#include <fstream>
#include <map>

namespace sparescope::platform {

namespace {

struct LogState {
  std::mutex mutex;
  bool toStderr = true;
  std::ofstream file;
  std::map<int, Log::Sink> sinks;
  int nextSinkId = 1;
};

// Built on first use, so code that logs during static initialisation finds it ready.
LogState& State() {
  static LogState state;
  return state;
}

bool IsUrlEnd(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '"' || c == '\'' || c == '<' ||
         c == '>';
}

}  // namespace

std::string Log::StripQuery(std::string_view url) {
  const size_t cut = url.find('?');
  return std::string(cut == std::string_view::npos ? url : url.substr(0, cut));
}

std::string Log::RedactUrls(std::string_view line) {
  std::string out;
  out.reserve(line.size());
  size_t pos = 0;
  while (pos < line.size()) {
    const size_t scheme = line.find("://", pos);
    if (scheme == std::string_view::npos) {
      out.append(line.substr(pos));
      break;
    }
    size_t end = scheme + 3;
    while (end < line.size() && !IsUrlEnd(line[end])) {
      ++end;
    }
    out.append(line.substr(pos, scheme - pos));
    out.append(StripQuery(line.substr(scheme, end - scheme)));
    pos = end;
  }
  return out;
}

void Log::Write(LogLevel level, std::string_view line) {
  try {
    const std::string text = RedactUrls(line);
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    if (state.toStderr) {
      std::fprintf(stderr, "%s\n", text.c_str());
    }
    if (state.file.is_open()) {
      state.file << text << '\n';
      // Flushed line by line, so that a process that aborts or is killed loses no line already
      // written.
      state.file.flush();
    }
    // Sinks run with the mutex held: one that logs, or adds or removes a sink, would lock it a
    // second time and hang.
    for (auto& [id, sink] : state.sinks) {
      sink(level, text);
    }
  } catch (...) {
    // The log must never take the program down.
  }
}

// The old file is closed first, so a failed open leaves no file logging at all. A folder error is
// not reported by itself, as the open that follows decides the result.
bool Log::SetFile(const std::filesystem::path& file) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  if (state.file.is_open()) {
    state.file.close();
  }
  if (file.empty()) {
    return true;
  }
  std::error_code error;
  std::filesystem::create_directories(file.parent_path(), error);
  state.file.open(file, std::ios::out | std::ios::app);
  return state.file.is_open();
}

void Log::SetStderr(bool enabled) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.toStderr = enabled;
}

int Log::AddSink(Sink sink) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  const int id = state.nextSinkId++;
  state.sinks.emplace(id, std::move(sink));
  return id;
}

void Log::RemoveSink(int id) {
  LogState& state = State();
  std::lock_guard lock(state.mutex);
  state.sinks.erase(id);
}

LogCapture::LogCapture() {
  id = Log::AddSink([this](LogLevel, const std::string& line) {
    std::lock_guard lock(mutex);
    lines.push_back(line);
  });
}

// RemoveSink() waits for a write in progress, so no call can reach the members once they are
// destroyed.
LogCapture::~LogCapture() {
  Log::RemoveSink(id);
}

std::vector<std::string> LogCapture::Lines() const {
  std::lock_guard lock(mutex);
  return lines;
}

// Captured lines are already redacted, so a text with a URL must be given without its query
// string.
bool LogCapture::Has(std::string_view text) const {
  std::lock_guard lock(mutex);
  for (const auto& line : lines) {
    if (line == text) {
      return true;
    }
  }
  return false;
}

bool LogCapture::HasPart(std::string_view text) const {
  std::lock_guard lock(mutex);
  for (const auto& line : lines) {
    if (line.find(text) != std::string::npos) {
      return true;
    }
  }
  return false;
}

bool LogCapture::HasPrefix(std::string_view prefix) const {
  std::lock_guard lock(mutex);
  for (const auto& line : lines) {
    if (line.starts_with(prefix)) {
      return true;
    }
  }
  return false;
}

void LogCapture::Clear() {
  std::lock_guard lock(mutex);
  lines.clear();
}

}  // namespace sparescope::platform
