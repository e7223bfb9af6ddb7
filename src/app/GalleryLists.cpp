/*
 * Fills empty cards with sample widgets: a long virtual list, an editable table, a group of
 * choices and a zoomable drawing sheet. Each builder styles the card it is given, adds its widgets
 * and returns the size its layout was computed for, in multiples of the control height h; f is the
 * font size. The builders do not depend on each other and can run in any order. Their callbacks
 * run after the builder has returned, so they capture values, shared data or pointers to widgets
 * of the same card, not references to locals.
 */
#include "app/GalleryLists.h"

#include "app/ScreenStyle.h"
#include "screen/ScreenInfo.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace sparescope::app {

using platform::Color;
using platform::HorizontalAlign;
using platform::Label;
using platform::RectLayout;
using platform::Widget;

namespace {

const char* Text(bool german, const char* english, const char* germanText) {
  return german ? germanText : english;
}

// The card's width: up to 14 control heights, never wider than the screen allows.
float CardWidth(float h) {
  const float screenWidth = static_cast<float>(screen::ScreenInfo::GetPixelSize().x);
  // With h = 48 a 1280 pixel wide screen gives min(672, 1232) = 672; one 480 wide gives 432, half
  // a control height free on each side if centred.
  return std::min(14.0f * h, screenWidth - h);
}

}  // namespace

glm::vec2 BuildGalleryList(Widget& card, float h, float f, bool german) {
  const float width = CardWidth(h);
  const float pad = 0.3f * h;
  card.SetBackground(CARD);
  card.SetCornerRadius(0.3f * h);
  auto& list = card.Add<platform::VirtualList>("GalleryList");
  list.SetLayout(RectLayout::Stretch(pad, pad, pad, pad));
  list.SetBackground(FIELD);
  list.SetCellHeight(h);
  list.SetAutomationName("gallery/list/rows");
  const std::string part = Text(german, "Part ", "Teil ");
  // The factory makes rows without content; the binder fills them by index. The label must stay
  // the row's first child, because the binder reaches it as Child(0).
  list.SetCellFactory([h, f] {
    auto row = std::make_shared<platform::Button>("Row");
    row->SetBackground(CARD);
    auto& number = row->Add<Label>("Number");
    number.SetLayout(RectLayout::Stretch(0.3f * h, 0, 0, 0));
    number.SetFontSize(f);
    number.SetColor(INK);
    number.Style().ellipsis = true;
    return row;
  });
  // Sets both colour and text on each call, so nothing remains from an index the row showed
  // before. Index 4999 is odd, gets the tinted background and reads "Part 5000 / 10000".
  list.SetCellBinder([part](Widget& row, std::size_t index) {
    row.SetBackground(index % 2 == 0 ? CARD : Color(0.96f, 0.97f, 0.98f, 1.0f));
    row.Child(0).As<Label>()->SetText(part + std::to_string(index + 1) + " / 10000");
  });
  // The count comes before the scroll, so that item 4999 exists when it is asked for.
  list.SetItemCount(10000);
  list.ScrollToItem(4999);
  // Five rows of height h fit between the paddings.
  return {width, 5.0f * h + 2 * pad};
}

glm::vec2 BuildGalleryTable(Widget& card, float h, float f, bool german) {
  const float width = CardWidth(h);
  const float pad = 0.3f * h;
  card.SetBackground(CARD);
  card.SetCornerRadius(0.3f * h);
  struct Line {
    std::string number;
    std::string name;
    int amount;
  };
  // The source callbacks share ownership of these lines, so the data lives as long as any of them
  // and edits by one are seen by the others.
  auto lines = std::make_shared<std::vector<Line>>(std::vector<Line>{
      {"A-1001", Text(german, "Spur gear Z=42", "Stirnrad Z=42"), 2},
      {"A-1002", Text(german, "Shaft seal", "Wellendichtring"), 1},
      {"B-2040", Text(german, "Grooved ball bearing 6204", "Rillenkugellager 6204"), 4},
      {"C-0007", Text(german, "Hexagon socket screw M8x30", "Zylinderschraube M8x30"), 12},
      {"C-0010", Text(german, "Washer", "Unterlegscheibe"), 12},
      {"D-3300", Text(german, "Gearbox housing", "Getriebegehäuse"), 1}});
  auto& table = card.Add<platform::Table>("GalleryTable");
  table.SetLayout(RectLayout::Stretch(pad, pad, pad, pad));
  table.SetRowHeight(h);
  table.SetFontSize(f);
  table.SetAmountRange(1, 999);
  table.SetAutomationName("gallery/table/rows");
  table.SetColumns({{Text(german, "Number", "Nummer"), platform::TableCellKind::Text, 0, 3.0f * h},
                    {Text(german, "Name", "Bezeichnung"), platform::TableCellKind::Text, 1},
                    {Text(german, "Amount", "Menge"), platform::TableCellKind::Amount, 0, 3.6f * h,
                     HorizontalAlign::Center},
                    {"", platform::TableCellKind::Remove, 0, h}});
  platform::TableSource source;
  source.rowCount = [lines] { return lines->size(); };
  // Column 0 gives the number and any other the name; the amount has its own callback.
  source.text = [lines](std::size_t row, std::size_t column) {
    return column == 0 ? (*lines)[row].number : (*lines)[row].name;
  };
  source.amount = [lines](std::size_t row) { return (*lines)[row].amount; };
  source.setAmount = [lines](std::size_t row, int amount) { (*lines)[row].amount = amount; };
  platform::Table* tablePtr = &table;
  // The row must be a valid index. Erasing moves later lines up by one, so the table is refreshed
  // at once to match the new count and indices.
  source.remove = [lines, tablePtr](std::size_t row) {
    lines->erase(lines->begin() + static_cast<std::ptrdiff_t>(row));
    tablePtr->Refresh();
  };
  table.SetSource(std::move(source));
  table.SetHighlightedRow(2);
  return {width, 6.0f * h + 2 * pad};
}

glm::vec2 BuildGalleryChoices(Widget& card, float h, float f, bool german) {
  const float width = std::min(CardWidth(h), 9.0f * h);
  const float pad = 0.4f * h;
  card.SetBackground(CARD);
  card.SetCornerRadius(0.3f * h);
  auto& radios = card.Add<platform::RadioGroup>("GalleryRadio");
  radios.SetItemHeight(h);
  radios.SetFontSize(f);
  radios.SetOptions({Text(german, "Solid", "Volumen"), Text(german, "Transparent", "Transparent"),
                     Text(german, "Wireframe", "Drahtgitter")});
  radios.SetValue(1);
  // Offsets run down from the top edge, so y is negative. With h = 50, pad is 20: the three
  // options span 20 to 170, the boxes start at 180 and 230, and the last ends at 280, which leaves
  // 20 of the returned height of 300.
  radios.SetLayout(RectLayout::Fixed({0, 1}, {pad, -pad}, {width - 2 * pad, 3.0f * h}));
  // Needs the options set first, since it counts and names the children made for them.
  for (std::size_t i = 0; i < radios.OptionCount(); ++i) {
    radios.Child(i).SetAutomationName("gallery/choices/mode-" + std::to_string(i));
  }
  const char* checks[][2] = {{"Show frame rate", "Bildrate anzeigen"},
                             {"Mesh colliders", "Netz-Kollision"}};
  for (int i = 0; i < 2; ++i) {
    auto& box = card.Add<platform::Toggle>("GalleryCheck" + std::to_string(i),
                                           Text(german, checks[i][0], checks[i][1]));
    box.SetLayout(RectLayout::Fixed({0, 1}, {pad, -pad - (3.2f + static_cast<float>(i)) * h},
                                    {width - 2 * pad, h}));
    box.TextLabel().SetFontSize(f);
    box.SetIsOn(i == 0);
    box.SetAutomationName("gallery/choices/check-" + std::to_string(i));
  }
  return {width, 5.2f * h + 2 * pad};
}

glm::vec2 BuildGalleryPanZoom(Widget& card, float h, float, bool) {
  const float width = CardWidth(h);
  const float pad = 0.3f * h;
  card.SetBackground(CARD);
  card.SetCornerRadius(0.3f * h);
  auto& view = card.Add<platform::PanZoomView>("GalleryPage");
  // The 1.3 h margin clears the slider, which covers 0.3 h to 1.1 h above the card's bottom edge.
  view.SetLayout(RectLayout::Stretch(pad, 1.3f * h, pad, pad));
  view.SetBackground(FIELD);
  view.SetAutomationName("gallery/pan-zoom/view");
  // A drawing sheet: a grid with a frame and a title block.
  constexpr int SHEET_W = 420;
  constexpr int SHEET_H = 297;
  auto sheet = platform::UiTexture::Generate(SHEET_W, SHEET_H, [](int x, int y) {
    const bool frame = x < 6 || y < 6 || x >= SHEET_W - 6 || y >= SHEET_H - 6;
    // Draws only the block's lines, at x = 300, 330, 360, 390 and y = 240, 260, 280; frame and
    // block win over the grid where they meet.
    const bool block = x > SHEET_W - 150 && y > SHEET_H - 60 && (x % 30 == 0 || y % 20 == 0);
    const bool grid = x % 21 == 0 || y % 21 == 0;
    if (frame || block) {
      return Color(0.12f, 0.14f, 0.19f, 1.0f);
    }
    return grid ? Color(0.75f, 0.82f, 0.92f, 1.0f) : Color(1.0f, 1.0f, 1.0f, 1.0f);
  });
  auto& picture = view.Content().Add<platform::Image>("Sheet", sheet);
  picture.SetLayout(RectLayout::Stretch());
  view.SetContentSize({4.0f * SHEET_W, 4.0f * SHEET_H});
  view.SetZoomRange(0.1f, 4.0f);
  auto& slider = card.Add<platform::Slider>("GalleryZoom");
  slider.SetLayout(RectLayout::Fixed({0, 0}, {pad, pad}, {width - 2 * pad, 0.8f * h}));
  slider.SetPivot({0, 0});
  // Same range as the view's zoom, so each zoom has a slider position.
  slider.SetRange(0.1f, 4.0f);
  slider.SetAutomationName("gallery/pan-zoom/zoom");
  platform::PanZoomView* viewPtr = &view;
  platform::Slider* sliderPtr = &slider;
  // The two handlers keep slider and view in step whichever one the user moves; the exchange ends
  // once a setter reports no further change.
  slider.OnValueChanged().Add([viewPtr](float zoom) { viewPtr->SetZoom(zoom); });
  view.OnZoomChanged().Add([sliderPtr](float zoom) { sliderPtr->SetValue(zoom); });
  return {width, 7.0f * h};
}

}  // namespace sparescope::app
