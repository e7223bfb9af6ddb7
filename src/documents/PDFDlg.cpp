/*
 * Shows one page of a downloaded PDF at a time, with zooming and page turning. A download message
 * leads through OpenDocument, StartRenderPage and RenderPage to Show, which puts the picture into
 * the pan and zoom view. These steps wait over several frames, so each task carries the generation
 * it was started with and gives up when ShowInit or a newer page request has raised the number.
 * Zoom can come from the slider, the view or the buttons. LayoutPage or OnViewZoom brings these
 * into line, and once the zoom rests UpdateSharpness redraws the page at a fitting scale. Awake
 * must run before a download arrives, because it creates the task owner.
 */
#include "documents/PDFDlg.h"

#include "core/LNG.h"
#include "platform/frame/FrameLoop.h"
#include "platform/log/Log.h"
#include "platform/ui/UiTypes.h"
#include "screen/ScreenInfo.h"
#include "ui/TimedMessage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sparescope::documents {

namespace {

const platform::Color ENABLED{1.0f, 1.0f, 1.0f, 1.0f};
const platform::Color DISABLED{0.55f, 0.57f, 0.60f, 1.0f};

// Seconds the zoom must rest before the page is drawn again at the new scale.
constexpr double RESCALE_DELAY = 0.15;
// Zoom factor per wheel step.
constexpr float WHEEL_STEP = 1.15f;

void SetUsable(platform::Button* button, bool usable) {
  if (!button) {
    return;
  }
  button->SetInteractable(usable);
  button->TextLabel().SetColor(usable ? ENABLED : DISABLED);
}

// Places a control of the button bar: its left edge x from the bar's left, centred vertically.
void PlaceInBar(platform::Widget* widget, float x, glm::vec2 size) {
  if (!widget) {
    return;
  }
  widget->SetLayout(platform::RectLayout::Fixed({0.0f, 0.5f}, {x, 0.0f}, size));
  widget->SetPivot({0.0f, 0.5f});
}

}  // namespace

PDFDlg::PDFDlg(PdfDlgServices services, PdfDlgWidgets widgets, platform::PdfLimits limits)
    : services(services),
      widgets(widgets),
      renderer(std::make_unique<platform::PdfRenderer>(limits)) {
  // These three are used without null checks throughout the class, while the other widgets are
  // optional.
  SPARESCOPE_ASSERT(widgets.cgSelf && widgets.rtScrollView && widgets.rawImage,
                    "PDFDlg::PDFDlg(): the group, the view and the picture are needed");
  receiver.On("OnPDFDownload", [this](const platform::MessageArg& arg) {
    OnPDFDownload(platform::PayloadAs<net::WebData>(arg));
  });
  receiver.On("ShowInit", std::function<void()>([this] { ShowInit(); }));
  services.bus.Attach(services.node, receiver);
  if (widgets.prevBtn) {
    widgets.prevBtn->SetClickHandler([this](platform::Button&) { PreviousPage(); });
  }
  if (widgets.nextBtn) {
    widgets.nextBtn->SetClickHandler([this](platform::Button&) { NextPage(); });
  }
  if (widgets.backBtn) {
    widgets.backBtn->SetClickHandler([this](platform::Button&) { OnHide(); });
  }
  if (widgets.fitWidthBtn) {
    widgets.fitWidthBtn->SetClickHandler([this](platform::Button&) { FitWidth(); });
  }
  if (widgets.toggle) {
    // The starting value is set before the handler is added, so it does not count as a user's
    // change. The same goes for the slider below.
    widgets.toggle->SetIsOn(entirePage);
    widgets.toggle->OnValueChanged().Add([this](bool on) {
      // Code that sets the toggle changes entirePage first, so the handler finds them equal and
      // does not flip the mode back.
      if (on != entirePage) {
        ChangeZoom();
      }
    });
  }
  if (widgets.slider) {
    widgets.slider->SetRange(ZOOM_MIN, ZOOM_MAX);
    widgets.slider->SetValue(zoom);
    widgets.slider->SetVisible(!entirePage);
    widgets.slider->OnValueChanged().Add([this](float value) {
      if (!settingSlider) {
        OnZoomChange(value);
      }
    });
  }
  widgets.rawImage->SetVisible(false);
  widgets.rtScrollView->OnZoomChanged().Add([this](float viewZoom) { OnViewZoom(viewZoom); });
}

PDFDlg::~PDFDlg() {
  // The tasks and jobs go before the renderer whose worker fills them.
  tasks.reset();
  openJob.reset();
  pageJob.reset();
  rescaleJob.reset();
  document.reset();
  renderer.reset();
}

void PDFDlg::Awake() {
  tasks = std::make_unique<platform::TaskOwner>(Loop().GetTasks());
  SetUp();
  ShowInit();
  if (!renderer->Valid()) {
    platform::Log::Error("PDFDlg: no PDF renderer, documents cannot be shown");
  }
}

void PDFDlg::OnDestroy() {
  // The owner exists only after Awake, and the component may be destroyed before that.
  if (tasks) {
    tasks->StopAll();
  }
}

void PDFDlg::SetUp() {
  core::LNG::Init();
  screen::ScreenInfo::Init();
  CalculateLayout();
}

void PDFDlg::CalculateLayout() {
  ctlHeight = screen::ScreenInfo::GetCtlHeight();
  fontSize = screen::ScreenInfo::GetFontSize();
  const glm::ivec2 size = screen::ScreenInfo::GetPixelSize();
  width = size.x;
  height = size.y;
  const float h = ctlHeight;
  const float f = static_cast<float>(fontSize);
  const float w = static_cast<float>(width);
  for (platform::Button* button :
       {widgets.prevBtn, widgets.nextBtn, widgets.backBtn, widgets.fitWidthBtn}) {
    if (button) {
      button->TextLabel().SetFontSize(f);
    }
  }
  if (widgets.toggle) {
    widgets.toggle->TextLabel().SetFontSize(f);
  }
  if (widgets.txtLabel) {
    widgets.txtLabel->SetFontSize(f);
  }
  if (widgets.rtButtonBar) {
    widgets.rtButtonBar->SetLayout(
        platform::RectLayout::Fixed({0.5f, 0.0f}, {0.0f, 0.5f * h}, {w, h}));
    widgets.rtButtonBar->SetPivot({0.5f, 0.5f});
  }
  // The controls take 25.8 control heights across; a narrower screen (a phone upright) packs
  // them closer.
  const float u = std::min(h, w / 25.8f);
  const glm::vec2 button(2.9f * u, 0.8f * h);
  PlaceInBar(widgets.prevBtn, 0.25f * u, button);
  PlaceInBar(widgets.nextBtn, 3.25f * u, button);
  PlaceInBar(widgets.backBtn, 6.25f * u, button);
  PlaceInBar(widgets.toggle, 9.75f * u, {4.9f * u, 0.6f * h});
  PlaceInBar(widgets.fitWidthBtn, 14.75f * u, button);
  PlaceInBar(widgets.txtLabel, 17.9f * u, {2.5f * u, h});
  PlaceInBar(widgets.slider, 20.6f * u, {5.0f * u, 0.6f * h});
  // The page's view fills the screen above the bar.
  widgets.rtScrollView->SetLayout(platform::RectLayout::Fixed({0.5f, 0.5f}, {0.0f, 0.5f * h},
                                                              {w, static_cast<float>(height) - h}));
  widgets.rtScrollView->SetPivot({0.5f, 0.5f});
}

void PDFDlg::ShowInit() {
  // Raising the number makes waiting open and render tasks end without touching the state that is
  // reset below.
  ++generation;
  if (openJob) {
    openJob->Cancel();
  }
  if (pageJob) {
    pageJob->Cancel();
  }
  if (rescaleJob) {
    rescaleJob->Cancel();
  }
  openJob.reset();
  pageJob.reset();
  rescaleJob.reset();
  ReleaseTexture();
  document.reset();
  pageCount = 0;
  pageWidth = 0;
  pageHeight = 0;
  // No page is current, so the -1 cannot match the page of a drawing job. NextPage would ask for
  // page 0, but StartRenderPage refuses while there is no document.
  curPage = -1;
  wantedPage = 0;
  state = State::Empty;
  lastError.clear();
  SetUsable(widgets.prevBtn, false);
  SetUsable(widgets.nextBtn, false);
  if (widgets.txtLabel) {
    widgets.txtLabel->SetText("");
  }
  if (widgets.spinnerGroup) {
    widgets.spinnerGroup->SetVisible(false);
  }
}

void PDFDlg::ChangeCanvasGroup(platform::Widget* cg, bool value) {
  if (cg) {
    cg->ShowGroup(value);
  }
}

void PDFDlg::Fail(const std::string& logLine) {
  platform::Log::Warning(logLine);
  lastError = logLine;
  // In this state UpdateSharpness starts no new drawing.
  state = State::Failed;
  if (widgets.spinnerGroup) {
    widgets.spinnerGroup->SetVisible(false);
  }
  if (widgets.message) {
    widgets.message->Show(core::LNG::Get("PDF_ERROR", "Could not load PDF document"), 3.0f);
  }
}

void PDFDlg::OnPDFDownload(const net::WebData& wd) {
  SetUp();
  if (widgets.slider) {
    widgets.slider->SetVisible(!entirePage);
  }
  if (wd.Failed()) {
    Fail("PDF: the document " + wd.url + " could not be downloaded: " +
         (wd.error.empty() ? std::string("the server answered with an error") : wd.error));
    return;
  }
  state = State::Loading;
  if (widgets.spinnerGroup) {
    widgets.spinnerGroup->SetVisible(true);
  }
  // The number is passed on without being raised, so the opening stays valid until ShowInit or a
  // page request raises it.
  tasks->Start(OpenDocument(wd.Bytes(), generation), "PDFDlg.OnPDFDownload");
}

platform::Task PDFDlg::OpenDocument(std::vector<std::uint8_t> bytes, int started) {
  openJob = renderer->Open(std::move(bytes));
  // The task keeps its own reference because ShowInit can reset openJob while this loop is
  // waiting.
  const auto job = openJob;
  while (!job->Ready()) {
    co_await platform::NextFrame{};
  }
  // This check comes before openJob is touched, since by now the member may belong to a newer
  // document.
  if (started != generation) {
    co_return;
  }
  openJob.reset();
  if (!job->Document()) {
    Fail("PDF: the document could not be opened: " + job->Error());
    co_return;
  }
  document = job->Document();
  pageCount = document->PageCount();
  // startPage counts from 0. With 5 pages, a startPage of 7 opens page index 4, and the warning
  // below names it as page 8.
  wantedPage = std::clamp(startPage, 0, pageCount - 1);
  if (startPage >= pageCount) {
    platform::Log::Warning("PDF: the document has " + std::to_string(pageCount) +
                           " pages, no page " + std::to_string(startPage + 1));
  }
  StartRenderPage();
  co_await platform::NextFrame{};
}

void PDFDlg::NextPage() {
  // The step is taken from the page last started, not from an earlier wish. A page outside the
  // document is refused in StartRenderPage and leaves curPage alone.
  wantedPage = curPage + 1;
  StartRenderPage();
}

void PDFDlg::PreviousPage() {
  wantedPage = curPage - 1;
  StartRenderPage();
}

void PDFDlg::UpdateButtons() {
  // The buttons follow the wanted page, so they change before the page is drawn. With 3 pages and
  // page 0 wanted, only Next is usable.
  SetUsable(widgets.prevBtn, wantedPage > 0 && pageCount > 0);
  SetUsable(widgets.nextBtn, wantedPage < pageCount - 1 && pageCount > 0);
}

void PDFDlg::StartRenderPage() {
  UpdateButtons();
  if (!document || wantedPage < 0 || wantedPage >= pageCount) {
    return;
  }
  // Each page request outdates the ones before it, so after several quick clicks only the last
  // page is put on screen.
  ++generation;
  tasks->Start(RenderPage(generation), "PDFDlg.RenderPage");
}

platform::Task PDFDlg::RenderPage(int started) {
  if (pageJob) {
    pageJob->Cancel();
  }
  // A sharper drawing of the old page is of no use any more, and clearing the slot lets
  // UpdateSharpness start one for the new page.
  if (rescaleJob) {
    rescaleJob->Cancel();
    rescaleJob.reset();
  }
  // The old page's picture goes before the next one is drawn.
  ReleaseTexture();
  curPage = wantedPage;
  state = State::Loading;
  if (widgets.spinnerGroup) {
    widgets.spinnerGroup->SetVisible(true);
  }
  if (widgets.txtLabel) {
    widgets.txtLabel->SetText(std::to_string(curPage + 1) + "/" + std::to_string(pageCount));
  }
  // The first picture uses the basic scale whatever the zoom is. UpdateSharpness replaces it later
  // if the zoom needs more detail.
  pageJob = renderer->Render(document, curPage, PICTURE_SCALE);
  const auto job = pageJob;
  while (!job->Ready()) {
    co_await platform::NextFrame{};
  }
  // A newer RenderPage may have put its own job into pageJob, so an outdated task leaves without
  // resetting it.
  if (started != generation) {
    co_return;
  }
  pageJob.reset();
  if (!job->Error().empty()) {
    Fail("PDF: page " + std::to_string(job->Page() + 1) + " could not be drawn: " + job->Error());
    co_return;
  }
  exactWidth = job->PageWidth();
  exactHeight = job->PageHeight();
  // The rounded size serves the fit calculations, while the exact one sets the content size and
  // the drawing scale. A page of 595.28 x 841.89 is rounded to 595 x 842.
  pageWidth = static_cast<int>(std::lround(exactWidth));
  pageHeight = static_cast<int>(std::lround(exactHeight));
  char line[96];
  std::snprintf(line, sizeof line, "Page size: %g x %g", static_cast<double>(exactWidth),
                static_cast<double>(exactHeight));
  platform::Log::Info(line);
  Show(*job);
  // Laying out zooms around the middle of the view, so the offset is reset afterwards to start a
  // new page at its top left.
  widgets.rtScrollView->SetOffset({0.0f, 0.0f});
  state = State::Shown;
  if (widgets.spinnerGroup) {
    widgets.spinnerGroup->SetVisible(false);
  }
  co_await platform::NextFrame{};
}

void PDFDlg::Show(platform::PdfRenderJob& job) {
  // The pixels are moved out of the job, so a job can be shown only once.
  auto texture = platform::UiTexture::FromRgba(job.Width(), job.Height(), std::move(job.Pixels()));
  if (!texture) {
    Fail("PDF: the picture of page " + std::to_string(job.Page() + 1) + " could not be made");
    return;
  }
  // The new picture replaces the old one, whose memory goes at once.
  ReleaseTexture();
  curTex = std::move(texture);
  pictureScale = job.Scale();
  // The content size depends on the basic scale and not on the scale of this picture. A sharper
  // redraw therefore fills the same area, and neither the zoom nor the scroll position has to be
  // converted.
  const glm::vec2 nominal(PICTURE_SCALE * exactWidth, PICTURE_SCALE * exactHeight);
  if (widgets.rtScrollView->ContentSize() != nominal) {
    widgets.rtScrollView->SetContentSize(nominal);
  }
  widgets.rawImage->SetTexture(curTex);
  widgets.rawImage->SetVisible(true);
  LayoutPage();
}

void PDFDlg::ReleaseTexture() {
  widgets.rawImage->SetTexture(nullptr);
  widgets.rawImage->SetVisible(false);
  // The painter frees a picture's GPU copy in the frame after its last owner let it go.
  curTex.reset();
  pictureScale = 0.0f;
}

void PDFDlg::LayoutPage(std::optional<glm::vec2> keep) {
  if (!curTex || exactWidth <= 0.0f || exactHeight <= 0.0f) {
    return;
  }
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // The entire page: its height fills the view, or its width the screen where the height
  // would make it wider than that (a phone upright, a landscape page).
  const float fitWidth = w / static_cast<float>(pageWidth);
  const float entire = std::min((h - ctlHeight) / static_cast<float>(pageHeight), fitWidth);
  // On a screen of 1000 x 840 with a bar of 40, a page of 500 x 1000 has fitWidth 2 and entire
  // min(0.8, 2) = 0.8, so at zoom 1 it is shown whole at 400 x 800. A page of 1000 x 500 is
  // limited by its width, since 1 is less than 1.6.
  scale = entirePage ? entire * zoom : fitWidth * zoom;
  platform::PanZoomView& view = *widgets.rtScrollView;
  // While this is set, OnViewZoom ignores changes made from here. Otherwise it would take them for
  // the user's zooming and leave the entire-page mode.
  layingOut = true;
  view.SetZoomRange(std::min(entire, fitWidth * ZOOM_MIN) / PICTURE_SCALE,
                    fitWidth * ZOOM_MAX / PICTURE_SCALE);
  // The view's zoom is relative to the basic scale at which the content is sized, hence the
  // division. Without a point to keep, the middle of the view stays in place.
  view.SetZoomAround(scale / PICTURE_SCALE, keep.value_or(view.Rect().Center()));
  layingOut = false;
  zoomChangedAt = Loop().GetClock().UnscaledTime();
}

void PDFDlg::OnViewZoom(float viewZoom) {
  if (layingOut || pageWidth <= 0 || width <= 0) {
    return;
  }
  scale = viewZoom * PICTURE_SCALE;
  // Zooming in the view itself ends the entire-page mode, because from here on zoom is measured
  // against the page width.
  if (entirePage) {
    entirePage = false;
    if (widgets.toggle) {
      widgets.toggle->SetIsOn(false);
    }
    if (widgets.slider) {
      widgets.slider->SetVisible(true);
    }
  }
  // At a width of 1000 and a page 500 wide, fitting the width means scale 2, so a scale of 3 is
  // stored as zoom 1.5.
  zoom = std::clamp(scale / (static_cast<float>(width) / static_cast<float>(pageWidth)), ZOOM_MIN,
                    ZOOM_MAX);
  if (widgets.slider) {
    // Without this flag the slider's handler would lay the page out again around the middle of the
    // view and lose the point the user is zooming at.
    settingSlider = true;
    widgets.slider->SetValue(zoom);
    settingSlider = false;
  }
  zoomChangedAt = Loop().GetClock().UnscaledTime();
}

void PDFDlg::ChangeZoom() {
  entirePage = !entirePage;
  LayoutPage();
  if (entirePage) {
    // The entire page is shown at factor 1, so a zoom left over from the other mode is dropped and
    // the layout repeated. The slider's own handler may also lay out here, with the same value.
    zoom = 1.0f;
    if (widgets.slider) {
      widgets.slider->SetValue(1.0f);
    }
    LayoutPage();
  }
  // Either way the page starts at its top left.
  widgets.rtScrollView->SetOffset({0.0f, 0.0f});
  if (widgets.slider) {
    widgets.slider->SetVisible(!entirePage);
  }
  if (widgets.toggle && widgets.toggle->IsOn() != entirePage) {
    widgets.toggle->SetIsOn(entirePage);
  }
}

void PDFDlg::FitWidth() {
  if (entirePage) {
    // This switches the mode through ChangeZoom, so the toggle and the slider's visibility follow.
    ChangeZoom();
  }
  // Factor 1 outside the entire-page mode makes the page as wide as the screen.
  SetZoom(1.0f, std::nullopt);
  widgets.rtScrollView->SetOffset({0.0f, 0.0f});
}

void PDFDlg::OnZoomChange(float value) {
  zoom = value;
  LayoutPage();
}

void PDFDlg::SetZoom(float value, std::optional<glm::vec2> keep) {
  // The value is limited before it reaches the slider, so the slider and zoom hold the same
  // number.
  zoom = std::clamp(value, ZOOM_MIN, ZOOM_MAX);
  if (widgets.slider) {
    settingSlider = true;
    widgets.slider->SetValue(zoom);
    settingSlider = false;
  }
  LayoutPage(keep);
}

void PDFDlg::Update() {
  // A hidden or fully transparent viewer does no drawing work.
  if (widgets.cgSelf->EffectiveAlpha() <= 0.0f || !widgets.cgSelf->EffectiveVisible()) {
    return;
  }
  UpdateSharpness();
}

float PDFDlg::WantedPictureScale() const {
  // The picture is asked for at no less than the basic scale, even when the page is shown smaller.
  // FitScale then has the last word, so the renderer's limits may give less than the zoom asks
  // for.
  const platform::PdfRenderer::Fit fit = platform::PdfRenderer::FitScale(
      renderer->Limits(), exactWidth, exactHeight, std::max(PICTURE_SCALE, scale));
  return fit.scale;
}

void PDFDlg::UpdateSharpness() {
  if (rescaleJob && rescaleJob->Ready()) {
    // Moving the job out empties the slot, so another redraw can start even if this result is
    // discarded.
    const auto job = std::move(rescaleJob);
    // A result is used only if it belongs to the page now current.
    if (job->Error().empty() && job->Page() == curPage && document) {
      Show(*job);
    }
  }
  if (!curTex || pageJob || !document || state != State::Shown) {
    return;
  }
  // LayoutPage and OnViewZoom restart this delay, so continuous zooming does not set off a drawing
  // for each step.
  if (Loop().GetClock().UnscaledTime() - zoomChangedAt < RESCALE_DELAY) {
    return;
  }
  const float wanted = WantedPictureScale();
  // Sharper when the page is shown larger than its picture; smaller when the picture holds
  // far more than the screen shows.
  const bool blurred = wanted > pictureScale * 1.05f;
  // The two limits leave a wide band in which the picture is kept. At picture scale 4, a redraw
  // starts when more than 4.2 or less than 2 is wanted.
  const bool oversized = pictureScale > 2.0f * wanted;
  if (!blurred && !oversized) {
    if (rescaleJob) {
      // The zoom has come back to what the present picture serves well, so the pending redraw is
      // no longer needed.
      rescaleJob->Cancel();
      rescaleJob.reset();
    }
    return;
  }
  if (rescaleJob) {
    return;  // on its way; a later zoom waits for it
  }
  rescaleJob = renderer->Render(document, curPage, wanted);
}

void PDFDlg::OnHide() {
  ChangeCanvasGroup(widgets.cgSelf, false);
  ChangeCanvasGroup(widgets.cgOther, true);
  // Resetting after the switch frees the picture and the document and outdates pending work, so a
  // late result cannot appear in the closed viewer.
  ShowInit();
}

}  // namespace sparescope::documents
