#pragma once
// Paths inside the offline folder named by outside data (menu.xml, the server's answers,
// folders.txt, documents.xml). Every such name passes ConfinedPath before anything is read,
// written or deleted there.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::catalogue {

// root / relative when that stays strictly below root: relative is not empty, not absolute,
// has no ".." segment (a backslash counts as a separator) and, with the symbolic links that
// exist resolved, still lies below the resolved root. Otherwise std::nullopt and the log line
// "Refused path outside the offline folder: " + relative (what is named "for").
std::optional<std::filesystem::path> ConfinedPath(const std::filesystem::path& root,
                                                  std::string_view relative, std::string_view what);

// The folders a folders.txt lists, each as "data" joined with its line: a byte-order mark at
// the start is skipped, the text is split at line feeds, empty pieces are skipped and the
// others trimmed of white space at both ends.
std::vector<std::string> ReadFoldersTxt(std::string_view text);

// The text trimmed of white space (space, tab, CR, LF, FF, VT) at both ends.
std::string Trim(std::string_view text);

}  // namespace sparescope::catalogue
