#pragma once
// Search of a published model's structure descriptions (info.xml of the model and of every
// sub-model folder below its "data" folder) for a property value. Safe for untrusted input:
// files that are not well-formed XML simply do not match, and no file outside the guard's root
// is read.

#include "server/PathGuard.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::server {

class ModelSearch {
 public:
  // Lower case for ASCII and the Latin-1 letters (so "Ä" matches "ä"); other bytes unchanged.
  static std::string Lower(std::string_view text);

  // True when the document holds an element named "UDP" (udp) or "Property" (otherwise) whose
  // "DisplayName" equals field exactly and whose non-empty "Value", lower-cased, contains the
  // lower-cased value. Files above maxBytes are not read.
  static bool FileMatches(const std::filesystem::path& infoXml, std::string_view field,
                          std::string_view value, bool udp,
                          std::uintmax_t maxBytes = 64u * 1024 * 1024);

  // The server paths ("company/<c>/<model>/data/.../info.xml") of the matching descriptions of
  // the model at modelPath ("company/<c>/<model>", leading or trailing "/" allowed), the model's
  // own description first, then the sub-models in path order. Empty for a model that does not
  // exist or a path the guard (rooted at the data root's "company" folder) refuses.
  static std::vector<std::string> Search(const PathGuard& companies, std::string_view modelPath,
                                         std::string_view field, std::string_view value, bool udp);
};

}  // namespace sparescope::server
