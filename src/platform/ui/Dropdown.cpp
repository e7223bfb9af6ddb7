/*
 * Shows the chosen option and computes the geometry of the open list, with y growing upwards. A
 * click only asks the Ui to open the list; PlaceList then picks side and height, and ListRect,
 * ItemRect, OptionAt and the thumb derive from those and listScroll. PlaceList has to run before
 * scrolling or hit testing relies on the shown height. The list is painted by PaintList,
 * separately from the control's own Paint.
 */
#include "platform/ui/Dropdown.h"

#include "platform/ui/Icons.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiPaint.h"

#include <algorithm>
#include <cmath>

namespace sparescope::platform {

Dropdown::Dropdown(std::string name) : Widget(std::move(name), WidgetKind::Dropdown) {
  SetBackground(theme::FIELD);
  SetCornerRadius(5.0f);
}

void Dropdown::SetOptions(std::vector<std::string> values) {
  // The value may change here without a call to the change handlers. Going from five options with
  // value 4 to three sets it to 0 silently, so a caller that depends on the value must read it
  // again.
  options = std::move(values);
  if (options.empty()) {
    value = -1;
  } else if (value < 0 || value >= static_cast<int>(options.size())) {
    value = 0;
  }
}

void Dropdown::SetValue(int index) {
  if (index < -1 || index >= static_cast<int>(options.size()) || index == value) {
    return;
  }
  // Stored before the handlers run, so that a handler asking for Value() gets the new one.
  value = index;
  onValueChanged.Invoke(value);
}

std::string Dropdown::CaptionText() const {
  return value >= 0 && value < static_cast<int>(options.size()) ? options[value] : std::string();
}

UiRect Dropdown::ListRect() const {
  // Until PlaceList has set a height, the full height stands in.
  const float height = listHeight > 0.0f ? listHeight : FullListHeight();
  const UiRect& r = Rect();
  return openUpwards ? UiRect{r.x, r.Top(), r.width, height}
                     : UiRect{r.x, r.y - height, r.width, height};
}

UiRect Dropdown::ItemRect(std::size_t index) const {
  const UiRect list = ListRect();
  const float h = ItemHeight();
  // The y is the option's bottom edge, hence index + 1. With the list's top at 300, options 30
  // high and scroll 15, option 2 starts at 300 - 90 + 15 = 225 and ends at 255.
  return {list.x, list.Top() - static_cast<float>(index + 1) * h + listScroll, list.width, h};
}

int Dropdown::OptionAt(glm::vec2 point) const {
  const UiRect list = ListRect();
  if (!list.Contains(point) || options.empty()) {
    return -1;
  }
  // The inverse of ItemRect: in the same list a point at y 230 gives (300 - 230 + 15) / 30, cut to
  // 2. The clamp keeps a point on the bottom edge from yielding an index past the last option.
  const int index = static_cast<int>((list.Top() - point.y + listScroll) / ItemHeight());
  return std::clamp(index, 0, static_cast<int>(options.size()) - 1);
}

void Dropdown::ScrollList(float pixels) {
  // The range follows the shown height, so it is 0 when the options fit and the scroll returns to
  // the top.
  const float range = std::max(0.0f, FullListHeight() - ListRect().height);
  listScroll = std::clamp(listScroll + (std::isfinite(pixels) ? pixels : 0.0f), 0.0f, range);
}

void Dropdown::ScrollToOption(std::size_t index) {
  const float h = ItemHeight();
  const float top = static_cast<float>(index) * h;
  const float view = ListRect().height;
  // Moves only as far as needed: with options 30 high, a view of 120 and scroll 0, option 5 ends
  // at 180, so the list scrolls by 60. An option already in view causes no movement.
  if (top < listScroll) {
    ScrollList(top - listScroll);
  } else if (top + h > listScroll + view) {
    ScrollList(top + h - view - listScroll);
  }
}

void Dropdown::PlaceList(float viewHeight, float pixelsPerMillimetre) {
  pixelsPerMm = pixelsPerMillimetre;
  // A margin keeps the list off the screen's edges.
  const float margin = 0.25f * ItemHeight();
  const float full = FullListHeight();
  const float below = std::max(0.0f, Rect().y - margin);
  const float above = std::max(0.0f, viewHeight - Rect().Top() - margin);
  // Goes up only if the full list does not fit below and there is more room above. A list of 300
  // with 100 below and 200 above opens upwards, and options of 30 then give it a height of 180.
  openUpwards = full > below && (full <= above || above > below);
  const float room = openUpwards ? above : below;
  // Whole options only, and at least one.
  const float fitting = std::max(1.0f, std::floor(room / ItemHeight())) * ItemHeight();
  listHeight = std::min(full, fitting);
  // Scrolling by nothing clamps the old scroll to the new range, so it must follow the side and
  // height set above.
  ScrollList(0.0f);
}

void Dropdown::PrepareFonts(UiFonts& fonts) {
  fonts.Request(FontStyle::Regular, style.fontSize);
  fonts.Request(FontStyle::Icons, style.fontSize);
}

void Dropdown::Paint(PaintContext& context) {
  const UiRect& r = Rect();
  context.FillRect(r, Background(), CornerRadius());
  context.StrokeRect(r, open ? theme::ACCENT : theme::BORDER, CornerRadius(), open ? 2.0f : 1.0f);
  const float pad = TextPadding(style);
  TextStyle shown = style;
  shown.wrap = false;
  shown.vertical = VerticalAlign::Middle;
  // A square as wide as the control is high is kept free at the right for the caret, so a long
  // caption does not run under it.
  const float arrow = r.height;
  context.DrawRuns(PlainText(CaptionText(), style.color), shown, Inset(r, pad, 0, arrow, 0));
  context.DrawGlyph(icons::CARET_DOWN, style.fontSize,
                    {r.Right() - 0.5f * arrow, r.y + 0.5f * r.height}, theme::MUTED_TEXT);
}

void Dropdown::PaintList(PaintContext& context, glm::vec2 pointer) {
  const UiRect list = ListRect();
  // Cuts off options that are only partly scrolled into the list; each push needs its matching pop
  // below.
  ImGui::PushClipRect(context.TopLeft(list), context.BottomRight(list), true);
  const float mm = pixelsPerMm;
  const float radius = std::max(2.0f, std::round(1.3f * mm));
  const UiRect shadow{list.x + 0.25f * mm, list.y - 0.8f * mm, list.width, list.height};
  context.FillRect(shadow, Color(0, 0, 0, 0.12f), radius);
  context.FillRect(list, theme::FIELD, radius);
  const float pad = TextPadding(style);
  TextStyle shown = style;
  shown.wrap = false;
  shown.vertical = VerticalAlign::Middle;
  // Visits only the options near the view. The extra 2 covers partial ones at both edges: a list
  // of 120 with options of 30 and scroll 45 touches options 1 to 5, five although only four fit.
  const auto first = static_cast<std::size_t>(listScroll / ItemHeight());
  const auto end =
      std::min(options.size(), first + static_cast<std::size_t>(list.height / ItemHeight()) + 2);
  for (std::size_t i = first; i < end; ++i) {
    const UiRect item = ItemRect(i);
    const bool chosen = static_cast<int>(i) == value;
    if (item.Contains(pointer)) {
      context.FillRect(item, theme::HOVER_ROW, 0.0f);
    }
    const Color color = chosen ? theme::ACCENT : style.color;
    context.DrawRuns(PlainText(options[i], color), shown,
                     Inset(item, pad + item.height * 0.6f, 0, pad, 0));
    if (chosen) {
      context.DrawGlyph(icons::CHECK, 0.8f * style.fontSize,
                        {item.x + pad + 0.3f * item.height, item.y + 0.5f * item.height},
                        theme::ACCENT);
    }
  }
  ImGui::PopClipRect();
  const UiRect thumb = ListScrollBarThumb();
  if (thumb.height > 0.0f) {
    context.FillRect(thumb, theme::SCROLL_BAR, 0.5f * thumb.width);
  }
  context.StrokeRect(list, theme::BORDER, radius, std::max(1.0f, std::round(0.15f * mm)));
}

UiRect Dropdown::ListScrollBarThumb() const {
  const UiRect list = ListRect();
  const float full = FullListHeight();
  if (full <= list.height) {
    return {};
  }
  const float width = LIST_BAR_WIDTH_MM * pixelsPerMm;
  // The length is the shown share, at least three bar widths and at most the list. For a list of
  // 180 out of 300 that is 108, leaving a travel of 72; scroll 60 of 120 puts the thumb 36 below
  // the top.
  const float thumb =
      std::min(list.height, std::max(3.0f * width, list.height * list.height / full));
  const float travel = list.height - thumb;
  const float range = full - list.height;
  const float y = list.Top() - thumb - travel * (range > 0.0f ? listScroll / range : 0.0f);
  return {list.Right() - 2.0f * width, y, width, thumb};
}

void Dropdown::Click(const PointerEvent& event) {
  // Without options there is nothing to choose, so the list is not opened.
  if (!options.empty()) {
    event.ui.OpenDropdown(*this);
  }
}

}  // namespace sparescope::platform
