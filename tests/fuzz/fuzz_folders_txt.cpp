// Reads arbitrary bytes as folders.txt, the list of a model's folders to download, and puts
// every folder below a model's download folder as the offline download does. A folder that is
// accepted must lie strictly below the offline folder, without a ".." step; one named by an
// absolute path or a ".." step must be refused. Anything else stops the run.

#include "FuzzCheck.h"
#include "FuzzHome.h"

#include "catalogue/OfflinePaths.h"
#include "core/GLB.h"
#include "platform/log/Log.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

namespace fs = std::filesystem;
using sparescope::core::GLB;

bool HasDotDot(std::string_view path) {
  for (const auto& part : fs::path(std::string(path))) {
    if (part == "..") {
      return true;
    }
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const fs::path offline = [] {
    sparescope::platform::Log::SetStderr(false);
    fs::path folder = sparescope::fuzz::FuzzHome::Get().Path() / "offline";
    fs::create_directories(folder / "company" / "Acme" / "pump");
    return fs::canonical(folder);
  }();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  for (const std::string& folder : sparescope::catalogue::ReadFoldersTxt(text)) {
    FUZZ_CHECK(folder.starts_with("data"));
    const std::string relative = GLB::CombinePath("company/Acme/pump", folder);
    std::string separated = relative;
    for (char& c : separated) {
      if (c == '\\') {
        c = '/';
      }
    }
    const auto local = sparescope::catalogue::ConfinedPath(offline, relative, "folders.txt");
    if (!local) {
      continue;
    }
    FUZZ_CHECK(!HasDotDot(separated) && !fs::path(separated).is_absolute());
    const fs::path normal = local->lexically_normal();
    const auto [end, inside] =
        std::mismatch(offline.begin(), offline.end(), normal.begin(), normal.end());
    FUZZ_CHECK(end == offline.end() && inside != normal.end());
    FUZZ_CHECK(!HasDotDot(normal.generic_string()));
  }
  return 0;
}
