#pragma once
// The viewer's section planes: one across each of the model's x, y and z axes and one through
// a picked face, each on or off, flipped or not, at a position along its normal. A plane cuts
// away the side its normal points to (the other one when flipped). Positions are world
// distances along the normal, so a plane stays where it is while the model explodes; the
// extent a slider spans follows the model's box as it is now.

#include "platform/scene/Bounds.h"

#include <glm/mat3x3.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstddef>
#include <vector>

namespace sparescope::viewer {

enum class SectionAxis { X, Y, Z, Face };
inline constexpr std::size_t SECTION_PLANE_COUNT = 4;
inline constexpr std::array<SectionAxis, SECTION_PLANE_COUNT> SECTION_AXES = {
    SectionAxis::X, SectionAxis::Y, SectionAxis::Z, SectionAxis::Face};

struct SectionPlane {
  bool on = false;
  bool flipped = false;
  // Placed since the model was set (an axis plane starts at the box's middle when first on).
  bool placed = false;
  glm::vec3 normal{1.0f, 0.0f, 0.0f};  // unit
  float offset = 0.0f;                 // dot(normal, p) of the points p on the plane
};

class SectionPlanes {
 public:
  // The fraction of the model's extent a face plane starts inside the face, so the face itself
  // shows as cut.
  static constexpr float FACE_INSET = 0.002f;

  // The model the planes cut: its world box now and its axes (the columns: x, y and z, of any
  // length; a zero column keeps the world's). With reset, every plane goes off and is placed
  // afresh when next turned on (a new model); without, the planes stay where they are (the
  // model moved or exploded).
  void SetModel(const platform::Bounds& box, const glm::mat3& axes, bool reset);

  const SectionPlane& Plane(SectionAxis axis) const { return planes[Index(axis)]; }
  bool AnyOn() const;
  // Turns an axis plane on (at the box's middle the first time) or off. The face plane can be
  // turned on only once a face placed it (false then).
  bool SetOn(SectionAxis axis, bool on);
  void Flip(SectionAxis axis);
  void AllOff();
  // Places the face plane through point, its normal along normal (towards the side cut away,
  // so what lies in front of a face seen from outside goes), FACE_INSET into the model, and
  // turns it on. A zero normal changes nothing (false).
  bool PlaceOnFace(const glm::vec3& point, const glm::vec3& normal);

  // Where the plane stands in the model's extent along its normal: 0 at one end, 1 at the
  // other (0.5 for a model of no extent, and for a plane not placed yet).
  float Fraction(SectionAxis axis) const;
  // Moves the plane to a fraction of that extent (clamped to 0..1).
  void SetFraction(SectionAxis axis, float fraction);
  // Moves the plane along its normal by a world distance, kept within the extent.
  void MoveBy(SectionAxis axis, float distance);
  // The model's extent along the plane's normal: lowest and highest dot(normal, p) of its box.
  glm::vec2 Extent(SectionAxis axis) const;

  // The planes that are on, as Camera::clipPlanes takes them (kept: dot(xyz, p) + w >= 0), in
  // the order x, y, z, face.
  std::vector<glm::vec4> ClipPlanes() const;
  // A point on the plane at the middle of the model's box: where its handle is drawn.
  glm::vec3 HandlePoint(SectionAxis axis) const;

 private:
  static std::size_t Index(SectionAxis axis) { return static_cast<std::size_t>(axis); }
  SectionPlane& Edit(SectionAxis axis) { return planes[Index(axis)]; }

  std::array<SectionPlane, SECTION_PLANE_COUNT> planes{};
  platform::Bounds box;
};

}  // namespace sparescope::viewer
