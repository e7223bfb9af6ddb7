// Reads arbitrary bytes as a structure description (info.xml) of the top model and of a
// sub-model, as the viewer does. A read that succeeds must leave a model tree whose items
// each have an earlier parent one level up, folder paths that begin and end with "/", and
// elements whose search marks and icons can be asked for. Anything else stops the run.

#include "FuzzCheck.h"

#include "core/GLB.h"
#include "core/UserDefinedProperties.h"
#include "platform/log/Log.h"
#include "viewer/StructureDescription.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

using sparescope::core::GLB;
using sparescope::viewer::StructureDescription;

void CheckTree(const StructureDescription& sd) {
  const auto& items = sd.treeItems;
  for (size_t i = 0; i < items.size(); ++i) {
    const auto& item = items[i];
    if (i == 0) {
      FUZZ_CHECK(item.level == 0 && item.parent == -1 && item.itemPath == "/");
      continue;
    }
    FUZZ_CHECK(item.parent >= 0 && static_cast<size_t>(item.parent) < i);
    FUZZ_CHECK(item.level == items[static_cast<size_t>(item.parent)].level + 1);
    FUZZ_CHECK(item.itemPath.front() == '/' && item.itemPath.back() == '/');
  }
  for (const std::string& folder : GLB::folders) {
    FUZZ_CHECK(!folder.empty() && folder.front() == '/' && folder.back() == '/');
  }
}

void CheckElements(const StructureDescription& sd) {
  FUZZ_CHECK(std::isfinite(sd.navigationRotation.w) && std::isfinite(sd.navigationRotation.x) &&
             std::isfinite(sd.navigationRotation.y) && std::isfinite(sd.navigationRotation.z));
  sparescope::core::SearchData search;
  search.success = true;
  search.field = "Description";
  search.value = "a";
  for (const auto& child : sd.cadChildren) {
    FUZZ_CHECK(!child.displayName.empty());
    const int icon = StructureDescription::IconIndex(child);
    FUZZ_CHECK(icon >= 0 && icon <= 3);
    StructureDescription::SearchMark(child, search);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  sparescope::fuzz::QuietLog();
  const std::string_view text = sparescope::fuzz::InputText(data, size);
  const bool hasBOM = text.starts_with("\xEF\xBB\xBF");
  for (const bool top : {true, false}) {
    GLB::ResetForTests();
    StructureDescription sd;
    if (sd.ReadDescription(text, hasBOM, top)) {
      FUZZ_CHECK(sd.model == 1.0f);
      CheckTree(sd);
      CheckElements(sd);
    }
  }
  sparescope::core::UserDefinedProperties::ResetForTests();
  GLB::ResetForTests();
  return 0;
}
