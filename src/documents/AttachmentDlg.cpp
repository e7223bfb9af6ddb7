/*
 * Builds and runs a list of document rows in which an index ties everything together: entry N of
 * buttons, entry N of fileNames and the row named with N belong to the same document. PopulateList
 * refills both vectors, OnSelect reads the index back from the clicked row's name, and OnShow uses
 * it to pick the path to download. CalculateLayout has to run before PopulateList, because the
 * rows take their height and font size from the values it stores.
 */
#include "documents/AttachmentDlg.h"

#include "core/GLB.h"
#include "platform/log/Log.h"
#include "platform/ui/UiTypes.h"
#include "screen/ScreenInfo.h"

#include <charconv>

namespace sparescope::documents {

namespace {

const platform::Color ENABLED{1.0f, 1.0f, 1.0f, 1.0f};
const platform::Color DISABLED{0.55f, 0.57f, 0.60f, 1.0f};
constexpr std::string_view ROW_PREFIX = "documents/row/";

// The row's number: the digits after the last "/" of its name; -1 when there are none.
int RowNumber(const std::string& name) {
  // Without a slash the whole name is parsed. "documents/row/12" gives 12, while "documents/row/"
  // and "documents/row/12a" give -1.
  const std::size_t slash = name.rfind('/');
  const std::string_view digits =
      std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1);
  int number = -1;
  const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // The end pointer check rejects trailing characters, which from_chars would otherwise leave
  // unread while reporting success.
  return result.ec == std::errc() && result.ptr == digits.data() + digits.size() ? number : -1;
}

}  // namespace

const platform::Color AttachmentDlg::ROW{1.0f, 1.0f, 1.0f, 1.0f};
const platform::Color AttachmentDlg::CHOSEN{0.80f, 0.87f, 0.98f, 1.0f};

AttachmentDlg::AttachmentDlg(AttachmentDlgServices services, AttachmentDlgWidgets widgets)
    : services(services), widgets(std::move(widgets)) {
  // The parameter has been moved from by now, so the member must be named through this. The
  // handler captures this, so the dialog has to stay at its address while the button can be
  // clicked.
  if (this->widgets.viewBtn) {
    this->widgets.viewBtn->SetClickHandler([this](platform::Button&) { OnShow(); });
  }
  SetViewUsable(false);
}

void AttachmentDlg::SetViewUsable(bool usable) {
  if (widgets.viewBtn) {
    widgets.viewBtn->SetInteractable(usable);
    widgets.viewBtn->TextLabel().SetColor(usable ? ENABLED : DISABLED);
  }
}

void AttachmentDlg::CalculateLayout() {
  ctlHeight = screen::ScreenInfo::GetCtlHeight();
  fontSize = screen::ScreenInfo::GetFontSize();
  const glm::ivec2 size = screen::ScreenInfo::GetPixelSize();
  width = size.x;
  height = size.y;
  const float h = ctlHeight;
  const float w = static_cast<float>(width);
  const float f = static_cast<float>(fontSize);
  for (platform::Button* button : {widgets.viewBtn, widgets.rtBack}) {
    if (button) {
      button->TextLabel().SetFontSize(f);
    }
  }
  if (widgets.rtButtonBar) {
    widgets.rtButtonBar->SetLayout(
        platform::RectLayout::Fixed({0.5f, 0.0f}, {0.0f, 0.5f * h}, {w, h}));
    widgets.rtButtonBar->SetPivot({0.5f, 0.5f});
  }
  // View and Back side by side, 5h wide, centred on 3h and 8h from the bar's left edge.
  const auto place = [h](platform::Widget* button, float x) {
    if (button) {
      button->SetLayout(platform::RectLayout::Fixed({0.0f, 0.5f}, {x, 0.0f}, {4.9f * h, 0.8f * h}));
      button->SetPivot({0.5f, 0.5f});
    }
  };
  // With h = 40 each button is 196 wide: View spans 22 to 218 and Back 222 to 418, which leaves a
  // gap of 4.
  place(widgets.viewBtn, 3.0f * h);
  place(widgets.rtBack, 8.0f * h);
  if (widgets.rtScrollView) {
    // With a height of 800 and h = 40 the list is 760 high and its centre lies 380 below the top
    // edge, so it ends where the bar begins.
    widgets.rtScrollView->SetLayout(
        platform::RectLayout::Fixed({0.5f, 1.0f}, {0.0f, -0.5f * (static_cast<float>(height) - h)},
                                    {w, static_cast<float>(height) - h}));
    widgets.rtScrollView->SetPivot({0.5f, 0.5f});
  }
  if (widgets.glg) {
    widgets.glg->SetCellSize({w, h});
  }
}

void AttachmentDlg::Show() {
  screen::ScreenInfo::Init();
  CalculateLayout();
}

void AttachmentDlg::PopulateList(const std::string& docPath,
                                 const std::vector<CadDocument>& attachments) {
  SetViewUsable(false);
  selectedId = -1;
  // The vector holds plain pointers and the grid holds the rows, so a row may be gone once it is
  // removed. The handler is cleared first, and the pointers are dropped right after the loop.
  for (platform::Button* row : buttons) {
    row->SetClickHandler(nullptr);
    if (platform::Widget* parent = row->Parent()) {
      parent->RemoveChild(*row);
    }
  }
  buttons.clear();
  fileNames.clear();
  if (widgets.rtScrollView) {
    widgets.rtScrollView->SetContentHeight(ctlHeight * static_cast<float>(attachments.size()));
    widgets.rtScrollView->SetScrollBarValue(1.0f);
  }
  // Without a grid or a template the dialog stays empty but consistent: both vectors are cleared
  // and nothing is chosen.
  if (!widgets.glg || !widgets.buttonTemplate) {
    return;
  }
  buttons.reserve(attachments.size());
  for (std::size_t i = 0; i < attachments.size(); ++i) {
    const CadDocument& document = attachments[i];
    std::shared_ptr<platform::Button> row = widgets.buttonTemplate();
    // The number in the name is what OnSelect parses, so it must equal the index in fileNames and
    // buttons.
    row->SetName(std::string(ROW_PREFIX) + std::to_string(i));
    row->SetAutomationName(row->Name());
    row->SetText(document.orderNumber + " " + document.drawingFile);
    row->TextLabel().SetFontSize(static_cast<float>(fontSize));
    row->SetBackground(ROW);
    fileNames.push_back(core::GLB::CombinePath(docPath, document.drawingFile));
    // The reference is taken before the move, which leaves row null.
    platform::Button& added = *row;
    widgets.glg->AddChild(std::move(row));
    added.SetClickHandler([this](platform::Button& clicked) { OnSelect(clicked); });
    buttons.push_back(&added);
  }
}

void AttachmentDlg::OnSelect(platform::Button& btn) {
  const int number = RowNumber(btn.Name());
  if (number < 0 || static_cast<std::size_t>(number) >= fileNames.size()) {
    platform::Log::Warning("AttachmentDlg: no document for the row " + btn.Name());
    return;
  }
  // The old row gets its plain colour before the new one is marked. In the reverse order, a second
  // click on the chosen row would leave it looking unchosen.
  if (selectedId >= 0 && static_cast<std::size_t>(selectedId) < buttons.size()) {
    buttons[static_cast<std::size_t>(selectedId)]->SetBackground(ROW);
  }
  selectedId = number;
  btn.SetBackground(CHOSEN);
  SetViewUsable(true);
}

void AttachmentDlg::OnShow() {
  if (selectedId < 0 || static_cast<std::size_t>(selectedId) >= fileNames.size()) {
    return;
  }
  ChangeCanvasGroup(widgets.cgSelf, false);
  ChangeCanvasGroup(widgets.cgOther, true);
  // Stopping comes before queuing, otherwise it would drop the document just requested.
  services.downloadManager.StopDownload();
  services.downloadManager.DownloadFile(&services.pdfNode, "OnPDFDownload",
                                        fileNames[static_cast<std::size_t>(selectedId)], true,
                                        net::FileKind::Document);
  services.bus.Send(&services.pdfNode, "ShowInit");
}

void AttachmentDlg::ChangeCanvasGroup(platform::Widget* cg, bool value) {
  if (cg) {
    cg->ShowGroup(value);
  }
}

}  // namespace sparescope::documents
