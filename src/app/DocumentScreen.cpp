/*
 * Assembles a complete viewer inside a UI and a frame loop owned by the caller: dialog widgets, a
 * timed message, a download manager and the components that drive them. Open starts a transfer
 * addressed to the scene node, and TransferPump moves it along frame by frame; the dialog works on
 * the same bus and node. The constructor measures through ScreenInfo, so the screen platform has
 * to be set before it runs. The destructor takes out of the loop and the UI what the constructor
 * put in.
 */
#include "app/DocumentScreen.h"

#include "app/DocumentDialogs.h"
#include "app/ScreenStyle.h"
#include "core/LNG.h"
#include "platform/text/PercentEncoding.h"
#include "screen/ScreenInfo.h"
#include "ui/Spinner.h"
#include "ui/TimedMessage.h"

#include <cstdint>

namespace sparescope::app {

using platform::Color;
using platform::RectLayout;
using platform::Widget;
using screen::ScreenInfo;

namespace {

// Drives the HTTP client and the download queue once per frame, a started transfer once more
// at once (a local file then arrives in the frame it was asked for).
class TransferPump final : public platform::Component {
 public:
  TransferPump(platform::HttpClient& http, net::DownloadManagerEx& downloads)
      : http(http), downloads(downloads) {}
  std::string_view Name() const override { return "DocumentScreen"; }
  void Update() override {
    // A round that starts a transfer is followed by another, which polls it at once. Four rounds
    // are the limit, so a chain of transfers cannot hold up the frame.
    for (int round = 0; round < 4; ++round) {
      const std::uint64_t started = downloads.TransfersStarted();
      http.Poll();
      downloads.Update();
      if (downloads.TransfersStarted() == started) {
        break;
      }
    }
  }

 private:
  platform::HttpClient& http;
  net::DownloadManagerEx& downloads;
};

}  // namespace

std::string FileUrlOf(const std::filesystem::path& file) {
  const std::string path = std::filesystem::absolute(file).lexically_normal().generic_string();
  return "file://" + platform::PercentEncode(path, "/-._~", false);
}

DocumentScreen::DocumentScreen(platform::Ui& ui, platform::FrameLoop& loop,
                               platform::HttpClient& http, std::function<void()> onClose,
                               bool clearCacheOnStart)
    : ui(ui), loop(loop) {
  core::LNG::Init();
  ScreenInfo::Init();
  const float h = ScreenInfo::GetCtlHeight();
  const float f = static_cast<float>(ScreenInfo::GetFontSize());
  const glm::ivec2 size = ScreenInfo::GetPixelSize();
  // The UI and the input get the same size, so that pointer positions match the layout.
  ui.SetViewSize(size.x, size.y);
  loop.GetInput().SetViewSize(size.x, size.y);
  node = scene.CreateNode("PDFViewer");

  PdfDialogParts parts = BuildPdfDialog(ui.Root(), h, f);
  // Has to be the first entry, because Open shows groups.front().
  groups.push_back(parts.widgets.cgSelf);

  // The timed message, on top of the viewer.
  Widget& messageGroup = ui.Root().Add<Widget>("TimedMessageGroup");
  messageGroup.SetLayout(RectLayout::Stretch());
  // This group lies over the whole viewer and would otherwise keep clicks from it.
  messageGroup.SetBlocksInput(false);
  groups.push_back(&messageGroup);
  Widget& window = Centred<Widget>(messageGroup, "TimedWindow");
  window.SetBackground(Color(0.13f, 0.17f, 0.24f, 0.96f));
  window.SetCornerRadius(0.3f * h);
  platform::Label& text =
      AddText(window, "TimedText", "", f, WHITE, platform::HorizontalAlign::Center);
  Widget& bar = window.Add<Widget>("TimedBar");
  bar.SetLayout(RectLayout::Fixed({0, 0}, {0, 0}, {0, ui::TimedMessage::BAR_HEIGHT}));
  bar.SetBackground(Color(0.45f, 0.72f, 1.0f, 1.0f));

  net::DownloadSettings settings;
  settings.clearCacheOnStart = clearCacheOnStart;
  // Created before the components, since TransferPump keeps a reference to it.
  downloads = std::make_unique<net::DownloadManagerEx>(
      net::DownloadServices{http, bus, scene, loop.GetInvoker(), loop.GetClock()}, settings);

  // The loop takes ownership; the plain pointers kept here serve to remove the components again in
  // the destructor.
  const auto keep = [this, &loop](std::unique_ptr<platform::Component> component) {
    platform::Component& kept = loop.Add(std::move(component));
    components.push_back(&kept);
    return &kept;
  };
  auto timed = std::make_unique<ui::TimedMessage>(ui);
  timed->rtWindow = &window;
  timed->cg = &window;
  timed->txt = &text;
  timed->rtProgress = &bar;
  // Taken before the move below, which hands over the pointer but leaves the object where it is.
  parts.widgets.message = timed.get();
  keep(std::move(timed));
  keep(std::make_unique<TransferPump>(http, *downloads));
  keep(std::make_unique<platform::UiComponent>(ui));
  auto dialog =
      std::make_unique<documents::PDFDlg>(documents::PdfDlgServices{bus, *node}, parts.widgets);
  pdf = dialog.get();
  keep(std::move(dialog));
  auto spin = std::make_unique<ui::spinner>();
  spin->rt = parts.spinner;
  keep(std::move(spin));
  if (parts.widgets.backBtn) {
    // Back ends the screen instead of going to a list there is none of.
    parts.widgets.backBtn->SetClickHandler([onClose = std::move(onClose)](platform::Button&) {
      if (onClose) {
        onClose();
      }
    });
  }
}

DocumentScreen::~DocumentScreen() {
  // Components go first, newest to oldest, because they point at the widgets removed below and at
  // the download manager, which is destroyed after this body.
  for (auto it = components.rbegin(); it != components.rend(); ++it) {
    loop.Remove(**it);
  }
  for (Widget* group : groups) {
    ui.Root().RemoveChild(*group);
  }
}

void DocumentScreen::Open(const std::string& url, int page) {
  documents::PDFDlg::ChangeCanvasGroup(groups.front(), true);
  pdf->ShowInit();
  pdf->startPage = page;
  // A transfer from an earlier Open is stopped before the new one begins.
  downloads->StopDownload();
  downloads->DownloadFile(node, "OnPDFDownload", url, true, net::FileKind::Document);
}

}  // namespace sparescope::app
