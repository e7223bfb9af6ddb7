#pragma once
// Search of a published model's structure descriptions (info.xml of the model and of every
// sub-model folder below its "data" folder) for a property value, by the same rules as the
// application's search on the device: display names and values compared as the viewer shows
// them (unescaped once more), values in lower case beyond ASCII. Safe for untrusted input: a
// file is read forward only in blocks and reading stops at its first match; a file that is not
// well-formed XML before that, or declares a document type, does not match (logged); no file
// outside the guard's root is read.

#include "server/PathGuard.h"

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::server {

class ModelSearch {
 public:
  static constexpr std::size_t BLOCK_BYTES = 64 * 1024;

  // True when the document holds an element named "UDP" (udp) or "Property" (otherwise) whose
  // unescaped "DisplayName" equals field exactly and whose non-empty unescaped "Value",
  // lower-cased, contains the lower-cased value.
  static bool FileMatches(const std::filesystem::path& infoXml, std::string_view field,
                          std::string_view value, bool udp);

  // The server paths ("company/<c>/<model>/data/.../info.xml") of the matching descriptions of
  // the model at modelPath ("company/<c>/<model>", leading or trailing "/" allowed), the model's
  // own description first, then the sub-models in path order. Empty for a model that does not
  // exist or a path the guard (rooted at the data root's "company" folder) refuses.
  static std::vector<std::string> Search(const PathGuard& companies, std::string_view modelPath,
                                         std::string_view field, std::string_view value, bool udp);
};

}  // namespace sparescope::server
