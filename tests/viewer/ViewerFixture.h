/*
 * Tests derive from the fixture, register canned responses by URL, then call Open once, which
 * builds the download manager, the widgets and the ModelManager around one frame loop. After that
 * nothing moves by itself: each Frame queues input, advances the manual clock and steps the loop,
 * so downloads, building and camera progress only as fast as a test asks. The helpers read the
 * outcome from the widgets and from the ModelManager's own members. Statics are reset on both
 * sides of a test because the code under test keeps state outside its objects.
 */
#pragma once
// A viewer screen without a window for ModelManager tests: a frame loop on a manual clock,
// a scripted HTTP client serving demo models, the download manager, the orbit camera, and a
// widget tree holding every part ModelManager drives. Frame() runs one frame; the build's
// millisecond ticks advance by tickStep on every reading.

#include "camera/MultiTouchCameraEx.h"
#include "core/GLB.h"
#include "core/LNG.h"
#include "core/SettingsKeys.h"
#include "core/UserDefinedProperties.h"
#include "demo/DemoMachines.h"
#include "formats/ModelWriter.h"
#include "formats/QVLT_bin.h"
#include "formats/QVLT_mat.h"
#include "net/DownloadManagerEx.h"
#include "platform/clock/Clock.h"
#include "platform/frame/FrameLoop.h"
#include "platform/http/FakeHttp.h"
#include "platform/log/Log.h"
#include "platform/message/MessageBus.h"
#include "platform/render/Camera.h"
#include "platform/scene/Scene.h"
#include "platform/settings/Settings.h"
#include "platform/ui/Button.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Image.h"
#include "platform/ui/Inputs.h"
#include "platform/ui/Label.h"
#include "platform/ui/TreeView.h"
#include "platform/ui/Ui.h"
#include "screen/MenuScaler.h"
#include "screen/ScreenInfo.h"
#include "support/TempHome.h"
#include "support/ViewerStatics.h"
#include "ui/Spinner.h"
#include "ui/TimedMessage.h"
#include "ui/VisualTipCanvas.h"
#include "viewer/ModelManager.h"
#include "viewer/StructureDescription.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sparescope::viewer::test {

// The constructor stores this address in the settings and ServeBoxes answers below it; the two
// must agree, or the viewer requests something that has no response.
inline constexpr const char* MODEL_URL = "http://demo.test/company/demo/pump/data";
inline constexpr const char* DOCUMENTS_URL = "http://demo.test/company/demo/pump/documents";
// The fixture's toolbar and status line are this high, its part list this wide.
inline constexpr float BAR_HEIGHT = 40.0f;
inline constexpr float LIST_WIDTH = 300.0f;

// Polls the HTTP client and drives the download manager, first in every frame.
class DownloadDriver : public platform::Component {
 public:
  DownloadDriver(platform::HttpClient& http, net::DownloadManagerEx& manager)
      : http(http), manager(manager) {}
  void Update() override {
    // Polling comes before the update so that the manager can act in the same frame on what the
    // poll delivered.
    http.Poll();
    manager.Update();
  }

 private:
  // Neither reference is owned; both objects must live as long as the loop is still being stepped.
  platform::HttpClient& http;
  net::DownloadManagerEx& manager;
};

// A box from min to max as one mesh of 12 triangles.
inline formats::MeshRecord Box(const glm::vec3& min, const glm::vec3& max, glm::vec4 colour) {
  formats::MeshRecord m;
  // The bits of i choose the corner: bit 0 takes x from max, bit 1 y, bit 2 z. Corner 5 is binary
  // 101, so it is (max.x, min.y, max.z).
  for (int i = 0; i < 8; ++i) {
    m.positions.push_back(
        {(i & 1) ? max.x : min.x, (i & 2) ? max.y : min.y, (i & 4) ? max.z : min.z});
  }
  // Two triangles per face, in the order low z, high z, low y, high y, low x, high x. The
  // right-hand rule gives outward normals: 0, 2, 1 on the low z face points towards negative z.
  // Swapping two indices of a triangle turns it inside out.
  m.indices = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
               2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  // The counts repeat what the arrays hold and must be changed with them: 8 corners, and 36
  // indices divided by 3.
  m.vertexCount = 8;
  m.triangleCount = 12;
  m.colour = colour;
  return m;
}

// A model of one element per box, and its description.
struct BoxModel {
  std::vector<std::uint8_t> buffer;
  std::string info;
};

// Builds both halves of a model in step: the binary records and the XML description. An empty list
// of boxes still gives a root transform and a Model element without occurrences.
inline BoxModel MakeBoxModel(const std::vector<std::pair<glm::vec3, glm::vec3>>& boxes) {
  formats::ModelWriter writer(1);
  writer.Write(
      formats::TransformRecord{"", "root", glm::vec3(0.0f), glm::vec4(0.0f), glm::vec3(1.0f)});
  BoxModel model;
  model.info = "<Model DisplayName=\"Boxes\">";
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    // Ids start at 1 while display names count from 0, so the first box has the name of id 1 and
    // is shown as b0.
    const std::string name = StructureDescription::NameFromId(static_cast<std::int64_t>(i) + 1);
    writer.Write(
        formats::TransformRecord{"root", name, glm::vec3(0.0f), glm::vec4(0.0f), glm::vec3(1.0f)});
    // The mesh is given no name or parent here; its place directly after the element's transform
    // is what ties the two together.
    writer.Write(Box(boxes[i].first, boxes[i].second, {0.8f, 0.2f, 0.2f, 1.0f}));
    // An occurrence carries no id either, so the description has to list the boxes in the order in
    // which their transforms were written.
    model.info += "<Occurrence DisplayName=\"b" + std::to_string(i) +
                  "\" DataType=\"Part\" IsBuyPart=\"No\"/>";
  }
  model.info += "</Model>";
  model.buffer = writer.Take();
  return model;
}

class ViewerFixture : public ::testing::Test {
 protected:
  // Serves model at MODEL_URL, with an empty documents description.
  void ServeBoxes(const BoxModel& model) {
    http.Respond(std::string(MODEL_URL) + "/info.xml", platform::FakeResponse::Ok(model.info));
    // The model data is requested as 000.gz, so it is packed here; the description is served as
    // plain text.
    const auto packed = formats::QVLT_bin::Compress(model.buffer);
    http.Respond(std::string(MODEL_URL) + "/000.gz",
                 platform::FakeResponse::Ok({packed.begin(), packed.end()}));
    http.Respond(std::string(DOCUMENTS_URL) + "/documents.xml",
                 platform::FakeResponse::Ok("<Documents/>"));
  }

  // The member home is constructed before this body runs, so the settings written below go to the
  // temporary home and not to the user's own.
  ViewerFixture() : clock(0.125) {
    testing::ResetStatics();
    platform::Log::SetStderr(false);
    formats::QVLT_bin::SetScene(&scene);
    viewerNode = scene.CreateNode("ModelManager");
    bb = scene.CreateNode("Bounds");
    cameraNode = scene.CreateNode("Main Camera");
    // Column 3 of the matrix is the translation: the camera starts 10 units from the origin on the
    // negative z side.
    mainCamera.worldMatrix[3] = glm::vec4(0.0f, 0.0f, -10.0f, 1.0f);
    ui.SetViewSize(1280, 720);
    core::WriteString(core::keys::Path, MODEL_URL);
    core::WriteString(core::keys::DocumentsPath, DOCUMENTS_URL);
  }
  ~ViewerFixture() override {
    // The manager cancels its delayed calls in the loop's invoker; the loop's components only
    // refer to it.
    manager.reset();
    // The loop is declared before the scene, the bus and the HTTP client, so left to member
    // destruction it would go after them, while its components still refer to them. Resetting it
    // here removes the components first.
    loop.reset();
    // This follows the destruction of the components, so that anything they do to the statics on
    // their way out does not reach the next test.
    testing::ResetStatics();
    platform::Log::SetStderr(true);
  }

  // Serves model (and its sub-models in their six-digit folders) below url.
  void Serve(const tools::DemoModel& model, const std::string& url, bool top = true,
             bool gzip = true) {
    const auto buffer = model.ModelBuffer();
    // Without gzip the raw bytes are served under the same .gz name, which lets a test check that
    // the viewer accepts unpacked data there.
    const auto packed = gzip ? formats::QVLT_bin::Compress(buffer) : buffer;
    http.Respond(url + "/000.gz", platform::FakeResponse::Ok({packed.begin(), packed.end()}));
    // A model of version 3 is served without a description, so a request for its info.xml finds no
    // response registered here.
    if (model.version != 3) {
      http.Respond(url + "/info.xml", platform::FakeResponse::Ok(model.InfoXml(top)));
    }
    if (top) {
      // Only the top model has documents, and they are served at the fixed documents address
      // whatever url was passed.
      http.Respond(std::string(DOCUMENTS_URL) + "/documents.xml",
                   platform::FakeResponse::Ok(model.DocumentsXml()));
    }
    // A negative subModel means that the element has none. Otherwise the sub-model goes below the
    // element's folder: element 2 with subModel 0 serves subModels[0] at url/ElementName(2). Two
    // elements sharing a sub-model have it served twice, once in each folder.
    for (std::size_t i = 0; i < model.elements.size(); ++i) {
      const int sub = model.elements[i].subModel;
      if (sub >= 0) {
        Serve(model.subModels[static_cast<std::size_t>(sub)],
              url + "/" + tools::DemoModel::ElementName(i), false, gzip);
      }
    }
  }

  // Makes the screen and its controller; the first frame runs Start().
  ModelManager& Open(std::int64_t step = 0) {
    tickStep = step;
    manager = std::make_unique<net::DownloadManagerEx>(
        net::DownloadServices{http, bus, scene, loop->GetInvoker(), clock});
    // The driver is added before BuildWidgets adds its components and before the ModelManager,
    // which gives it its place at the start of the frame.
    loop->Add<DownloadDriver>(http, *manager);
    BuildWidgets();
    // The ModelManager gets a copy made after BuildWidgets has filled the fixture's own set, which
    // Row and Toolbar go on reading.
    ViewerWidgets w = widgets;
    auto& added = loop->Add<ModelManager>(ModelManagerServices{bus, scene, *manager}, w);
    // Set before the first frame so that Start() already uses it. With a step of 5 the readings
    // are 5, 10, 15; with the default 0 no build time ever seems to pass, however long the work
    // takes.
    added.tickMilliseconds = [this] { return ticks += tickStep; };
    mm = &added;
    Frame({platform::ResizeEvent{1280, 720}});
    return added;
  }

  // Events are queued in the given order before the step, so all of them belong to this one frame.
  // An eighth of a second is exact in binary, so 8 frames make exactly one second without rounding
  // drift.
  void Frame(const std::vector<platform::InputEvent>& events = {}) {
    for (const platform::InputEvent& event : events) {
      loop->InjectEvent(event);
    }
    clock.Advance(0.125);
    loop->Step();
  }

  // Frames until the viewer is ready; the frames it took.
  int RunUntilReady(int limit = 400) {
    // A frame runs before the first check, so the result is at least 1. The default limit of 400
    // frames is 50 seconds on the manual clock.
    for (int frame = 1; frame <= limit; ++frame) {
      Frame();
      // All three must hold in the same frame: input is allowed, no model is being built, and no
      // build task is pending.
      if (mm->inputAllowed && !core::GLB::buildingModel && mm->buildTask == 0) {
        return frame;
      }
    }
    // This failure does not end the test; the caller gets -1 and carries on unless it asserts on
    // the result.
    ADD_FAILURE() << "the viewer did not become ready";
    return -1;
  }

  // One entry for each started transfer, so a URL fetched twice appears twice.
  std::vector<std::string> Requested() const {
    std::vector<std::string> urls;
    for (const auto& transfer : http.Started()) {
      urls.push_back(transfer->Url());
    }
    return urls;
  }

  platform::Widget* Row(int i) {
    return widgets.glgList->Find("Button" + StructureDescription::NameFromId(i));
  }
  platform::Button& SelectButton(int i) {
    // The at() call throws for a row that does not exist, so a wrong index fails the test instead
    // of reading stray memory.
    return *mm->selectedBtns.at(static_cast<std::size_t>(i));
  }
  platform::Button& ToggleButton(int i) { return *mm->icons.at(static_cast<std::size_t>(i)); }
  float Mark(int i) { return SelectButton(i).ImageColor().a; }
  platform::Button& Toolbar(int k) {
    return *widgets.toolbarButtons.at(static_cast<std::size_t>(k));
  }

  // Fills widgets for Open, which must have created nothing that needs them yet. The raw pointers
  // stay valid because the widget tree or the loop owns what they point to.
  void BuildWidgets() {
    platform::Widget& root = ui.Root();
    // Group 0 takes the main view, group 1 the tree with its OK and Cancel buttons, and group 3
    // the message window; the others stay empty.
    for (int g = 0; g < 6; ++g) {
      groups[g] = &root.AddChild(std::make_shared<platform::Widget>("Group" + std::to_string(g)));
      groups[g]->SetLayout(platform::RectLayout::Stretch());
      widgets.canvasGroups[static_cast<std::size_t>(g)] = groups[g];
    }
    platform::Widget& window = groups[3]->AddChild(std::make_shared<platform::Widget>("Window"));
    window.AddChild(std::make_shared<platform::Label>("Message"));
    for (int k = 0; k < 18; ++k) {
      char name[16];
      // The longest name, Button017, takes 10 characters with its terminator and fits the buffer.
      // Toolbar(k) finds a button by its position in the vector, so the order of creation matters.
      std::snprintf(name, sizeof name, "Button%03d", k);
      widgets.toolbarButtons.push_back(
          groups[0]->AddChild(std::make_shared<platform::Button>(name)).As<platform::Button>());
    }
    widgets.listIcons = {"list-closed", "list-open"};
    auto scroll = std::make_shared<platform::ScrollView>("List");
    widgets.listScroll = scroll.get();
    widgets.theList = &groups[0]->AddChild(scroll);
    // Toolbar and status line across the view, the list down its left side.
    platform::RectLayout top;
    // Both anchors lie on the top edge and span its width, so a sizeDelta of 0 across means full
    // width; the pivot at the top makes the bar hang down from the edge.
    top.anchorMin = {0.0f, 1.0f};
    top.anchorMax = {1.0f, 1.0f};
    top.pivot = {0.5f, 1.0f};
    top.sizeDelta = {0.0f, BAR_HEIGHT};
    toolbar = &groups[0]->AddChild(std::make_shared<platform::Widget>("Toolbar"));
    toolbar->SetLayout(top);
    platform::RectLayout bottom = top;
    bottom.anchorMin = {0.0f, 0.0f};
    bottom.anchorMax = {1.0f, 0.0f};
    bottom.pivot = {0.5f, 0.0f};
    statusbar = &groups[0]->AddChild(std::make_shared<platform::Widget>("Statusbar"));
    statusbar->SetLayout(bottom);
    platform::RectLayout side;
    side.anchorMin = {0.0f, 0.0f};
    side.anchorMax = {0.0f, 1.0f};
    side.pivot = {0.0f, 0.5f};
    // The height is stretched, so sizeDelta is what is added to the parent's: 720 - 80 leaves 640,
    // centred by the pivot, with 40 free at each end for the two bars.
    side.sizeDelta = {LIST_WIDTH, -2.0f * BAR_HEIGHT};
    widgets.theList->SetLayout(side);
    // Together these leave 980 by 640 of the 1280 by 720 view uncovered.
    widgets.viewCovers = {toolbar, statusbar, widgets.theList};
    widgets.glgList = widgets.listScroll->Content()
                          .AddChild(std::make_shared<platform::GridLayout>("ListGrid"))
                          .As<platform::GridLayout>();
    // Each call makes a new row, so rows share no widgets. The parts are found by name, as with
    // Select, so the names must stay as they are.
    widgets.listButton = [] {
      auto row = std::make_shared<platform::Widget>("Template");
      auto toggle = std::make_shared<platform::Button>("Toggle");
      toggle->AddChild(std::make_shared<platform::Image>("OverlayVisible"));
      toggle->AddChild(std::make_shared<platform::Image>("Attachment"));
      row->AddChild(toggle);
      row->AddChild(std::make_shared<platform::Button>("Select"));
      row->AddChild(std::make_shared<platform::Label>("Text"));
      return std::shared_ptr<platform::Widget>(row);
    };
    widgets.assemblyPartImage = {"icon0", "icon1", "icon2", "icon3"};
    widgets.propertyView = &groups[0]->AddChild(std::make_shared<platform::Widget>("Props"));
    widgets.glgProperty =
        widgets.propertyView->AddChild(std::make_shared<platform::GridLayout>("PropGrid"))
            .As<platform::GridLayout>();
    widgets.propertyButton = [] {
      return std::shared_ptr<platform::Widget>(std::make_shared<platform::Label>("PropRow"));
    };
    const auto label = [&](const char* name) {
      return groups[0]->AddChild(std::make_shared<platform::Label>(name)).As<platform::Label>();
    };
    widgets.sbText = label("Status");
    widgets.modelText = label("Title");
    widgets.infoText = label("Info");
    widgets.tv =
        groups[1]->AddChild(std::make_shared<platform::TreeView>("Tree")).As<platform::TreeView>();
    widgets.tvOK =
        groups[1]->AddChild(std::make_shared<platform::Button>("OK")).As<platform::Button>();
    widgets.tvCancel =
        groups[1]->AddChild(std::make_shared<platform::Button>("Cancel")).As<platform::Button>();
    spinnerImage =
        root.AddChild(std::make_shared<platform::Image>("Spinner")).As<platform::Image>();
    spinnerImage->SetVisible(false);
    spinner.rt = spinnerImage;
    widgets.spinner = &spinner;
    auto& message = loop->Add<ui::TimedMessage>(ui);
    message.cg = &root.AddChild(std::make_shared<platform::Widget>("Timed"));
    message.txt =
        message.cg->AddChild(std::make_shared<platform::Label>("TimedText")).As<platform::Label>();
    message.rtWindow = message.cg;
    timedMessage = &message;
    widgets.timedMessage = &message;
    auto& selector = loop->Add<screen::MenuScaler>(screen::MessageServices{bus, scene});
    selector.menuKeys = {"RENDERMODE_0", "RENDERMODE_1"};
    // The menu and the camera reach the viewer by node id through the bus, not by pointer, so they
    // can be set up before the ModelManager exists.
    selector.messageReceiver = viewerNode->Id();
    widgets.menuScaler = &selector;
    auto& cam =
        loop->Add<camera::MultiTouchCameraEx>(screen::MessageServices{bus, scene}, mainCamera);
    cam.cameraTarget = bb->Id();
    cam.sceneHandler = viewerNode->Id();
    cam.modelManager = viewerNode->Id();
    // Connects the camera's receiver to its node, so that messages sent to that node reach it.
    bus.Attach(*cameraNode, cam.receiver);
    camScript = &cam;
    widgets.ui = &ui;
    widgets.viewerNode = viewerNode;
    widgets.bb = bb;
    widgets.cameraNode = cameraNode;
    widgets.mainCamera = &mainCamera;
    widgets.camScript = &cam;
    widgets.goMenu = [this] { ++backToMenu; };
  }

  sparescope::testing::TempHome home;
  platform::ManualClock clock;
  // Must stay below clock, which it takes on construction. It is held by pointer so that the
  // destructor can end it before the other members.
  std::unique_ptr<platform::FrameLoop> loop = std::make_unique<platform::FrameLoop>(clock);
  platform::Scene scene;
  platform::MessageBus bus;
  platform::FakeHttp http;
  platform::Ui ui;
  platform::Camera mainCamera;
  platform::Node* viewerNode = nullptr;
  platform::Node* bb = nullptr;
  platform::Node* cameraNode = nullptr;
  std::unique_ptr<net::DownloadManagerEx> manager;
  std::array<platform::Widget*, 6> groups{};
  platform::Widget* toolbar = nullptr;
  platform::Widget* statusbar = nullptr;
  platform::Image* spinnerImage = nullptr;
  ui::spinner spinner;
  ui::TimedMessage* timedMessage = nullptr;
  camera::MultiTouchCameraEx* camScript = nullptr;
  ViewerWidgets widgets;
  // Null until Open has run; the loop owns the object.
  ModelManager* mm = nullptr;
  std::int64_t ticks = 0;
  std::int64_t tickStep = 0;
  int backToMenu = 0;
  platform::LogCapture log;
};

}  // namespace sparescope::viewer::test
