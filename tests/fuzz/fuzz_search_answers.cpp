// Reads arbitrary bytes as the catalogue server's search answers: the model tree search's
// list of hit descriptions and the where-used answer. No hit may keep a double quote, and every
// place must name its model. Anything else stops the run.

#include "FuzzCheck.h"

#include "platform/log/Log.h"
#include "search/StructureSearch.h"
#include "search/WhereUsedSearch.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using sparescope::search::StructureSearch;
using sparescope::search::WhereUsedSearch;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  sparescope::fuzz::QuietLog();
  const std::string_view text = sparescope::fuzz::InputText(data, size);
  if (const auto paths = StructureSearch::HitPaths(text)) {
    for (const auto& path : *paths) {
      FUZZ_CHECK(path.find('"') == std::string::npos);
    }
  }
  if (const auto places = WhereUsedSearch::ParseAnswer(text)) {
    for (const auto& place : *places) {
      FUZZ_CHECK(!place.path.empty());
    }
  }
  return 0;
}
