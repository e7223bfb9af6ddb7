#pragma once
// The search bar of the model-tree panel: the field selector (description, order number, the
// open model's user-defined properties), the search text and the search button. A search runs
// on the catalogue server for an online model ("/Apps/search_xml.php", answer "OnlineResult")
// and on the device for an offline or local one (every tree item's info.xml, StructureSearch),
// marks the found tree items with their found icon, expands exactly the branches that lead to
// them, brings the first one into view and tells the number found in the timed message. The
// outcome stays in core::GLB::searchData, from which the viewer marks the matching parts of a
// found sub-model once the user opens it.
//
// Named notifications handled through `receiver` (attached to the node of TvSearchServices in
// Awake): "OnlineResult" (net::WebData), "MenuChanged" (int, from the field selector),
// "DoOffline" and "ScrollToTop" (delayed calls). Every handler catches what its work throws;
// the offline search always ends with the spinner hidden and a result message.

#include "net/DownloadManagerEx.h"
#include "net/WebData.h"
#include "platform/frame/Component.h"
#include "platform/message/MessageBus.h"
#include "platform/message/Receiver.h"
#include "platform/scene/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Inputs.h"
#include "platform/ui/Label.h"
#include "platform/ui/TreeView.h"

#include <string>
#include <vector>

namespace sparescope::screen {
class MenuScaler;
}
namespace sparescope::ui {
class TimedMessage;
}

namespace sparescope::search {

// What the search works with; all of them must outlive it.
struct TvSearchServices {
  platform::MessageBus& bus;
  net::DownloadManagerEx& downloadManager;
  // The search's own node: the download manager and the field selector reach it there.
  platform::Node& node;
};

class TvSearch : public platform::Component {
 public:
  static constexpr double OFFLINE_DELAY_SECONDS = 0.2;
  static constexpr double SCROLL_DELAY_SECONDS = 0.5;
  static constexpr float MESSAGE_SECONDS = 3.0f;

  explicit TvSearch(TvSearchServices services);

  // Set with the screen definition; a null one is a part the screen does not have.
  platform::InputField* inputField = nullptr;
  // Shows the input's content; the search text is read from it when set, else from the input.
  platform::Label* inputText = nullptr;
  ui::TimedMessage* msgDlg = nullptr;
  platform::Widget* spinner = nullptr;  // shown during an offline search
  platform::TreeView* tv = nullptr;
  platform::ScrollView* sBar = nullptr;  // the tree's scroll view (1 = top)
  platform::Button* searchBtn = nullptr;
  // The field selector; its entry texts give searchFieldText.
  screen::MenuScaler* searchMenu = nullptr;
  // The glyph a found item shows (given to an item that has no found icon of its own).
  std::string foundIcon;

  int searchField = 0;
  std::string searchFieldText;
  // The tree's items at the latest search, hidden ones included, in the tree's order.
  std::vector<platform::TreeItem*> scripts;
  std::string modelName;

  platform::Receiver receiver;

  std::string_view Name() const override { return "TvSearch"; }
  // Attaches the receiver; the input's edits run ValueChangeCheck and Return runs Search; the
  // button searches and starts non-interactive.
  void Awake() override;
  void OnDestroy() override;

  // The search button is interactive exactly when the search text is not empty.
  void ValueChangeCheck();
  void MenuChanged(int idx);
  void MenuChangedText(const std::string& txt);
  // Starts a search: searchData's field, udpSearch, value (lower case) and count (0); online
  // the request goes to the server, offline the spinner shows and DoOffline follows after
  // OFFLINE_DELAY_SECONDS.
  void Search();
  void DoOffline();
  void OnlineResult(const net::WebData& wd);
  void GetTreeNodeItemData();
  void ClearIcons();
  // Makes item visible: on the first hit of a search (count 0) the whole tree collapses first;
  // then every collapsed ancestor of item expands.
  void ExpandParents(platform::TreeItem& item);
  // searchData.success, the result message, and ScrollToTop after SCROLL_DELAY_SECONDS when
  // something was found.
  void FinalizeSearch();
  void OnExpandAllBtnClicked();
  void OnCollapseAllBtnClicked();
  // The tree's top, then the first found item into view when it lies below the visible part.
  void ScrollToTop();
  // The root of offline and local models: OfflineRoot() when set, else the documents
  // folder's "Vantorel/QVLT".
  static std::string BuildPath();
  // The catalogue's offline folder (set by the screen that knows it; empty: the default).
  static void SetOfflineRoot(std::string root) { offlineRoot = std::move(root); }
  static const std::string& OfflineRoot() { return offlineRoot; }
  // The request address of an online search.
  static std::string SearchUrl(const std::string& server, const std::string& modelName,
                               const std::string& field, const std::string& value, bool udp);

 private:
  std::string SearchText() const;
  // Marks the first collected item whose data is path; false when none has it.
  bool MarkFound(const std::string& path);
  void SetSpinnerVisible(bool visible);
  void ShowMessage(const std::string& text);

  TvSearchServices services;
  int valueChangedHandler = 0;
  int endEditHandler = 0;

 private:
  static inline std::string offlineRoot;
};

}  // namespace sparescope::search
