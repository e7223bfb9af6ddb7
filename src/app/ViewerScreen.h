#pragma once
// The viewer screen's set-up: the widget tree (toolbar, part list, property panel, status line,
// model title, information overlay, spinner, selection-mode selector, model-tree panel with its
// search bar, message window, confirmation dialog, cart panel, document list and PDF viewer),
// its layout through the screen layout helpers, the scene (viewer node, bounds marker, main
// camera with the orbit camera component, the light) and the components of the screen, the
// model tree search, then the controller viewer::ModelManager on top of them.
//
// The controller reads the model to show from the settings store ("Path", "DocumentsPath" and
// the model keys) when it is created, so write those first.
//
// The highlight layer (11) is drawn by a second camera that follows the main one and clears
// only depth, so a selected part stays visible in front of the parts around it.

#include "camera/MultiTouchCameraEx.h"
#include "documents/AttachmentDlg.h"
#include "documents/PDFDlg.h"
#include "net/DownloadManagerEx.h"
#include "platform/frame/FrameLoop.h"
#include "platform/http/HttpClient.h"
#include "platform/message/MessageBus.h"
#include "platform/render/Camera.h"
#include "platform/render/GlRenderer.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiPainter.h"
#include "viewer/ModelManager.h"
#include "viewer/ViewerWidgets.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sparescope::screen {
class WidgetTargets;
}
namespace sparescope::search {
class TvSearch;
}

namespace sparescope::app {

class WhereUsedPanel;
class MeasureTool;
class SectionTool;
struct CartPanel;
class CartPreview;

struct ViewerScreenOptions {
  // The toolbar's main-menu button (back to the catalogue menu); empty: the button does
  // nothing.
  std::function<void()> goMenu;
  // The download cache is emptied when the screen's manager is made (as on a real start).
  bool clearCacheOnStart = true;
  // The camera takes fingers, as on Android and iOS (the default there), not the mouse.
  bool touch = camera::MOBILE_PLATFORM;
};

class ViewerScreen {
 public:
  static constexpr int HIGHLIGHT_LAYER = 11;

  // Builds the screen into ui's root and its components into loop; the view size is the
  // screen metrics' pixel size (ScreenInfo). http, ui and loop must outlive the screen.
  ViewerScreen(platform::Ui& ui, platform::FrameLoop& loop, platform::HttpClient& http,
               ViewerScreenOptions options = {});
  // Takes the screen's components out of the loop and its widgets out of the UI.
  ~ViewerScreen();
  ViewerScreen(const ViewerScreen&) = delete;
  ViewerScreen& operator=(const ViewerScreen&) = delete;

  viewer::ModelManager& Manager() { return *manager; }
  const CartPreview& Preview() const { return *cartPreview; }
  const viewer::ViewerWidgets& Widgets() const { return widgets; }
  // Selects part list row `row` as a click on its select button does; false when the list has
  // no such row.
  bool SelectRow(int row);
  platform::Scene& GetScene() { return scene; }
  platform::MessageBus& Bus() { return bus; }
  camera::MultiTouchCameraEx& Camera() { return *widgets.camScript; }
  net::DownloadManagerEx& Downloads() { return *downloads; }
  search::TvSearch& TreeSearch() { return *treeSearch; }
  documents::AttachmentDlg& Attachments() { return *attachments; }
  documents::PDFDlg& Pdf() { return *pdfDialog; }
  WhereUsedPanel& WhereUsed() { return *whereUsed; }
  MeasureTool& Measure() { return *measureTool; }
  SectionTool& Section() { return *sectionTool; }

  // The model is built (or the load ended without one), the documents description queued
  // with it has come (or failed), and the user may act.
  bool Ready() const;
  // The main camera, then the camera of the highlight layer, as they draw this frame.
  std::vector<platform::Camera> Cameras() const;
  const platform::DirectionalLight& Light() const { return light; }

  // Draws the scene into the framebuffer bound now. While the view moves, a model of more
  // than TURN_TRIANGLE_BUDGET triangles is drawn with coarse stand-ins of its meshes (made on
  // a worker once the model is ready, each drawn only where it stays within
  // TURN_PIXEL_ERROR pixels of the full surface); the first frame the view stands still, and
  // every frame it does, draws the full meshes.
  // With total, the figures of every camera's pass are added up there.
  void Render(platform::GlRenderer& renderer, int width, int height,
              platform::RenderStats* total = nullptr) const;
  // The last Render drew some coarse stand-ins: not the picture to keep.
  bool DrewCoarse() const;
  // No stand-ins are being made for the model shown (made, or none needed).
  bool CoarseMeshesDone() const;
  static constexpr std::uint64_t TURN_TRIANGLE_BUDGET = 500000;
  static constexpr float TURN_PIXEL_ERROR = 2.0f;
  // The scene and the UI drawn again offscreen at width x height into rgba (top row first,
  // opaque), not multisampled, as the window draws them.
  bool Capture(platform::GlRenderer& renderer, platform::UiPainter& painter, int width, int height,
               std::vector<std::uint8_t>& rgba) const;

 private:
  struct Parts;
  void BuildScene();
  void BuildMainGroup();
  void BuildToolbar(platform::Widget& group);
  void BuildList(platform::Widget& group);
  void BuildProperties(platform::Widget& group);
  void BuildOverlays(platform::Widget& group);
  void BuildTreeGroup();
  void BuildTreeSearchbar(platform::Widget& searchbar);
  void BuildEmptyPanel(int index, const char* name, const char* titleKey, const char* title,
                       const std::string& emptyText, std::function<void()> close);
  void BuildDocumentGroups();
  void BuildWhereUsedGroup();
  void BuildCartGroup();
  void BuildCart();
  void BuildMessageGroup();
  void BuildDialogGroup();
  void BuildTimedMessage();
  void BuildLayout();
  // Moves what hangs from the toolbar below its rows (after each layout of the screen).
  void PlaceBelowToolbar();
  void BuildComponents();
  void FollowResolution();
  template <class T>
  T& Keep(std::unique_ptr<T> component);
  platform::Widget& AddGroup(const char* name);

  platform::Ui& ui;
  platform::FrameLoop& loop;
  platform::HttpClient& http;
  ViewerScreenOptions options;
  float h = 32.0f;
  float f = 16.0f;
  platform::Scene scene;
  platform::MessageBus bus;
  platform::Camera mainCamera;
  platform::DirectionalLight light;
  viewer::ViewerWidgets widgets;
  std::unique_ptr<screen::WidgetTargets> targets;
  std::unique_ptr<Parts> parts;
  struct TurnDetail;
  std::unique_ptr<TurnDetail> turnDetail;
  std::unique_ptr<CartPanel> cartPanel;
  CartPreview* cartPreview = nullptr;
  std::unique_ptr<net::DownloadManagerEx> downloads;
  std::vector<platform::Component*> components;  // in the loop, removed with the screen
  std::vector<platform::Widget*> groups;         // below ui's root, removed with the screen
  std::unique_ptr<documents::AttachmentDlg> attachments;
  documents::PDFDlg* pdfDialog = nullptr;
  platform::Node* pdfNode = nullptr;  // the PDF viewer's: "OnPDFDownload" and "ShowInit" go there
  viewer::ModelManager* manager = nullptr;
  search::TvSearch* treeSearch = nullptr;
  WhereUsedPanel* whereUsed = nullptr;
  MeasureTool* measureTool = nullptr;
  SectionTool* sectionTool = nullptr;
};

}  // namespace sparescope::app
