#include "platform/http/FileUrl.h"

namespace sparescope::platform {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') {
    return c - '0';
  }
  if (c >= 'a' && c <= 'f') {
    return c - 'a' + 10;
  }
  if (c >= 'A' && c <= 'F') {
    return c - 'A' + 10;
  }
  return -1;
}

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
  std::string path;
  path.reserve(rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '%' && i + 2 < rest.size() && HexValue(rest[i + 1]) >= 0 &&
        HexValue(rest[i + 2]) >= 0) {
      const char decoded = static_cast<char>(HexValue(rest[i + 1]) * 16 + HexValue(rest[i + 2]));
      if (decoded == '\0') {
        return fail("file URL holds an encoded NUL byte");
      }
      path.push_back(decoded);
      i += 2;
    } else {
      path.push_back(rest[i]);
    }
  }
  return std::filesystem::path(path);
}

}  // namespace sparescope::platform
