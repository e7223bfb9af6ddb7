// Isolate and show all: the element list's hidden marks always follow what the view shows, so
// the list's own hide/show and ToggleAll go on from wherever isolate left them.

#include "viewer/ModelManager.h"

#include "platform/log/Log.h"

#include <string>

namespace sparescope::viewer {

namespace {

void SetHidden(ModelManager& manager, std::size_t i, bool hidden) {
  if (i < manager.overlays.size() && manager.overlays[i]) {
    manager.overlays[i]->SetVisible(hidden);
  }
  if (ElementInfo* element = manager.Element(static_cast<int>(i))) {
    element->node->SetActive(!hidden);
  }
}

}  // namespace

void ModelManager::Isolate(int id) {
  if (id < 0 || static_cast<std::size_t>(id) >= ElementCount()) {
    platform::Log::Error("Isolate: no element " + std::to_string(id));
    return;
  }
  if (selectedId >= 0 && selectedId != id &&
      static_cast<std::size_t>(selectedId) < selectedBtns.size() &&
      selectedBtns[static_cast<std::size_t>(selectedId)]) {
    OnSelectClick(*selectedBtns[static_cast<std::size_t>(selectedId)]);  // clears it
  }
  for (std::size_t i = 0; i < ElementCount(); ++i) {
    SetHidden(*this, i, i != static_cast<std::size_t>(id));
  }
  hideAll = false;  // the next ToggleAll hides everything, the isolated element too
  platform::Log::Info("Isolated part " + std::to_string(id) + ": " +
                      structure.cadChildren[static_cast<std::size_t>(id)].description);
  RefreshLayout();
}

void ModelManager::ShowAll() {
  for (std::size_t i = 0; i < ElementCount(); ++i) {
    SetHidden(*this, i, false);
  }
  hideAll = false;
  platform::Log::Info("Showing all parts");
  RefreshLayout();
}

bool ModelManager::IsIsolated(int id) {
  if (id < 0 || static_cast<std::size_t>(id) >= ElementCount()) {
    return false;
  }
  for (std::size_t i = 0; i < ElementCount(); ++i) {
    const ElementInfo* element = Element(static_cast<int>(i));
    if (!element) {
      return false;
    }
    if (element->node->ActiveSelf() != (i == static_cast<std::size_t>(id))) {
      return false;
    }
  }
  return true;
}

void ModelManager::ToggleIsolate() {
  if (selectedId >= 0 && !IsIsolated(selectedId)) {
    Isolate(selectedId);
  } else {
    ShowAll();
  }
}

}  // namespace sparescope::viewer
