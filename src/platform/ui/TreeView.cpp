/*
 * Keeps a tree of owned items and flattens it on demand into the list of rows that have a place on
 * screen. Painting, clicks, row lookup and the preferred height each build that list anew with
 * VisibleRows, so a change to an item's hidden or expanded flag takes effect at the next call with
 * nothing to refresh. Rows are stacked down from the view's top edge in coordinates whose y grows
 * upwards. The view owns its items, while the selection is a plain pointer into them.
 */
#include "platform/ui/TreeView.h"

#include "platform/log/Assert.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiPaint.h"

#include <algorithm>
#include <functional>

namespace sparescope::platform {

TreeItem::TreeItem(std::string label, std::string data)
    : label(std::move(label)), data(std::move(data)) {}

// The parent link is a plain pointer, set here for Level to follow. Children are held by pointer,
// so the returned reference stays good when later additions make the vector grow.
TreeItem& TreeItem::AddChild(std::string childLabel, std::string childData) {
  children.push_back(std::make_unique<TreeItem>(std::move(childLabel), std::move(childData)));
  children.back()->parent = this;
  return *children.back();
}

TreeItem& TreeItem::Child(std::size_t index) const {
  SPARESCOPE_ASSERT(index < children.size(), "TreeItem::Child(): index out of range");
  return *children[index];
}

int TreeItem::Level() const {
  int level = 0;
  for (const TreeItem* p = parent; p; p = p->parent) {
    ++level;
  }
  return level;
}

// Hidden children do not count: an item whose children are all hidden gets no arrow, and a click
// there selects it.
bool TreeItem::HasVisibleChildren() const {
  return std::any_of(children.begin(), children.end(),
                     [](const auto& child) { return !child->hidden; });
}

TreeView::TreeView(std::string name) : Widget(std::move(name), WidgetKind::TreeView) {
  style.wrap = false;
}

TreeItem& TreeView::AddItem(std::string label, std::string data) {
  roots.push_back(std::make_unique<TreeItem>(std::move(label), std::move(data)));
  return *roots.back();
}

TreeItem& TreeView::Item(std::size_t index) const {
  SPARESCOPE_ASSERT(index < roots.size(), "TreeView::Item(): index out of range");
  return *roots[index];
}

// The selection points into the items being destroyed, so it has to go with them. No event is
// raised.
void TreeView::Clear() {
  roots.clear();
  selected = nullptr;
}

// An item is compared before its children, and its whole branch is searched before the next
// sibling. Hidden and collapsed items are found too.
TreeItem* TreeView::FindByData(std::string_view data) const {
  std::function<TreeItem*(const std::vector<std::unique_ptr<TreeItem>>&)> search =
      [&](const std::vector<std::unique_ptr<TreeItem>>& items) -> TreeItem* {
    for (const auto& item : items) {
      if (item->data == data) {
        return item.get();
      }
      if (TreeItem* found = search(item->children)) {
        return found;
      }
    }
    return nullptr;
  };
  return search(roots);
}

// Sets the flag on the items themselves, hidden ones included, so OnItemExpanded is not raised as
// it is by TreeView::SetExpanded.
void TreeView::ExpandAll() {
  std::function<void(TreeItem&)> visit = [&](TreeItem& item) {
    item.SetExpanded(true);
    for (std::size_t i = 0; i < item.ChildCount(); ++i) {
      visit(item.Child(i));
    }
  };
  for (const auto& item : roots) {
    visit(*item);
  }
}

void TreeView::CollapseAll() {
  std::function<void(TreeItem&)> visit = [&](TreeItem& item) {
    item.SetExpanded(false);
    for (std::size_t i = 0; i < item.ChildCount(); ++i) {
      visit(item.Child(i));
    }
  };
  for (const auto& item : roots) {
    visit(*item);
  }
}

void TreeView::SetExpanded(TreeItem& item, bool expanded) {
  // Setting the state an item already has raises no event.
  if (item.expanded != expanded) {
    item.expanded = expanded;
    onItemExpanded.Invoke(item, expanded);
  }
}

// The old mark is cleared before the new one is set, so selecting the same item again leaves it
// marked. Raises no event; Click does that.
void TreeView::Select(TreeItem* item) {
  if (selected) {
    selected->selected = false;
  }
  selected = item;
  if (selected) {
    selected->selected = true;
  }
}

void TreeView::Collect(const TreeItem& item, std::vector<TreeItem*>& rows) const {
  if (item.hidden) {
    return;
  }
  // VisibleRows is const but hands out items that callers such as Click go on to change.
  rows.push_back(const_cast<TreeItem*>(&item));
  if (!item.expanded) {
    return;
  }
  for (const auto& child : item.children) {
    Collect(*child, rows);
  }
}

std::vector<TreeItem*> TreeView::VisibleRows() const {
  std::vector<TreeItem*> rows;
  for (const auto& item : roots) {
    Collect(*item, rows);
  }
  return rows;
}

// Builds the whole row list to find one item, so the cost grows with the tree; a loop over rows
// should use its own index instead.
int TreeView::RowOf(const TreeItem& item) const {
  const std::vector<TreeItem*> rows = VisibleRows();
  const auto it = std::find(rows.begin(), rows.end(), &item);
  return it == rows.end() ? -1 : static_cast<int>(it - rows.begin());
}

// With the view's top at 500 and rows of 32, row 0 starts at y 468 and row 1 at 436. The row
// number is not checked against the rows there are.
UiRect TreeView::RowRect(int row) const {
  const UiRect& r = Rect();
  return {r.x, r.Top() - static_cast<float>(row + 1) * rowHeight, r.width, rowHeight};
}

float TreeView::IndentOf(const TreeItem& item) const {
  return static_cast<float>(item.Level()) * indent;
}

UiRect TreeView::ExpanderRect(const TreeItem& item) const {
  const int row = RowOf(item);
  if (row < 0) {
    return {};
  }
  const UiRect rowRect = RowRect(row);
  return {rowRect.x + IndentOf(item), rowRect.y, rowHeight, rowHeight};
}

float TreeView::PreferredHeight() const {
  return static_cast<float>(VisibleRows().size()) * rowHeight;
}

void TreeView::PrepareFonts(UiFonts& fonts) {
  fonts.Request(FontStyle::Regular, style.fontSize);
  fonts.Request(FontStyle::Icons, style.fontSize);
  fonts.Request(FontStyle::Icons, 0.6f * style.fontSize);
}

void TreeView::Paint(PaintContext& context) {
  Widget::Paint(context);
  const std::vector<TreeItem*> rows = VisibleRows();
  // Only the rows inside the clip need drawing (long trees in scroll views).
  const ImVec2 clipMin = context.drawList->GetClipRectMin();
  const ImVec2 clipMax = context.drawList->GetClipRectMax();
  TextStyle shown = style;
  shown.vertical = VerticalAlign::Middle;
  shown.horizontal = HorizontalAlign::Left;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const TreeItem& item = *rows[i];
    const UiRect row = RowRect(static_cast<int>(i));
    const ImVec2 top = context.TopLeft(row);
    // Both values are in the draw list's space, where y grows downwards, so a row is skipped when
    // it starts below the clip or ends above it.
    if (top.y > clipMax.y || top.y + row.height < clipMin.y) {
      continue;
    }
    if (item.selected) {
      context.FillRect(row, theme::SELECTED_ROW, 0.0f);
      context.FillRect({row.x, row.y, 4.0f, row.height}, theme::ACCENT, 0.0f);
    }
    float x = row.x + IndentOf(item);
    if (item.HasVisibleChildren()) {
      context.DrawGlyph(item.expanded ? icons::CARET_DOWN : icons::CARET_RIGHT,
                        0.9f * style.fontSize, {x + 0.5f * rowHeight, row.y + 0.5f * row.height},
                        theme::MUTED_TEXT);
    }
    // The arrow's column is kept even without an arrow, so labels of siblings line up. An icon's
    // column is added only when there is an icon.
    x += rowHeight;
    const std::string& glyph = item.ShownIcon();
    if (!glyph.empty()) {
      const Color iconColor = item.found ? Color(0.90f, 0.55f, 0.05f, 1.0f) : theme::ACCENT;
      context.DrawGlyph(glyph, style.fontSize, {x + 0.5f * rowHeight, row.y + 0.5f * row.height},
                        iconColor);
      x += rowHeight;
    }
    context.DrawRuns(PlainText(item.label, style.color), shown,
                     {x + 4.0f, row.y, std::max(0.0f, row.Right() - x - 4.0f), row.height});
  }
}

void TreeView::Click(const PointerEvent& event) {
  const UiRect& r = Rect();
  // The distance below the top edge gives the row: 70 pixels down with rows of 32 is row 2. A
  // click below the last row is dropped by the range check.
  const int row = static_cast<int>((r.Top() - event.position.y) / rowHeight);
  const std::vector<TreeItem*> rows = VisibleRows();
  if (row < 0 || row >= static_cast<int>(rows.size())) {
    return;
  }
  TreeItem& item = *rows[static_cast<std::size_t>(row)];
  if (item.HasVisibleChildren() && ExpanderRect(item).Contains(event.position)) {
    SetExpanded(item, !item.expanded);
    return;
  }
  // The selection is set before the event, so a handler already sees the clicked item in
  // SelectedItem.
  Select(&item);
  onItemClicked.Invoke(item);
}

}  // namespace sparescope::platform
