/*
 * Builds closed meshes from a few shared pieces and offers the operations to place, join and
 * measure them. Round shapes are put together from a mantle and discs, whose helpers append
 * vertices first and then triangles that index them. Pieces do not share vertices, which keeps the
 * edge between a side and a cap sharp because each has its own normals. The winding is
 * counter-clockwise seen from outside throughout, and the volume's sign and the mirroring step in
 * the transform depend on it.
 */
#include "demo/MeshPrimitives.h"

#include "platform/log/Assert.h"

#include <glm/geometric.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/mat3x3.hpp>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sparescope::tools {

namespace {

constexpr double TAU = 2.0 * std::numbers::pi;

// Pushes position and normal together, which keeps the two arrays the same length, and returns the
// new vertex's index for use in triangles.
std::uint32_t Add(MeshData& mesh, const glm::vec3& p, const glm::vec3& n) {
  mesh.positions.push_back(p);
  mesh.normals.push_back(n);
  return static_cast<std::uint32_t>(mesh.positions.size() - 1);
}

void Triangle(MeshData& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c) {
  mesh.indices.insert(mesh.indices.end(), {a, b, c});
}

// Two triangles a-b-c, a-c-d (counter-clockwise seen from outside).
void Quad(MeshData& mesh, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
  Triangle(mesh, a, b, c);
  Triangle(mesh, a, c, d);
}

// A point on a circle around the Y axis. Z takes the negative sine so that growing angles run
// counter-clockwise seen from above: radius 2 at 90 degrees gives (0, y, -2). The windings in the
// disc, mantle and torus code rely on this direction.
glm::vec3 Ring(double angle, float radius, float y) {
  return {static_cast<float>(std::cos(angle) * radius), y,
          static_cast<float>(-std::sin(angle) * radius)};
}

// A flat disc (or annulus when inner > 0) at height y facing up (+Y) or down.
void Disc(MeshData& mesh, float outer, float inner, float y, bool up, int segments) {
  const glm::vec3 normal(0.0f, up ? 1.0f : -1.0f, 0.0f);
  const auto base = static_cast<std::uint32_t>(mesh.positions.size());
  if (inner <= 0.0f) {
    const std::uint32_t centre = Add(mesh, {0.0f, y, 0.0f}, normal);
    for (int i = 0; i < segments; ++i) {
      Add(mesh, Ring(TAU * i / segments, outer, y), normal);
    }
    for (int i = 0; i < segments; ++i) {
      const std::uint32_t a = centre + 1 + static_cast<std::uint32_t>(i);
      // The modulo joins the last segment to the first: with 8 segments, i = 7 gives corner 0
      // again. Seen from below the same corners run clockwise, so a downward disc swaps a and b.
      const std::uint32_t b = centre + 1 + static_cast<std::uint32_t>((i + 1) % segments);
      up ? Triangle(mesh, centre, a, b) : Triangle(mesh, centre, b, a);
    }
    return;
  }
  for (int i = 0; i < segments; ++i) {
    Add(mesh, Ring(TAU * i / segments, outer, y), normal);
    Add(mesh, Ring(TAU * i / segments, inner, y), normal);
  }
  for (int i = 0; i < segments; ++i) {
    // Outer and inner vertices alternate, so segment i has its outer point at base + 2i and its
    // inner point one after it.
    const std::uint32_t o0 = base + 2 * static_cast<std::uint32_t>(i);
    const std::uint32_t o1 = base + 2 * static_cast<std::uint32_t>((i + 1) % segments);
    up ? Quad(mesh, o0, o1, o1 + 1, o0 + 1) : Quad(mesh, o0, o0 + 1, o1 + 1, o1);
  }
}

// The mantle between radius r0 at y0 and r1 at y1; outward normals, or inward when inward.
void Mantle(MeshData& mesh, float r0, float y0, float r1, float y1, bool inward, int segments) {
  const auto base = static_cast<std::uint32_t>(mesh.positions.size());
  // The slope of the mantle tilts its normal towards +Y when the shape narrows upwards.
  const float slope = (r0 - r1) / (y1 - y0);
  // The normal is perpendicular to the slanted side. With r0 = 2, r1 = 1 and a height of 2 the
  // slope is 0.5, and (1, 0.5) is at right angles to the side's direction (-1, 2). Equal radii
  // give slope 0 and a horizontal normal. y1 must differ from y0, or the slope divides by zero.
  for (int i = 0; i < segments; ++i) {
    const double angle = TAU * i / segments;
    glm::vec3 n = glm::normalize(glm::vec3(static_cast<float>(std::cos(angle)), slope,
                                           static_cast<float>(-std::sin(angle))));
    if (inward) {
      n = -n;
    }
    Add(mesh, Ring(angle, r0, y0), n);
    Add(mesh, Ring(angle, r1, y1), n);
  }
  for (int i = 0; i < segments; ++i) {
    const std::uint32_t a = base + 2 * static_cast<std::uint32_t>(i);
    const std::uint32_t b = base + 2 * static_cast<std::uint32_t>((i + 1) % segments);
    if (r1 <= 0.0f) {
      // A pointed top: the quad's upper edge has no length, one triangle is left.
      inward ? Triangle(mesh, a, a + 1, b) : Triangle(mesh, a, b, b + 1);
    } else {
      inward ? Quad(mesh, a, a + 1, b + 1, b) : Quad(mesh, a, b, b + 1, a + 1);
    }
  }
}

}  // namespace

void MeshData::Append(const MeshData& other) {
  // The vertex count has to be taken before the insertion: appended to a mesh of 24 vertices, the
  // other mesh's index 0 becomes 24. The other mesh must be a different object, since a vector
  // cannot insert a range of its own elements.
  const auto base = static_cast<std::uint32_t>(positions.size());
  positions.insert(positions.end(), other.positions.begin(), other.positions.end());
  normals.insert(normals.end(), other.normals.begin(), other.normals.end());
  indices.reserve(indices.size() + other.indices.size());
  for (std::uint32_t index : other.indices) {
    indices.push_back(base + index);
  }
}

MeshData MeshData::Transformed(const glm::mat4& m) const {
  MeshData out = *this;
  // The inverse transpose keeps normals perpendicular to their surface under uneven scaling too,
  // where the plain matrix would tilt them. It needs an invertible m; the normalising below
  // removes the length change that scaling brings.
  const glm::mat3 turn = glm::transpose(glm::inverse(glm::mat3(m)));
  for (size_t i = 0; i < out.positions.size(); ++i) {
    out.positions[i] = glm::vec3(m * glm::vec4(positions[i], 1.0f));
    out.normals[i] = glm::normalize(turn * normals[i]);
  }
  // A mirroring placement would turn the triangles inside out.
  if (glm::determinant(glm::mat3(m)) < 0.0f) {
    for (size_t t = 0; t + 2 < out.indices.size(); t += 3) {
      std::swap(out.indices[t + 1], out.indices[t + 2]);
    }
  }
  return out;
}

// Each triangle spans a tetrahedron with the origin, and the triple product is six times its
// signed volume. Triangles facing away from the origin add and those facing it subtract, so for a
// closed mesh the origin may lie anywhere. An open mesh gives a result that depends on its
// position, and an inside-out one gives a negative volume.
double MeshData::Volume() const {
  double sum = 0.0;
  for (size_t t = 0; t + 2 < indices.size(); t += 3) {
    const glm::dvec3 a(positions[indices[t]]);
    const glm::dvec3 b(positions[indices[t + 1]]);
    const glm::dvec3 c(positions[indices[t + 2]]);
    sum += glm::dot(a, glm::cross(b, c));
  }
  return sum / 6.0;
}

glm::vec3 MeshData::Min() const {
  if (positions.empty()) {
    return glm::vec3(0.0f);
  }
  // Starting from a real vertex rather than zero keeps the origin out of the bounds of a mesh that
  // lies away from it.
  glm::vec3 low = positions.front();
  for (const auto& p : positions) {
    low = glm::min(low, p);
  }
  return low;
}

glm::vec3 MeshData::Max() const {
  if (positions.empty()) {
    return glm::vec3(0.0f);
  }
  glm::vec3 high = positions.front();
  for (const auto& p : positions) {
    high = glm::max(high, p);
  }
  return high;
}

MeshData Box(const glm::vec3& size) {
  MeshData mesh;
  const glm::vec3 h = size * 0.5f;
  // Each face: its normal and two edge directions whose cross product is the normal.
  const glm::vec3 faces[6][3] = {
      {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
      {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
      {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
  };

  for (const auto& face : faces) {
    const glm::vec3& n = face[0];
    const glm::vec3& u = face[1];
    const glm::vec3& v = face[2];
    // The sums give corner signs of plus or minus one, which h scales to half the edge lengths.
    // For size (2, 4, 6) the +X face starts at (1, -2, -3) and its opposite corner c is (1, 2, 3).
    // Each face has four vertices of its own, so its normal stays flat.
    const std::uint32_t a = Add(mesh, (n - u - v) * h, n);
    const std::uint32_t b = Add(mesh, (n + u - v) * h, n);
    const std::uint32_t c = Add(mesh, (n + u + v) * h, n);
    const std::uint32_t d = Add(mesh, (n - u + v) * h, n);
    Quad(mesh, a, b, c, d);
  }
  return mesh;
}

MeshData Cylinder(float radius, float height, int segments) {
  return Cone(radius, radius, height, segments);
}

MeshData Tube(float outer, float inner, float height, int segments) {
  SPARESCOPE_ASSERT(segments >= 3 && inner > 0.0f && inner < outer && height > 0.0f,
                    "Tube(): bad dimensions");
  MeshData mesh;
  Mantle(mesh, outer, 0.0f, outer, height, false, segments);
  Mantle(mesh, inner, 0.0f, inner, height, true, segments);
  Disc(mesh, outer, inner, height, true, segments);
  Disc(mesh, outer, inner, 0.0f, false, segments);
  return mesh;
}

// With top 0 the mantle closes at the tip and no upper cap is needed. The assertion also guards
// Cylinder(), which passes its radius twice.
MeshData Cone(float bottom, float top, float height, int segments) {
  SPARESCOPE_ASSERT(segments >= 3 && bottom > 0.0f && top >= 0.0f && height > 0.0f,
                    "Cone(): bad dimensions");
  MeshData mesh;
  Mantle(mesh, bottom, 0.0f, top, height, false, segments);
  if (top > 0.0f) {
    Disc(mesh, top, 0.0f, height, true, segments);
  }
  Disc(mesh, bottom, 0.0f, 0.0f, false, segments);
  return mesh;
}

MeshData Torus(float major, float minor, int segments, int sides) {
  SPARESCOPE_ASSERT(segments >= 3 && sides >= 3 && minor > 0.0f && minor < major,
                    "Torus(): bad dimensions");
  MeshData mesh;
  for (int i = 0; i < segments; ++i) {
    const double a = TAU * i / segments;
    const glm::vec3 radial(static_cast<float>(std::cos(a)), 0.0f, static_cast<float>(-std::sin(a)));
    for (int j = 0; j < sides; ++j) {
      const double b = TAU * j / sides;
      // n points from the tube's centre line to its surface, so it serves both as the offset,
      // scaled by minor, and as the normal. For major 3 and minor 1, b = 0 lands at distance 4
      // from the axis and b = 180 degrees at distance 2.
      const glm::vec3 n = radial * static_cast<float>(std::cos(b)) +
                          glm::vec3(0.0f, static_cast<float>(std::sin(b)), 0.0f);
      Add(mesh, radial * major + n * minor, glm::normalize(n));
    }
  }
  // Vertices lie ring by ring, and both indices wrap so the last ring and side reuse the first
  // ones. With 8 segments and 6 sides, at(8, 0) is 0 and at(7, 6) is 42.
  auto at = [&](int i, int j) {
    return static_cast<std::uint32_t>((i % segments) * sides + (j % sides));
  };
  for (int i = 0; i < segments; ++i) {
    for (int j = 0; j < sides; ++j) {
      Quad(mesh, at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j + 1));
    }
  }
  return mesh;
}

glm::mat4 Place(const glm::vec3& position, const glm::vec3& rotationDegrees) {
  // Each call multiplies on the right, so the step written last reaches a point first. With 90
  // degrees about both X and Y, the point (1, 0, 0) goes to (0, 0, -1) and then to (0, 1, 0); the
  // other order would leave it at (0, 0, -1).
  glm::mat4 m = glm::translate(glm::mat4(1.0f), position);
  m = glm::rotate(m, glm::radians(rotationDegrees.x), glm::vec3(1, 0, 0));
  m = glm::rotate(m, glm::radians(rotationDegrees.z), glm::vec3(0, 0, 1));
  m = glm::rotate(m, glm::radians(rotationDegrees.y), glm::vec3(0, 1, 0));
  return m;
}

}  // namespace sparescope::tools
