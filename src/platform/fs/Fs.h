#pragma once
// Files and the application's folders. SPARESCOPE_HOME, when set, is the root of every
// folder below, so tests and portable installs never touch the user's real home. The folders
// are always absolute: a relative root (SPARESCOPE_HOME=relhome) is taken from the working
// directory the first time it is asked for, and stays there for the rest of the run.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sparescope::platform {

// Whether a write waits until its bytes and its name are on the disk. Files that can be
// fetched again (the download cache) skip the wait: it costs milliseconds per file.
enum class Durability { Durable, Disposable };

class Fs {
 public:
  // The persistent data folder: $SPARESCOPE_HOME, else $XDG_DATA_HOME/sparescope, else
  // ~/.local/share/sparescope. Not created here.
  static std::filesystem::path DataFolder();
  // The user's documents folder: $SPARESCOPE_HOME/Documents, else XDG_DOCUMENTS_DIR from
  // user-dirs.dirs, else ~/Documents.
  static std::filesystem::path DocumentsFolder();

  // The whole file; std::nullopt when it cannot be read.
  static std::optional<std::vector<std::uint8_t>> ReadFile(const std::filesystem::path& file);
  // Creates the folder and its parents, then writes the bytes to a temporary file beside the
  // target ("<name>.part"), flushes it to the disk, renames it over the target and flushes the
  // folder: a killed process or a lost power supply leaves the old or the new whole file.
  // A Disposable file skips the flushes: a killed process still leaves a whole file. False
  // on failure.
  static bool WriteFile(const std::filesystem::path& file, std::span<const std::uint8_t> data,
                        Durability durability = Durability::Durable);

  // As above, but a failure throws std::filesystem::filesystem_error (or std::ios_base::failure)
  // to the caller.
  static std::vector<std::uint8_t> ReadAllBytes(const std::filesystem::path& file);
  static void WriteAllBytes(const std::filesystem::path& file, std::span<const std::uint8_t> data,
                            Durability durability = Durability::Durable);

  // Flushes the folder's entries (names made, renamed or removed in it) to the disk. False
  // when the folder cannot be opened or flushed.
  static bool SyncFolder(const std::filesystem::path& folder);
};

}  // namespace sparescope::platform
