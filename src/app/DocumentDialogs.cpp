/*
 * Builds the widget trees for the attachment list and the PDF viewer and hands back pointers to
 * the parts their controllers need. Both dialogs start from a hidden full-screen group and a bar
 * of uniformly styled buttons, then add their own content. Sizes derive from h and text sizes from
 * f. The bars, their buttons and the scrolling areas get no layout here, so they have no useful
 * place until the controller has arranged them.
 */
#include "app/DocumentDialogs.h"

#include "app/ScreenStyle.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Inputs.h"
#include "platform/ui/PanZoomView.h"

#include <algorithm>
#include <cmath>

namespace sparescope::app {

using platform::Button;
using platform::Color;
using platform::RectLayout;
using platform::Widget;

namespace {

const Color BAR{0.13f, 0.17f, 0.24f, 0.96f};
const Color BAR_BUTTON{1.0f, 1.0f, 1.0f, 0.10f};
const Color ROW_LINE{0.86f, 0.88f, 0.91f, 1.0f};

// The group starts hidden, so building a dialog changes nothing on screen until its controller
// shows it.
Widget& FullScreenGroup(Widget& parent, const char* name, const Color& background) {
  Widget& group = parent.Add<Widget>(name);
  group.SetLayout(RectLayout::Stretch());
  group.SetBackground(background);
  group.ShowGroup(false);
  return group;
}

Widget& ButtonBar(Widget& group) {
  Widget& bar = group.Add<Widget>("ButtonBar");
  bar.SetBackground(BAR);
  return bar;
}

// One string serves as widget name and automation name, so renaming a button also changes what
// replays look for.
Button& BarButton(Widget& bar, const char* name, std::string text, float f, float h) {
  Button& button = bar.Add<Button>(name, std::move(text));
  button.SetAutomationName(name);
  button.SetBackground(BAR_BUTTON);
  button.SetCornerRadius(0.15f * h);
  button.TextLabel().SetFontSize(f);
  button.TextLabel().SetColor(WHITE);
  return button;
}

}  // namespace

// The struct returned holds plain pointers into the tree below parent, which hold just as long as
// the group stays there.
documents::AttachmentDlgWidgets BuildAttachmentDialog(Widget& parent, float h, float f,
                                                      std::function<void()> onBack) {
  documents::AttachmentDlgWidgets widgets;
  Widget& group = FullScreenGroup(parent, "DocumentsPanel", PAGE);
  widgets.cgSelf = &group;
  widgets.rtWindow = &group;
  auto& list = group.Add<platform::ScrollView>("documents/list");
  list.SetAutomationName("documents/list");
  list.SetBackground(CARD);
  widgets.rtScrollView = &list;
  auto& grid = list.Content().Add<platform::GridLayout>("Rows");
  grid.SetLayout(RectLayout::Stretch());
  widgets.glg = &grid;
  Widget& bar = ButtonBar(group);
  widgets.rtButtonBar = &bar;
  widgets.viewBtn = &BarButton(bar, "documents/view", Lng("MNU_VIEW", "View"), f, h);
  // Replaces the colour BarButton has set, to mark View as the main action.
  widgets.viewBtn->SetBackground(ACCENT);
  widgets.rtBack = &BarButton(bar, "documents/back", Lng("GUI_BACK", "Back"), f, h);
  // An empty onBack is allowed; Back then does nothing.
  widgets.rtBack->SetClickHandler([onBack = std::move(onBack)](Button&) {
    if (onBack) {
      onBack();
    }
  });
  // A factory instead of a widget: each call makes a new row. h and f are captured by value
  // because it is called after this function has returned.
  widgets.buttonTemplate = [h, f] {
    auto row = std::make_shared<Button>("row");
    row->SetBackground(documents::AttachmentDlg::ROW);
    row->TextLabel().SetFontSize(f);
    row->TextLabel().SetColor(INK);
    row->TextLabel().SetAlignment(platform::HorizontalAlign::Left, platform::VerticalAlign::Middle);
    row->TextLabel().SetLayout(RectLayout::Stretch(0.4f * h, 0, 0.4f * h, 0));
    // A thin line under each row.
    Widget& line = row->Add<Widget>("Line");
    line.SetLayout(RectLayout::Fixed({0.5f, 0.0f}, {0, 0.5f}, {0, 1}));
    // Spreads the anchors along the bottom edge from left to right, so the width of 0 set above
    // means as wide as the row, with a height of 1.
    line.SetAnchors({0.0f, 0.0f}, {1.0f, 0.0f});
    line.SetBackground(ROW_LINE);
    // Lets clicks on the line reach the row button beneath it.
    line.SetBlocksInput(false);
    return row;
  };
  return widgets;
}

PdfDialogParts BuildPdfDialog(Widget& parent, float h, float f) {
  PdfDialogParts parts;
  documents::PdfDlgWidgets& widgets = parts.widgets;
  Widget& group = FullScreenGroup(parent, "PdfPanel", Color(0.36f, 0.38f, 0.42f, 1.0f));
  widgets.cgSelf = &group;
  widgets.rtWindow = &group;
  auto& view = group.Add<platform::PanZoomView>("pdf/page");
  view.SetAutomationName("pdf/page");
  widgets.rtScrollView = &view;
  auto& picture = view.Content().Add<platform::Image>("Page");
  // The picture fills the view's content, so it moves and grows with it.
  picture.SetLayout(RectLayout::Stretch());
  widgets.rawImage = &picture;

  Widget& bar = ButtonBar(group);
  widgets.rtButtonBar = &bar;
  widgets.prevBtn = &BarButton(bar, "pdf/previous", Lng("PDF_PREV", "Previous"), f, h);
  widgets.nextBtn = &BarButton(bar, "pdf/next", Lng("PDF_NEXT", "Next"), f, h);
  widgets.backBtn = &BarButton(bar, "pdf/close", Lng("GUI_BACK", "Back"), f, h);
  auto& toggle =
      bar.Add<platform::Toggle>("pdf/entire-page", Lng("PDF_ENTIRE_PAGE", "Entire page"));
  toggle.TextLabel().SetColor(WHITE);
  toggle.SetAutomationName("pdf/entire-page");
  widgets.toggle = &toggle;
  widgets.fitWidthBtn = &BarButton(bar, "pdf/fit-width", Lng("PDF_FIT_WIDTH", "Fit width"), f, h);
  auto& counter = bar.Add<platform::Label>("PageCounter", "");
  counter.SetColor(WHITE);
  counter.SetAlignment(platform::HorizontalAlign::Center, platform::VerticalAlign::Middle);
  widgets.txtLabel = &counter;
  widgets.slider = &bar.Add<platform::Slider>("pdf/zoom");
  widgets.slider->SetAutomationName("pdf/zoom");

  // The spinner: twelve spokes fading round the circle, turned by a ui::spinner.
  Widget& spinnerGroup = group.Add<Widget>("PdfSpinner");
  spinnerGroup.SetLayout(RectLayout::Stretch());
  // The group covers the whole viewer, so it must let input through to the page and the buttons
  // while the spinner shows.
  spinnerGroup.SetBlocksInput(false);
  spinnerGroup.SetVisible(false);
  // A constant, which is why the lambda below can read it without capturing it; a size known at
  // run time would need a capture.
  const int pixels = 128;
  auto spokes = platform::UiTexture::Generate(pixels, pixels, [](int x, int y) {
    constexpr float PI = 3.14159265f;
    const float c = 0.5f * static_cast<float>(pixels);
    // Pixel centres are mapped to -1..1 around the middle, with y pointing up although the rows
    // count down.
    const float dx = (static_cast<float>(x) + 0.5f - c) / c;
    const float dy = (c - static_cast<float>(y) - 0.5f) / c;
    const float radius = std::sqrt(dx * dx + dy * dy);
    // With dx first the angle is 0 at the top and grows clockwise: a point on the right (1, 0)
    // gives a quarter turn. The left half comes out negative and is shifted by a full turn.
    float angle = std::atan2(dx, dy);
    if (angle < 0.0f) {
      angle += 2.0f * PI;
    }
    const float step = 2.0f * PI / 12.0f;
    // Just left of the top this rounds to 12, which is the same spoke as 0; the fmod below treats
    // both alike.
    const float spoke = std::round(angle / step);
    // The distance from the nearest spoke's axis, measured along the arc in pixels.
    const float off = std::fabs(angle - spoke * step) * radius * c;
    // The half width is 0.045 * 128 = 5.76 pixels: full coverage up to 5.26 from the axis and none
    // from 6.26, which gives a soft edge one pixel wide.
    float coverage = std::clamp(0.045f * static_cast<float>(pixels) + 0.5f - off, 0.0f, 1.0f);
    // These two factors cut the spokes to a ring from 0.42 to 0.92 of the radius, about 27 to 59
    // pixels from the centre.
    coverage *= std::clamp((radius - 0.42f) * c + 0.5f, 0.0f, 1.0f);
    coverage *= std::clamp((0.92f - radius) * c + 0.5f, 0.0f, 1.0f);
    // Spoke 0 gets 1, spoke 11 gets 12/13 and spoke 1 gets 2/13. Dividing by 13 keeps the faintest
    // one visible.
    const float fade = 1.0f - std::fmod(12.0f - spoke, 12.0f) / 13.0f;
    return Color(1.0f, 1.0f, 1.0f, coverage * fade);
  });
  auto& spin = spinnerGroup.Add<platform::Image>("Spinner", spokes);
  // Shown at the texture's own size, so it isn't rescaled by the layout.
  spin.SetLayout(RectLayout::Fixed({0.5f, 0.5f}, {0, 0}, {pixels, pixels}));
  widgets.spinnerGroup = &spinnerGroup;
  parts.spinner = &spin;
  return parts;
}

}  // namespace sparescope::app
