#include "documents/PageView.h"

#include "platform/ui/UiTypes.h"

#include <algorithm>

namespace sparescope::documents {

PageView::PageView(std::string name) : Widget(std::move(name)) {
  content = &Add<platform::Widget>("Content");
  content->SetLayout(platform::RectLayout::Fixed({0.0f, 1.0f}, {0, 0}, {0, 0}));
  content->SetPivot({0.0f, 1.0f});
}

glm::vec2 PageView::MaxOffset() const {
  return glm::max(contentSize - glm::vec2(Rect().width, Rect().height), glm::vec2(0.0f));
}

void PageView::SetOffset(glm::vec2 value) {
  offset = glm::clamp(value, glm::vec2(0.0f), MaxOffset());
}

void PageView::PanBy(glm::vec2 movement) {
  // Dragging to the left shows more of the right; dragging up (y grows) shows more below.
  SetOffset(offset + glm::vec2(-movement.x, movement.y));
}

glm::vec2 PageView::ContentTopLeftIn(const platform::UiRect& view) const {
  const float x = contentSize.x <= view.width ? 0.5f * (view.width - contentSize.x) : -offset.x;
  const float y = contentSize.y <= view.height ? 0.0f : offset.y;
  return {view.Left() + x, view.Top() + y};
}

glm::vec2 PageView::ContentTopLeft() const {
  return ContentTopLeftIn(Rect());
}

void PageView::SetContentSize(glm::vec2 size, std::optional<glm::vec2> keep) {
  size = glm::max(size, glm::vec2(0.0f));
  const platform::UiRect& view = Rect();
  const glm::vec2 point = keep.value_or(view.Center());
  const glm::vec2 topLeft = ContentTopLeftIn(view);
  // Where the point lies on the content, from its upper-left corner, as a share of its size.
  const glm::vec2 old = glm::max(contentSize, glm::vec2(1.0f));
  const glm::vec2 share((point.x - topLeft.x) / old.x, (topLeft.y - point.y) / old.y);
  contentSize = size;
  const glm::vec2 onContent = share * size;
  SetOffset({onContent.x - (point.x - view.Left()), onContent.y - (view.Top() - point.y)});
}

void PageView::ArrangeChildren() {
  // The limits follow the view's size of this pass.
  SetOffset(offset);
  const platform::UiRect& view = Rect();
  const glm::vec2 topLeft = ContentTopLeftIn(view);
  content->SetAnchoredPosition({topLeft.x - view.Left(), topLeft.y - view.Top()});
  content->SetSize(contentSize);
}

void PageView::PointerDown(const platform::PointerEvent& event) {
  lastPointer = event.position;
}

void PageView::PointerDrag(const platform::PointerEvent& event) {
  if (panEnabled) {
    PanBy(event.position - lastPointer);
  }
  lastPointer = event.position;
}

}  // namespace sparescope::documents
