/*
 * Shows a long list with only enough cells for the lines in view plus a margin, and reuses them as
 * the list scrolls. Setters and ScrollToItem record what is wanted; ArrangeChildren then works out
 * the range of items, keeps cells whose item is still in it, binds the others to new items and
 * places them. A slot's bound flag says whether its cell shows its item's current data.
 */
#include "platform/ui/VirtualList.h"

#include <algorithm>
#include <cmath>

namespace sparescope::platform {

VirtualList::VirtualList(std::string name) : ScrollView(std::move(name)) {}

void VirtualList::SetItemCount(std::size_t count) {
  itemCount = count;
  Rebind();
}

// Only marks the cells as out of date; they stay in the pool and the next ArrangeChildren binds
// them again. Until then CellFor finds none of them.
void VirtualList::Rebind() {
  for (Slot& slot : pool) {
    slot.bound = false;
  }
}

// The cells leave the content before the pool lets go of them. The next layout pass makes new ones
// with makeCell.
void VirtualList::ResetCells() {
  for (Slot& slot : pool) {
    Content().RemoveChild(*slot.widget);
  }
  pool.clear();
}

void VirtualList::SetCellHeight(float pixels) {
  cellHeight = std::isfinite(pixels) ? std::max(1.0f, pixels) : 1.0f;
}

// At least 1, because line numbers are found by dividing by it.
void VirtualList::SetColumnCount(int count) {
  columns = std::max(1, count);
  Rebind();
}

void VirtualList::SetMarginLines(int lines) {
  marginLines = std::max(0, lines);
}

std::size_t VirtualList::LineOf(std::size_t index) const {
  return index / static_cast<std::size_t>(columns);
}

// Rounds up so a partly filled last line counts: 10 items in 3 columns give (10 + 2) / 3 = 4
// lines.
float VirtualList::LineCount() const {
  return static_cast<float>((itemCount + static_cast<std::size_t>(columns) - 1) /
                            static_cast<std::size_t>(columns));
}

void VirtualList::ScrollToItem(std::size_t index) {
  if (itemCount == 0) {
    return;
  }
  // An index past the end goes to the last item.
  index = std::min(index, itemCount - 1);
  if (Rect().height <= 0.0f) {
    // Not laid out yet: the next layout pass scrolls.
    pendingScroll = index;
    return;
  }
  pendingScroll.reset();
  ScrollIntoView(static_cast<float>(LineOf(index)) * LineHeight(), cellHeight);
}

Widget* VirtualList::CellFor(std::size_t index) const {
  for (const Slot& slot : pool) {
    if (slot.bound && slot.index == index && slot.widget->Visible()) {
      return slot.widget.get();
    }
  }
  return nullptr;
}

void VirtualList::ArrangeChildren() {
  const float lines = LineCount();
  // Spacing lies between lines only, so the one after the last line is taken off.
  SetContentHeight(lines > 0.0f ? lines * LineHeight() - spacing.y : 0.0f);
  if (pendingScroll && Rect().height > 0.0f) {
    // Needs the content height set above, and comes before the offset is read below, so this same
    // pass binds the cells at the new position.
    ScrollToItem(*pendingScroll);
  }
  ScrollView::ArrangeChildren();
  if (!makeCell) {
    return;
  }
  const float offset = ScrollOffset();
  const auto lineCount = static_cast<std::size_t>(lines);
  const auto margin = static_cast<std::size_t>(marginLines);
  const auto firstInView = static_cast<std::size_t>(std::max(0.0f, offset / LineHeight()));
  const auto endInView =
      static_cast<std::size_t>(std::max(0.0f, std::ceil((offset + Rect().height) / LineHeight())));
  const std::size_t firstLine = firstInView > margin ? firstInView - margin : 0;
  const std::size_t endLine = std::min(lineCount, endInView + margin);
  const auto perLine = static_cast<std::size_t>(columns);
  const std::size_t first = firstLine * perLine;
  const std::size_t end = std::min(itemCount, std::max(first, endLine * perLine));

  // Cells keep their item while it stays in range, so scrolling binds only the lines that
  // come into range.
  std::vector<bool> covered(end - first, false);
  std::vector<Slot*> freeSlots;
  for (Slot& slot : pool) {
    // The covered test lets one cell keep an item; a second cell bound to the same item is freed.
    if (slot.bound && slot.index >= first && slot.index < end && !covered[slot.index - first]) {
      covered[slot.index - first] = true;
    } else {
      slot.bound = false;
      freeSlots.push_back(&slot);
    }
  }
  std::size_t nextFree = 0;
  // Without a set width the columns share what the gaps leave: 320 wide, 3 columns and spacing 10
  // give (320 - 20) / 3 = 100.
  const float width =
      cellWidth > 0.0f
          ? cellWidth
          : std::max(0.0f, (Rect().width - spacing.x * static_cast<float>(columns - 1)) /
                               static_cast<float>(columns));
  for (std::size_t index = first; index < end; ++index) {
    if (covered[index - first]) {
      continue;
    }
    Slot* slot = nullptr;
    if (nextFree < freeSlots.size()) {
      slot = freeSlots[nextFree++];
    } else {
      std::shared_ptr<Widget> widget = makeCell();
      if (!widget) {
        return;
      }
      Content().AddChild(widget);
      pool.push_back(Slot{std::move(widget), index, false});
      // The vector may have moved: the free list points into it.
      freeSlots.clear();
      nextFree = 0;
      slot = &pool.back();
    }
    slot->index = index;
    slot->bound = true;
    slot->widget->SetVisible(true);
    if (bindCell) {
      bindCell(*slot->widget, index);
    }
  }
  // Spare cells are hidden rather than removed, ready for a later pass.
  for (std::size_t i = nextFree; i < freeSlots.size(); ++i) {
    freeSlots[i]->widget->SetVisible(false);
  }
  // Places kept cells as well as new ones, since the width or spacing may have changed while their
  // item did not.
  for (Slot& slot : pool) {
    if (!slot.bound) {
      continue;
    }
    const auto column = static_cast<float>(slot.index % perLine);
    const auto line = static_cast<float>(slot.index / perLine);
    // Anchored to the upper left with y up, so lines go down in negative y. Item 7 in 3 columns,
    // with width 100, spacing 10 and lines of 50, lands at (110, -100).
    slot.widget->SetLayout(RectLayout::Fixed(
        {0.0f, 1.0f}, {column * (width + spacing.x), -line * LineHeight()}, {width, cellHeight}));
  }
}

}  // namespace sparescope::platform
