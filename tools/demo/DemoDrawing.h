#pragma once
// Technical drawings of demo models and parts as PDF: views projected from the meshes
// (feature and outline edges; edges facing away in light grey), a title block with the
// order number on every sheet, an isometric sheet with the properties, and for a whole
// model a parts list.

#include "demo/DemoModel.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <vector>

namespace sparescope::tools {

struct Segment {
  glm::vec2 a{0.0f};
  glm::vec2 b{0.0f};
  bool hidden = false;  // both faces of the edge point away from the viewer
};

// The edges of a mesh seen along -towardsViewer (orthographic): outlines, edges between faces
// meeting at more than 20 degrees, and open edges, projected onto (right, up). Each edge once.
std::vector<Segment> ViewEdges(const MeshData& mesh, const glm::vec3& right, const glm::vec3& up,
                               const glm::vec3& towardsViewer);

// The number of sheets of a drawing: two for a part, three or more for a whole model.
size_t DrawingSheets(const DemoModel& model, const Drawing& drawing);

// The PDF of one drawing of the model.
std::vector<std::uint8_t> MakeDrawing(const DemoModel& model, const Drawing& drawing);

}  // namespace sparescope::tools
