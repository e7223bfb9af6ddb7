/*
 * Runs the model manager from set-up to shutdown and supplies the helpers that loading and
 * isolating rely on. Awake has to come before Start: it creates the task owner for builds,
 * attaches the message receiver and sets the paths that the first download uses. Downloads and
 * other requests then arrive as named messages, which RegisterHandlers leads to methods. Update
 * does the work of each frame, from the frame rate and info text to blinking rows and the camera's
 * free area.
 */
#include "viewer/ModelManager.h"

#include "camera/MultiTouchCameraEx.h"
#include "core/Build.h"
#include "core/GLB.h"
#include "core/LNG.h"
#include "core/RenderModeRules.h"
#include "core/SettingsKeys.h"
#include "formats/QVLT_bin.h"
#include "formats/QVLT_mat.h"
#include "platform/frame/FrameLoop.h"
#include "platform/fs/Fs.h"
#include "platform/log/Log.h"
#include "platform/ui/Ui.h"
#include "screen/ScreenInfo.h"
#include "ui/Spinner.h"

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

namespace sparescope::viewer {

namespace {

// A steady clock does not jump when the system time is set, so differences between two readings
// can be relied on; a single value means nothing.
std::int64_t SteadyMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// The build's architecture, for a system that names no processor.
const char* Architecture() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "arm64";
#else
  return "unknown";
#endif
}

// Read and composed once, on first use, because SetInfo asks for it at every refresh. An
// unreadable file counts as empty text, and ProcessorText then falls back to the architecture.
const std::string& ProcessorDescription() {
  static const std::string text = [] {
    const auto bytes = platform::Fs::ReadFile("/proc/cpuinfo");
    return ModelManager::ProcessorText(
        bytes ? std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size())
              : std::string_view(),
        std::thread::hardware_concurrency());
  }();
  return text;
}

std::string TwoDecimals(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

}  // namespace

// The handlers are registered here, but messages for viewerNode can reach them only after Awake
// has attached the receiver.
ModelManager::ModelManager(ModelManagerServices services, ViewerWidgets widgets)
    : widgets(std::move(widgets)), tickMilliseconds(SteadyMilliseconds), services(services) {
  RegisterHandlers();
}

ModelManager::~ModelManager() = default;

std::int64_t ModelManager::Ticks() const {
  return tickMilliseconds ? tickMilliseconds() : SteadyMilliseconds();
}

void ModelManager::RegisterHandlers() {
  // Turns a method that takes WebData into a message handler by unpacking the payload first.
  const auto withData = [this](void (ModelManager::*method)(const net::WebData&)) {
    return [this, method](const platform::MessageArg& arg) {
      (this->*method)(platform::PayloadAs<net::WebData>(arg));
    };
  };
  receiver.On("InfoDownloaded", withData(&ModelManager::InfoDownloaded));
  receiver.On("ModelDownloaded", withData(&ModelManager::ModelDownloaded));
  receiver.On("AttachmentsDownloaded", withData(&ModelManager::AttachmentsDownloaded));
  receiver.On("ChangeSelectionExternal", [this](const platform::MessageArg& arg) {
    platform::Node* const* node = std::get_if<platform::Node*>(&arg);
    ChangeSelectionExternal(node ? *node : nullptr);
  });
  receiver.On("ExplodeModel", [this](const platform::MessageArg& arg) {
    // A whole number is accepted as well, so 2 acts like 2.0; a payload of any other type is
    // ignored.
    if (const float* value = std::get_if<float>(&arg)) {
      ExplodeModel(*value);
    } else if (const int* whole = std::get_if<int>(&arg)) {
      ExplodeModel(static_cast<float>(*whole));
    }
  });
  receiver.On("ToggleAll", std::function<void()>([this] { ToggleAll(); }));
  receiver.On("MenuChanged", [this](const platform::MessageArg& arg) {
    const int* value = std::get_if<int>(&arg);
    MenuChanged(value ? *value : 0);
  });
}

void ModelManager::Awake() {
  tasks = std::make_unique<platform::TaskOwner>(Loop().GetTasks());
  if (widgets.viewerNode) {
    services.bus.Attach(*widgets.viewerNode, receiver);
  }
  Loop().SetTargetFrameRate(60);
  inputAllowed = false;
  SetToolbarButtons();
  frames = 0;
  elapsedTime = 0.0f;
  core::GLB::buildingModel = false;

  std::error_code ignored;
  // The overload with an error code does not throw, so a folder that cannot be removed does not
  // stop the start.
  std::filesystem::remove_all(platform::Fs::DataFolder() / "@@@cache@@@", ignored);

  core::GLB::LoadModelData();
  core::LNG::Init();
  detailCam = services.scene.Find("DetailCamera");
  _description = core::LNG::Get("BASKET_DESC", "Description");
  _orderNumber = core::LNG::Get("BASKET_NUM", "Order Number");
  _dimension = core::LNG::Get("BASKET_VOL", "Dimension");
  _weight = core::LNG::Get("BASKET_WGT", "Weight");

  // InitDownload appends file names directly to path, so the slash has to be added here.
  path = core::ReadString(core::keys::Path) + "/";
  docPath = core::ReadString(core::keys::DocumentsPath);
  folders.clear();
  // A single entry stands for the top model; the loading code tests folders.size() == 1 for it.
  folders.push_back(path);

  core::ApplyStoredRenderMode(core::RenderModeReader::Viewer);
}

void ModelManager::Start() {
  screen::ScreenInfo::Init();
  CalcLayout();
  SendCamera("SetISO");
  InitDownload();
  if (widgets.tvOK) {
    widgets.tvOK->SetClickHandler([this](platform::Button&) { OnTvOK(); });
  }
  if (widgets.tvCancel) {
    widgets.tvCancel->SetClickHandler([this](platform::Button&) { OnTvCancel(); });
  }
  if (widgets.tv) {
    widgets.tv->OnItemClicked().Add(
        [this](platform::TreeItem& item) { ChangeNodePath(item.Data()); });
  }
  lowMemoryHandler = Loop().AddLowMemoryHandler([this] { OnLowMemory(); });
}

// The low-memory handler captures this object and must be removed before the object goes. Stopping
// the tasks keeps a paused build from resuming afterwards.
void ModelManager::OnDestroy() {
  if (lowMemoryHandler) {
    Loop().RemoveLowMemoryHandler(lowMemoryHandler);
    lowMemoryHandler = 0;
  }
  if (tasks) {
    tasks->StopAll();
  }
}

void ModelManager::Update() {
  const platform::Clock& clock = Loop().GetClock();
  ++frames;
  elapsedTime += static_cast<float>(clock.UnscaledDeltaTime());
  // The count is divided by the nominal period: 30 frames with an updateFrequency of 0.5 show as
  // 60.00. Unscaled time keeps the figure independent of a changed time scale.
  if (elapsedTime >= updateFrequency) {
    fpsText = "<b>FPS:</b> " + TwoDecimals(static_cast<double>(frames) / updateFrequency);
    frames = 0;
    elapsedTime = 0.0f;
    SetInfo();
  }

  const platform::Input& input = Loop().GetInput();
  const bool held = input.MouseButtonHeld(platform::MouseButton::Left) || input.TouchCount() > 0;
  // Only the change from released to held sets the time, so mouseDowntime marks the start of the
  // press and the info text appears once it has lasted longer than INFO_HOLD_SECONDS.
  if (held && !mouseHeld) {
    mouseDowntime = clock.UnscaledTime();
  }
  mouseHeld = held;
  if (widgets.infoText) {
    const bool show = held && clock.UnscaledTime() - mouseDowntime > INFO_HOLD_SECONDS;
    widgets.infoText->SetText(show ? fpsInfo : std::string());
  }

  if (blinkCount > 0) {
    DoBlink();
  }
  // The orbit centre stays at the centre of what the UI leaves free as panels come and go.
  if (widgets.camScript) {
    widgets.camScript->SetFreeArea(FreeViewArea());
  }
}

// Builds the name, the processor count and, if known, the clock rate. "model name : Foo" with "cpu
// MHz : 2400.123" and 8 processors gives "Foo(8) 2400MHz".
std::string ModelManager::ProcessorText(std::string_view cpuinfo, unsigned processors) {
  const auto field = [cpuinfo](std::string_view name) -> std::string_view {
    for (std::size_t line = 0; line < cpuinfo.size();) {
      const std::size_t end = std::min(cpuinfo.find('\n', line), cpuinfo.size());
      const std::string_view text = cpuinfo.substr(line, end - line);
      const std::size_t colon = text.find(':');
      // Nothing but blanks may stand between the name and the colon, so a longer key that starts
      // the same way does not match. The first matching line decides, even if its value is empty.
      if (text.starts_with(name) && colon != std::string_view::npos &&
          text.substr(name.size(), colon - name.size()).find_first_not_of(" \t") ==
              std::string_view::npos) {
        std::string_view value = text.substr(colon + 1);
        const std::size_t first = value.find_first_not_of(" \t");
        return first == std::string_view::npos ? std::string_view() : value.substr(first);
      }
      line = end + 1;
    }
    return {};
  };
  std::string_view name = field("model name");
  if (name.empty()) {
    name = field("Hardware");  // some ARM kernels name the chip only there
  }
  std::string text = name.empty() ? std::string(Architecture()) : std::string(name);
  text += "(" + std::to_string(processors) + ")";
  const std::string_view mhz = field("cpu MHz");
  const std::string whole(mhz.substr(0, mhz.find('.')));
  // The rate is shown only if its whole part is all digits and not zero: "0.000" is cut to "0" and
  // left out, as is a missing field.
  if (!whole.empty() && whole.find_first_not_of("0123456789") == std::string::npos &&
      whole.find_first_not_of('0') != std::string::npos) {
    text += " " + whole + "MHz";
  }
  return text;
}

void ModelManager::SetInfo() {
  const platform::Input& input = Loop().GetInput();
  std::string info = "<b>VERSION:</b> " + core::Build::GetVersionFull() + "\n<b>GPU:</b> " +
                     screen::ScreenInfo::GetDeviceName() + " " + std::to_string(input.ViewWidth()) +
                     "x" + std::to_string(input.ViewHeight()) + "\n<b>CPU:</b> " +
                     ProcessorDescription() + "\n<b>DRAWCALLS:</b> ";
  using formats::QVLT_bin;
  // With no valid selection the figures are those of the whole model, with QVLT_bin's counters in
  // brackets; otherwise they are those of the selected part. The range test also covers an id that
  // the current model does not have.
  if (selectedId < 0 || selectedId >= static_cast<int>(ElementCount())) {
    const CadRoot& root = structure.cadRoot;
    info += std::to_string(root.drawCalls) + " (" + std::to_string(QVLT_bin::sharedCount) +
            ")\n<b>VERTS:</b> " + core::GLB::GetMemStr(root.verts) + " (" +
            core::GLB::GetMemStr(static_cast<std::int32_t>(QVLT_bin::referenceVerts)) +
            ")\n<b>TRIS:</b> " + core::GLB::GetMemStr(root.tris) + " (" +
            core::GLB::GetMemStr(static_cast<std::int32_t>(QVLT_bin::referenceTris)) + ")\n" +
            fpsText;
  } else {
    const CadChild& child = structure.cadChildren[static_cast<std::size_t>(selectedId)];
    info += std::to_string(child.drawCalls) + "\n<b>VERTS:</b> " +
            core::GLB::GetMemStr(child.verts) + "\n<b>TRIS:</b> " +
            core::GLB::GetMemStr(child.tris) + "\n" + fpsText;
  }
  fpsInfo = std::move(info);
}

void ModelManager::OnLowMemory() {
  CleanUp();
  platform::Log::Info("LowMemory at " + TwoDecimals(Loop().GetClock().Now()));
}

void ModelManager::CleanUp() {
  formats::QVLT_mat::CleanUp();
}

void ModelManager::AllowInput(bool state) {
  inputAllowed = state;
  SetToolbarButtons();
}

// Asks the scene for the node by id before handing out the element, so callers may use
// element->node without a test of their own. The pointer leads into structure.elements and must
// not be kept past ClearElements.
ElementInfo* ModelManager::Element(int id) {
  if (id < 0 || static_cast<std::size_t>(id) >= structure.elements.size()) {
    return nullptr;
  }
  auto& element = structure.elements[static_cast<std::size_t>(id)];
  if (!element || !services.scene.Get(element->nodeId)) {
    return nullptr;
  }
  return &*element;
}

void ModelManager::SendCamera(std::string_view name, const platform::MessageArg& arg) {
  if (widgets.cameraNode) {
    services.bus.Send(widgets.cameraNode, name, arg, platform::Delivery::Optional);
  }
}

void ModelManager::SendDetailCamera() {
  // Looked up again on each call instead of relying on the pointer from Awake; without such a node
  // nothing is sent.
  detailCam = services.scene.Find("DetailCamera");
  if (detailCam) {
    services.bus.Send(detailCam, "Delete", {}, platform::Delivery::Optional);
    services.bus.Send(detailCam, "SetVisible", false, platform::Delivery::Optional);
  }
}

void ModelManager::RefreshLayout() {
  if (widgets.ui) {
    widgets.ui->RefreshLayout();
  }
}

void ModelManager::SetSpinnerVisible(bool visible) {
  if (widgets.spinnerGroup) {
    widgets.spinnerGroup->SetVisible(visible);
  }
  if (widgets.spinner && widgets.spinner->rt) {
    widgets.spinner->rt->SetVisible(visible);
  }
}

// The group decides when there is one; the spinner's own widget is asked only without it.
bool ModelManager::SpinnerVisible() const {
  if (widgets.spinnerGroup) {
    return widgets.spinnerGroup->Visible();
  }
  return widgets.spinner && widgets.spinner->rt && widgets.spinner->rt->Visible();
}

}  // namespace sparescope::viewer
