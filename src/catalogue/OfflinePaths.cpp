/*
 * Checks path names from outside against a root folder and reads the folder list text.
 * ConfinedPath first judges the text alone, then resolves links on disk and compares with IsBelow;
 * each failure goes through Refuse, which logs it. ReadFoldersTxt only cleans and joins its lines,
 * so its results still need ConfinedPath before use.
 */
#include "catalogue/OfflinePaths.h"

#include "core/GLB.h"
#include "platform/log/Log.h"

#include <system_error>

namespace sparescope::catalogue {

namespace fs = std::filesystem;
using platform::Log;

namespace {

bool HasParentSegment(std::string_view relative) {
  size_t start = 0;
  // The <= lets a final empty segment through the loop. Only whole segments count: "a/../b" is
  // caught, "a..b" is not.
  while (start <= relative.size()) {
    size_t end = relative.find_first_of("/\\", start);
    if (end == std::string_view::npos) {
      end = relative.size();
    }
    if (relative.substr(start, end - start) == "..") {
      return true;
    }
    start = end + 1;
  }
  return false;
}

// Compares component by component, not by characters, so "/off2" is not below "/off". The root
// itself does not count as below: after the common part, at least one component other than empty
// or "." must remain.
bool IsBelow(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty() && std::next(r) == root.end()) {
      break;  // a trailing separator of the root
    }
    if (p == path.end() || *p != *r) {
      return false;
    }
  }
  for (; p != path.end(); ++p) {
    if (!p->empty() && *p != ".") {
      return true;
    }
  }
  return false;
}

std::optional<fs::path> Refuse(std::string_view relative, std::string_view what) {
  Log::Warning("Refused path outside the offline folder: " + std::string(relative) + " (" +
               std::string(what) + ")");
  return std::nullopt;
}

}  // namespace

std::optional<fs::path> ConfinedPath(const fs::path& root, std::string_view relative,
                                     std::string_view what) {
  std::string trimmed(relative);
  while (!trimmed.empty() && trimmed.back() == '/') {
    trimmed.pop_back();
  }
  // Joining an absolute path would replace the root instead of extending it, and a NUL would end
  // the name early in system calls.
  if (trimmed.empty() || trimmed.front() == '/' || trimmed.front() == '\\' ||
      fs::path(trimmed).has_root_name() || HasParentSegment(trimmed) ||
      trimmed.find('\0') != std::string::npos) {
    return Refuse(relative, what);
  }
  const fs::path joined = root / trimmed;
  std::error_code ec;
  // Both sides are resolved, as the root may itself lie behind a link. The weak form accepts a
  // path whose last parts do not exist yet, as with a file still to be written.
  const fs::path realRoot = fs::weakly_canonical(root, ec);
  if (ec) {
    return Refuse(relative, what);
  }
  const fs::path realPath = fs::weakly_canonical(joined, ec);
  if (ec || !IsBelow(realPath, realRoot)) {
    return Refuse(relative, what);
  }
  // The joined path is returned as written, not with its links resolved.
  return joined;
}

std::string Trim(std::string_view text) {
  const char* space = " \t\r\n\f\v";
  size_t first = text.find_first_not_of(space);
  if (first == std::string_view::npos) {
    return "";
  }
  size_t last = text.find_last_not_of(space);
  return std::string(text.substr(first, last - first + 1));
}

std::vector<std::string> ReadFoldersTxt(std::string_view text) {
  if (text.size() >= 3 && text.substr(0, 3) == "\xEF\xBB\xBF") {
    text.remove_prefix(3);
  }
  std::vector<std::string> folders;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view piece = text.substr(start, end - start);
    if (!piece.empty()) {
      // Trimming also drops the CR of a CR LF ending: "a\r\nb" yields the names "a" and "b".
      folders.push_back(core::GLB::CombinePath("data", Trim(piece)));
    }
    start = end + 1;
  }
  return folders;
}

}  // namespace sparescope::catalogue
