#pragma once
// The persistent key-value store: string and 32-bit integer values under string keys.
// Writes stay in memory until Save(); Save() commits them in one SQLite transaction (WAL
// mode), so a value is either fully stored or not at all, and survives a crash of the process
// once Save() has returned true. Secret keys ("Password") are stored encrypted with a key
// kept in a file readable by the user alone, beside the database. A database file that
// cannot be opened as a store is moved aside with a log line and a fresh store is used.

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace sparescope::platform {

class Settings {
 public:
  // The process-wide store in Fs::DataFolder()/settings.db, opened on first use.
  static Settings& Instance();
  // Closes the process-wide store; the next Instance() opens it again (tests, restarts).
  static void ResetInstance();

  // Opens (or creates) the store in this database file; the key file is the same path with
  // the extension ".key". Never throws: on failure the store works in memory only and logs.
  explicit Settings(std::filesystem::path databaseFile);
  ~Settings();
  Settings(const Settings&) = delete;
  Settings& operator=(const Settings&) = delete;

  // The value under key, or defaultValue when the key is missing or holds the other type.
  // Unsaved writes are seen.
  std::string GetString(std::string_view key, std::string_view defaultValue = "") const;
  std::int32_t GetInt(std::string_view key, std::int32_t defaultValue = 0) const;
  bool HasKey(std::string_view key) const;

  void SetString(std::string_view key, std::string_view value);
  void SetInt(std::string_view key, std::int32_t value);
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // Commits every write since the last Save(). False (with a log line) when the database
  // could not be written; the writes stay pending and a later Save() tries again. A secret
  // whose key file is unusable is not written and its stored value is deleted (with a log
  // line); the rest is saved, and the value stays readable for this run only.
  bool Save();

  const std::filesystem::path& DatabaseFile() const { return databaseFile; }

 private:
  struct Impl;
  using Value = std::variant<std::string, std::int32_t>;

  std::filesystem::path databaseFile;
  std::unique_ptr<Impl> impl;
  std::map<std::string, Value, std::less<>> values;                  // what reads see
  std::map<std::string, std::optional<Value>, std::less<>> pending;  // nullopt: deleted
  bool deleteAllPending = false;
};

}  // namespace sparescope::platform
