// Converts arbitrary text as a text model (factor 1) and, when the conversion succeeds,
// walks the produced buffer: it must hold whole records only, and every face index must lie
// below its mesh's vertex count. Anything else stops the run.

#include "formats/ByteReader.h"
#include "formats/QVLT_txt.h"
#include "platform/log/Log.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using sparescope::formats::ByteReader;
using sparescope::formats::QVLT_txt;

void CheckBuffer(const std::vector<std::uint8_t>& buffer) {
  ByteReader r(buffer);
  if (r.ReadByte() != 'Q' || r.ReadByte() != 'V' || r.ReadByte() != 'L') {
    std::abort();
  }
  const std::int32_t version = r.ReadInt32();
  if (version < 0 || version > 3) {
    std::abort();
  }
  while (!r.AtEnd()) {
    switch (r.ReadByte()) {
      case 't':
        r.ReadString();
        r.ReadString();
        r.ReadBytes(40);
        break;
      case 'm': {
        const std::int32_t n = r.ReadInt32();
        const std::int32_t t = r.ReadInt32();
        const std::int32_t flags = r.ReadInt32();
        if ((flags & 14) != 0) {
          std::abort();
        }
        r.NeedItems(n, 12);
        r.ReadBytes(static_cast<size_t>(n) * 12);
        r.NeedItems(t, 12);
        for (std::int64_t i = 0; i < std::int64_t{t} * 3; ++i) {
          const std::int32_t index = r.ReadInt32();
          if (index < 0 || index >= n) {
            std::abort();
          }
        }
        if (version == 2) {
          r.ReadString();
          r.ReadBytes(36);
        } else {
          r.ReadBytes(16);
        }
        break;
      }
      case 'r':
        r.ReadString();
        r.ReadString();
        break;
      default:
        std::abort();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const bool quiet = [] {
    sparescope::platform::Log::SetStderr(false);
    return true;
  }();
  (void)quiet;
  QVLT_txt::buffer.clear();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  if (QVLT_txt::LoadText(text, 1)) {
    // A short buffer throws inside the walk, which also ends the run.
    CheckBuffer(QVLT_txt::buffer);
  }
  return 0;
}
