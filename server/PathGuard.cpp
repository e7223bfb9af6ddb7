/*
 * Maps relative request paths to files below one root folder. Resolve and Open share the same
 * segment rules; Open then lets the kernel confine the lookup and falls back to Resolve when that
 * gives no clear answer. The root and its descriptor are set in the constructor and only read
 * afterwards.
 */
#include "server/PathGuard.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace sparescope::server {

namespace fs = std::filesystem;

PathGuard::PathGuard(const fs::path& rootFolder) {
  std::error_code ec;
  root = fs::canonical(rootFolder, ec);
  if (ec) {
    root = fs::weakly_canonical(fs::absolute(rootFolder));
  }
  // If this fails, rootFd stays empty and Open goes straight to its fallback.
  int fd = ::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (fd >= 0) {
    rootFd = std::shared_ptr<const int>(new int(fd), [](const int* p) {
      ::close(*p);
      delete p;
    });
  }
}

bool PathGuard::IsSafeSegment(std::string_view segment) {
  if (segment.empty() || segment.size() > 255 || segment == "." || segment == "..") {
    return false;
  }
  return std::none_of(segment.begin(), segment.end(), [](char c) {
    // Without the cast, the bytes of UTF-8 names could be negative where char is signed, and would
    // be refused as control characters.
    auto u = static_cast<unsigned char>(c);
    return c == '/' || c == '\\' || u < 0x20 || u == 0x7f;
  });
}

std::optional<fs::path> PathGuard::Resolve(std::string_view relative) const {
  if (relative.empty() || relative.front() == '/') {
    return std::nullopt;
  }
  fs::path candidate = root;
  size_t start = 0;
  // The "<=" catches a trailing slash: for "a/" the second round starts at 2, finds an empty
  // segment and refuses the path.
  while (start <= relative.size()) {
    size_t end = relative.find('/', start);
    if (end == std::string_view::npos) {
      end = relative.size();
    }
    std::string_view segment = relative.substr(start, end - start);
    if (!IsSafeSegment(segment)) {
      return std::nullopt;
    }
    candidate /= fs::path(std::string(segment));
    start = end + 1;
  }
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(candidate, ec);
  if (ec || !Contains(resolved)) {
    return std::nullopt;
  }
  return resolved;
}

int PathGuard::Open(std::string_view relative, int& status) const {
  // Stays 403 on success too, so callers must judge by the returned descriptor.
  status = 403;
  if (relative.empty() || relative.front() == '/') {
    return -1;
  }
  for (size_t start = 0; start <= relative.size();) {
    // npos is the largest size_t, so min turns "no further slash" into the end of the path.
    size_t end = std::min(relative.find('/', start), relative.size());
    if (!IsSafeSegment(relative.substr(start, end - start))) {
      return -1;
    }
    start = end + 1;
  }
  const std::string path(relative);
  if (rootFd) {
    open_how how{};
    // Non-blocking, so a FIFO placed in the tree cannot hold the thread that opens it.
    how.flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
    long fd = ::syscall(SYS_openat2, *rootFd, path.c_str(), &how, sizeof how);
    if (fd >= 0) {
      return static_cast<int>(fd);
    }
    if (errno == ENOENT || errno == ENOTDIR) {
      status = 404;
      return -1;
    }
    // EXDEV or ELOOP (a symlink it would not follow), or an older kernel: checked below.
  }
  auto resolved = Resolve(relative);
  if (!resolved) {
    return -1;
  }
  // The resolved path ends in no symlink, so O_NOFOLLOW only fails if one has since taken that
  // place.
  int fd = ::open(resolved->c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    status = 404;
  }
  return fd;
}

// Compares whole components, so with root "/srv/data" the path "/srv/data2/x" is outside, though
// it begins with the same text.
bool PathGuard::Contains(const fs::path& path) const {
  auto rootIt = root.begin();
  auto pathIt = path.begin();
  for (; rootIt != root.end(); ++rootIt, ++pathIt) {
    if (pathIt == path.end() || *rootIt != *pathIt) {
      return false;
    }
  }
  return true;
}

}  // namespace sparescope::server
