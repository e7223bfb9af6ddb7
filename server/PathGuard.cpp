#include "server/PathGuard.h"

#include <algorithm>
#include <system_error>

namespace sparescope::server {

namespace fs = std::filesystem;

PathGuard::PathGuard(const fs::path& rootFolder) {
  std::error_code ec;
  root = fs::canonical(rootFolder, ec);
  if (ec) {
    root = fs::weakly_canonical(fs::absolute(rootFolder));
  }
}

bool PathGuard::IsSafeSegment(std::string_view segment) {
  if (segment.empty() || segment.size() > 255 || segment == "." || segment == "..") {
    return false;
  }
  return std::none_of(segment.begin(), segment.end(), [](char c) {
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
