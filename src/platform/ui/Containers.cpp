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
  return (1.0f - value) * MaxOffset();
}

void ScrollView::SetScrollBarValue(float newValue) {
  newValue = std::isfinite(newValue) ? std::clamp(newValue, 0.0f, 1.0f) : 1.0f;
  if (newValue != value) {
    value = newValue;
    onValueChanged.Invoke(value);
  }
}

void ScrollView::ScrollBy(float pixels) {
  const float max = MaxOffset();
  if (max <= 0.0f) {
    return;
  }
  SetScrollBarValue(value - pixels / max);
}

void ScrollView::ArrangeChildren() {
  RectLayout layout;
  layout.anchorMin = {0.0f, 1.0f};
  layout.anchorMax = {1.0f, 1.0f};
  layout.pivot = {0.5f, 1.0f};
  layout.sizeDelta = {0.0f, ContentHeight()};
  layout.anchoredPosition = {0.0f, ScrollOffset()};
  content->SetLayout(layout);
}

void ScrollView::PaintAfterChildren(PaintContext& context) {
  const float max = MaxOffset();
  const UiRect& r = Rect();
  if (max <= 0.0f || r.height <= 0.0f) {
    return;
  }
  const float width = 6.0f;
  const float margin = 3.0f;
  const UiRect track{r.Right() - width - margin, r.y + margin, width, r.height - 2 * margin};
  const float thumbHeight =
      std::max(24.0f, std::min(track.height, track.height * r.height / ContentHeight()));
  const float thumbY = track.y + value * (track.height - thumbHeight);
  context.FillRect({track.x, thumbY, width, thumbHeight}, theme::SCROLL_BAR, 0.5f * width);
}

// GridLayout

GridLayout::GridLayout(std::string name) : Widget(std::move(name), WidgetKind::GridLayout) {}

void GridLayout::SetColumnCount(int count) {
  columns = std::max(1, count);
}

glm::vec2 GridLayout::CellPosition(std::size_t index) const {
  const auto column = static_cast<float>(index % static_cast<std::size_t>(columns));
  const auto row = static_cast<float>(index / static_cast<std::size_t>(columns));
  return {padding.left + column * (cellSize.x + spacing.x),
          -(padding.top + row * (cellSize.y + spacing.y))};
}

int GridLayout::RowCount() const {
  std::size_t shown = 0;
  for (const auto& child : children) {
    shown += child->Visible() ? 1 : 0;
  }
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
    if (!child->Visible()) {
      continue;
    }
    child->SetLayout(RectLayout::Fixed({0.0f, 1.0f}, CellPosition(index), cellSize));
    ++index;
  }
}

}  // namespace sparescope::platform
