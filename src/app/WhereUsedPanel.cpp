/*
 * Finds the places where the selected part's order number occurs and lists them as clickable rows.
 * Start takes the number from the manager's selection, then either queues a server request, whose
 * answer returns as a message to OnlineResult, or searches the device's folders at once. Both ways
 * end in Show, which keeps the places, rebuilds the rows and brings the panel's group to the
 * front. A row's click leads to Choose, which hands its place to the manager. Awake has to attach
 * the receiver before an online answer can be heard.
 */
#include "app/WhereUsedPanel.h"

#include "app/ScreenStyle.h"
#include "core/GLB.h"
#include "platform/log/Log.h"
#include "platform/ui/Button.h"
#include "ui/TimedMessage.h"

#include <utility>

namespace sparescope::app {

using core::GLB;
using platform::Log;
using platform::RectLayout;

WhereUsedPanel::WhereUsedPanel(platform::MessageBus& bus, net::DownloadManagerEx& downloads,
                               platform::Node& node, viewer::ModelManager& manager,
                               WhereUsedPanelParts parts, int group)
    : bus(bus), downloads(downloads), node(node), manager(manager), parts(parts), group(group) {
  // The name must match the one Start passes to DownloadFile, or the server's answer finds no
  // handler.
  receiver.On("WhereUsedResult", [this](const platform::MessageArg& arg) {
    OnlineResult(platform::PayloadAs<net::WebData>(arg));
  });
}

void WhereUsedPanel::Awake() {
  bus.Attach(node, receiver);
}

void WhereUsedPanel::Message(const std::string& text) {
  Log::Info("Where-used: " + text);
  if (manager.widgets.timedMessage) {
    manager.widgets.timedMessage->Show(text, 3.0f);
  }
}

void WhereUsedPanel::Start(const std::filesystem::path& offlineRoot) {
  if (!manager.inputAllowed) {
    return;
  }
  const int id = manager.selectedId;
  // The sign is tested before the cast, since -1 as a size would become a huge number.
  if (id < 0 || static_cast<std::size_t>(id) >= manager.ElementCount()) {
    Message(Lng("GUI_WHERE_USED_NONE", "Select a part first"));
    return;
  }
  number = manager.cadChildren()[static_cast<std::size_t>(id)].orderNumber;
  if (number.empty()) {
    Message(Lng("GUI_WHERE_USED_NO_NUMBER", "The part has no order number"));
    return;
  }
  Log::Info("Where-used: " + number + (GLB::isOnline ? " (server)" : " (device)"));
  if (GLB::isOnline) {
    const core::LoginData& login = GLB::loginData;
    downloads.DownloadFile(&node, "WhereUsedResult", login.server + "/Apps/where_used.php",
                           platform::FormFields{{"company", login.company},
                                                {"user", login.user},
                                                {"password", login.password},
                                                {"number", number}});
    return;
  }
  // The models on the device lie beside the one shown: <root>/company/<company>/<model>/data/.
  std::filesystem::path root = offlineRoot;
  std::string company = GLB::modelData.company;
  const std::string base = manager.folders.empty() ? std::string() : manager.folders.front();
  const std::size_t at = base.rfind("company/");
  if (at != std::string::npos && base.find("://") == std::string::npos) {
    root = base.substr(0, at);
  } else if (at != std::string::npos && base.rfind("file://", 0) == 0) {
    root = base.substr(7, at - 7);
  }
  if (at != std::string::npos) {
    const std::size_t start = at + 8;
    company = base.substr(start, base.find('/', start) - start);
  }
  Show(number, search::WhereUsedSearch::SearchOffline(root, company, number));
}

void WhereUsedPanel::OnlineResult(const net::WebData& wd) {
  if (wd.Failed()) {
    Log::Warning("Where-used: the server's answer failed: " + wd.error);
    Message(Lng("GUI_WHERE_USED_FAILED", "The catalogue server could not be asked"));
    return;
  }
  // No value means an unreadable answer, and the rows stay as they were. An empty list is a valid
  // answer and goes on to Show.
  auto answer = search::WhereUsedSearch::ParseAnswer(wd.Text());
  if (!answer) {
    Message(Lng("GUI_WHERE_USED_FAILED", "The catalogue server could not be asked"));
    return;
  }
  Show(number, std::move(*answer));
}

void WhereUsedPanel::Show(const std::string& shownNumber,
                          std::vector<search::WhereUsedPlace> found) {
  number = shownNumber;
  places = std::move(found);
  Log::Info("Where-used: " + std::to_string(places.size()) + " places of " + number);
  if (parts.title) {
    parts.title->SetText(Lng("GUI_WHERE_USED", "Where used") + ": " + number);
  }
  if (parts.grid) {
    // The old rows go first, so names and captured indices start again at 0 and match the new
    // places.
    parts.grid->RemoveChildren();
    for (std::size_t n = 0; n < places.size(); ++n) {
      const search::WhereUsedPlace& p = places[n];
      auto& row = parts.grid->Add<platform::Button>("where-used/row/" + std::to_string(n));
      row.SetLayout(RectLayout::Fixed({0.0f, 1.0f}, {0, 0}, {parts.rowHeight, parts.rowHeight}));
      row.SetPivot({0.0f, 1.0f});
      row.SetBackground(platform::Color(1.0f, 1.0f, 1.0f, 0.0f));
      const std::string where = p.folder.empty() ? p.path : p.path + "/" + p.folder;
      platform::Label& text = AddText(
          row, "Text",
          "<b>" + p.description + "</b>  " + p.element + "  <color=grey>" + where + "</color>",
          parts.fontSize, INK);
      text.SetLayout(RectLayout::Stretch(0.4f * parts.rowHeight, 0, 0.4f * parts.rowHeight, 0));
      text.Style().wrap = false;
      // A long path is cut with an ellipsis, as a wrapped line would not fit the fixed row height.
      text.Style().ellipsis = true;
      row.SetClickHandler([this, n](platform::Button&) { Choose(n); });
    }
  }
  if (parts.empty) {
    parts.empty->SetVisible(places.empty());
  }
  manager.ShowCanvasGroup(group);
}

void WhereUsedPanel::Choose(std::size_t n) {
  if (n >= places.size()) {
    return;
  }
  // Copied, so the place stays valid even if opening it causes the list to be replaced.
  const search::WhereUsedPlace place = places[n];
  manager.ShowCanvasGroup(viewer::ViewerWidgets::MAIN_GROUP);
  manager.OpenPlace(place.path, place.folder, place.index);
}

}  // namespace sparescope::app
