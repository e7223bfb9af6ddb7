// Reads arbitrary bytes as menu.xml, the list of the models on the device. Every entry read
// must have a name, an image and a path; the file written back from the entries must read
// again to as many entries, and the menu tree must list every shown entry below "Local".
// Anything else stops the run.

#include "FuzzCheck.h"
#include "FuzzHome.h"

#include "catalogue/DataModule.h"
#include "catalogue/MenuTree.h"
#include "core/GLB.h"
#include "platform/log/Log.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

using sparescope::catalogue::DataModule;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const bool ready = [] {
    sparescope::platform::Log::SetStderr(false);
    sparescope::fuzz::FuzzHome::Get();
    return true;
  }();
  (void)ready;
  DataModule::ResetForTests();
  sparescope::core::GLB::ResetForTests();
  // Half of the inputs read with a project filter, so both sides of it are taken.
  if (size % 2 == 1) {
    sparescope::core::GLB::filter = "P1";
  }
  const std::string text(reinterpret_cast<const char*>(data), size);
  if (DataModule::ParseOfflineXML(text)) {
    FUZZ_CHECK(DataModule::offlineItems.size() <= DataModule::allOfflineItems.size());
    for (const auto& entry : DataModule::allOfflineItems) {
      FUZZ_CHECK(entry.description && entry.image && entry.path && !entry.isOnline);
    }
    const auto entries = DataModule::allOfflineItems;
    const std::string written = DataModule::OfflineXMLText(entries);
    FUZZ_CHECK(written.starts_with("\xEF\xBB\xBF"));
    DataModule::allOfflineItems.clear();
    DataModule::offlineItems.clear();
    FUZZ_CHECK(DataModule::ParseOfflineXML(written.substr(3)));
    FUZZ_CHECK(DataModule::allOfflineItems.size() == entries.size());
    DataModule::BuildMenuTree(nullptr);
    FUZZ_CHECK(DataModule::menuTree->local->items.size() == DataModule::offlineItems.size());
    FUZZ_CHECK(DataModule::menuTree->cloud->items.empty());
  }
  DataModule::ResetForTests();
  sparescope::core::GLB::ResetForTests();
  return 0;
}
