#pragma once
// A scroll view over many items of which only those in view exist as widgets.

#include "platform/ui/Containers.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sparescope::platform {

// Shows ItemCount() items in lines of ColumnCount() cells (one column: a list; more: a grid of
// tiles), each cell CellHeight() high and as wide as the view divided by the columns (or
// CellWidth() when set), with Spacing() between lines and cells. Only the lines in view and
// MarginLines() lines beyond each edge have widgets: the factory makes a cell widget when the
// pool is too small, and the binder fills a pooled cell with the item it shows now (also to
// rename it). Layout, ticking and painting thus cost the same for 100 items as for 100,000.
//
// Cells are children of Content(), placed from its upper-left corner; cells beyond the items
// are hidden. A binder must not add or remove items; call SetItemCount or Rebind after the
// data changed. Without a factory nothing is shown.
class VirtualList : public ScrollView {
 public:
  using CellFactory = std::function<std::shared_ptr<Widget>()>;
  using CellBinder = std::function<void(Widget& cell, std::size_t index)>;

  explicit VirtualList(std::string name);

  void SetCellFactory(CellFactory factory) { makeCell = std::move(factory); }
  void SetCellBinder(CellBinder binder) { bindCell = std::move(binder); }
  std::size_t ItemCount() const { return itemCount; }
  // Keeps the scroll position where it is still valid; every cell is bound again.
  void SetItemCount(std::size_t count);
  // Binds every shown cell again at the next layout pass (the items' data changed).
  void Rebind();
  // Drops every cell widget; the factory makes new ones (the cells' make-up changed).
  void ResetCells();

  float CellHeight() const { return cellHeight; }
  void SetCellHeight(float pixels);
  // 0 (the default): the view's width shared by the columns.
  float CellWidth() const { return cellWidth; }
  void SetCellWidth(float pixels) { cellWidth = pixels; }
  int ColumnCount() const { return columns; }
  // At least 1.
  void SetColumnCount(int count);
  glm::vec2 Spacing() const { return spacing; }
  void SetSpacing(glm::vec2 value) { spacing = value; }
  int MarginLines() const { return marginLines; }
  void SetMarginLines(int lines);

  // The line of an item and the content height for the item count.
  std::size_t LineOf(std::size_t index) const;
  float LineCount() const;
  // Scrolls as little as possible to bring item index fully into view (clamped to the items);
  // before the first layout pass, at that pass.
  void ScrollToItem(std::size_t index);

  // The cell widgets made so far (shown or hidden).
  std::size_t CellWidgetCount() const { return pool.size(); }
  // The cell showing item index after the last layout pass; null when it has none (out of
  // view and margin).
  Widget* CellFor(std::size_t index) const;

 protected:
  void ArrangeChildren() override;

 private:
  struct Slot {
    std::shared_ptr<Widget> widget;
    std::size_t index = 0;
    bool bound = false;
  };
  float LineHeight() const { return cellHeight + spacing.y; }

  CellFactory makeCell;
  CellBinder bindCell;
  std::vector<Slot> pool;
  std::size_t itemCount = 0;
  float cellHeight = 40.0f;
  float cellWidth = 0.0f;
  int columns = 1;
  glm::vec2 spacing{0.0f, 0.0f};
  int marginLines = 2;
  std::optional<std::size_t> pendingScroll;
};

}  // namespace sparescope::platform
