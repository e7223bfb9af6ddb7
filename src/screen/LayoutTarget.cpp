/*
 * Edits anchored rectangles and implements the in-memory element tree. The free helpers read a
 * copy of the target's layout, change some fields and write the whole back through SetLayout(), so
 * the anchors, the pivot and whatever else they don't touch carry over. The inset helpers go
 * through the corner setters of LayoutRect, which turn a corner move into a new size and position.
 * LayoutNode stores the values and derives sizes and label lists by walking the tree.
 */
#include "screen/LayoutTarget.h"

#include "platform/log/Assert.h"

namespace sparescope::screen {

// With pivot 0.5, size 100 and position 0 the corner is at -50. Moving it to -30 gives offset 20,
// size 80 and position 10, and the opposite corner stays at 50.
void LayoutRect::SetOffsetMin(glm::vec2 offsetMin) {
  const glm::vec2 offset = offsetMin - OffsetMin();
  sizeDelta -= offset;
  anchoredPosition += offset * (glm::vec2(1.0f) - pivot);
}

void LayoutRect::SetOffsetMax(glm::vec2 offsetMax) {
  const glm::vec2 offset = offsetMax - OffsetMax();
  // Here growth is positive, and the position moves by the pivot's share of it, which keeps the
  // lower-left corner in place.
  sizeDelta += offset;
  anchoredPosition += offset * pivot;
}

void SetSize(LayoutTarget* target, glm::vec2 size) {
  if (!target) {
    return;
  }
  LayoutRect layout = target->GetLayout();
  layout.sizeDelta = size;
  target->SetLayout(layout);
}

void SetWidth(LayoutTarget* target, float width) {
  if (target) {
    SetSize(target, {width, target->GetLayout().sizeDelta.y});
  }
}

void SetHeight(LayoutTarget* target, float height) {
  if (target) {
    SetSize(target, {target->GetLayout().sizeDelta.x, height});
  }
}

void SetPosition(LayoutTarget* target, glm::vec2 position) {
  if (!target) {
    return;
  }
  LayoutRect layout = target->GetLayout();
  layout.anchoredPosition = position;
  target->SetLayout(layout);
}

void SetSizeAndPosition(LayoutTarget* target, glm::vec2 size, glm::vec2 position) {
  if (!target) {
    return;
  }
  LayoutRect layout = target->GetLayout();
  layout.sizeDelta = size;
  layout.anchoredPosition = position;
  target->SetLayout(layout);
}

void SetTopInset(LayoutTarget* target, float inset) {
  if (!target) {
    return;
  }
  LayoutRect layout = target->GetLayout();
  // Negated because y points up: an inset of 20 puts the top edge 20 below its anchor. The x
  // offset is passed back unchanged to keep the right edge.
  layout.SetOffsetMax({layout.OffsetMax().x, -inset});
  target->SetLayout(layout);
}

void SetBottomInset(LayoutTarget* target, float inset) {
  if (!target) {
    return;
  }
  LayoutRect layout = target->GetLayout();
  layout.SetOffsetMin({layout.OffsetMin().x, inset});
  target->SetLayout(layout);
}

void SetLowerLeft(LayoutTarget* target, glm::vec2 offset) {
  if (!target) {
    return;
  }
  LayoutRect layout = target->GetLayout();
  layout.SetOffsetMin(offset);
  target->SetLayout(layout);
}

void SetFontSize(LayoutTarget* target, float size) {
  if (target) {
    target->SetFontSize(size);
  }
}

void SetFontSizeBelow(LayoutTarget* target, float size, bool activeOnly) {
  if (!target) {
    return;
  }
  for (LayoutTarget* text : target->Texts(activeOnly)) {
    text->SetFontSize(size);
  }
}

LayoutNode::LayoutNode(std::string name, Kind kind, LayoutRect layout)
    : name(std::move(name)), kind(kind), layout(layout) {}

LayoutNode& LayoutNode::Add(std::string childName, Kind childKind, LayoutRect childLayout) {
  auto child = std::make_unique<LayoutNode>(std::move(childName), childKind, childLayout);
  // A plain back pointer, valid because the parent owns the child. Nodes are held by unique_ptr,
  // so returned references survive later additions to the list.
  child->parent = this;
  children.push_back(std::move(child));
  return *children.back();
}

LayoutNode& LayoutNode::Child(std::size_t index) const {
  SPARESCOPE_ASSERT(index < children.size(), "LayoutNode::Child(): index out of range");
  return *children[index];
}

// Computed up the tree on every call, so a parent's change shows at once. A root counts its parent
// as size 0, leaving sizeDelta alone. In a parent 200 wide, anchors 0 to 1 with sizeDelta -20 give
// 180.
glm::vec2 LayoutNode::RectSize() const {
  const glm::vec2 parentSize = parent ? parent->RectSize() : glm::vec2(0.0f);
  return parentSize * (layout.anchorMax - layout.anchorMin) + layout.sizeDelta;
}

std::vector<LayoutTarget*> LayoutNode::Texts(bool activeOnly) {
  std::vector<LayoutTarget*> out;
  CollectTexts(out, activeOnly);
  return out;
}

void LayoutNode::CollectTexts(std::vector<LayoutTarget*>& out, bool activeOnly) {
  // An inactive node cuts off its whole subtree. Ancestors above the starting node are not looked
  // at.
  if (activeOnly && !active) {
    return;
  }
  if (HoldsText()) {
    out.push_back(this);
  }
  for (const auto& child : children) {
    child->CollectTexts(out, activeOnly);
  }
}

void LayoutNode::SetText(std::string value) {
  if (HoldsText()) {
    text = std::move(value);
  }
}

void LayoutNode::SetFontSize(float size) {
  if (HoldsText()) {
    font.size = size;
  }
}

void LayoutNode::SetTextColor(const glm::vec4& color) {
  if (HoldsText()) {
    textColor = color;
  }
}

}  // namespace sparescope::screen
