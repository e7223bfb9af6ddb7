// Isolate and show all: the element list's hidden marks always follow what the view shows, so
// the list's own hide/show and ToggleAll go on from wherever isolate left them. Also opening a
// place of the where-used list with its element selected.

#include "viewer/ModelManager.h"

#include "core/GLB.h"
#include "platform/log/Log.h"

#include <algorithm>
#include <string>

namespace sparescope::viewer {

namespace {

// Keeps an element's list mark and its node in step: the overlay is visible exactly when the node
// is inactive. Both halves are guarded separately, as a row may have no overlay and Element
// returns null once the node has left the scene.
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
  // Another element's selection is dropped first, as that element is about to be hidden; when id
  // itself is selected it stays so.
  if (selectedId >= 0 && selectedId != id &&
      static_cast<std::size_t>(selectedId) < selectedBtns.size() &&
      selectedBtns[static_cast<std::size_t>(selectedId)]) {
    OnSelectClick(*selectedBtns[static_cast<std::size_t>(selectedId)]);  // clears it
  }
  // Every element gets a state, whatever it had before. With four elements and id 2, elements 0, 1
  // and 3 are hidden and 2 is shown, even if the user had hidden it.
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

// Reads the answer from the nodes instead of a stored flag, so hiding or showing a single part in
// between changes it. An element without a live node makes it false.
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

// With nothing selected, or with the selected element already alone, everything is shown.
void ModelManager::ToggleIsolate() {
  if (selectedId >= 0 && !IsIsolated(selectedId)) {
    Isolate(selectedId);
  } else {
    ShowAll();
  }
}

namespace {

// "company/<c>/<model>" with plain segments; a sub-model folder of six-digit segments.
bool UsablePlace(const std::string& modelPath, const std::string& folder) {
  if (modelPath.rfind("company/", 0) != 0 ||
      modelPath.find_first_of("?#\\%") != std::string::npos) {
    return false;
  }
  std::size_t segments = 0;
  // The test is <= so that a trailing slash yields one more, empty segment and is refused. For
  // "company/a/b" start runs 0, 8, 10 and then 12, which ends the loop with three segments.
  for (std::size_t start = 0; start <= modelPath.size(); ++segments) {
    const std::size_t end = std::min(modelPath.find('/', start), modelPath.size());
    const std::string segment = modelPath.substr(start, end - start);
    if (segment.empty() || segment == "." || segment == "..") {
      return false;
    }
    start = end + 1;
  }
  if (segments != 3) {
    return false;
  }
  // Works in steps of seven, six digits and a slash: "000012/000003/" takes two rounds, while
  // "000012" fails for lack of its slash. An empty folder passes.
  for (std::size_t start = 0; start < folder.size(); start += 7) {
    if (folder.size() - start < 7 || folder[start + 6] != '/' ||
        folder.substr(start, 6).find_first_not_of("0123456789") != std::string::npos) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool ModelManager::OpenPlace(const std::string& modelPath, const std::string& folder, int index) {
  if (!inputAllowed || folders.empty()) {
    platform::Log::Warning("Where-used: a model is loading; " + modelPath + " not opened");
    return false;
  }
  const std::string& base = folders.front();
  // Takes the last "company/", so whatever stands before it is kept: base "x/company/a/b/data/"
  // and model "company/c/d" give "x/company/c/d/data/".
  const std::size_t at = base.rfind("company/");
  if (!UsablePlace(modelPath, folder) || at == std::string::npos) {
    platform::Log::Error("Where-used: cannot open \"" + modelPath + "\" \"" + folder + "\"");
    return false;
  }
  const std::string newBase = base.substr(0, at) + modelPath + "/data/";
  if (newBase != base) {
    core::GLB::modelData.URL = modelPath;  // the model tree's search asks about this one
  }
  platform::Log::Info("Where-used: opening " + modelPath + "/" + folder + " at part " +
                      std::to_string(index));
  folders.assign(1, newBase);
  nodePath = "/" + folder;
  // The rows of the new model do not exist yet, so the index waits here until FinishLoad selects
  // it.
  pendingSelection = index;
  Navigate();
  return true;
}

}  // namespace sparescope::viewer
