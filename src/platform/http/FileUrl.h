#pragma once
// "file:" URLs: "file:///abs/path" and "file://localhost/abs/path". Safe for untrusted input.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sparescope::platform {

// True for a URL whose scheme is "file" (in any case).
bool IsFileUrl(std::string_view url);

// The local path a file URL names, percent-decoded ("%20" is a space; a "%" not followed by
// two hex digits stays as it is). "?" and "#" belong to the path, since local file names may
// hold them. std::nullopt, with the reason in *error, for another host, a relative or empty
// path or an encoded NUL byte.
std::optional<std::filesystem::path> FileUrlToPath(std::string_view url, std::string* error);

}  // namespace sparescope::platform
