#pragma once
// The viewer screen's controller: reads the chosen model from the settings store, fetches its
// structure description, binary model and documents description through the screen's
// download manager, builds the scene step by step as a cooperative task (the screen keeps
// drawing and the spinner turns), links the elements to their nodes and fills the part list.
// Then it answers the user: selection and highlighting in Solid or Transparent mode, hiding
// elements, the property rows and status line, framing and explode, the toolbar and its
// panels, and navigation between the top model and its sub-models.
//
// Named notifications handled through `receiver` (attached to widgets.viewerNode in Awake):
// "InfoDownloaded", "ModelDownloaded", "AttachmentsDownloaded" (a net::WebData payload),
// "ChangeSelectionExternal" (Node*), "ExplodeModel" (float), "ToggleAll" (none),
// "MenuChanged" (int). Sent: "SetISO", "CamDistance", "SetDistanceMin", "SetDistanceMinMax" to
// widgets.cameraNode; "Delete" and "SetVisible" (false) to the node named "DetailCamera" when
// the scene has one.
//
// Every handler catches what its work throws and logs it; a model download that failed (an
// HTTP error status or a network error) or cannot be built (empty, or neither a raw model nor
// gzip) ends the load without a model, tells the user "ERR_LOAD2" for 3 seconds and leaves the
// viewer ready. A failed structure description download is logged and told the same way, and
// the model is built without a description; a failed documents description is logged. No
// failed download is ever read as content.

#include "viewer/CadDocument.h"
#include "viewer/DocumentsDescription.h"
#include "viewer/StructureDescription.h"
#include "viewer/ViewerWidgets.h"

#include "cart/CartItems.h"
#include "cart/ShoppingCart.h"
#include "net/DownloadManagerEx.h"
#include "net/WebData.h"
#include "platform/frame/Component.h"
#include "platform/message/MessageBus.h"
#include "platform/message/Receiver.h"
#include "platform/scene/Bounds.h"
#include "platform/scene/Scene.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/TaskScheduler.h"

#include <glm/vec4.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::viewer {

// What the controller works with; all of them must outlive it.
struct ModelManagerServices {
  platform::MessageBus& bus;
  platform::Scene& scene;
  net::DownloadManagerEx& downloadManager;
};

class ModelManager : public platform::Component {
 public:
  // Milliseconds on a monotonic source; the build's pauses and the load log lines use it.
  using TickSource = std::function<std::int64_t()>;
  // Milliseconds after which the build, at a mesh or reference record, re-centres the view on
  // the model built so far, releases unused assets and shows the spinner.
  static constexpr std::int64_t PAUSE_MILLISECONDS = 200;
  // Milliseconds the build runs within one frame, whatever records it meets, before it yields
  // to the frame loop, so a long run of transforms never freezes the window. When the rest of
  // a frame (drawing the model built so far) took longer, the build runs that long in the next,
  // so it keeps at least half of the time.
  static constexpr std::int64_t SLICE_MILLISECONDS = 8;
  // Seconds the primary button is held before the information overlay shows.
  static constexpr double INFO_HOLD_SECONDS = 1.0;
  static constexpr float MESSAGE_SECONDS = 3.0f;

  ModelManager(ModelManagerServices services, ViewerWidgets widgets);
  ~ModelManager() override;

  std::string_view Name() const override { return "ModelManager"; }
  // Screen creation: frame rate, input off, cache folder removed, model data, labels, path,
  // folders and render mode from the settings store; attaches `receiver` to the viewer node.
  void Awake() override;
  // Before the first frame: screen metrics, layout and toolbar handlers, "SetISO", the first
  // InitDownload, the tree's OK and Cancel, the low-memory handler.
  void Start() override;
  // Frame-rate text, the information overlay while the primary button is held, blinking.
  void Update() override;
  void OnDestroy() override;

  // ---- loading
  void InitDownload();
  void InfoDownloaded(const net::WebData& wd);
  // Starts the build task ProcessModel(wd).
  void ModelDownloaded(const net::WebData& wd);
  // The structure description carried by the model file (storage version "3"); an empty one
  // when the file had none.
  void InfoFromGZ();
  void AttachmentsDownloaded(const net::WebData& wd);
  // Drops the shown model and its rows, then InitDownload() for the current path.
  void RemoveBundleAndLoad();
  // path without one trailing "/" and without its last four characters (the "data" folder).
  static std::string RemoveLastDataFromPath(std::string_view path);
  void OnLowMemory();
  // Releases assets nothing references any more.
  void CleanUp();
  void AllowInput(bool state);
  // Rebuilds fpsInfo, the information overlay's text.
  void SetInfo();
  // The information overlay's processor: the name /proc/cpuinfo gives (the build's architecture
  // without one), the processor count in brackets, and the clock in whole MHz when the text
  // gives one above 0 ("AMD EPYC(8) 2596MHz", "arm64(4)").
  static std::string ProcessorText(std::string_view cpuinfo, unsigned processors);

  // ---- selection (element ids are 0-based, -1 for none)
  void HighLight(int id);
  void OnSelectClick(platform::Button& button);
  // Logs the selection as it now is: "Selected part <id>: <description> (<order number>)", or
  // "Selection cleared".
  void LogSelection() const;
  void OnToggleClick(platform::Button& button);
  void ChangeSelection(platform::Node* node, bool externalCall);
  void ChangeSelectionExternal(platform::Node* node) { ChangeSelection(node, true); }
  void RemoveSelection();
  void MenuChanged(int value);
  void ToggleShader();
  void UpdateProperties();
  void ToggleAll();
  // ---- isolate (list marks in step, like the list's hide/show and ToggleAll)
  // Shows element id alone: every other element hidden and its hidden mark shown. A selection
  // of another element is cleared, as hiding it from the list does.
  void Isolate(int id);
  // Shows every element again and clears every hidden mark.
  void ShowAll();
  // True while element id is shown and every other element hidden.
  bool IsIsolated(int id);
  // The toolbar's isolate: the selected element alone, or everything again when it already
  // stands alone or nothing is selected.
  void ToggleIsolate();
  void DoBlink();
  void GreenishForAll(int id);
  void SetGreenish(int id) { GreenishForAll(id); }
  void SetOpaque(int id);
  void SetTransparent(int id);
  void SetSelection(int id);
  void UnSelect();
  // (m, m, m) * (0.25, 1, 0.25) with m the mean of r, g, b, at least 0.25; alpha kept.
  static glm::vec4 CalculateGreenish(const glm::vec4& color);
  // The status line text for the model or one element.
  std::string StatusText(const CadRoot& root) const;
  std::string StatusText(const CadChild& child) const;

  // ---- framing and explode
  static platform::Bounds GetBoundingBox(const platform::Node& node);
  void CenterModel(bool setRotation);
  void CenterElement();
  void ExplodeModel(float explosionValue);
  // The part of the view (left, bottom, right, top in pixels) that the shown viewCovers leave
  // free; the whole view when they leave nothing.
  glm::vec4 FreeViewArea() const;

  // ---- toolbar, panels and navigation
  // Every toolbar button but the last two gets OnToolbarClick as its click handler.
  void CalcLayout();
  void SetToolbarButtons();
  void OnToolbarClick(platform::Button& button);
  void ShowCanvasGroup(int idx);
  void ToggleCanvasGroup(int group, bool enabled);
  void ShowMessage(const std::string& msg);
  void MessageOK();
  void ChangeNodePath(const std::string& newPath);
  void OnTvOK();
  void OnTvCancel();
  void Navigate();
  // Opens a place of the where-used list: the model at modelPath ("company/<c>/<model>", on
  // the same server or device as the model shown), its sub-model folder ("" or like
  // "000006/"), and selects element index once it has loaded. False (logged) for a path that
  // is not of that form or while a model loads.
  bool OpenPlace(const std::string& modelPath, const std::string& folder, int index);
  void OnAttachmentClose();
  // The cart's confirmations: the row button's parent is named after the order number.
  void ShoppingCartDelete(platform::Button& button);
  // Asks to remove the row of that order number.
  void ShoppingCartDeleteNumber(const std::string& number);
  void ShoppingCartDeleteAll();
  void ShoppingCartClose();
  void ShoppingCartOrder();
  void DialogOk();
  void DialogCancel();
  // Adds one of the element's order number to the cart (a second add raises the quantity).
  void AddItem(const CadChild& child);
  // Whether toolbar button k can be used now; false for buttons the screen does not have.
  bool ToolbarButtonUsable(int k) const;

  // ---- state (names as the rest of the system uses them)
  platform::Receiver receiver;
  ViewerWidgets widgets;
  TickSource tickMilliseconds;  // default: steady clock

  std::string _description = "Description";
  std::string _orderNumber = "Order Number";
  std::string _dimension = "Dimension";
  std::string _weight = "Weight";
  std::string path;
  std::string docPath;
  std::vector<std::string> folders;
  std::string url = "000.gz";
  StructureDescription structure;  // cadRoot, cadChildren, elements, listStates, navTxt, model
  DocumentsDescription documents;  // cadDocuments, availDocuments
  platform::Node* instanced = nullptr;
  platform::NodeId instancedId = 0;
  platform::Node* detailCam = nullptr;
  platform::Bounds modelBounds;
  platform::Bounds elementBounds;
  int selectedId = -1;
  int lastHilight = -1;
  std::string fpsText;
  std::string fpsInfo;
  bool renderNormal = true;
  bool bFirst = true;
  // The documents description is queued and not yet delivered: a reload that empties the
  // queue before it arrives queues it again.
  bool documentsPending = false;
  platform::Button* prevSelectedImg = nullptr;
  std::vector<platform::Button*> selectedBtns;
  std::vector<platform::Widget*> listBtns;
  std::vector<bool> blink;
  int blinkCount = 0;
  std::vector<platform::Image*> overlays;
  std::vector<platform::Button*> icons;
  std::vector<platform::Image*> attachments;
  std::vector<platform::Widget*> propertyButtons;
  std::string nodePath;
  double mouseDowntime = 0.0;
  bool mouseHeld = false;
  int frames = 0;
  float elapsedTime = 0.0f;
  float updateFrequency = 1.0f;
  bool hideAll = false;
  // Two clicks on one row's visibility toggle within this many seconds isolate that element
  // (or show all again when it already stands alone).
  double isolateClickInterval = 0.4;
  // The element OpenPlace selects once its model has loaded; -1 for none.
  int pendingSelection = -1;
  double lastToggleClick = -1.0e9;
  int lastToggleId = -1;
  bool inputAllowed = false;
  int currentGroup = -1;
  int okAction = 0;
  std::string removeItemNumber;
  bool PDFAllowed = true;
  cart::CartItems shoppingCart;
  // The cart panel's behaviour (set by the screen; null without a cart panel).
  cart::ShoppingCart* cart = nullptr;
  // The build in progress (0: none) and how many frames it has yielded so far.
  platform::TaskId buildTask = 0;
  int buildPauses = 0;

  // Convenience views of the structure description.
  CadRoot& cadRoot() { return structure.cadRoot; }
  std::vector<CadChild>& cadChildren() { return structure.cadChildren; }
  const std::vector<CadChild>& cadChildren() const { return structure.cadChildren; }
  std::size_t ElementCount() const { return structure.cadChildren.size(); }
  // The scene side of element id, or null (no node, or no model).
  ElementInfo* Element(int id);
  // The build task: decompress, build with pauses, link elements, fill the list.
  platform::Task ProcessModel(net::WebData wd);

 private:
  void RegisterHandlers();
  // Rebuilds the model tree widget from the top model's tree items.
  void FillTree();
  // The rows' attachment marks and the elements' hasDocuments from the documents known now.
  void RefreshAttachmentMarks();
  // Per element, the node of each of its renderers (same order), for the layer changes.
  void CollectRendererNodes();
  void BuildListRow(std::size_t i);
  void DestroyRows();
  void DestroyModel();
  void FinishLoad(bool loadFailed);
  void SetSpinnerVisible(bool visible);
  bool SpinnerVisible() const;
  void SendCamera(std::string_view name, const platform::MessageArg& arg = {});
  void SendDetailCamera();
  void RefreshLayout();
  void ApplyMaterials(int id, int which, int layer, bool stopOnFailure);
  void SetButtonUsable(int k, bool usable);
  void Reload();
  void SetMark(platform::Button* button, float alpha);
  static float MarkOf(const platform::Button* button);
  static int IdFromRow(const platform::Button& button);
  std::int64_t Ticks() const;

  ModelManagerServices services;
  std::vector<std::vector<platform::Node*>> rendererNodes;
  std::unique_ptr<platform::TaskOwner> tasks;
  int lowMemoryHandler = 0;
};

}  // namespace sparescope::viewer
