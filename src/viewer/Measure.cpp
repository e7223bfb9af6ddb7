/*
 * Snaps a surface pick to nearby triangle geometry and pairs picked points into distances.
 * SnapPixels() gives the reach that SnapPick() can use, and the resulting point can go to
 * Measurements::Add(), which keeps the first of a pair until the second arrives. Snapping happens
 * in screen pixels, but the chosen point and the distance stay in world space.
 */
#include "viewer/Measure.h"

#include "platform/log/Log.h"

#include <glm/geometric.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include <array>
#include <cstdio>

namespace sparescope::viewer {

namespace {

std::string Fixed(float value) {
  char text[32];
  // The size limit cuts a number longer than 31 characters short, and the text stays terminated.
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  return text;
}

}  // namespace

float SnapPixels(float dotsPerInch) {
  // Written as a test for greater than zero so that NaN also falls back to 96. At 96 dots per inch
  // the reach is 3 / 25.4 * 96, about 11.3 pixels.
  const float dpi = dotsPerInch > 0.0f ? dotsPerInch : 96.0f;
  return SNAP_MILLIMETRES / 25.4f * dpi;
}

MeasurePoint SnapPick(const platform::RaycastHit& hit, glm::vec2 pointer,
                      const ProjectToScreen& project, float snapPixels) {
  MeasurePoint surface{hit.point, SnapKind::Surface};
  if (!hit.node || !project) {
    return surface;
  }
  const platform::MeshCollider* collider = hit.node->GetCollider();
  if (!collider || !collider->mesh) {
    return surface;
  }
  const platform::Mesh& mesh = *collider->mesh;
  // Three indices per triangle: triangle 4 uses entries 12, 13 and 14, and the last of them must
  // exist.
  const std::size_t first = static_cast<std::size_t>(hit.triangleIndex) * 3;
  if (first + 2 >= mesh.indices.size()) {
    return surface;
  }
  const glm::mat4& world = hit.node->WorldMatrix();
  std::array<glm::vec3, 3> corner{};
  for (std::size_t i = 0; i < 3; ++i) {
    const std::uint32_t index = mesh.indices[first + i];
    if (index >= mesh.positions.size()) {
      return surface;
    }
    // The w of 1 makes the node's translation count; mesh positions are local, while the hit point
    // is in world space.
    corner[i] = glm::vec3(world * glm::vec4(mesh.positions[index], 1.0f));
  }
  const std::array<MeasurePoint, 6> candidates = {
      MeasurePoint{corner[0], SnapKind::Vertex},
      MeasurePoint{corner[1], SnapKind::Vertex},
      MeasurePoint{corner[2], SnapKind::Vertex},
      MeasurePoint{(corner[0] + corner[1]) * 0.5f, SnapKind::EdgeMidpoint},
      MeasurePoint{(corner[1] + corner[2]) * 0.5f, SnapKind::EdgeMidpoint},
      MeasurePoint{(corner[2] + corner[0]) * 0.5f, SnapKind::EdgeMidpoint}};
  // A corner within reach wins over any midpoint, so a short edge's midpoint, close to its
  // corners on screen, does not steal a pick meant for a corner.
  MeasurePoint best = surface;
  // The reach shrinks to the best distance so far. With a reach of 11 and corners 9 and 4 pixels
  // away, the one at 4 wins; on an exact tie the later candidate wins.
  float bestPixels = snapPixels;
  for (const SnapKind kind : {SnapKind::Vertex, SnapKind::EdgeMidpoint}) {
    for (const MeasurePoint& candidate : candidates) {
      if (candidate.kind != kind) {
        continue;
      }
      const std::optional<glm::vec2> onScreen = project(candidate.point);
      if (!onScreen) {
        continue;
      }
      const float pixels = glm::distance(*onScreen, pointer);
      if (pixels <= bestPixels) {
        best = candidate;
        bestPixels = pixels;
      }
    }
    if (best.kind != SnapKind::Surface) {
      break;
    }
  }
  return best;
}

float Measurement::Distance() const {
  return glm::distance(from.point, to.point);
}

std::string MeasureText(float value) {
  return "Measure: " + Fixed(value) + " " + MODEL_UNIT;
}

std::string MeasureSizeText(const platform::Bounds& box) {
  const glm::vec3 size = box.Size();
  return "Measure: " + Fixed(size.x) + " x " + Fixed(size.y) + " x " + Fixed(size.z) + " " +
         MODEL_UNIT;
}

std::optional<Measurement> Measurements::Add(const MeasurePoint& point) {
  // Pairs do not chain: points A, B, C, D give the measurements A to B and C to D.
  if (!waiting) {
    waiting = point;
    return std::nullopt;
  }
  Measurement measurement{*waiting, point};
  waiting.reset();
  done.push_back(measurement);
  platform::Log::Info(MeasureText(measurement.Distance()));
  return measurement;
}

void Measurements::Clear() {
  done.clear();
  waiting.reset();
}

}  // namespace sparescope::viewer
