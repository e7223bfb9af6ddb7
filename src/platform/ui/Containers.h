#pragma once
// Widgets that place their children: the vertical scroll view and the grid.

#include "platform/ui/Widget.h"

#include <cstddef>

namespace sparescope::platform {

// A vertical scroll view: the child "Content" (made with the view) is as wide as the view and
// ContentHeight() high, and moves up and down inside the view. Children are clipped to it.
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
  // Pixels per wheel step.
  float ScrollSensitivity() const { return sensitivity; }
  void SetScrollSensitivity(float pixels) { sensitivity = pixels; }
  Event<float>& OnValueChanged() { return onValueChanged; }

 protected:
  bool IsHitTarget() const override { return true; }
  bool ClipsChildren() const override { return true; }
  void ArrangeChildren() override;
  void PaintAfterChildren(PaintContext& context) override;

 private:
  float MaxOffset() const;
  Widget* content = nullptr;
  float contentHeight = 0.0f;
  bool fitContent = false;
  float value = 1.0f;
  float sensitivity = 40.0f;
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
