#pragma once
// The viewer's where-used panel: for the selected part's order number, every place in the
// company's catalogue where it occurs, one row each ("where-used/row/N", N from 0) with the
// model's description and the part's; choosing a row opens that model or sub-model with the
// part selected. Online the catalogue server answers ("/Apps/where_used.php", POSTed with the
// login); offline the models on the device are read.

#include "net/DownloadManagerEx.h"
#include "net/WebData.h"
#include "platform/frame/Component.h"
#include "platform/message/MessageBus.h"
#include "platform/message/Receiver.h"
#include "platform/scene/Node.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Label.h"
#include "search/WhereUsedSearch.h"
#include "viewer/ModelManager.h"

#include <filesystem>
#include <string>
#include <vector>

namespace sparescope::app {

struct WhereUsedPanelParts {
  platform::Widget* grid = nullptr;  // the rows' container
  platform::Label* empty = nullptr;  // shown while there is no row
  platform::Label* title = nullptr;  // names the number
  float rowHeight = 32.0f;
  float fontSize = 16.0f;
};

class WhereUsedPanel : public platform::Component {
 public:
  // The panel's group index among the viewer's canvas groups.
  WhereUsedPanel(platform::MessageBus& bus, net::DownloadManagerEx& downloads, platform::Node& node,
                 viewer::ModelManager& manager, WhereUsedPanelParts parts, int group);

  std::string_view Name() const override { return "WhereUsedPanel"; }
  void Awake() override;

  // Looks up the selected part's number: on the server while online, else in the models
  // beside the one shown (offlineRoot when its folder tells none). A message tells when
  // nothing is selected or the part has no number.
  void Start(const std::filesystem::path& offlineRoot);
  // Lists the places and shows the panel.
  void Show(const std::string& number, std::vector<search::WhereUsedPlace> places);
  // Opens the place of row n; the panel closes.
  void Choose(std::size_t n);
  const std::vector<search::WhereUsedPlace>& Places() const { return places; }

 private:
  void OnlineResult(const net::WebData& wd);
  void Message(const std::string& text);

  platform::MessageBus& bus;
  net::DownloadManagerEx& downloads;
  platform::Node& node;
  viewer::ModelManager& manager;
  WhereUsedPanelParts parts;
  int group;
  platform::Receiver receiver;
  std::string number;
  std::vector<search::WhereUsedPlace> places;
};

}  // namespace sparescope::app
