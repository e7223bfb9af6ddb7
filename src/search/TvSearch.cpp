/*
 * Searches a model's assemblies for a property value and marks the hits in a tree view. Search
 * puts the field, the lower-cased text and a zero count into GLB::searchData, then either asks the
 * server, whose answer comes back as the message "OnlineResult", or has DoOffline called after a
 * delay. With results to show, either way collects the tree items afresh, clears the old marks and
 * passes each hit to MarkFound, in that order. FinalizeSearch then reports the count and, after a
 * hit, schedules the scroll to the first marked row.
 */
#include "search/TvSearch.h"

#include "search/StructureSearch.h"

#include "core/Format.h"
#include "core/GLB.h"
#include "core/LNG.h"
#include "platform/frame/FrameLoop.h"
#include "platform/fs/Fs.h"
#include "platform/log/Log.h"
#include "platform/text/TextCase.h"
#include "screen/MenuScaler.h"
#include "ui/TimedMessage.h"

#include <algorithm>
#include <exception>

namespace sparescope::search {

using core::GLB;
using platform::Log;

TvSearch::TvSearch(TvSearchServices services) : services(services) {
  // These names must match the strings given to DownloadFile and Invoke below, which reach the
  // handlers by name only.
  receiver.On("OnlineResult", [this](const platform::MessageArg& arg) {
    OnlineResult(platform::PayloadAs<net::WebData>(arg));
  });
  receiver.On("MenuChanged", [this](const platform::MessageArg& arg) {
    if (const auto* idx = std::get_if<int>(&arg)) {
      MenuChanged(*idx);
    }
  });
  receiver.On("DoOffline", [this] { DoOffline(); });
  receiver.On("ScrollToTop", [this] { ScrollToTop(); });
}

void TvSearch::Awake() {
  services.bus.Attach(services.node, receiver);
  if (inputField) {
    valueChangedHandler =
        inputField->OnValueChanged().Add([this](const std::string&) { ValueChangeCheck(); });
    endEditHandler = inputField->OnEndEdit().Add([this](const std::string&) {
      ValueChangeCheck();
      const platform::Input& input = Loop().GetInput();
      const bool enter =
          input.KeyPressed(platform::Key::Return) || input.KeyPressed(platform::Key::KeypadEnter);
      // An edit can end without Return, and then only the button state is refreshed.
      if (enter && !SearchText().empty()) {
        Search();
      }
    });
  }
  if (searchBtn) {
    searchBtn->SetClickHandler([this](platform::Button&) { Search(); });
    searchBtn->SetInteractable(false);
  }
}

void TvSearch::OnDestroy() {
  // A delayed DoOffline or ScrollToTop may still be pending and would run on a destroyed object.
  Loop().GetInvoker().CancelInvoke(receiver);
  if (inputField) {
    inputField->OnValueChanged().Remove(valueChangedHandler);
    inputField->OnEndEdit().Remove(endEditHandler);
  }
}

// inputText wins over inputField when both are set, so ValueChangeCheck copies the field's text
// into it before asking for the text.
std::string TvSearch::SearchText() const {
  if (inputText) {
    return inputText->Text();
  }
  return inputField ? inputField->Text() : std::string();
}

void TvSearch::ValueChangeCheck() {
  if (inputText && inputField) {
    inputText->SetText(inputField->Text());
  }
  if (searchBtn) {
    searchBtn->SetInteractable(!SearchText().empty());
  }
}

void TvSearch::MenuChanged(int idx) {
  searchField = idx;
  if (searchMenu && idx >= 0 && static_cast<std::size_t>(idx) < searchMenu->menuKeys.size()) {
    // The entries from 2 on are the property names themselves (only those are searched by
    // their text), never looked up in the text table.
    const std::string& key = searchMenu->menuKeys[static_cast<std::size_t>(idx)];
    MenuChangedText(idx >= 2 ? key : core::LNG::Get(key, key));
  }
}

void TvSearch::MenuChangedText(const std::string& txt) {
  searchFieldText = txt;
}

std::string TvSearch::SearchUrl(const std::string& server, const std::string& modelName,
                                const std::string& field, const std::string& value, bool udp) {
  // The three values are escaped so that an "&" or "=" in them cannot start another parameter;
  // server goes in as it is.
  return server + "/Apps/search_xml.php" + "?model=" + GLB::EscapeURL(modelName) +
         "&field=" + GLB::EscapeURL(field) + "&value=" + GLB::EscapeURL(value) +
         (udp ? "&udp=1" : "&udp=0");
}

void TvSearch::Search() {
  if (SearchText().empty()) {
    return;  // Return in an empty field, or a click that slipped past the disabled button
  }
  core::SearchData& data = GLB::searchData;
  if (searchMenu) {
    MenuChanged(searchMenu->menuItemIdx);  // the entries may have changed with the model
  }
  // Entries 0 and 1 search standard properties under fixed names, whatever language the menu
  // shows; later entries search user-defined properties by the entry's own text.
  switch (searchField) {
    case 0:
      data.field = "Description";
      data.udpSearch = false;
      break;
    case 1:
      data.field = "Order Number";
      data.udpSearch = false;
      break;
    default:
      data.field = searchFieldText;
      data.udpSearch = true;
      break;
  }
  // Kept in a member because DoOffline runs later and builds the data folder from it.
  modelName = GLB::modelData.URL;
  data.value = platform::LowerText(SearchText());
  data.count = 0;
  Log::Info("Search: " + data.field + " contains \"" + data.value + "\" in " + modelName +
            (GLB::isOnline ? " (server)" : " (device)"));
  if (GLB::isOnline) {
    services.downloadManager.DownloadFile(
        &services.node, "OnlineResult",
        SearchUrl(GLB::loginData.server, modelName, data.field, data.value, data.udpSearch), false);
    return;
  }
  // DoOffline searches all folders in one blocking call, so the spinner is switched on before the
  // delay.
  SetSpinnerVisible(true);
  Loop().GetInvoker().Invoke(receiver, "DoOffline", OFFLINE_DELAY_SECONDS);
}

void TvSearch::DoOffline() {
  SetSpinnerVisible(true);
  try {
    const core::SearchData& data = GLB::searchData;
    const std::vector<std::string> folders = GLB::folders;
    // Must come before ClearIcons and MarkFound: both work on the raw item pointers in scripts,
    // which may be stale if the tree was rebuilt since the last search.
    GetTreeNodeItemData();
    ClearIcons();
    if (const auto dataFolder = StructureSearch::DataFolder(BuildPath(), modelName)) {
      const std::vector<bool> found = StructureSearch::SearchOffline(
          *dataFolder, folders, SearchQuery{data.field, data.value, data.udpSearch});
      // found has one flag per entry of folders, in the same order, so the index links a flag to
      // its path.
      for (std::size_t i = 0; i < folders.size(); ++i) {
        if (found[i]) {
          MarkFound(folders[i]);
        }
      }
    }
  } catch (const std::exception& e) {
    // The exception stops here so that the spinner is still hidden and the hits marked so far are
    // still reported.
    Log::Error(std::string("TvSearch.DoOffline: ") + e.what());
  }
  SetSpinnerVisible(false);
  FinalizeSearch();
}

void TvSearch::OnlineResult(const net::WebData& wd) {
  // A failed download returns before the tree is touched, so the marks of the previous search
  // stay.
  if (wd.Failed()) {
    Log::Warning("Search: the server's answer failed: " + wd.error);
    ShowMessage(wd.error.empty() ? core::LNG::Get("ERR_LOAD2", "Couldnt load resource") : wd.error);
    return;
  }
  try {
    if (const auto paths = StructureSearch::HitPaths(wd.Text())) {
      GetTreeNodeItemData();
      ClearIcons();
      for (const std::string& path : *paths) {
        MarkFound(path);
      }
    }
  } catch (const std::exception& e) {
    Log::Error(std::string("TvSearch.OnlineResult: ") + e.what());
  }
  FinalizeSearch();
}

// The path must equal the item's data exactly, slashes included: "/Pump/" does not find "Pump". A
// path without an item is not counted, and the first item in tree order wins.
bool TvSearch::MarkFound(const std::string& path) {
  const auto item =
      std::find_if(scripts.begin(), scripts.end(),
                   [&path](const platform::TreeItem* i) { return i->Data() == path; });
  if (item == scripts.end()) {
    return false;
  }
  if ((*item)->Found()) {
    return true;  // a path named twice is one assembly
  }
  if ((*item)->FoundIcon().empty()) {
    (*item)->SetFoundIcon(foundIcon);
  }
  (*item)->SetFound(true);
  // Has to run before the count goes up, since ExpandParents collapses the tree while the count is
  // 0. The first hit thus collapses it, and later hits only add their own branches.
  ExpandParents(**item);
  ++GLB::searchData.count;
  return true;
}

void TvSearch::GetTreeNodeItemData() {
  scripts.clear();
  if (!tv) {
    return;
  }
  // Depth first in the tree's order, without recursion (trees may be deep).
  std::vector<platform::TreeItem*> stack;
  // Pushed last to first so that the first is popped first: of three items, 2, 1, 0 go in and 0
  // comes out. The test before the decrement also ends the loop correctly for a count of 0.
  for (std::size_t i = tv->ItemCount(); i-- > 0;) {
    stack.push_back(&tv->Item(i));
  }
  while (!stack.empty()) {
    platform::TreeItem* item = stack.back();
    stack.pop_back();
    scripts.push_back(item);
    for (std::size_t i = item->ChildCount(); i-- > 0;) {
      stack.push_back(&item->Child(i));
    }
  }
}

void TvSearch::ClearIcons() {
  for (platform::TreeItem* item : scripts) {
    item->SetFound(false);
  }
}

void TvSearch::ExpandParents(platform::TreeItem& item) {
  if (!tv) {
    return;
  }
  if (GLB::searchData.count == 0) {
    OnCollapseAllBtnClicked();
  }
  // Starts at the parent, so the hit becomes visible but is not itself opened.
  for (platform::TreeItem* parent = item.Parent(); parent; parent = parent->Parent()) {
    if (!parent->Expanded()) {
      tv->SetExpanded(*parent, true);
    }
  }
}

void TvSearch::FinalizeSearch() {
  core::SearchData& data = GLB::searchData;
  data.success = data.count > 0;
  const std::string message =
      data.success
          ? core::Format(core::LNG::Get("MSG_SEARCH_FOUND", "{0} assemblies found!"), data.count)
          : core::LNG::Get("MSG_SEARCH_NOT_FOUND", "No assembly found!");
  Log::Info("Search: " + std::to_string(data.count) + " found");
  if (data.success) {
    Loop().GetInvoker().Invoke(receiver, "ScrollToTop", SCROLL_DELAY_SECONDS);
  }
  ShowMessage(message);
}

void TvSearch::OnExpandAllBtnClicked() {
  if (tv) {
    tv->ExpandAll();
  }
}

void TvSearch::OnCollapseAllBtnClicked() {
  if (tv) {
    tv->CollapseAll();
  }
}

void TvSearch::ScrollToTop() {
  if (!sBar) {
    return;
  }
  sBar->SetScrollBarValue(0.0f);
  // Ends at 1, the top, from which the row offset below is measured.
  sBar->SetScrollBarValue(1.0f);
  if (!tv) {
    return;
  }
  const std::vector<platform::TreeItem*> rows = tv->VisibleRows();
  const auto first = std::find_if(rows.begin(), rows.end(),
                                  [](const platform::TreeItem* item) { return item->Found(); });
  if (first == rows.end()) {
    return;
  }
  const float top = static_cast<float>(first - rows.begin()) * tv->RowHeight();
  // Scrolls only if the row's lower edge lies below the view. With rows of 30 in a view of 300,
  // row 9 ends at 300 and stays put, while row 10 ends at 330 and scrolls by 300.
  if (top + tv->RowHeight() > sBar->Rect().height) {
    sBar->ScrollBy(top);
  }
}

// A set offlineRoot replaces the default folder under the user's documents.
std::string TvSearch::BuildPath() {
  if (!offlineRoot.empty()) {
    return offlineRoot;
  }
  return GLB::CombinePath(
      GLB::CombinePath(platform::Fs::DocumentsFolder().generic_string(), "Vantorel"), "QVLT");
}

void TvSearch::SetSpinnerVisible(bool visible) {
  if (spinner) {
    spinner->SetVisible(visible);
  }
}

void TvSearch::ShowMessage(const std::string& text) {
  if (msgDlg) {
    msgDlg->Show(text, MESSAGE_SECONDS);
  } else {
    Log::Info("Search: " + text);
  }
}

}  // namespace sparescope::search
