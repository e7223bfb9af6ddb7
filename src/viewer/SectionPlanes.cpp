/*
 * Keeps four cutting planes, each as a unit normal and an offset along it, and turns those that
 * are on into clip equations. Positions pass between offsets and fractions through the extent of
 * the current box along the plane's normal, so the box and the normal have to be up to date before
 * a fraction is read or set.
 */
#include "viewer/SectionPlanes.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <cmath>

namespace sparescope::viewer {

void SectionPlanes::SetModel(const platform::Bounds& value, const glm::mat3& axes, bool reset) {
  box = value;
  if (reset) {
    planes = {};
  }
  // The loop covers the three axis planes; the face plane keeps the normal its picked face gave
  // it.
  for (int axis = 0; axis < 3; ++axis) {
    SectionPlane& plane = planes[static_cast<std::size_t>(axis)];
    const float length = glm::length(axes[axis]);
    glm::vec3 normal(0.0f);
    normal[axis] = 1.0f;
    if (length > 0.0f && std::isfinite(length)) {
      normal = axes[axis] / length;
    }
    // The fraction is read while the plane still has its old normal and set again after the new
    // one is stored, because both calls measure the extent along the stored normal.
    if (plane.placed && normal != plane.normal) {
      // The model turned: the plane keeps its place in the model's middle's terms.
      const float fraction = Fraction(static_cast<SectionAxis>(axis));
      plane.normal = normal;
      SetFraction(static_cast<SectionAxis>(axis), fraction);
    }
    plane.normal = normal;
  }
}

bool SectionPlanes::AnyOn() const {
  return std::any_of(planes.begin(), planes.end(),
                     [](const SectionPlane& plane) { return plane.on; });
}

bool SectionPlanes::SetOn(SectionAxis axis, bool on) {
  SectionPlane& plane = Edit(axis);
  if (on && !plane.placed) {
    if (axis == SectionAxis::Face) {
      return false;
    }
    plane.placed = true;
    SetFraction(axis, 0.5f);
  }
  plane.on = on;
  return true;
}

void SectionPlanes::Flip(SectionAxis axis) {
  SectionPlane& plane = Edit(axis);
  plane.flipped = !plane.flipped;
}

void SectionPlanes::AllOff() {
  for (SectionPlane& plane : planes) {
    plane.on = false;
  }
}

bool SectionPlanes::PlaceOnFace(const glm::vec3& point, const glm::vec3& normal) {
  const float length = glm::length(normal);
  // Written as a negated comparison so that a NaN length is refused too.
  if (!(length > 0.0f) || !std::isfinite(length)) {
    return false;
  }
  SectionPlane& plane = Edit(SectionAxis::Face);
  // The normal must be stored before Extent is called, which reads it from the plane. With an
  // extent of 0 to 10 and a face at 10, the plane lands at 9.98.
  plane.normal = normal / length;
  const glm::vec2 extent = Extent(SectionAxis::Face);
  plane.offset = glm::dot(plane.normal, point) - FACE_INSET * (extent.y - extent.x);
  plane.flipped = false;
  plane.placed = true;
  plane.on = true;
  return true;
}

glm::vec2 SectionPlanes::Extent(SectionAxis axis) const {
  const glm::vec3& normal = Plane(axis).normal;
  if (box.IsEmpty()) {
    return {0.0f, 0.0f};
  }
  const glm::vec3 centre = box.Center();
  const glm::vec3 half = box.Extents();
  const float middle = glm::dot(normal, centre);
  // The furthest a box corner reaches from the centre along the normal. A normal of (0.6, 0.8, 0)
  // and half sizes of (1, 2, 3) give 0.6 + 1.6 = 2.2.
  const float reach = glm::dot(glm::abs(normal), half);
  return {middle - reach, middle + reach};
}

float SectionPlanes::Fraction(SectionAxis axis) const {
  if (!Plane(axis).placed) {
    return 0.5f;  // where it starts
  }
  const glm::vec2 extent = Extent(axis);
  const float span = extent.y - extent.x;
  if (!(span > 0.0f)) {
    return 0.5f;
  }
  return std::clamp((Plane(axis).offset - extent.x) / span, 0.0f, 1.0f);
}

void SectionPlanes::SetFraction(SectionAxis axis, float fraction) {
  const glm::vec2 extent = Extent(axis);
  // std::clamp would let a NaN through into the offset, so a fraction that is not finite becomes
  // the middle.
  const float clamped = std::isfinite(fraction) ? std::clamp(fraction, 0.0f, 1.0f) : 0.5f;
  Edit(axis).offset = extent.x + clamped * (extent.y - extent.x);
}

void SectionPlanes::MoveBy(SectionAxis axis, float distance) {
  if (!std::isfinite(distance)) {
    return;
  }
  const glm::vec2 extent = Extent(axis);
  SectionPlane& plane = Edit(axis);
  plane.offset = std::clamp(plane.offset + distance, extent.x, std::max(extent.x, extent.y));
}

std::vector<glm::vec4> SectionPlanes::ClipPlanes() const {
  std::vector<glm::vec4> clip;
  for (const SectionPlane& plane : planes) {
    if (!plane.on) {
      continue;
    }
    // Kept: dot(normal, p) <= offset, or >= offset when flipped.
    clip.push_back(plane.flipped ? glm::vec4(plane.normal, -plane.offset)
                                 : glm::vec4(-plane.normal, plane.offset));
  }
  return clip;
}

glm::vec3 SectionPlanes::HandlePoint(SectionAxis axis) const {
  const SectionPlane& plane = Plane(axis);
  const glm::vec3 centre = box.Center();
  // The centre is moved along the unit normal by its signed distance from the plane, so the result
  // has exactly the plane's offset.
  return centre + plane.normal * (plane.offset - glm::dot(plane.normal, centre));
}

}  // namespace sparescope::viewer
