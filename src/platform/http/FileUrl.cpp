/*
 * Recognises file URLs and turns them into local paths. FileUrlToPath() strips the scheme and an
 * optional "localhost", insists on a leading slash, and only then decodes the percent escapes.
 */
#include "platform/http/FileUrl.h"

#include "platform/text/PercentEncoding.h"

namespace sparescope::platform {

namespace {

// Only text is lowered, so prefix must be given in lower case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) {
    return false;
  }
  for (size_t i = 0; i < prefix.size(); ++i) {
    const char a = text[i] >= 'A' && text[i] <= 'Z' ? static_cast<char>(text[i] + 32) : text[i];
    if (a != prefix[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool IsFileUrl(std::string_view url) {
  return StartsWithNoCase(url, "file:");
}

std::optional<std::filesystem::path> FileUrlToPath(std::string_view url, std::string* error) {
  auto fail = [error](std::string text) -> std::optional<std::filesystem::path> {
    if (error != nullptr) {
      *error = std::move(text);
    }
    return std::nullopt;
  };
  if (!StartsWithNoCase(url, "file://")) {
    return fail("file URL must start with \"file://\"");
  }
  std::string_view rest = url.substr(7);
  if (StartsWithNoCase(rest, "localhost/")) {
    rest.remove_prefix(9);
  }
  if (rest.empty() || rest.front() != '/') {
    return fail("file URL names no local absolute path");
  }
  const std::string path = PercentDecode(rest, false);
  // Tested after decoding, since "%00" becomes a NUL only there and would cut the path short in C
  // file calls.
  if (path.find('\0') != std::string::npos) {
    return fail("file URL holds an encoded NUL byte");
  }
  return std::filesystem::path(path);
}

}  // namespace sparescope::platform
