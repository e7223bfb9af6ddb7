#pragma once
// The viewer screen's own per-frame work, added to the frame loop before the controller: it
// drives the HTTP client and the download queue, gives the orbit camera the view's height, and
// keeps what follows the controller's state up to date: the toolbar tooltips that name the
// selection and the cart, the confirmation's question, the model title's font size and the
// part-list button's icon.

#include "viewer/ViewerWidgets.h"

#include "net/DownloadManagerEx.h"
#include "platform/frame/Component.h"
#include "platform/http/HttpClient.h"
#include "platform/ui/Label.h"
#include "platform/ui/Ui.h"

#include <string>
#include <string_view>
#include <vector>

namespace sparescope::viewer {

class ModelManager;

// What the component works on; every one outlives it.
struct ViewerFrameServices {
  platform::Ui& ui;
  platform::HttpClient& http;
  net::DownloadManagerEx& downloads;
  const ViewerWidgets& widgets;
};

struct ViewerFrameTexts {
  // The toolbar tooltips by button number, toolbar::COUNT of them, with "{0}" where the
  // selection's description or the cart's item count goes.
  std::vector<std::string> tips;
  // The confirmation dialog's question (may be null).
  platform::Label* dialogText = nullptr;
  // The body text's size: the model title is designed at twice this and shrinks down to it.
  float fontSize = 16.0f;
};

// A tooltip naming the selection: "{0}" replaced by the name; with nothing to name, the name's
// brackets go too ("Show details ({0})" gives "Show details").
std::string TipNaming(const std::string& tip, const std::string& name);

class ViewerFrame final : public platform::Component {
 public:
  // Transfers driven per frame at most, each time one started a new one.
  static constexpr int TRANSFER_ROUNDS = 4;

  ViewerFrame(ViewerFrameServices services, ViewerFrameTexts texts);
  // The controller, once the screen has made it; until then only the transfers, the camera
  // height, the title and the list icon are kept.
  void SetManager(const ModelManager* value) { manager = value; }

  std::string_view Name() const override { return "ViewerScreen"; }
  void Update() override;

 private:
  void UpdateTips();
  void UpdateDialog();
  void FitTitle();
  void UpdateListIcon();

  ViewerFrameServices services;
  ViewerFrameTexts texts;
  const ModelManager* manager = nullptr;
  int lastAction = -1;
  std::string fittedTitle;
};

}  // namespace sparescope::viewer
