#pragma once
// The diagnostic log: plain lines to stderr and to a file in the data folder.
// Every line passes through RedactUrls(), so a URL is never logged past its query string.

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::platform {

enum class LogLevel { Info, Warning, Error };

class Log {
 public:
  // Writes one line (the level is not written into the text). Never throws.
  static void Write(LogLevel level, std::string_view line);
  static void Info(std::string_view line) { Write(LogLevel::Info, line); }
  static void Warning(std::string_view line) { Write(LogLevel::Warning, line); }
  static void Error(std::string_view line) { Write(LogLevel::Error, line); }

  // Appends every following line to this file as well (folders are created). An empty path
  // closes the file. Returns false when the file cannot be opened; stderr logging goes on.
  static bool SetFile(const std::filesystem::path& file);
  // Turns writing to stderr on or off (on by default).
  static void SetStderr(bool enabled);

  // The URL cut before its query string ("http://h/a.php?user=x" gives "http://h/a.php").
  static std::string StripQuery(std::string_view url);
  // The line with every URL in it ("scheme://...") cut before its query string.
  static std::string RedactUrls(std::string_view line);

  using Sink = std::function<void(LogLevel, const std::string&)>;
  // Adds a receiver of every line; returns an id for RemoveSink.
  static int AddSink(Sink sink);
  static void RemoveSink(int id);
};

// Collects the lines written while it lives; for tests.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  std::vector<std::string> Lines() const;
  // True when some line equals text exactly.
  bool Has(std::string_view text) const;
  // True when some line contains text.
  bool HasPart(std::string_view text) const;
  // True when some line starts with prefix.
  bool HasPrefix(std::string_view prefix) const;
  void Clear();

 private:
  int id;
  mutable std::mutex mutex;
  std::vector<std::string> lines;
};

}  // namespace sparescope::platform
