#pragma once
// The download cache's file names. Safe for untrusted input: a URL never makes a path that
// leaves the cache folder.

#include <optional>
#include <string>
#include <string_view>

namespace sparescope::net {

// The cache file name of a URL: the piece after its last "/" (a query string included),
// percent-decoded, with every "+" then made a space. Two URLs ending in the same name share
// one cache file.
std::string CacheFileName(std::string_view url);

// The cache file name when it is safe to use as a file inside the cache folder; std::nullopt
// for an empty name, ".", or a name holding "..", "/", "\\" or a NUL byte.
std::optional<std::string> SafeCacheFileName(std::string_view url);

// "file://" + path, with "%" written as "%25" so that decoding the URL gives the path back.
std::string FileUrlOf(std::string_view path);

}  // namespace sparescope::net
