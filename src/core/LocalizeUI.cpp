/*
 * Fills a screen's labels from the text table, then gives control to the detach callback. Awake
 * rebuilds the table before the first lookup, so the labels do not depend on an earlier LNG::Init.
 */
#include "core/LocalizeUI.h"

#include <utility>

#include "core/LNG.h"
#include "platform/log/Assert.h"
#include "platform/log/Log.h"

#if defined(SPARESCOPE_DEVELOPMENT_BUILD)
#include <csignal>
#endif

namespace sparescope::core {

void RequestDebuggerBreak() {
#if defined(SPARESCOPE_DEVELOPMENT_BUILD)
  // By default this signal ends the process when neither a debugger nor a handler takes it.
  std::raise(SIGTRAP);
#endif
}

LocalizeUI::LocalizeUI(std::string nodeName, std::vector<TextTarget*> txt,
                       std::vector<std::string> key, std::function<void()> removeSelf)
    : txt(std::move(txt)),
      key(std::move(key)),
      nodeName(std::move(nodeName)),
      removeSelf(std::move(removeSelf)) {}

void LocalizeUI::Awake() {
  LNG::Init();
  // Checked before the loop because one index runs through both lists.
  if (txt.size() == key.size()) {
    for (std::size_t i = 0; i < txt.size(); ++i) {
      SPARESCOPE_ASSERT(txt[i] != nullptr, "LocalizeUI::Awake(): label is null");
      txt[i]->SetText(LNG::Get(key[i], key[i] + " not found!"));
    }
  } else {
    platform::Log::Error("Unbalanced Text and LNG.keys in LocalizeUI for " + nodeName);
    RequestDebuggerBreak();
  }
  // Moved out first: the callback may destroy this component.
  std::function<void()> remove = std::move(removeSelf);
  if (remove) {
    remove();
  }
}

}  // namespace sparescope::core
