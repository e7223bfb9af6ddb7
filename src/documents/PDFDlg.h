#pragma once
// The PDF viewer: a full-screen dialog showing one page of a document at a time, with
// Previous and Next, the page counter ("3/12"), the entire-page switch, a fit-width button and
// the zoom slider, over the UI toolkit's pan-and-zoom view of the page (drag to pan, the wheel
// zooms around the pointer, two fingers pinch, a double click or double tap toggles between
// fit width and the picture's own size). The view's content is the picture's nominal size
// (twice the page's in points), so its zoom 1 is one picture pixel a screen pixel; a gesture
// on the view leaves the entire-page mode and moves the slider with it.
//
// The document list queues the document's download naming this dialog's node and
// "OnPDFDownload", and sends "ShowInit" to reset it. Opening the document and drawing pages
// run on the PDF renderer's worker thread (platform::PdfRenderer), so the frame never waits
// for MuPDF: the spinner turns until the page is there. Pages are drawn at twice their size;
// a zoom past that draws the page again at the new scale in the background and shows the old
// picture scaled meanwhile. Only one page picture exists at a time: it is released before the
// next page is drawn and when the dialog closes.
//
// A failed download, a document MuPDF cannot open and a page it cannot draw show PDF_ERROR
// ("Could not load PDF document") in the timed message for 3 seconds; the dialog stays open.

#include "net/WebData.h"
#include "platform/frame/Component.h"
#include "platform/message/MessageBus.h"
#include "platform/message/Receiver.h"
#include "platform/pdf/PdfRenderer.h"
#include "platform/scene/Node.h"
#include "platform/tasks/Task.h"
#include "platform/tasks/TaskScheduler.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Inputs.h"
#include "platform/ui/Label.h"
#include "platform/ui/PanZoomView.h"

#include <memory>
#include <string>

namespace sparescope::ui {
class TimedMessage;
}

namespace sparescope::documents {

// The widgets the screen definition makes; each may be null except cgSelf, rtScrollView and
// rawImage.
struct PdfDlgWidgets {
  platform::Widget* cgSelf = nullptr;   // this dialog's group
  platform::Widget* cgOther = nullptr;  // shown again when the dialog closes (the list)
  ui::TimedMessage* message = nullptr;
  platform::Widget* rtWindow = nullptr;
  platform::PanZoomView* rtScrollView = nullptr;  // the page's pan-and-zoom view
  platform::Image* rawImage = nullptr;            // the page picture, inside the view's content
  platform::Widget* rtButtonBar = nullptr;
  platform::Button* prevBtn = nullptr;
  platform::Button* nextBtn = nullptr;
  platform::Button* backBtn = nullptr;
  platform::Toggle* toggle = nullptr;        // entire page
  platform::Button* fitWidthBtn = nullptr;   // fit width at zoom 1
  platform::Label* txtLabel = nullptr;       // the page counter
  platform::Slider* slider = nullptr;        // the zoom
  platform::Widget* spinnerGroup = nullptr;  // shown while a page is on its way
};

struct PdfDlgServices {
  platform::MessageBus& bus;
  // The dialog's node: "OnPDFDownload" and "ShowInit" arrive there.
  const platform::Node& node;
};

class PDFDlg final : public platform::Component {
 public:
  // The zoom slider's range, factors of the fitted size.
  static constexpr float ZOOM_MIN = 0.5f;
  static constexpr float ZOOM_MAX = 4.0f;
  // Pages are drawn at this many pixels per point at least.
  static constexpr float PICTURE_SCALE = 2.0f;

  enum class State { Empty, Loading, Shown, Failed };

  PDFDlg(PdfDlgServices services, PdfDlgWidgets widgets,
         platform::PdfLimits limits = platform::PdfLimits());
  ~PDFDlg() override;

  std::string_view Name() const override { return "PDFDlg"; }
  void Awake() override;
  void Update() override;
  void OnDestroy() override;

  // LNG and ScreenInfo read again, then CalculateLayout().
  void SetUp();
  void CalculateLayout();
  // Show-time initialisation: no document, page or picture; Previous and Next disabled; an
  // empty counter. Work on its way for the old document is dropped.
  void ShowInit();
  // The download's result: opens the document and shows page startPage.
  void OnPDFDownload(const net::WebData& wd);
  void NextPage();
  void PreviousPage();
  // The entire-page switch: inverts entirePage; on, the zoom goes back to 1.
  void ChangeZoom();
  // Fit width at zoom 1.
  void FitWidth();
  void OnZoomChange(float value);
  // Sizes and places the picture for entirePage, zoom and the screen; keep is the view point
  // that stays over the same spot of the page (the view's centre when none).
  void LayoutPage(std::optional<glm::vec2> keep = std::nullopt);
  void ReleaseTexture();
  // Back: hides this dialog, shows cgOther, drops document, page and picture.
  void OnHide();
  static void ChangeCanvasGroup(platform::Widget* cg, bool value);

  // Where the page goes when a document arrives (from 0; 0 at creation).
  int startPage = 0;

  // State, for the screen and tests.
  State GetState() const { return state; }
  const std::string& LastError() const { return lastError; }
  bool Busy() const { return pageJob || openJob || rescaleJob; }
  int PageCount() const { return pageCount; }
  int CurPage() const { return curPage; }
  int PageWidth() const { return pageWidth; }
  int PageHeight() const { return pageHeight; }
  bool EntirePage() const { return entirePage; }
  float Zoom() const { return zoom; }
  float Scale() const { return scale; }
  // Pixels per point of the picture shown now; 0 without one.
  float PictureScale() const { return pictureScale; }
  const std::shared_ptr<platform::UiTexture>& Picture() const { return curTex; }

  platform::Receiver receiver;

 private:
  platform::Task OpenDocument(std::vector<std::uint8_t> bytes, int generation);
  platform::Task RenderPage(int generation);
  void StartRenderPage();
  void UpdateButtons();
  void Fail(const std::string& logLine);
  void SetZoom(float value, std::optional<glm::vec2> keep);
  // The view's own zoom (wheel, pinch, double click) changed.
  void OnViewZoom(float viewZoom);
  void UpdateSharpness();
  float WantedPictureScale() const;
  void Show(platform::PdfRenderJob& job);

  PdfDlgServices services;
  PdfDlgWidgets widgets;
  std::unique_ptr<platform::PdfRenderer> renderer;
  std::unique_ptr<platform::TaskOwner> tasks;

  float ctlHeight = 32.0f;
  int fontSize = 16;
  int width = 0;
  int height = 0;

  std::shared_ptr<platform::PdfDocument> document;
  int pageCount = 0;
  int pageWidth = 0;
  int pageHeight = 0;
  float exactWidth = 0.0f;
  float exactHeight = 0.0f;
  std::shared_ptr<platform::UiTexture> curTex;
  float pictureScale = 0.0f;
  int curPage = -1;
  int wantedPage = 0;
  bool entirePage = true;
  float zoom = 1.0f;
  float scale = 1.0f;

  State state = State::Empty;
  std::string lastError;
  // Grows with every reset and page request: work begun for an older one is dropped.
  int generation = 0;
  std::shared_ptr<platform::PdfOpenJob> openJob;
  std::shared_ptr<platform::PdfRenderJob> pageJob;
  std::shared_ptr<platform::PdfRenderJob> rescaleJob;
  double zoomChangedAt = -1.0;
  // The view's zoom is being set from here: its change event is ours.
  bool layingOut = false;
  // The slider is being set from code: its change handler leaves the layout alone.
  bool settingSlider = false;
};

}  // namespace sparescope::documents
