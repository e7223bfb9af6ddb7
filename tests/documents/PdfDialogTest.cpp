// The PDF viewer as the screens build it (app/DocumentDialogs), driven through a frame loop with
// a manual clock and injected input on a 1920 x 1080 screen; documents arrive as the download
// manager delivers them. Pages are drawn on the renderer's worker, so real time passes between
// frames while a page is on its way.

#include "app/DocumentDialogs.h"
#include "core/LNG.h"
#include "documents/PDFDlg.h"
#include "net/WebData.h"
#include "platform/clock/Clock.h"
#include "platform/frame/FrameLoop.h"
#include "platform/log/Log.h"
#include "platform/message/MessageBus.h"
#include "platform/render/OffscreenContext.h"
#include "platform/scene/Scene.h"
#include "platform/ui/PanZoomView.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiPainter.h"
#include "screen/ScreenInfo.h"
#include "screen/ScreenPlatform.h"
#include "support/MiniPdf.h"
#include "ui/TimedMessage.h"

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

namespace sparescope::documents {
namespace {

constexpr int WIDTH = 1920;
constexpr int HEIGHT = 1080;
using State = PDFDlg::State;

class PdfDialogTest : public ::testing::Test {
 protected:
  PdfDialogTest() : screenPlatform(WIDTH, HEIGHT, 96.0f), clock(1.0 / 60.0), loop(clock) {
    platform::Log::SetStderr(false);
    screen::ScreenInfo::SetPlatform(&screenPlatform);
    screen::ScreenInfo::Reset();
    core::LNG::Init();
    ui.SetViewSize(WIDTH, HEIGHT);
    loop.GetInput().SetViewSize(WIDTH, HEIGHT);
    loop.SetSleeper([this](double seconds) { clock.Advance(seconds); });
    h = screen::ScreenInfo::GetCtlHeight();
    node = scene.CreateNode("PDFViewer");
    parts = app::BuildPdfDialog(ui.Root(), h, 16.0f);
    // The timed message, as the screens make it.
    platform::Widget& window = ui.Root().Add<platform::Widget>("TimedWindow");
    platform::Label& text = window.Add<platform::Label>("TimedText");
    auto timed = std::make_unique<ui::TimedMessage>(ui);
    timed->rtWindow = &window;
    timed->cg = &window;
    timed->txt = &text;
    message = &loop.Add<ui::TimedMessage>(ui);
    message->rtWindow = &window;
    message->cg = &window;
    message->txt = &text;
    parts.widgets.message = message;
    loop.Add<platform::UiComponent>(ui);
    pdf = &loop.Add<PDFDlg>(PdfDlgServices{bus, *node}, parts.widgets);
    parts.widgets.cgSelf->ShowGroup(true);
  }
  ~PdfDialogTest() override {
    loop.Remove(*pdf);
    screen::ScreenInfo::SetPlatform(nullptr);
    screen::ScreenInfo::ResetForTests();
    platform::Log::SetStderr(true);
  }

  void Frame(const std::vector<platform::InputEvent>& events = {}) {
    for (const platform::InputEvent& event : events) {
      loop.InjectEvent(event);
    }
    clock.Advance(clock.SecondsPerFrame());
    loop.Step();
  }
  bool RunUntilIdle(int maxFrames = 3000) {
    for (int i = 0; i < maxFrames; ++i) {
      Frame();
      if (!pdf->Busy() && pdf->GetState() != State::Loading) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  void Deliver(std::vector<std::uint8_t> bytes, std::string error = {}) {
    net::WebData wd;
    wd.SetBytes(std::move(bytes));
    wd.url = "file:///test.pdf";
    wd.error = std::move(error);
    bus.Send(node, "ShowInit");
    bus.Send(node, "OnPDFDownload", platform::Payload::Of(std::move(wd)));
  }
  void Open(const std::filesystem::path& file) {
    const auto bytes = testing::ReadBytes(file);
    ASSERT_FALSE(bytes.empty()) << "install the packages of scripts/install-deps.sh";
    Deliver(bytes);
    ASSERT_TRUE(RunUntilIdle());
    ASSERT_EQ(pdf->GetState(), State::Shown) << pdf->LastError();
  }
  // The zoom rests long enough for a sharper picture to be asked for, which then comes.
  void WaitForRescale() {
    for (int i = 0; i < 30; ++i) {
      Frame();
    }
    ASSERT_TRUE(RunUntilIdle());
  }
  // The page's size on the screen and its upper-left corner (UI coordinates).
  static glm::vec2 Shown(const platform::PanZoomView& view) {
    return view.ContentSize() * view.Zoom();
  }
  static glm::vec2 TopLeft(const platform::PanZoomView& view) {
    return {view.Rect().x + view.Offset().x, view.Rect().Top() - view.Offset().y};
  }
  std::string Counter() { return ui.Find<platform::Label>("PageCounter")->Text(); }
  bool Usable(const char* name) { return ui.Find(name)->Interactable(); }
  glm::vec2 Raw(glm::vec2 point) const {
    return platform::UiToTopLeft(point, static_cast<float>(HEIGHT));
  }

  screen::HeadlessScreen screenPlatform;
  platform::ManualClock clock;
  platform::FrameLoop loop;
  platform::Ui ui;
  platform::Scene scene;
  platform::MessageBus bus;
  platform::Node* node = nullptr;
  float h = 0.0f;
  app::PdfDialogParts parts;
  ui::TimedMessage* message = nullptr;
  PDFDlg* pdf = nullptr;
};

TEST_F(PdfDialogTest, PageCounterAndButtonsFollowThePageFromFirstToLast) {
  struct Case {
    std::filesystem::path file;
    int pages;
  };
  for (const Case& c : {Case{testing::TASN1_PDF, 36}, Case{testing::MIME_PDF, 17}}) {
    SCOPED_TRACE(c.file.string());
    pdf->startPage = 0;
    Open(c.file);
    const std::string all = "/" + std::to_string(c.pages);
    EXPECT_EQ(pdf->PageCount(), c.pages);
    EXPECT_EQ(Counter(), "1" + all);
    EXPECT_FALSE(Usable("pdf/previous"));
    EXPECT_TRUE(Usable("pdf/next"));
    pdf->NextPage();
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(Counter(), "2" + all);
    EXPECT_TRUE(Usable("pdf/previous"));
    EXPECT_TRUE(Usable("pdf/next"));

    // A document opened at its last page; Next there changes nothing.
    pdf->startPage = c.pages - 1;
    Open(c.file);
    EXPECT_EQ(Counter(), std::to_string(c.pages) + all);
    EXPECT_TRUE(Usable("pdf/previous"));
    EXPECT_FALSE(Usable("pdf/next"));
    const auto picture = pdf->Picture();
    pdf->NextPage();
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(pdf->CurPage(), c.pages - 1);
    EXPECT_EQ(pdf->Picture(), picture);
    EXPECT_FALSE(Usable("pdf/next"));
  }
}

TEST_F(PdfDialogTest, OnePageDocumentDisablesBothButtons) {
  Deliver(testing::MiniPdf(1, 595, 842));
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_EQ(Counter(), "1/1");
  EXPECT_FALSE(Usable("pdf/previous"));
  EXPECT_FALSE(Usable("pdf/next"));
}

TEST_F(PdfDialogTest, EntirePageAndFitWidthSizesAndTheZoomSlider) {
  Deliver(testing::MiniPdf(1, 595, 842));
  ASSERT_TRUE(RunUntilIdle());
  auto& view = *ui.Find<platform::PanZoomView>("pdf/page");
  auto& slider = *ui.Find<platform::Slider>("pdf/zoom");
  auto& toggle = *ui.Find<platform::Toggle>("pdf/entire-page");
  ui.RefreshLayout();
  // The picture is drawn at twice the page's size.
  EXPECT_EQ(pdf->Picture()->Width(), 1190);
  EXPECT_EQ(pdf->Picture()->Height(), 1684);

  // Entire page: the page's height fills the view above the bar, centred across.
  EXPECT_TRUE(pdf->EntirePage());
  EXPECT_TRUE(toggle.IsOn());
  EXPECT_FALSE(slider.Visible());
  const float entire = (HEIGHT - h) / 842.0f;
  EXPECT_FLOAT_EQ(pdf->Scale(), entire);
  EXPECT_NEAR(Shown(view).x, entire * 595.0f, 0.01f);
  EXPECT_NEAR(Shown(view).y, HEIGHT - h, 0.01f);
  ui.RefreshLayout();
  EXPECT_NEAR(TopLeft(view).x, 0.5f * (WIDTH - entire * 595.0f), 0.5f);

  // Fit width: the page as wide as the screen, from its top left, scrollable.
  toggle.SetIsOn(false);
  EXPECT_FALSE(pdf->EntirePage());
  EXPECT_TRUE(slider.Visible());
  EXPECT_FLOAT_EQ(pdf->Scale(), WIDTH / 595.0f);
  EXPECT_NEAR(Shown(view).y, WIDTH / 595.0f * 842.0f, 0.01f);
  ui.RefreshLayout();
  EXPECT_NEAR(TopLeft(view).x, 0.0f, 0.01f);
  EXPECT_NEAR(TopLeft(view).y, HEIGHT, 0.01f);

  // The slider's range, and its zoom on top of the fitted scale.
  EXPECT_FLOAT_EQ(slider.MinValue(), PDFDlg::ZOOM_MIN);
  EXPECT_FLOAT_EQ(slider.MaxValue(), PDFDlg::ZOOM_MAX);
  slider.SetValue(10.0f);
  EXPECT_FLOAT_EQ(pdf->Zoom(), PDFDlg::ZOOM_MAX);
  EXPECT_FLOAT_EQ(pdf->Scale(), WIDTH / 595.0f * PDFDlg::ZOOM_MAX);

  // Back to the entire page: zoom and slider return to 1.
  toggle.SetIsOn(true);
  EXPECT_FLOAT_EQ(pdf->Zoom(), 1.0f);
  EXPECT_FLOAT_EQ(slider.Value(), 1.0f);
  EXPECT_FALSE(slider.Visible());
  EXPECT_FLOAT_EQ(pdf->Scale(), entire);

  // Fit width from a zoomed page, and from the entire page.
  toggle.SetIsOn(false);
  slider.SetValue(2.0f);
  ui.Find<platform::Button>("pdf/fit-width")->InvokeClick();
  EXPECT_FLOAT_EQ(pdf->Scale(), WIDTH / 595.0f);
  toggle.SetIsOn(true);
  ui.Find<platform::Button>("pdf/fit-width")->InvokeClick();
  EXPECT_FALSE(pdf->EntirePage());
  EXPECT_FLOAT_EQ(pdf->Scale(), WIDTH / 595.0f);
}

TEST_F(PdfDialogTest, EntirePageOfAPageWiderThanTheScreenAllowsFitsItsWidth) {
  // 3000 x 1000 points: by its height it would be 3 x 1016 pixels wide on a 1920 screen.
  Deliver(testing::MiniPdf(1, 3000, 1000));
  ASSERT_TRUE(RunUntilIdle());
  ui.RefreshLayout();
  auto& view = *ui.Find<platform::PanZoomView>("pdf/page");
  EXPECT_FLOAT_EQ(pdf->Scale(), WIDTH / 3000.0f);
  EXPECT_NEAR(Shown(view).x, WIDTH, 0.01f);
  EXPECT_LE(Shown(view).y, HEIGHT - h);
}

TEST_F(PdfDialogTest, FailuresShowTheErrorAndTheNextDocumentOpens) {
  std::mt19937 random(3);
  std::vector<std::uint8_t> noise(4096);
  for (auto& byte : noise) {
    byte = static_cast<std::uint8_t>(random());
  }
  auto half = testing::ReadBytes(testing::TASN1_PDF);
  half.resize(half.size() / 2);
  struct Case {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string error;
    const char* log;
  };
  const Case cases[] = {
      {"failed download", {}, "file not found", "could not be downloaded: file not found"},
      {"random bytes", noise, "", "could not be opened"},
      {"cut in half", half, "", "could not be opened: the document has no pages"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Deliver(c.bytes, c.error);
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(pdf->GetState(), State::Failed);
    EXPECT_NE(pdf->LastError().find(c.log), std::string::npos) << pdf->LastError();
    EXPECT_TRUE(message->isActive);
    EXPECT_EQ(message->txt->Text(), "Could not load PDF document");
    EXPECT_EQ(pdf->Picture(), nullptr);
    EXPECT_FALSE(Usable("pdf/previous"));
    EXPECT_FALSE(Usable("pdf/next"));
    EXPECT_EQ(Counter(), "");
    message->Close();
    // The next document from the list opens normally.
    Deliver(testing::MiniPdf(3, 200, 100));
    ASSERT_TRUE(RunUntilIdle());
    EXPECT_EQ(pdf->GetState(), State::Shown);
    EXPECT_EQ(Counter(), "1/3");
  }
}

TEST_F(PdfDialogTest, OnePagePictureAtATimeAndItsMemoryGoesAtOnce) {
  auto context = platform::OffscreenContext::Create(platform::GlApi::DesktopCore33);
  ASSERT_TRUE(context) << "no offscreen GL context";
  platform::UiPainter painter;
  std::vector<std::uint8_t> rgba;
  Open(testing::TASN1_PDF);
  ASSERT_TRUE(painter.PaintToImage(ui, WIDTH, HEIGHT, rgba));
  const std::size_t withPage = painter.TextureCount();
  std::weak_ptr<platform::UiTexture> first = pdf->Picture();

  // The old page's picture is gone before the next one is drawn. The next one may be there
  // within the frame (the worker is quick); until it is, the spinner turns.
  pdf->NextPage();
  // (The painter draws the frame the UI built last: one is built before it paints.)
  Frame();
  EXPECT_TRUE(first.expired());
  const bool loading = pdf->GetState() == State::Loading;
  if (loading) {
    EXPECT_TRUE(ui.Find("PdfSpinner")->Visible());
    EXPECT_EQ(pdf->Picture(), nullptr);
  } else {
    EXPECT_EQ(pdf->GetState(), State::Shown);
    EXPECT_FALSE(ui.Find("PdfSpinner")->Visible());
  }
  // The old page's GPU copy is gone in that paint: the fonts' and the spinner's or the new
  // page's are left.
  ASSERT_TRUE(painter.PaintToImage(ui, WIDTH, HEIGHT, rgba));
  EXPECT_EQ(painter.TextureCount(), withPage);
  ASSERT_TRUE(RunUntilIdle());
  EXPECT_FALSE(ui.Find("PdfSpinner")->Visible());
  ASSERT_NE(pdf->Picture(), nullptr);
  // The spinner's copy stays a while once it was drawn.
  const std::size_t spinner = loading ? 1 : 0;
  ASSERT_TRUE(painter.PaintToImage(ui, WIDTH, HEIGHT, rgba));
  EXPECT_EQ(painter.TextureCount(), withPage + spinner);

  // Back: no document, no page, no picture, on the CPU and the GPU.
  std::weak_ptr<platform::UiTexture> second = pdf->Picture();
  ui.Find<platform::Button>("pdf/close")->InvokeClick();
  EXPECT_TRUE(second.expired());
  EXPECT_EQ(pdf->GetState(), State::Empty);
  Frame();
  ASSERT_TRUE(painter.PaintToImage(ui, WIDTH, HEIGHT, rgba));
  EXPECT_EQ(painter.TextureCount(), withPage - 1 + spinner);
}

TEST_F(PdfDialogTest, ZoomShowsTheOldPictureScaledThenASharperOne) {
  Open(testing::TASN1_PDF);
  ui.Find<platform::Toggle>("pdf/entire-page")->SetIsOn(false);
  const auto before = pdf->Picture();
  EXPECT_FLOAT_EQ(pdf->PictureScale(), PDFDlg::PICTURE_SCALE);
  // Fit width on this screen is 3.1 pixels a point, more than the picture's 2: a sharper one
  // follows once the zoom rests; the slider's 3 then asks for 9.4.
  ui.Find<platform::Slider>("pdf/zoom")->SetValue(3.0f);
  Frame();
  EXPECT_EQ(pdf->Picture(), before);
  WaitForRescale();
  ASSERT_NE(pdf->Picture(), before);
  const float wanted = WIDTH / 612.0f * 3.0f;
  const auto fit = platform::PdfRenderer::FitScale(platform::PdfLimits(), 612.0f, 792.0f, wanted);
  EXPECT_FLOAT_EQ(pdf->PictureScale(), fit.scale);
  EXPECT_EQ(pdf->Picture()->Width(), fit.width);
  EXPECT_LE(pdf->Picture()->Width(), platform::PdfLimits().maxSide);
  // Zoomed back out: the big picture gives way to one of twice the page's size.
  ui.Find<platform::Slider>("pdf/zoom")->SetValue(PDFDlg::ZOOM_MIN);
  WaitForRescale();
  EXPECT_FLOAT_EQ(pdf->PictureScale(), PDFDlg::PICTURE_SCALE);
}

TEST_F(PdfDialogTest, WheelDragPinchAndDoubleClickOnThePage) {
  Open(testing::TASN1_PDF);
  ui.Find<platform::Toggle>("pdf/entire-page")->SetIsOn(false);
  auto& view = *ui.Find<platform::PanZoomView>("pdf/page");
  ui.RefreshLayout();
  const float fitWidth = pdf->Scale();

  // The wheel zooms around the pointer: the page point under it stays there.
  const glm::vec2 pointer(500.0f, 700.0f);
  const auto pagePoint = [&](glm::vec2 at) {
    const glm::vec2 topLeft = TopLeft(view);
    return glm::vec2(at.x - topLeft.x, topLeft.y - at.y) / pdf->Scale();
  };
  const glm::vec2 under = pagePoint(pointer);
  const glm::vec2 raw = Raw(pointer);
  Frame({platform::MouseMoveEvent{raw.x, raw.y}, platform::MouseWheelEvent{0.0f, 2.0f}});
  ui.RefreshLayout();
  EXPECT_GT(pdf->Zoom(), 1.3f);
  EXPECT_FLOAT_EQ(ui.Find<platform::Slider>("pdf/zoom")->Value(), pdf->Zoom());
  const glm::vec2 after = pagePoint(pointer);
  EXPECT_NEAR(after.x, under.x, 0.5f);
  EXPECT_NEAR(after.y, under.y, 0.5f);

  // A drag pans with the pointer.
  const glm::vec2 offset = view.Offset();
  const glm::vec2 to = Raw(pointer + glm::vec2(-100.0f, 80.0f));
  Frame({platform::MouseButtonEvent{platform::MouseButton::Left, true, raw.x, raw.y}});
  for (int step = 1; step <= 4; ++step) {
    const glm::vec2 p = raw + (to - raw) * (static_cast<float>(step) / 4.0f);
    Frame({platform::MouseMoveEvent{p.x, p.y}});
  }
  Frame({platform::MouseButtonEvent{platform::MouseButton::Left, false, to.x, to.y}});
  EXPECT_NEAR(view.Offset().x, offset.x - 100.0f, 0.5f);
  EXPECT_NEAR(view.Offset().y, offset.y - 80.0f, 0.5f);

  // A double click: fit width, then the picture's own size, then fit width again.
  const auto doubleClick = [&] {
    for (int i = 0; i < 60; ++i) {
      Frame();  // a second apart, so each pair counts as a double click of its own
    }
    for (int i = 0; i < 2; ++i) {
      Frame({platform::MouseButtonEvent{platform::MouseButton::Left, true, raw.x, raw.y}});
      Frame({platform::MouseButtonEvent{platform::MouseButton::Left, false, raw.x, raw.y}});
    }
  };
  Frame({platform::MouseMoveEvent{raw.x, raw.y}});
  doubleClick();
  EXPECT_FLOAT_EQ(pdf->Scale(), fitWidth);
  doubleClick();
  EXPECT_FLOAT_EQ(pdf->Scale(), PDFDlg::PICTURE_SCALE);
  doubleClick();
  EXPECT_FLOAT_EQ(pdf->Scale(), fitWidth);

  // Two fingers moving apart zoom by the ratio of their distances.
  const glm::vec2 a = Raw({800.0f, 500.0f});
  const glm::vec2 b = Raw({1000.0f, 500.0f});
  Frame({platform::TouchEvent{1, platform::TouchPhase::Began, a.x, a.y},
         platform::TouchEvent{2, platform::TouchPhase::Began, b.x, b.y}});
  Frame({platform::TouchEvent{1, platform::TouchPhase::Moved, a.x - 50.0f, a.y},
         platform::TouchEvent{2, platform::TouchPhase::Moved, b.x + 50.0f, b.y}});
  EXPECT_NEAR(pdf->Zoom(), 1.5f, 1e-3f);
  Frame({platform::TouchEvent{1, platform::TouchPhase::Ended, a.x - 50.0f, a.y},
         platform::TouchEvent{2, platform::TouchPhase::Ended, b.x + 50.0f, b.y}});
}

}  // namespace
}  // namespace sparescope::documents
