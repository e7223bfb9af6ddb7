#pragma once
// A pan-and-zoom view of one picture: the child "Content" (made with the view) has the size
// the owner sets and is clipped to the view. Content wider or higher than the view is panned
// by dragging; content narrower than the view is centred across it, content lower than the
// view sits at its top. The owner zooms by setting a new content size, keeping one point of
// the view (the pointer, the pinch centre, the view's centre) over the same spot of the page.

#include "platform/ui/Widget.h"

#include <glm/glm.hpp>

#include <optional>
#include <string>

namespace sparescope::documents {

class PageView : public platform::Widget {
 public:
  explicit PageView(std::string name);

  platform::Widget& Content() const { return *content; }
  glm::vec2 ContentSize() const { return contentSize; }
  // Sets the content's size in pixels; the content point under keep (UI coordinates, the
  // view's centre when none) stays under it, as far as the panning limits allow.
  void SetContentSize(glm::vec2 size, std::optional<glm::vec2> keep = std::nullopt);
  // How far the content is panned: pixels from its left edge to the view's left edge and from
  // its top edge to the view's top edge (0, 0 shows the top left), within the limits.
  glm::vec2 Offset() const { return offset; }
  void SetOffset(glm::vec2 value);
  // Moves the content with the pointer by movement (UI coordinates, y up).
  void PanBy(glm::vec2 movement);
  // While off, drags do not pan (a pinch is zooming).
  void SetPanEnabled(bool value) { panEnabled = value; }
  // The content's upper-left corner in UI coordinates, for the layout of the last pass.
  glm::vec2 ContentTopLeft() const;

 protected:
  bool IsHitTarget() const override { return true; }
  bool HandlesPointer() const override { return true; }
  bool ClipsChildren() const override { return true; }
  void ArrangeChildren() override;
  void PointerDown(const platform::PointerEvent& event) override;
  void PointerDrag(const platform::PointerEvent& event) override;

 private:
  glm::vec2 MaxOffset() const;
  glm::vec2 ContentTopLeftIn(const platform::UiRect& view) const;

  platform::Widget* content = nullptr;
  glm::vec2 contentSize{0.0f};
  glm::vec2 offset{0.0f};
  glm::vec2 lastPointer{0.0f};
  bool panEnabled = true;
};

}  // namespace sparescope::documents
