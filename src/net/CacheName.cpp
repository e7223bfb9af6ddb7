#include "net/CacheName.h"

#include "core/GLB.h"

#include <algorithm>

namespace sparescope::net {

std::string CacheFileName(std::string_view url) {
  const std::size_t slash = url.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? url : url.substr(slash + 1);
  std::string name = core::GLB::UnEscapeURL(last);
  std::replace(name.begin(), name.end(), '+', ' ');
  return name;
}

std::optional<std::string> SafeCacheFileName(std::string_view url) {
  std::string name = CacheFileName(url);
  if (name.empty() || name == "." || name.find("..") != std::string::npos ||
      name.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos) {
    return std::nullopt;
  }
  return name;
}

std::string FileUrlOf(std::string_view path) {
  std::string url = "file://";
  if (path.empty() || path.front() != '/') {
    url += '/';
  }
  for (char c : path) {
    if (c == '%') {
      url += "%25";
    } else {
      url += c;
    }
  }
  return url;
}

}  // namespace sparescope::net
