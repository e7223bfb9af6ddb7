#pragma once
// Measuring in the view: the distance between two points picked on surfaces, and the size of a
// box. A pick snaps to a corner or an edge's midpoint of the triangle it hit when that lies
// within a few millimetres of the pointer on screen, so a measurement between vertices is
// exact. World units are the model's unit, millimetres. Every result is also written to the
// log as "Measure: <value> <unit>" (users quote it in reports, tests read it).

#include "platform/scene/Bounds.h"
#include "platform/spatial/Physics.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sparescope::viewer {

// How far from the pointer on screen a corner or midpoint still catches a pick.
inline constexpr float SNAP_MILLIMETRES = 3.0f;
inline constexpr const char* MODEL_UNIT = "mm";

// SNAP_MILLIMETRES in pixels of a screen with this many dots per inch (96 when unknown or not
// positive).
float SnapPixels(float dotsPerInch);

enum class SnapKind { Surface, Vertex, EdgeMidpoint };

struct MeasurePoint {
  glm::vec3 point{0.0f};  // world space
  SnapKind kind = SnapKind::Surface;
};

// Where a world point lands on screen, in the same pixels as the pointer; nullopt behind the
// camera.
using ProjectToScreen = std::function<std::optional<glm::vec2>(const glm::vec3&)>;

// The point a pick stands for: the hit triangle's corner nearest the pointer on screen if one
// is within snapPixels of it, else the nearest of its edge midpoints within snapPixels, else
// the hit point itself. A hit without a node, collider or mesh, or whose triangle is not in the
// mesh, gives the hit point.
MeasurePoint SnapPick(const platform::RaycastHit& hit, glm::vec2 pointer,
                      const ProjectToScreen& project, float snapPixels);

struct Measurement {
  MeasurePoint from;
  MeasurePoint to;
  float Distance() const;
};

// "Measure: 25.40 mm": the log line of one value.
std::string MeasureText(float value);
// "Measure: 10.00 x 20.00 x 5.00 mm": the log line of a box's size (x, y, z); an empty box
// has size 0 x 0 x 0.
std::string MeasureSizeText(const platform::Bounds& box);

// The measurements of a view: points come in pairs, each pair one measurement kept until
// Clear(). Each finished measurement is logged.
class Measurements {
 public:
  // Takes a picked point: the first of a pair waits for its second; the second finishes the
  // measurement, logs it and returns it.
  std::optional<Measurement> Add(const MeasurePoint& point);
  // Drops every measurement and a waiting first point.
  void Clear();
  // Drops a waiting first point only.
  void DropWaiting() { waiting.reset(); }

  const std::vector<Measurement>& Done() const { return done; }
  const std::optional<MeasurePoint>& Waiting() const { return waiting; }

 private:
  std::vector<Measurement> done;
  std::optional<MeasurePoint> waiting;
};

}  // namespace sparescope::viewer
