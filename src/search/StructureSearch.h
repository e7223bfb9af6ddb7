#pragma once
// The search of structure descriptions (info.xml) for a property value, on the device, and
// the reading of the catalogue server's answer to the same search.
//
// A description matches when one of its elements named "Property" (a standard property) or
// "UDP" (a user-defined property) has a "DisplayName" equal to the field searched and a
// non-empty "Value" that contains the search text, both compared as the viewer shows them
// (the second XML unescaping of the structure description applied) and the value in lower
// case beyond ASCII. One match anywhere in the file counts.
//
// Safe for untrusted input: a file is read forward only in blocks of BLOCK_BYTES, never whole,
// and reading stops at the first match; the XML reader expands no external entities; folder
// entries that would leave the model's data folder are refused.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::search {

// What one structure description is searched for.
struct SearchQuery {
  std::string field;  // the display name, compared exactly
  std::string value;  // the search text (lower-cased again before comparing)
  bool udpSearch = false;
};

enum class FileResult { Match, NoMatch, Missing, Malformed };

class StructureSearch {
 public:
  static constexpr std::size_t BLOCK_BYTES = 64 * 1024;

  // current contains compareTo (ordinal, case-sensitive).
  static bool CompareAttribute(std::string_view current, std::string_view compareTo);

  // Whether the description in fileName holds a matching property. A missing file and one
  // that is not well-formed XML before its first match are no match and are logged ("Search:
  // no description " / "Search: skipped " + file + the reader's message). The first match is
  // logged as element name, "/", display name, "/", value. A quick scan first passes over
  // files in which the text does not occur in any letter case, without reading them as XML
  // (so a damaged file without the text is no match without a log line).
  static bool SearchInFile(const std::filesystem::path& fileName, const SearchQuery& query);
  // The same with the reason of a non-match. quickScan false reads every file with the XML
  // reader (the scan that skips files which cannot hold the text gives the same results).
  static FileResult TestFile(const std::filesystem::path& fileName, const SearchQuery& query,
                             bool quickScan = true);

  // One flag per entry of folders: whether that sub-model's description matches. Entry 0 is
  // the model itself (dataFolder/info.xml), entry i the folder path (leading and trailing "/"
  // dropped) below dataFolder. An entry with a ".." segment is refused (logged, no match).
  static std::vector<bool> SearchOffline(const std::filesystem::path& dataFolder,
                                         const std::vector<std::string>& folders,
                                         const SearchQuery& query);

  // The data folder of the model named modelName (its catalogue URL): root joined with it and
  // "data". A modelName that is an absolute folder (a model opened from a folder outside the
  // offline folder, "file:///..." or "/...") is that folder. std::nullopt (logged) for a name
  // with a ".." segment.
  static std::optional<std::filesystem::path> DataFolder(std::string_view root,
                                                         std::string_view modelName);

  // The tree item paths of the server's answer: for a text that begins with "[", every
  // element of the JSON array with its double quotes removed and, when it holds "/data/" and
  // "info.xml", cut to the part from the slash that ends "/data/" to just before "info.xml"
  // ("company/A/m/data/Pump/info.xml" gives "/Pump/"). std::nullopt for any other text;
  // an array that cannot be read is logged and gives std::nullopt too.
  static std::optional<std::vector<std::string>> HitPaths(std::string_view answer);
};

}  // namespace sparescope::search
