// Fetching the model's files and building the scene, the element list and its rows.

#include "viewer/ModelManager.h"

#include "camera/MultiTouchCameraEx.h"
#include "core/GLB.h"
#include "core/LNG.h"
#include "core/UserDefinedProperties.h"
#include "formats/QVLT_bin.h"
#include "formats/QVLT_mat.h"
#include "platform/frame/FrameLoop.h"
#include "platform/gzip/ModelLimit.h"
#include "platform/log/Log.h"
#include "screen/MenuScaler.h"
#include "screen/ScreenInfo.h"
#include "ui/TimedMessage.h"

#include <algorithm>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

namespace sparescope::viewer {

namespace {

using core::GLB;
using formats::QVLT_bin;

// The size test comes first, so an empty or shorter delivery is never indexed.
bool IsRawModel(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= 3 && bytes[0] == 'Q' && bytes[1] == 'V' && bytes[2] == 'L';
}

// 31 and 139 are the two bytes that open every gzip stream.
bool IsGzip(const std::vector<std::uint8_t>& bytes) {
  return bytes.size() >= 2 && bytes[0] == 31 && bytes[1] == 139;
}

// The first Label below widget that is not inside a button.
platform::Label* FirstText(platform::Widget& widget) {
  // Searches depth first in child order: a child's whole subtree comes before its next sibling.
  // Buttons are skipped with all they contain, so a caption inside a row's button is not taken for
  // the row's text.
  for (std::size_t i = 0; i < widget.ChildCount(); ++i) {
    platform::Widget& child = widget.Child(i);
    if (auto* label = dynamic_cast<platform::Label*>(&child)) {
      return label;
    }
    if (dynamic_cast<platform::Button*>(&child)) {
      continue;
    }
    if (platform::Label* found = FirstText(child)) {
      return found;
    }
  }
  return nullptr;
}

// The log line of a failed delivery: the receiver, the address and what the server or the
// network answered ("HTTP/1.1 404 Not Found").
std::string FailedDownloadLine(std::string_view receiver, const net::WebData& wd) {
  // The delivery's own error text wins; just when it is empty does isHttpError choose between the
  // two general wordings.
  std::string what = wd.error;
  if (what.empty()) {
    what = wd.isHttpError ? "HTTP error" : "network error";
  }
  return std::string(receiver) + "(): " + platform::Log::StripQuery(wd.url) + ": " + what;
}

std::string TooLargeLine(std::string_view url, std::uint64_t limit) {
  return "ProcessModel: " + platform::Log::StripQuery(url) + " is larger than the limit of " +
         std::to_string(limit) + " bytes";
}

}  // namespace

// Empties the queue and requests the files anew; each answer returns as a message of the name
// given here, which RegisterHandlers ties to the method. The description is queued ahead of the
// model because the list rows take their texts from it. Version "3" requests no info.xml, since
// ProcessModel reads that description out of the model file. buildingModel stays true until
// FinishLoad.
void ModelManager::InitDownload() {
  structure.navigationRotation = glm::quat(1.0f, 0.0f, 0.0f, 0.0f);
  SendDetailCamera();
  GLB::buildingModel = true;
  Loop().SetTargetFrameRate(60);
  net::DownloadManagerEx& downloads = services.downloadManager;
  if (documentsPending) {
    bFirst = true;  // the queue is emptied below before the documents description came
  }
  downloads.StopDownload();
  const bool version3 = GLB::modelData.modelVersion == "3";
  const platform::Node* sender = widgets.viewerNode;
  if (!version3) {
    downloads.DownloadFile(sender, "InfoDownloaded", path + "info.xml", true);
  }
  downloads.DownloadFile(sender, "ModelDownloaded", path + url, true, net::FileKind::Model);
  // The documents are requested once and kept for later models. documentsPending remembers an
  // unanswered request, so that a reload which empties the queue asks again.
  if (bFirst && !version3) {
    downloads.DownloadFile(sender, "AttachmentsDownloaded",
                           GLB::CombinePath(docPath, "documents.xml"), true);
    bFirst = false;
    documentsPending = true;
  }
  renderNormal = true;
}

// Goes on to FillTree even after a failure, so an earlier model's description never stays in
// place. The last argument of ReadDescription is true while folders holds one entry, the same case
// in which FillTree rebuilds the tree.
void ModelManager::InfoDownloaded(const net::WebData& wd) {
  if (wd.Failed()) {
    // An error page is no description: the model is built without one.
    platform::Log::Error(FailedDownloadLine("InfoDownloaded", wd));
    if (widgets.timedMessage) {
      widgets.timedMessage->Show(core::LNG::Get("ERR_LOAD2", "Couldnt load resource"),
                                 MESSAGE_SECONDS);
    }
    structure.ReadDescription({}, false, folders.size() == 1);
  } else {
    structure.ReadDescription(wd.Text(), GLB::ContainsBOM(wd.Bytes()), folders.size() == 1);
  }
  FillTree();
}

// Stops a running build before starting the next: both would work on the one QVLT_bin buffer and
// on the same row vectors. Without the task owner that Awake creates, nothing is built.
void ModelManager::ModelDownloaded(const net::WebData& wd) {
  if (tasks) {
    tasks->StopAll();
  }
  buildPauses = 0;
  if (!tasks) {
    return;
  }
  // The build's copy shares the bytes of the delivered record; a build that needed no pause
  // has ended (and cleared buildTask) inside Start.
  const platform::TaskId id = tasks->Start(ProcessModel(wd), "ProcessModel");
  buildTask = Loop().GetTasks().IsRunning(id) ? id : 0;
}

// The counterpart of InfoDownloaded for version "3". ProcessModel clears fileXML before the build,
// so a file without a description is read as empty text here.
void ModelManager::InfoFromGZ() {
  structure.ReadDescription(QVLT_bin::fileXML, false, folders.size() == 1);
  FillTree();
}

void ModelManager::AttachmentsDownloaded(const net::WebData& wd) {
  // Cleared on failure too, so InitDownload does not ask again for documents that were already
  // answered with an error.
  documentsPending = false;
  if (wd.Failed()) {
    // A model without documents has no documents.xml: nothing to tell the user.
    platform::Log::Warning(FailedDownloadLine("AttachmentsDownloaded", wd));
    return;
  }
  if (!wd.Bytes().empty()) {
    documents.LoadDocXML(wd);
    RefreshAttachmentMarks();
    SetToolbarButtons();
    // A part the user chose before the documents came loses the selection as a whole, its
    // row mark and status line too: a marked row with nothing selected would turn the next
    // click on it into a deselection.
    platform::Button* marked =
        selectedId >= 0 && static_cast<std::size_t>(selectedId) < selectedBtns.size()
            ? selectedBtns[static_cast<std::size_t>(selectedId)]
            : nullptr;
    if (marked && MarkOf(marked) != 0.0f) {
      OnSelectClick(*marked);  // the click on a marked row deselects it
    } else {
      // Without a marked row there is no click to replay, so the selection is removed directly.
      RemoveSelection();
    }
  }
}

// Serves documents that arrive after the rows were built. If they come earlier, attachments is
// still empty, the loop does nothing, and BuildListRow sets each mark itself. The mapping must be
// renewed before FindDocument is asked.
void ModelManager::RefreshAttachmentMarks() {
  documents.MapDocuments(structure.cadRoot, structure.cadChildren);
  for (std::size_t i = 0; i < attachments.size() && i < ElementCount(); ++i) {
    if (attachments[i]) {
      attachments[i]->SetVisible(PDFAllowed &&
                                 documents.FindDocument(cadChildren()[i].orderNumber));
    }
  }
}

void ModelManager::FillTree() {
  if (!widgets.tv || folders.size() != 1) {
    return;  // sub-models keep the top model's tree
  }
  platform::TreeView& tree = *widgets.tv;
  tree.Clear();
  std::vector<platform::TreeItem*> made;
  // made runs parallel to treeItems, so a parent index also finds the widget made for it. That
  // needs parents ahead of their children: with parents -1, 0, 0, 5 the fourth item finds just
  // three entries and becomes a top-level item.
  made.reserve(structure.treeItems.size());
  for (const ModelTreeItem& item : structure.treeItems) {
    platform::TreeItem* parent =
        item.parent >= 0 && static_cast<std::size_t>(item.parent) < made.size()
            ? made[static_cast<std::size_t>(item.parent)]
            : nullptr;
    made.push_back(parent ? &parent->AddChild(item.displayName, item.itemPath)
                          : &tree.AddItem(item.displayName, item.itemPath));
  }
}

// Cuts one trailing slash and then four characters, without checking that they spell "data":
// "a/b/data/" becomes "a/b/". Anything of four characters or fewer becomes empty.
std::string ModelManager::RemoveLastDataFromPath(std::string_view value) {
  std::string result(value);
  if (!result.empty() && result.back() == '/') {
    result.pop_back();
  }
  result.erase(result.size() - std::min<std::size_t>(4, result.size()));
  return result;
}

// Runs as a coroutine in three stages: take the bytes, build the scene in slices with pauses
// between frames, then link elements and make the rows. wd is taken by value because the caller's
// frame is gone after the first pause. Failures set loadFailed instead of returning, so that
// FinishLoad still runs and gives input back.
platform::Task ModelManager::ProcessModel(net::WebData wd) {
  const std::int64_t t0 = Ticks();
  const bool version3 = GLB::modelData.modelVersion == "3";
  bool loadFailed = false;
  try {
    if (wd.Failed()) {
      platform::Log::Error(FailedDownloadLine("ModelDownloaded", wd));
      loadFailed = true;
    } else if (wd.Bytes().empty()) {
      platform::Log::Warning("ProcessModel: empty model download " +
                             platform::Log::StripQuery(wd.url) +
                             (wd.error.empty() ? std::string() : " (" + wd.error + ")"));
      loadFailed = true;
    } else if (wd.Bytes().size() > platform::MODEL_LIMIT_BYTES && IsRawModel(wd.Bytes())) {
      // This test is for raw files, whose delivered size is the real one. A gzip delivery is
      // smaller than what it unpacks to, so SetBufferFromGZ reports its own limit through
      // refusedLimit.
      platform::Log::Error(TooLargeLine(wd.url, platform::MODEL_LIMIT_BYTES));
      loadFailed = true;
    } else if (IsRawModel(wd.Bytes())) {
      QVLT_bin::SetBuffer(wd.Bytes());
    } else if (IsGzip(wd.Bytes())) {
      if (!QVLT_bin::SetBufferFromGZ(wd.Bytes())) {
        // refusedLimit holds a value when size was the reason for the refusal, and the line then
        // names that limit.
        if (QVLT_bin::refusedLimit) {
          platform::Log::Error(TooLargeLine(wd.url, *QVLT_bin::refusedLimit));
        }
        loadFailed = true;
      }
      platform::Log::Info("Uncompress at " + std::to_string(Ticks() - t0));
    } else {
      platform::Log::Error("ProcessModel: " + platform::Log::StripQuery(wd.url) +
                           " is neither a model nor gzip");
      loadFailed = true;
    }
    // Lets go of this record's share of the file bytes before the long build starts.
    wd.SetBytes({});
  } catch (const std::exception& error) {
    platform::Log::Error(std::string("ProcessModel: ") + error.what());
    loadFailed = true;
  }

  if (!loadFailed) {
    if (instancedId || !listBtns.empty()) {
      // A model delivered without a reload first: its predecessor goes, rows and all.
      DestroyModel();
      DestroyRows();
    }
    // A model file without its own description gets none, not the one read last.
    QVLT_bin::fileXML.clear();
    QVLT_bin::BufferToSceneBegin(structure.navigationRotation);
    platform::Log::Info("Scene begin at " + std::to_string(Ticks() - t0));
    // Two clocks govern the pauses. lastPause spaces the long ones, taken at tags "m" and "r",
    // which also centre the unfinished model and clean up; sliceStart limits how long the build
    // works before giving a frame away.
    std::int64_t lastPause = Ticks();
    std::int64_t sliceStart = lastPause;
    std::int64_t slice = SLICE_MILLISECONDS;
    std::string tag;
    while (QVLT_bin::BufferToSceneIterate(tag)) {
      // Refreshed at each step, so that CenterModel has a root to work on and DestroyModel can
      // remove a half-built model if the build is stopped during a pause.
      instanced = QVLT_bin::RootNode();
      instancedId = instanced ? instanced->Id() : 0;
      const std::int64_t now = Ticks();
      if ((tag == "m" || tag == "r") && now - lastPause > PAUSE_MILLISECONDS) {
        lastPause = now;
        CenterModel(false);
        CleanUp();
        ++buildPauses;
        co_await platform::EndOfFrame{};
        // The spinner is raised only after a first pause, so a build that needs none does not
        // flash it. The second wait gives the spinner a frame before work goes on.
        if (!SpinnerVisible()) {
          SetSpinnerVisible(true);
        }
        co_await platform::EndOfFrame{};
        sliceStart = Ticks();
      } else if (now - sliceStart > slice) {
        ++buildPauses;
        co_await platform::EndOfFrame{};
        if (!SpinnerVisible()) {
          SetSpinnerVisible(true);
        }
        sliceStart = Ticks();
        // The next slice lasts at least as long as this pause took, so slow frames cannot starve
        // the build. If SLICE_MILLISECONDS were 8, a pause of 30 ms would allow 30 ms of work, and
        // a pause of 5 ms would allow 8.
        slice = std::max(SLICE_MILLISECONDS, sliceStart - now);
      }
    }
    QVLT_bin::BufferToSceneEnd();
    platform::Log::Info("Read at " + std::to_string(Ticks() - t0));
    instanced = QVLT_bin::RootNode();
    instancedId = instanced ? instanced->Id() : 0;
    // A build error is logged but does not fail the load by itself; what was built is kept as long
    // as there is a root.
    if (!QVLT_bin::buildError.empty()) {
      platform::Log::Error("ProcessModel: " + QVLT_bin::buildError);
    }
    if (!instanced) {
      platform::Log::Error("ProcessModel: " + platform::Log::StripQuery(wd.url) +
                           " holds no model");
      loadFailed = true;
      // The success path clears the buffer further down and is skipped now, so it is released
      // here.
      QVLT_bin::ClearBuffer();
    }
  }

  if (!loadFailed) {
    SetToolbarButtons();
    instanced->SetTag("root");
    instanced->SetLocalScale(glm::vec3(structure.model));
    CenterModel(false);
    formats::QVLT_mat::Init();
    if (version3) {
      // Must come before the row vectors are sized and filled, because BuildListRow reads
      // structure.cadChildren.
      InfoFromGZ();
    }

    const std::size_t count = ElementCount();
    // All these vectors share the element id as their index. They start as null, and BuildListRow
    // fills what it finds, so users of a slot must test it.
    selectedBtns.assign(count, nullptr);
    blink.assign(count, false);
    listBtns.assign(count, nullptr);
    overlays.assign(count, nullptr);
    icons.assign(count, nullptr);
    attachments.assign(count, nullptr);
    blinkCount = 0;
    // Links the description's elements to nodes of the built scene. CollectRendererNodes walks
    // those nodes, so it has to come second.
    structure.LinkElements(instanced, modelBounds, CalculateGreenish);
    CollectRendererNodes();
    for (std::size_t i = 0; i < count; ++i) {
      BuildListRow(i);
    }
    if (widgets.listScroll) {
      // One row height for each element: 25 elements at a height of 40 give 1000.
      widgets.listScroll->SetContentHeight(screen::ScreenInfo::GetCtlHeight() *
                                           static_cast<float>(count));
      widgets.listScroll->SetScrollBarValue(1.0f);  // every model's list starts at its top
    }
    QVLT_bin::ClearBuffer();
    if (widgets.viewerNode) {
      instanced->SetParent(widgets.viewerNode, platform::Attach::KeepWorldTransform);
    }
    // The octree is built when mesh colliders are off; with them on, FinishLoad starts
    // PrebuildColliders instead.
    if (!GLB::useMeshColliders && widgets.camScript) {
      widgets.camScript->BuildOctree(instanced);
    }
    platform::Log::Info("Parent moved at " + std::to_string(Ticks() - t0));

    CleanUp();
    // The documents may have been read before this model's parts were known, and they are not
    // fetched again for later models, so the mapping is made anew for each one.
    documents.MapDocuments(structure.cadRoot, structure.cadChildren);
    if (widgets.theList) {
      widgets.theList->SetVisible(true);
    }
    SetInfo();
    UpdateProperties();
    HighLight(-1);
    if (widgets.modelText) {
      widgets.modelText->SetText(structure.cadRoot.description);
    }
    RefreshLayout();
    // Framed once the list is up, so the first view fits beside it.
    CenterModel(false);
  }
  FinishLoad(loadFailed);
}

// The common end of good and failed loads: it sets the menu, gives input back, carries out a
// waiting selection and hides the spinner. Input is allowed after a failure too, since OpenPlace
// refuses to work without it.
void ModelManager::FinishLoad(bool loadFailed) {
  const int mode = GLB::searchData.success ? 1 : 0;
  // A menu with fewer than two keys has no index 1 to switch to, so MenuChanged is then called
  // directly.
  if (widgets.menuScaler && widgets.menuScaler->menuKeys.size() > 1) {
    widgets.menuScaler->SetIndex(mode);
  } else {
    MenuChanged(mode);
  }
  if (widgets.searchMenu && !core::UserDefinedProperties::items.empty()) {
    // Keeps the first two keys and puts the property names behind them. Starting from those two
    // each time replaces the names of the previous load: with three properties the menu has five
    // keys after every load, not eight after the second.
    std::vector<std::string> keys(
        widgets.searchMenu->menuKeys.begin(),
        widgets.searchMenu->menuKeys.begin() + static_cast<std::ptrdiff_t>(std::min<std::size_t>(
                                                   2, widgets.searchMenu->menuKeys.size())));
    keys.insert(keys.end(), core::UserDefinedProperties::items.begin(),
                core::UserDefinedProperties::items.end());
    widgets.searchMenu->menuKeys = std::move(keys);
    // The new list may be shorter than the old one: index 5 with four keys goes back to 0.
    if (widgets.searchMenu->menuItemIdx >= static_cast<int>(widgets.searchMenu->menuKeys.size())) {
      widgets.searchMenu->menuItemIdx = 0;
    }
  }

  GLB::buildingModel = false;
  AllowInput(true);
  documents.GetAllDocuments();
  if (pendingSelection >= 0) {
    // Taken and reset in one step, also when the load failed, so the index cannot select a part in
    // some later model.
    const std::size_t wanted = static_cast<std::size_t>(std::exchange(pendingSelection, -1));
    if (!loadFailed && wanted < selectedBtns.size() && selectedBtns[wanted]) {
      OnSelectClick(*selectedBtns[wanted]);
    } else {
      platform::Log::Warning("Where-used: the model has no part " + std::to_string(wanted));
    }
  }
  SetToolbarButtons();
  SetSpinnerVisible(false);
  if (widgets.camScript) {
    widgets.camScript->OnModelLoaded();
    // Colliders are prepared just for a model that is really there; in the other cases a prebuild
    // still running is stopped.
    if (!loadFailed && instanced && GLB::useMeshColliders) {
      widgets.camScript->PrebuildColliders(instanced->Id());
    } else {
      widgets.camScript->StopColliderPrebuild();
    }
  }
  buildTask = 0;
  if (loadFailed && widgets.timedMessage) {
    widgets.timedMessage->Show(core::LNG::Get("ERR_LOAD2", "Couldnt load resource"),
                               MESSAGE_SECONDS);
  }
}

// Finds the node that carries each renderer, so that rendererNodes[i][k] belongs to element i's
// renderers[k]. Elements without a node keep an empty list, and a renderer not met below the node
// keeps null.
void ModelManager::CollectRendererNodes() {
  rendererNodes.assign(structure.elements.size(), {});
  for (std::size_t i = 0; i < structure.elements.size(); ++i) {
    const auto& element = structure.elements[i];
    if (!element || !element->node) {
      continue;
    }
    std::vector<platform::Node*>& nodes = rendererNodes[i];
    nodes.assign(element->renderers.size(), nullptr);
    // An explicit stack replaces recursion, so a deep node tree does not use up the call stack.
    // The visiting order does not matter, as each node is stored by its renderer's index.
    std::vector<platform::Node*> stack{element->node};
    while (!stack.empty()) {
      platform::Node* node = stack.back();
      stack.pop_back();
      if (const platform::MeshRenderer* renderer = node->GetRenderer()) {
        const auto at = std::find(element->renderers.begin(), element->renderers.end(), renderer);
        if (at != element->renderers.end()) {
          nodes[static_cast<std::size_t>(at - element->renderers.begin())] = node;
        }
      }
      for (platform::Node* child : node->Children()) {
        stack.push_back(child);
      }
    }
  }
}

// Makes row i from the widget factory and records its parts in the vectors sized by ProcessModel.
// An early return leaves the slots of this row null.
void ModelManager::BuildListRow(std::size_t i) {
  if (!widgets.listButton || !widgets.glgList) {
    return;
  }
  std::shared_ptr<platform::Widget> made = widgets.listButton();
  if (!made) {
    return;
  }
  made->SetName("Button" + StructureDescription::NameFromId(static_cast<std::int64_t>(i)));
  platform::Widget& row = widgets.glgList->AddChild(std::move(made));
  const CadChild& child = structure.cadChildren[i];
  // The parts are looked up by name and cast; one that is absent or of another type becomes null
  // and is passed over below.
  auto* toggle = dynamic_cast<platform::Button*>(row.Find("Toggle"));
  auto* select = dynamic_cast<platform::Button*>(row.Find("Select"));
  const std::string automation = "viewer/part-list/row-" + std::to_string(i);
  if (platform::Widget* area = row.Find("Area")) {
    area->SetAutomationName(automation);
  }
  if (select) {
    select->SetAutomationName(automation + "-select");
  }
  if (toggle) {
    toggle->SetAutomationName(automation + "-visibility");
  }
  if (toggle) {
    overlays[i] = dynamic_cast<platform::Image*>(toggle->Find("OverlayVisible"));
    attachments[i] = dynamic_cast<platform::Image*>(toggle->Find("Attachment"));
    if (overlays[i]) {
      overlays[i]->SetVisible(false);
    }
    if (attachments[i]) {
      // GetDocuments leaves its result in availDocuments, which the next line reads, so the two
      // belong together.
      documents.GetDocuments(child.orderNumber);
      attachments[i]->SetVisible(!documents.availDocuments.empty() && PDFAllowed);
    }
    toggle->SetIcon(
        widgets
            .assemblyPartImage[static_cast<std::size_t>(StructureDescription::IconIndex(child))]);
    icons[i] = toggle;
    toggle->SetClickHandler([this](platform::Button& button) { OnToggleClick(button); });
  }
  if (platform::Label* text = FirstText(row)) {
    text->SetText(child.description);
    text->SetFontSize(static_cast<float>(screen::ScreenInfo::GetFontSize()));
  }
  if (select) {
    SetMark(select, 0.0f);
    select->SetClickHandler([this](platform::Button& button) { OnSelectClick(button); });
  }
  selectedBtns[i] = select;
  listBtns[i] = &row;
  blink[i] = StructureDescription::SearchMark(child, GLB::searchData);
  // Update calls DoBlink only while this count is above zero, so it has to match the true entries
  // in blink.
  if (blink[i]) {
    ++blinkCount;
  }
}

// A row is removed only while glgList is still its parent. The vectors hold plain pointers into
// the rows, so all of them are cleared with the rows, as is prevSelectedImg.
void ModelManager::DestroyRows() {
  if (widgets.glgList) {
    for (platform::Widget* row : listBtns) {
      if (row && row->Parent() == widgets.glgList) {
        widgets.glgList->RemoveChild(*row);
      }
    }
  }
  listBtns.clear();
  selectedBtns.clear();
  overlays.clear();
  icons.clear();
  attachments.clear();
  blink.clear();
  blinkCount = 0;
  prevSelectedImg = nullptr;
}

// Elements and renderer nodes point into the scene tree and are cleared before it is destroyed.
// The root is looked up by id, so one that has already gone is not destroyed twice.
void ModelManager::DestroyModel() {
  structure.ClearElements();
  rendererNodes.clear();
  if (platform::Node* root = instancedId ? services.scene.Get(instancedId) : nullptr) {
    services.scene.Destroy(root);
  }
  instanced = nullptr;
  instancedId = 0;
}

// The selection and highlight are indices into the old model, so they are reset before its parts
// and rows go. The download comes last, when nothing of the old model is left in the lists.
void ModelManager::RemoveBundleAndLoad() {
  SendDetailCamera();
  selectedId = -1;
  lastHilight = -1;
  DestroyModel();
  DestroyRows();
  CleanUp();
  InitDownload();
}

}  // namespace sparescope::viewer
