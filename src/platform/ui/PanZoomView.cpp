/*
 * Keeps a zoom and an offset and places the single content child from them at each layout pass.
 * The wheel, a double click and a pinch change the zoom through SetZoomAround, drags and the
 * movement of the pinch centre shift the offset, and Clamp then brings the offset back into range.
 * UI points count y upwards while the offset counts it downwards, so y changes sign where the two
 * meet. A width fit stays pending until a layout pass has a width, unless a zoom is set first.
 */
#include "platform/ui/PanZoomView.h"

#include "platform/frame/Input.h"
#include "platform/ui/UiPaint.h"

#include <algorithm>
#include <cmath>

namespace sparescope::platform {

namespace {

// Pixels a press may move and still count towards a double click.
constexpr float CLICK_SLOP = 8.0f;

}  // namespace

PanZoomView::PanZoomView(std::string name) : Widget(std::move(name)) {
  content = &Add<Widget>("Content");
}

// Sides below 1 are raised to 1, which keeps the division in FitWidthZoom valid. The current zoom
// is given up for a new width fit at the next layout.
void PanZoomView::SetContentSize(glm::vec2 pixels) {
  contentSize = {std::max(1.0f, pixels.x), std::max(1.0f, pixels.y)};
  fitOnLayout = true;
}

void PanZoomView::SetZoomRange(float minimum, float maximum) {
  minZoom = std::max(1e-3f, std::min(minimum, maximum));
  maxZoom = std::max(minZoom, std::max(minimum, maximum));
  // With a fit pending only the number is clamped: SetZoom would clear fitOnLayout and so cancel
  // the fit.
  if (fitOnLayout) {
    zoom = std::clamp(zoom, minZoom, maxZoom);
  } else {
    SetZoom(zoom);
  }
}

float PanZoomView::FitWidthZoom() const {
  return Rect().width > 0.0f ? Rect().width / contentSize.x : 1.0f;
}

glm::vec2 PanZoomView::Local(glm::vec2 point) const {
  return {point.x - Rect().x, Rect().Top() - point.y};
}

void PanZoomView::SetZoom(float value) {
  SetZoomAround(value, Rect().Center());
}

void PanZoomView::SetZoomAround(float value, glm::vec2 point) {
  // std::clamp lets NaN through, and it would then spread into zoom and offset.
  if (!std::isfinite(value)) {
    return;
  }
  value = std::clamp(value, minZoom, maxZoom);
  fitOnLayout = false;
  const glm::vec2 at = Local(point);
  // The content point under `at` stays under it.
  const glm::vec2 contentPoint = (at - offset) / zoom;
  const bool changed = value != zoom;
  zoom = value;
  // With offset 0 and zoom 1, zooming to 2 about x = 100 gives 100 - 100 * 2 = -100. Clamp may
  // still shift that at an edge.
  offset = at - contentPoint * zoom;
  Clamp();
  if (changed) {
    onZoomChanged.Invoke(zoom);
  }
}

void PanZoomView::FitWidth() {
  fitOnLayout = false;
  SetZoomAround(FitWidthZoom(), {Rect().x, Rect().Top()});
  offset.y = 0.0f;
  Clamp();
}

void PanZoomView::SetOffset(glm::vec2 value) {
  offset = value;
  Clamp();
}

// On one axis, a view of 400 with 1000 shown allows offsets from -600 to 0; with 300 shown the
// offset is fixed at 50.
void PanZoomView::Clamp() {
  const glm::vec2 view{Rect().width, Rect().height};
  const glm::vec2 shown = contentSize * zoom;
  for (int axis = 0; axis < 2; ++axis) {
    if (shown[axis] <= view[axis]) {
      offset[axis] = 0.5f * (view[axis] - shown[axis]);
    } else {
      offset[axis] = std::clamp(offset[axis], view[axis] - shown[axis], 0.0f);
    }
  }
}

void PanZoomView::ArrangeChildren() {
  if (fitOnLayout && Rect().width > 0.0f) {
    FitWidth();
  }
  Clamp();
  const glm::vec2 shown = contentSize * zoom;
  content->SetLayout(RectLayout::Fixed({0.0f, 1.0f}, {offset.x, -offset.y}, shown));
}

void PanZoomView::PointerDown(const PointerEvent& event) {
  lastPointer = event.position;
  const bool afterDrag = pressDragged;
  pressDragged = false;
  pressAt = event.position;
  // Two quick drags are no double click.
  if (event.clicks == 2 && !afterDrag) {
    // Fit-width and 1:1 in turn, about the pointer.
    if (std::abs(zoom - FitWidthZoom()) < 1e-3f * FitWidthZoom()) {
      SetZoomAround(1.0f, event.position);
    } else {
      SetZoomAround(FitWidthZoom(), event.position);
    }
  }
}

void PanZoomView::PointerDrag(const PointerEvent& event) {
  // Measured from the press and not from the last event, so a slow drag adds up past the slop too.
  if (std::hypot(event.position.x - pressAt.x, event.position.y - pressAt.y) > CLICK_SLOP) {
    pressDragged = true;
  }
  if (!pinching) {
    const glm::vec2 delta = event.position - lastPointer;
    offset += glm::vec2(delta.x, -delta.y);
    Clamp();
  }
  // Followed during a pinch as well, so a drag that goes on afterwards does not jump.
  lastPointer = event.position;
}

bool PanZoomView::Wheel(const PointerEvent& event, float steps) {
  SetZoomAround(zoom * std::pow(wheelFactor, steps), event.position);
  return true;
}

void PanZoomView::Tick(const FrameState& frame) {
  const Input* input = frame.input;
  // Two fingers on the view zoom about their centre, and move it with the centre.
  if (!input || input->TouchCount() < 2 || !EffectiveInteractable()) {
    pinching = false;
    return;
  }
  const Touch& a = input->GetTouch(0);
  const Touch& b = input->GetTouch(1);
  const bool ending = a.phase == TouchPhase::Ended || a.phase == TouchPhase::Cancelled ||
                      b.phase == TouchPhase::Ended || b.phase == TouchPhase::Cancelled;
  const glm::vec2 centre = 0.5f * (a.position + b.position);
  const float distance = std::hypot(a.position.x - b.position.x, a.position.y - b.position.y);
  if (ending) {
    pinching = false;
    return;
  }
  if (!pinching) {
    if (!Rect().Contains(a.position) || !Rect().Contains(b.position)) {
      return;
    }
    // The first frame only records distance and centre. Zooming starts with the next one, and from
    // then on the fingers may leave the view.
    pinching = true;
    pinchDistance = distance;
    pinchCentre = centre;
    return;
  }
  if (pinchDistance > 1.0f && distance > 1.0f) {
    SetZoomAround(zoom * distance / pinchDistance, pinchCentre);
  }
  const glm::vec2 moved = centre - pinchCentre;
  offset += glm::vec2(moved.x, -moved.y);
  Clamp();
  pinchDistance = distance;
  pinchCentre = centre;
}

}  // namespace sparescope::platform
