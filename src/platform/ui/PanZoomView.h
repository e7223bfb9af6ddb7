#pragma once
// A view onto content larger than itself (a drawing, a PDF page): dragged to move it, zoomed by
// the wheel around the pointer, by two fingers around their centre, by SetZoom (a slider), and
// toggled between fit-width and 1:1 by a double click or double tap.

#include "platform/ui/Widget.h"

#include <glm/vec2.hpp>

namespace sparescope::platform {

// The child "Content" is ContentSize() pixels at zoom 1 and is drawn ContentSize() * Zoom()
// large, its upper-left corner at Offset() from the view's upper-left corner (x right, y
// down); children of the content stretched over it scale with it. The content is kept over
// the view: where it is larger it cannot be moved past its edges, where it is smaller it is
// centred. Zoom stays within MinZoom()..MaxZoom().
class PanZoomView : public Widget {
 public:
  explicit PanZoomView(std::string name);

  Widget& Content() const { return *content; }
  glm::vec2 ContentSize() const { return contentSize; }
  void SetContentSize(glm::vec2 pixels);

  float Zoom() const { return zoom; }
  // Zooms about a point of the view (UI coordinates; the view's centre when none), so that
  // the content under it stays there. Calls OnZoomChanged when the zoom changes.
  void SetZoom(float value);
  void SetZoomAround(float value, glm::vec2 point);
  float MinZoom() const { return minZoom; }
  float MaxZoom() const { return maxZoom; }
  void SetZoomRange(float minimum, float maximum);
  // The zoom at which the content is as wide as the view.
  float FitWidthZoom() const;
  // Fit-width with the top of the content at the top of the view.
  void FitWidth();
  glm::vec2 Offset() const { return offset; }
  void SetOffset(glm::vec2 value);
  // Zoom factor per wheel step.
  void SetWheelFactor(float factor) { wheelFactor = factor; }
  Event<float>& OnZoomChanged() { return onZoomChanged; }
  // Whether two fingers are zooming now.
  bool Pinching() const { return pinching; }

 protected:
  bool IsHitTarget() const override { return true; }
  bool HandlesPointer() const override { return true; }
  bool ClipsChildren() const override { return true; }
  void ArrangeChildren() override;
  void Tick(const FrameState& frame) override;
  void PointerDown(const PointerEvent& event) override;
  void PointerDrag(const PointerEvent& event) override;
  bool Wheel(const PointerEvent& event, float steps) override;

 private:
  void Clamp();
  // A point of the view in the view's own coordinates (from its upper-left corner, y down).
  glm::vec2 Local(glm::vec2 point) const;

  Widget* content = nullptr;
  glm::vec2 contentSize{1.0f, 1.0f};
  float zoom = 1.0f;
  float minZoom = 0.05f;
  float maxZoom = 8.0f;
  float wheelFactor = 1.15f;
  glm::vec2 offset{0.0f};
  glm::vec2 lastPointer{0.0f};
  glm::vec2 pressAt{0.0f};
  bool pressDragged = false;  // the last press moved: the next press is no double click
  bool fitOnLayout = true;    // fit-width at the first layout pass with a size
  bool pinching = false;
  float pinchDistance = 0.0f;
  glm::vec2 pinchCentre{0.0f};
  Event<float> onZoomChanged;
};

}  // namespace sparescope::platform
