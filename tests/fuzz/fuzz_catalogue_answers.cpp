// Reads arbitrary bytes as the catalogue server's two answers: the catalogue (online and as a
// plain list) and the login check. The menu tree built from the catalogue must hold each entry
// at most once, every node below its parent by id; the login answer must set the account
// exactly when it is accepted. Anything else stops the run.

#include "FuzzCheck.h"
#include "FuzzHome.h"

#include "catalogue/DataModule.h"
#include "catalogue/MenuTree.h"
#include "core/GLB.h"
#include "platform/log/Log.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using sparescope::catalogue::DataModule;
using sparescope::catalogue::MenuNode;

// Nodes below the cloud node, each checked against its parent, without recursion.
size_t CheckCloud(const MenuNode& cloud, bool online) {
  size_t count = 0;
  std::vector<const MenuNode*> pending{&cloud};
  while (!pending.empty()) {
    const MenuNode* node = pending.back();
    pending.pop_back();
    for (const auto& child : node->items) {
      FUZZ_CHECK(child->parent == node && child->parentId == node->nodeId);
      FUZZ_CHECK(child->isOnline && child->modelEntry && child->modelEntry->isOnline == online);
      pending.push_back(child.get());
      ++count;
    }
  }
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  static const bool ready = [] {
    sparescope::platform::Log::SetStderr(false);
    sparescope::fuzz::FuzzHome::Get();
    return true;
  }();
  (void)ready;
  const std::string text(reinterpret_cast<const char*>(data), size);
  DataModule::ResetForTests();
  sparescope::core::GLB::ResetForTests();

  for (const bool online : {false, true}) {
    const bool listed = DataModule::ParseJSON(text, online);
    FUZZ_CHECK(listed == !DataModule::onlineItems.empty());
    for (const auto& entry : DataModule::onlineItems) {
      FUZZ_CHECK(entry.isOnline == online);
    }
    DataModule::BuildMenuTree(nullptr);
    FUZZ_CHECK(CheckCloud(*DataModule::menuTree->cloud, online) <= DataModule::onlineItems.size());
    FUZZ_CHECK(DataModule::menuTree->local->items.empty());
  }

  const bool accepted = DataModule::ParseCredentials(text);
  FUZZ_CHECK(accepted == DataModule::credentials.has_value());
  DataModule::ResetForTests();
  sparescope::core::GLB::ResetForTests();
  return 0;
}
