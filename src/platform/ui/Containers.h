#pragma once
// Widgets that place their children: the vertical scroll view and the grid.

#include "platform/ui/Widget.h"

#include <cstddef>

namespace sparescope::platform {

// A vertical scroll view: the child "Content" (made with the view) is as wide as the view and
// ContentHeight() high, and moves up and down inside the view. Children are clipped to it.
// A drag that is let go while moving flings the content on, slowing down at Deceleration(),
// and so does a trackpad's scroll (fractional wheel values) when it stops;
// the scroll bar's thumb can be dragged, and a press on its track pages towards the pointer.
class ScrollView : public Widget {
 public:
  explicit ScrollView(std::string name);

  Widget& Content() const { return *content; }
  float ContentHeight() const;
  void SetContentHeight(float pixels) { contentHeight = pixels; }
  // Takes the content height from the content's children's PreferredHeight() (the largest),
  // every layout pass.
  void SetFitContent(bool value) { fitContent = value; }
  // 1 shows the top of the content, 0 the bottom; clamped to 0..1. With content no higher
  // than the view the value stays 1.
  float ScrollBarValue() const { return value; }
  void SetScrollBarValue(float newValue);
  // Scroll distance in pixels from the top.
  float ScrollOffset() const;
  // Moves the content by pixels (positive: further down the content).
  void ScrollBy(float pixels);
  // Scrolls so that the content from top to top + height (pixels from the content's top) is
  // in view, moving as little as possible; a range higher than the view shows its top.
  void ScrollIntoView(float top, float height);
  // Lets the content move on at velocity (pixels per second, positive: further down), slowing
  // down to a stop; any press or scroll stops it.
  void Fling(float velocity);
  void StopFling() { flingVelocity = 0.0f; }
  float FlingVelocity() const { return flingVelocity; }
  // Pixels per second squared by which a fling slows down.
  float Deceleration() const { return deceleration; }
  void SetDeceleration(float pixelsPerSecond2) { deceleration = pixelsPerSecond2; }
  // The scroll bar's track and thumb (empty when the content fits the view).
  UiRect ScrollBarTrack() const;
  UiRect ScrollBarThumb() const;
  // Whether a press at point goes to the scroll bar: on the track's strip, or within a
  // finger's width left of the thumb unless the press is over a control (overControl), which
  // keeps it.
  bool TakesBarPress(glm::vec2 point, bool overControl = false) const;
  // Width of the drawn bar in millimetres (BAR_WIDTH_MM at start), converted through the UI's
  // density at each layout pass.
  void SetScrollBarWidth(float millimetres) { barWidthMm = millimetres; }
  static constexpr float BAR_WIDTH_MM = 1.6f;
  // Width of the drawn bar in pixels at the density of the last layout pass.
  float ScrollBarWidth() const { return barWidthMm * pixelsPerMm; }
  // Pixels per wheel step.
  float ScrollSensitivity() const { return sensitivity; }
  void SetScrollSensitivity(float pixels) { sensitivity = pixels; }
  Event<float>& OnValueChanged() { return onValueChanged; }

 protected:
  bool IsHitTarget() const override { return true; }
  bool ClipsChildren() const override { return true; }
  void ArrangeChildren() override;
  void Tick(const FrameState& frame) override;
  void PaintAfterChildren(PaintContext& context) override;

 private:
  friend class Ui;
  float MaxOffset() const;
  // Scroll bar drags, from Ui: the pointer's y at the press, then at each move.
  void BeginBarDrag(float pointerY);
  void DragBar(float pointerY);
  Widget* content = nullptr;
  float contentHeight = 0.0f;
  bool fitContent = false;
  float value = 1.0f;
  float sensitivity = 40.0f;
  float flingVelocity = 0.0f;
  float deceleration = 2500.0f;
  float barWidthMm = BAR_WIDTH_MM;
  float pixelsPerMm = 96.0f / 25.4f;  // the UI's density, set by Ui at each layout pass
  float barGrabOffset = 0.0f;         // pointer y above the thumb's bottom when the bar drag began
  Event<float> onValueChanged;
};

// Places its children in cells of a fixed size, a fixed number of columns, left to right and
// top to bottom from the upper-left corner inside the padding.
class GridLayout : public Widget {
 public:
  struct Padding {
    float left = 0.0f;
    float right = 0.0f;
    float top = 0.0f;
    float bottom = 0.0f;
  };

  explicit GridLayout(std::string name);

  glm::vec2 CellSize() const { return cellSize; }
  void SetCellSize(glm::vec2 size) { cellSize = size; }
  int ColumnCount() const { return columns; }
  // At least 1.
  void SetColumnCount(int count);
  glm::vec2 Spacing() const { return spacing; }
  void SetSpacing(glm::vec2 value) { spacing = value; }
  const Padding& GetPadding() const { return padding; }
  void SetPadding(const Padding& value) { padding = value; }
  // The anchored position of cell index (anchor and pivot at the upper left).
  glm::vec2 CellPosition(std::size_t index) const;
  // Rows of the visible children.
  int RowCount() const;
  // Padding, rows of cells and the spacing between them.
  float PreferredHeight() const override;

 protected:
  void ArrangeChildren() override;

 private:
  glm::vec2 cellSize{100.0f, 100.0f};
  int columns = 1;
  glm::vec2 spacing{0.0f, 0.0f};
  Padding padding;
};

}  // namespace sparescope::platform
