#pragma once
// The limits on what a transfer may cost, read from the settings store (keys in
// core/SettingsKeys.h): the largest body the download manager accepts for each kind of file,
// and the HTTP client's rules for slow transfers. A stored value below 1 (below 0 for the
// least rate, where 0 turns the rule off) is ignored with a log line and the default used.

#include "platform/http/HttpClient.h"

#include <cstdint>

namespace sparescope::net {

// What a download is, for its body limit.
enum class FileKind {
  // Descriptions and answers: info.xml, documents.xml, menu.xml, folders.txt, the server's
  // script answers, preview images.
  Description,
  // Documents of a model (PDF drawings).
  Document,
  // Model files.
  Model,
};

// The largest body, in bytes, of each kind of file.
struct BodyLimits {
  std::uint64_t description = 0;
  std::uint64_t document = 0;
  std::uint64_t model = 0;

  std::uint64_t For(FileKind kind) const;
  // HttpMaxDescriptionBytes, HttpMaxDocumentBytes, HttpMaxModelBytes.
  static BodyLimits FromSettings();
};

// Default HttpOptions with HttpMinBytesPerSecond, HttpRateWindowSeconds, HttpTimeBaseSeconds
// and HttpTimePerMegabyteSeconds applied, and a bound on any body no smaller than the largest
// of the body limits.
platform::HttpOptions HttpOptionsFromSettings();

}  // namespace sparescope::net
