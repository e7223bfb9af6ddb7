/*
 * Converts points, normals and placements from a file's axes and unit into the viewer's frame.
 */
#include "import/ImportedModel.h"

namespace sparescope::tools {

glm::vec3 AxisConversion::Point(double x, double y, double z) const {
  const double s = toMillimetres;
  return zUp ? glm::vec3(glm::dvec3(x, z, y) * s) : glm::vec3(glm::dvec3(x, y, -z) * s);
}

glm::vec3 AxisConversion::Normal(double x, double y, double z) const {
  return zUp ? glm::vec3(glm::dvec3(x, z, y)) : glm::vec3(glm::dvec3(x, y, -z));
}

glm::dmat4 AxisConversion::Placement(const glm::dmat4& m) const {
  glm::dmat4 c(1.0);
  if (zUp) {
    c[1] = glm::dvec4(0, 0, 1, 0);
    c[2] = glm::dvec4(0, 1, 0, 0);
  } else {
    c[2] = glm::dvec4(0, 0, -1, 0);
  }
  // C is its own inverse.
  glm::dmat4 out = c * m * c;
  // Point has scaled the geometry already, so only the translation needs it here; scaling the axes
  // too would apply the unit twice.
  out[3] = glm::dvec4(glm::dvec3(out[3]) * toMillimetres, 1.0);
  return out;
}

}  // namespace sparescope::tools
