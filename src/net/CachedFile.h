#pragma once
// One file of the download manager's image cache.

#include <cstdint>
#include <string>

namespace sparescope::net {

struct CachedFile {
  // The file name inside the cache folder.
  std::string name;
  // The file's length in bytes.
  std::int64_t size = 0;
};

}  // namespace sparescope::net
