#include "platform/fs/Fs.h"

#include "platform/log/PausePoint.h"

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <system_error>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace sparescope::platform {

namespace {

std::filesystem::path Home() {
  const char* home = std::getenv("HOME");
  return home != nullptr && *home != '\0' ? std::filesystem::path(home)
                                          : std::filesystem::temp_directory_path();
}

std::optional<std::filesystem::path> EnvPath(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') {
    return std::nullopt;
  }
  return std::filesystem::path(value);
}

// Reads XDG_DOCUMENTS_DIR="$HOME/..." from the user-dirs file.
std::optional<std::filesystem::path> XdgDocuments() {
  const std::filesystem::path config =
      EnvPath("XDG_CONFIG_HOME").value_or(Home() / ".config") / "user-dirs.dirs";
  std::ifstream in(config);
  std::string line;
  const std::string key = "XDG_DOCUMENTS_DIR=";
  while (std::getline(in, line)) {
    if (!line.starts_with(key)) {
      continue;
    }
    std::string value = line.substr(key.size());
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
      value = value.substr(1, value.size() - 2);
    }
    if (value.starts_with("$HOME")) {
      value = Home().string() + value.substr(5);
    }
    if (!value.empty() && value.front() == '/') {
      return std::filesystem::path(value);
    }
  }
  return std::nullopt;
}

// An absolute folder as it stands; a relative one taken from the working directory the first
// time it is met, and kept there, so a later change of directory never moves it.
std::filesystem::path Anchored(std::filesystem::path folder) {
  if (folder.is_absolute()) {
    return folder;
  }
  static std::mutex mutex;
  static std::vector<std::pair<std::filesystem::path, std::filesystem::path>> anchored;
  const std::lock_guard lock(mutex);
  for (const auto& [relative, absolute] : anchored) {
    if (relative == folder) {
      return absolute;
    }
  }
  std::error_code error;
  std::filesystem::path absolute = std::filesystem::absolute(folder, error);
  if (error) {
    return folder;  // no working directory: nothing better is known
  }
  absolute = absolute.lexically_normal();
  if (absolute.filename().empty() && absolute.has_parent_path()) {
    absolute = absolute.parent_path();  // "relhome/" names the folder, not an empty file in it
  }
  anchored.emplace_back(std::move(folder), absolute);
  return absolute;
}

void ThrowErrno(const std::string& what, const std::filesystem::path& file) {
  throw std::filesystem::filesystem_error(what, file,
                                          std::error_code(errno, std::generic_category()));
}

}  // namespace

std::filesystem::path Fs::DataFolder() {
  if (auto root = EnvPath("SPARESCOPE_HOME")) {
    return Anchored(*root);
  }
  if (auto xdg = EnvPath("XDG_DATA_HOME")) {
    return Anchored(*xdg) / "sparescope";
  }
  return Anchored(Home()) / ".local" / "share" / "sparescope";
}

std::filesystem::path Fs::DocumentsFolder() {
  if (auto root = EnvPath("SPARESCOPE_HOME")) {
    return Anchored(*root) / "Documents";
  }
  if (auto xdg = XdgDocuments()) {
    return *xdg;
  }
  return Anchored(Home()) / "Documents";
}

std::vector<std::uint8_t> Fs::ReadAllBytes(const std::filesystem::path& file) {
  // A folder or a device opens as a stream too, with a meaningless size: refuse them first.
  if (!std::filesystem::is_regular_file(file)) {
    errno = std::filesystem::is_directory(file) ? EISDIR : ENOENT;
    ThrowErrno("not a regular file", file);
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    ThrowErrno("cannot open file for reading", file);
  }
  std::error_code sizeError;
  if (std::filesystem::file_size(file, sizeError) == 0 && !sizeError) {
    // Files the kernel makes as they are read (/proc, /sys) report no size and cannot seek:
    // read them to their end.
    std::vector<std::uint8_t> data{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
    if (in.bad()) {
      ThrowErrno("cannot read file", file);
    }
    return data;
  }
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (size < 0) {
    ThrowErrno("cannot tell the size of file", file);
  }
  in.seekg(0, std::ios::beg);
  std::vector<std::uint8_t> data(static_cast<size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(data.data()), size)) {
    ThrowErrno("cannot read file", file);
  }
  return data;
}

void Fs::WriteAllBytes(const std::filesystem::path& file, std::span<const std::uint8_t> data,
                       Durability durability) {
  const bool durable = durability == Durability::Durable;
  if (file.has_parent_path()) {
    std::filesystem::create_directories(file.parent_path());
  }
  const std::filesystem::path temp = file.string() + ".part";
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    ThrowErrno("cannot create file", temp);
  }
  const std::string pausePoint = "fs-write:" + file.filename().string();
  size_t done = 0;
  while (done < data.size()) {
    if (done > 0) {
      PausePoint(pausePoint);
    }
    // Half the bytes first, so a test can stop the process in the middle of a file.
    const size_t chunk = done == 0 && data.size() > 1 ? data.size() / 2 : data.size() - done;
    const ssize_t n = ::write(fd, data.data() + done, chunk);
    if (n < 0) {
      if (errno == EINTR) {
        continue;
      }
      const int saved = errno;
      ::close(fd);
      ::unlink(temp.c_str());
      errno = saved;
      ThrowErrno("cannot write file", temp);
    }
    done += static_cast<size_t>(n);
  }
  // The bytes reach the disk before the new name does, and the name before we return, so
  // neither a killed process nor a lost power supply leaves half a file under the name.
  if (durable && ::fsync(fd) != 0) {
    const int saved = errno;
    ::close(fd);
    ::unlink(temp.c_str());
    errno = saved;
    ThrowErrno("cannot write file to disk", temp);
  }
  if (::close(fd) != 0) {
    ::unlink(temp.c_str());
    ThrowErrno("cannot close file", temp);
  }
  std::filesystem::rename(temp, file);
  if (durable) {
    SyncFolder(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."));
  }
}

bool Fs::SyncFolder(const std::filesystem::path& folder) {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) {
    return false;
  }
  const bool synced = ::fsync(fd) == 0;
  ::close(fd);
  return synced;
}

std::optional<std::vector<std::uint8_t>> Fs::ReadFile(const std::filesystem::path& file) {
  try {
    return ReadAllBytes(file);
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

bool Fs::WriteFile(const std::filesystem::path& file, std::span<const std::uint8_t> data,
                   Durability durability) {
  try {
    WriteAllBytes(file, data, durability);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace sparescope::platform
