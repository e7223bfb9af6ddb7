/*
 * Places and scrolls child widgets in coordinates whose y grows upwards. The scroll view stores
 * its position as a single fraction, and derives the pixel offset and the bar's thumb from it and
 * the current heights. Scrolling by pixels, dragging the bar and flinging end in
 * SetScrollBarValue, which clamps and notifies; the content itself moves when ArrangeChildren next
 * runs. The grid numbers its visible children and turns each number into a cell position, and its
 * preferred height can size a scroll view's content.
 */
#include "platform/ui/Containers.h"

#include "platform/ui/UiPaint.h"

#include <algorithm>
#include <cmath>

namespace sparescope::platform {

ScrollView::ScrollView(std::string name) : Widget(std::move(name), WidgetKind::ScrollView) {
  content = &Add<Widget>("Content");
}

float ScrollView::ContentHeight() const {
  if (!fitContent) {
    return contentHeight;
  }
  // Takes the tallest child, not the sum, so stacked rows belong in one child that reports their
  // total, such as a GridLayout. Without children the height is 0 and nothing scrolls.
  float height = 0.0f;
  for (std::size_t i = 0; i < content->ChildCount(); ++i) {
    height = std::max(height, content->Child(i).PreferredHeight());
  }
  return height;
}

float ScrollView::MaxOffset() const {
  return std::max(0.0f, ContentHeight() - Rect().height);
}

float ScrollView::ScrollOffset() const {
  // Content 1000 high in a view of 400 has a maximum offset of 600, so a value of 0.75 gives 150
  // pixels from the top.
  return (1.0f - value) * MaxOffset();
}

void ScrollView::SetScrollBarValue(float newValue) {
  // A NaN would pass through clamp and stay in value, so non-finite input goes to the top instead.
  newValue = std::isfinite(newValue) ? std::clamp(newValue, 0.0f, 1.0f) : 1.0f;
  if (newValue != value) {
    value = newValue;
    onValueChanged.Invoke(value);
  }
}

void ScrollView::ScrollBy(float pixels) {
  const float max = MaxOffset();
  // Content that fits has no range, and the division below would be by zero.
  if (max <= 0.0f) {
    return;
  }
  SetScrollBarValue(value - pixels / max);
}

void ScrollView::ScrollIntoView(float top, float height) {
  const float offset = ScrollOffset();
  const float view = Rect().height;
  float target = offset;
  // The top wins when the range is higher than the view. Otherwise, with offset 100 and view 400,
  // a range from 450 to 550 gives target 150, a move of 50.
  if (top < offset || height > view) {
    target = top;
  } else if (top + height > offset + view) {
    target = top + height - view;
  }
  StopFling();
  ScrollBy(target - offset);
}

void ScrollView::Fling(float velocity) {
  flingVelocity = std::isfinite(velocity) ? velocity : 0.0f;
}

void ScrollView::Tick(const FrameState& frame) {
  if (flingVelocity == 0.0f) {
    return;
  }
  const float dt = static_cast<float>(frame.deltaTime);
  const float before = ScrollOffset();
  ScrollBy(flingVelocity * dt);
  // Speed is reduced without its sign, then the direction is put back, so a fling cannot reverse.
  // At 1000 pixels per second and deceleration 2500, a frame of 0.016 s moves 16 pixels and leaves
  // 960.
  const float slowed = std::max(0.0f, std::abs(flingVelocity) - deceleration * dt);
  flingVelocity = std::copysign(slowed, flingVelocity);
  // At either end the content stops.
  if (dt > 0.0f && ScrollOffset() == before) {
    flingVelocity = 0.0f;
  }
}

UiRect ScrollView::ScrollBarTrack() const {
  const UiRect& r = Rect();
  if (MaxOffset() <= 0.0f || r.height <= 0.0f) {
    return {};
  }
  const float barWidth = ScrollBarWidth();
  const float margin = 0.5f * barWidth;
  return {r.Right() - barWidth - margin, r.y + margin, barWidth, r.height - 2 * margin};
}

UiRect ScrollView::ScrollBarThumb() const {
  const UiRect track = ScrollBarTrack();
  if (track.height <= 0.0f) {
    return {};
  }
  // The share of the content in view sets the length, but at least four bar widths so that it can
  // be grabbed, and never more than the track. A non-empty track implies content higher than the
  // view, so the divisor is positive.
  const float thumbHeight =
      std::max(std::min(track.height, 4.0f * track.width),
               std::min(track.height, track.height * Rect().height / ContentHeight()));
  const float thumbY = track.y + value * (track.height - thumbHeight);
  return {track.x, thumbY, track.width, thumbHeight};
}

bool ScrollView::TakesBarPress(glm::vec2 point, bool overControl) const {
  const UiRect track = ScrollBarTrack();
  if (track.height <= 0.0f || !Rect().Contains(point)) {
    return false;
  }
  // Near the thumb a wider strip; elsewhere only the track's own, so that controls at the
  // view's right edge (a row's select button) stay usable.
  const UiRect thumb = ScrollBarThumb();
  const float barWidth = ScrollBarWidth();
  const float wide = std::min(Rect().width * 0.25f, std::max(4.2f * pixelsPerMm, 2.5f * barWidth));
  const float slack = 0.5f * barWidth;
  const UiRect nearThumb{Rect().Right() - wide, thumb.y - slack, wide, thumb.height + 2 * slack};
  const UiRect strip{track.x - slack, Rect().y, Rect().Right() - track.x + slack, Rect().height};
  return (!overControl && nearThumb.Contains(point)) || strip.Contains(point);
}

void ScrollView::BeginBarDrag(float pointerY) {
  StopFling();
  const UiRect thumb = ScrollBarThumb();
  if (pointerY < thumb.y || pointerY > thumb.Top()) {
    // A press beside the thumb pages towards the pointer, then drags the thumb from there.
    ScrollBy(pointerY > thumb.Top() ? -Rect().height : Rect().height);
  }
  // Relative to the thumb's bottom: a drag after paging moves the thumb by the pointer's
  // movement instead of making it jump under the pointer.
  barGrabOffset = pointerY - ScrollBarThumb().y;
}

void ScrollView::DragBar(float pointerY) {
  const UiRect track = ScrollBarTrack();
  const UiRect thumb = ScrollBarThumb();
  const float travel = track.height - thumb.height;
  if (travel <= 0.0f) {
    return;
  }
  // Inverts the thumb position in ScrollBarThumb: with the track at 3, travel 200 and grab offset
  // 10, a pointer at 113 gives 0.5. Past the ends the setter clamps.
  SetScrollBarValue((pointerY - barGrabOffset - track.y) / travel);
}

void ScrollView::ArrangeChildren() {
  RectLayout layout;
  layout.anchorMin = {0.0f, 1.0f};
  layout.anchorMax = {1.0f, 1.0f};
  layout.pivot = {0.5f, 1.0f};
  layout.sizeDelta = {0.0f, ContentHeight()};
  // The content hangs from the view's top edge, so a positive y lifts it and brings lower parts
  // into view.
  layout.anchoredPosition = {0.0f, ScrollOffset()};
  content->SetLayout(layout);
}

void ScrollView::PaintAfterChildren(PaintContext& context) {
  const UiRect thumb = ScrollBarThumb();
  if (thumb.height <= 0.0f) {
    return;
  }
  context.FillRect(thumb, theme::SCROLL_BAR, 0.5f * thumb.width);
}

// GridLayout

GridLayout::GridLayout(std::string name) : Widget(std::move(name), WidgetKind::GridLayout) {}

void GridLayout::SetColumnCount(int count) {
  // The count is a divisor in CellPosition and RowCount, so it must not reach 0.
  columns = std::max(1, count);
}

glm::vec2 GridLayout::CellPosition(std::size_t index) const {
  const auto column = static_cast<float>(index % static_cast<std::size_t>(columns));
  const auto row = static_cast<float>(index / static_cast<std::size_t>(columns));
  // Rows go down, hence the negative y. With 3 columns, cells of 100, spacing 10 and no padding,
  // index 4 is column 1, row 1, at (110, -110).
  return {padding.left + column * (cellSize.x + spacing.x),
          -(padding.top + row * (cellSize.y + spacing.y))};
}

int GridLayout::RowCount() const {
  std::size_t shown = 0;
  for (const auto& child : children) {
    shown += child->Visible() ? 1 : 0;
  }
  // Rounds up: 7 visible children in 3 columns give (7 + 2) / 3 = 3 rows.
  return static_cast<int>((shown + static_cast<std::size_t>(columns) - 1) /
                          static_cast<std::size_t>(columns));
}

float GridLayout::PreferredHeight() const {
  const int rows = RowCount();
  return padding.top + padding.bottom + static_cast<float>(rows) * cellSize.y +
         static_cast<float>(std::max(0, rows - 1)) * spacing.y;
}

void GridLayout::ArrangeChildren() {
  std::size_t index = 0;
  for (const auto& child : children) {
    // Hidden children use up no index, so later ones close the gap, in step with the count in
    // RowCount.
    if (!child->Visible()) {
      continue;
    }
    child->SetLayout(RectLayout::Fixed({0.0f, 1.0f}, CellPosition(index), cellSize));
    ++index;
  }
}

}  // namespace sparescope::platform
