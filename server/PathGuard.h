#pragma once
// Confines request paths to one root folder. Safe for untrusted input: a path is accepted only
// when every segment is a plain name and the resolved file, symlinks followed, lies inside the
// root.

#include <filesystem>
#include <memory>
#include <optional>
#include <string_view>

namespace sparescope::server {

class PathGuard {
 public:
  // The root must exist; it is resolved once (symlinks followed) and every answer lies below it.
  explicit PathGuard(const std::filesystem::path& root);

  // The file for a "/"-separated relative path that is already percent-decoded; std::nullopt
  // when the path is empty, absolute, holds a backslash, a control character, an empty, "." or
  // ".." segment, or resolves outside the root. The file need not exist.
  std::optional<std::filesystem::path> Resolve(std::string_view relative) const;

  // Opens the file at the relative path for reading, confined like Resolve(): the descriptor
  // (the caller closes it), or -1 with status 403 for a refused path and 404 for a missing
  // one. The kernel confines the lookup (openat2 beneath the root) where it can; a path
  // through a symlink it will not follow is checked as Resolve() does.
  int Open(std::string_view relative, int& status) const;

  // True when the path (resolved) is the root or lies below it.
  bool Contains(const std::filesystem::path& path) const;

  // A name usable as one path segment: not empty, at most 255 bytes, not "." or "..", no "/",
  // "\\", control character or NUL.
  static bool IsSafeSegment(std::string_view segment);

  const std::filesystem::path& Root() const { return root; }

 private:
  std::filesystem::path root;
  std::shared_ptr<const int> rootFd;  // an O_PATH descriptor of root, shared by copies
};

}  // namespace sparescope::server
