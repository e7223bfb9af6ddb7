#include "platform/spatial/MeshBvh.h"

#include "platform/log/Assert.h"
#include "platform/log/Log.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>

namespace sparescope::platform {

namespace {

constexpr int BIN_COUNT = 16;
// Below this depth the surface-area heuristic decides the splits; from here on every split
// halves the triangles, so no tree is deeper than about FORCE_MEDIAN_DEPTH + 32 levels and
// the fixed traversal stack always suffices.
constexpr int FORCE_MEDIAN_DEPTH = 64;
constexpr int STACK_SIZE = 128;
// Relative cost of visiting a node against testing one triangle.
constexpr float TRAVERSAL_COST = 1.0f;

enum class TriangleKind { Usable, Invalid, Degenerate };

bool IsFinite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

struct Corners {
  glm::vec3 p0, p1, p2;
};

// The three corners of triangle t, when its indices name positions.
TriangleKind ReadTriangle(const Mesh& mesh, std::size_t t, Corners& corners) {
  const std::size_t n = mesh.positions.size();
  const std::uint32_t a = mesh.indices[3 * t];
  const std::uint32_t b = mesh.indices[3 * t + 1];
  const std::uint32_t c = mesh.indices[3 * t + 2];
  if (a >= n || b >= n || c >= n) {
    return TriangleKind::Invalid;
  }
  corners = {mesh.positions[a], mesh.positions[b], mesh.positions[c]};
  const glm::vec3 edge1 = corners.p1 - corners.p0;
  const glm::vec3 edge2 = corners.p2 - corners.p0;
  // Corners so far apart that the edges or their cross product overflow count as invalid too:
  // the intersection test could only produce infinities for them.
  const glm::vec3 normal = glm::cross(edge1, edge2);
  if (!IsFinite(corners.p0) || !IsFinite(edge1) || !IsFinite(edge2) || !IsFinite(normal)) {
    return TriangleKind::Invalid;
  }
  if (normal.x == 0.0f && normal.y == 0.0f && normal.z == 0.0f) {
    return TriangleKind::Degenerate;
  }
  return TriangleKind::Usable;
}

bool Better(const TriangleHit& hit, const std::optional<TriangleHit>& best) {
  return !best || hit.distance < best->distance ||
         (hit.distance == best->distance && hit.triangle < best->triangle);
}

}  // namespace

std::optional<TriangleHit> IntersectTriangle(const Ray& ray, const glm::vec3& corner,
                                             const glm::vec3& edge1, const glm::vec3& edge2,
                                             float maxDistance) {
  const glm::vec3 p = glm::cross(ray.direction, edge2);
  const float determinant = glm::dot(edge1, p);
  // Zero for a ray in the triangle's plane; the sign is not looked at, so both faces count.
  if (determinant == 0.0f) {
    return std::nullopt;
  }
  const float inverse = 1.0f / determinant;
  const glm::vec3 s = ray.origin - corner;
  const float u = glm::dot(s, p) * inverse;
  // The negated forms also reject NaN.
  if (!(u >= 0.0f && u <= 1.0f)) {
    return std::nullopt;
  }
  const glm::vec3 q = glm::cross(s, edge1);
  const float v = glm::dot(ray.direction, q) * inverse;
  if (!(v >= 0.0f && u + v <= 1.0f)) {
    return std::nullopt;
  }
  const float distance = glm::dot(edge2, q) * inverse;
  if (!(distance >= 0.0f && distance <= maxDistance)) {
    return std::nullopt;
  }
  TriangleHit hit;
  hit.distance = distance;
  hit.barycentric = {u, v};
  return hit;
}

MeshBvh::MeshBvh(const Mesh& mesh) : meshId(mesh.Id()), meshVersion(mesh.Version()) {
  const std::size_t count = mesh.indices.size() / 3;
  std::vector<std::uint32_t> source;
  std::vector<Bounds> boxes;
  source.reserve(count);
  boxes.reserve(count);
  for (std::size_t t = 0; t < count; ++t) {
    Corners c;
    switch (ReadTriangle(mesh, t, c)) {
      case TriangleKind::Invalid:
        ++invalidTriangles;
        continue;
      case TriangleKind::Degenerate:
        ++degenerateTriangles;
        continue;
      case TriangleKind::Usable:
        break;
    }
    source.push_back(static_cast<std::uint32_t>(t));
    Bounds box;
    box.Encapsulate(c.p0);
    box.Encapsulate(c.p1);
    box.Encapsulate(c.p2);
    boxes.push_back(box);
  }
  if (invalidTriangles != 0) {
    Log::Warning("MeshBvh: left out " + std::to_string(invalidTriangles) + " of " +
                 std::to_string(count) +
                 " triangles with an index outside the positions or a non-finite corner");
  }
  Build(std::move(source), std::move(boxes));
}

void MeshBvh::Build(std::vector<std::uint32_t> source, std::vector<Bounds> boxes) {
  const std::size_t count = source.size();
  if (count == 0) {
    return;
  }
  // The triangles' boxes with twice their centres, moved about in place while splitting so
  // that every pass reads memory in order.
  struct Primitive {
    glm::vec3 min;
    glm::vec3 max;
    glm::vec3 centre2;
    std::uint32_t source;
  };
  std::vector<Primitive> primitives(count);
  for (std::size_t i = 0; i < count; ++i) {
    primitives[i] = {boxes[i].min, boxes[i].max, boxes[i].min + boxes[i].max,
                     static_cast<std::uint32_t>(i)};
  }
  boxes = {};

  struct Task {
    std::uint32_t node;
    std::uint32_t begin;
    std::uint32_t end;
    int depth;
  };
  std::vector<Task> tasks;
  // About two nodes for every leaf of a few triangles; the rest is given back below.
  nodes.reserve(count);
  nodes.push_back({});
  tasks.push_back({0, 0, static_cast<std::uint32_t>(count), 0});

  struct Bin {
    glm::vec3 min{std::numeric_limits<float>::infinity()};
    glm::vec3 max{-std::numeric_limits<float>::infinity()};
    std::uint32_t count = 0;
  };
  auto area = [](const glm::vec3& min, const glm::vec3& max) {
    const glm::vec3 size = max - min;
    return size.x * size.y + size.y * size.z + size.z * size.x;
  };

  while (!tasks.empty()) {
    const Task task = tasks.back();
    tasks.pop_back();
    depth = std::max(depth, task.depth);
    Primitive* const first = primitives.data() + task.begin;
    Primitive* const last = primitives.data() + task.end;

    glm::vec3 boxMin(std::numeric_limits<float>::infinity()), boxMax(-boxMin);
    glm::vec3 centreMin = boxMin, centreMax = boxMax;
    for (const Primitive* p = first; p != last; ++p) {
      boxMin = glm::min(boxMin, p->min);
      boxMax = glm::max(boxMax, p->max);
      centreMin = glm::min(centreMin, p->centre2);
      centreMax = glm::max(centreMax, p->centre2);
    }
    // Widen each box a little so that rounding in the box test can never cut off a triangle
    // the exact triangle test would hit at its border.
    const glm::vec3 size = boxMax - boxMin;
    const float reach = std::max({std::fabs(boxMin.x), std::fabs(boxMin.y), std::fabs(boxMin.z),
                                  std::fabs(boxMax.x), std::fabs(boxMax.y), std::fabs(boxMax.z),
                                  size.x, size.y, size.z});
    const float pad = reach * 4e-6f;
    Node& node = nodes[task.node];
    for (int axis = 0; axis < 3; ++axis) {
      node.min[axis] = boxMin[axis] - pad;
      node.max[axis] = boxMax[axis] + pad;
    }
    if (task.node == 0) {
      bounds = Bounds::FromMinMax(boxMin, boxMax);
    }

    const std::uint32_t n = task.end - task.begin;
    auto makeLeaf = [&] {
      Node& leaf = nodes[task.node];
      leaf.first = task.begin;
      leaf.count = n;
    };
    if (n <= 2) {
      makeLeaf();
      continue;
    }

    const glm::vec3 extent = centreMax - centreMin;
    Primitive* middle = first;
    bool split = false;
    if (task.depth < FORCE_MEDIAN_DEPTH) {
      glm::vec3 scale(0.0f);
      for (int axis = 0; axis < 3; ++axis) {
        scale[axis] = extent[axis] > 0.0f ? BIN_COUNT / extent[axis] : 0.0f;
      }
      auto binOf = [&](const Primitive& p, int axis) {
        return std::min(BIN_COUNT - 1,
                        static_cast<int>((p.centre2[axis] - centreMin[axis]) * scale[axis]));
      };
      // Binned along the widest axis of the centres only: a third of the work of trying
      // all three, for trees that trace nearly as fast.
      int axis = 0;
      if (extent.y > extent[axis]) {
        axis = 1;
      }
      if (extent.z > extent[axis]) {
        axis = 2;
      }
      std::array<Bin, BIN_COUNT> bins{};
      if (extent[axis] > 0.0f) {
        for (const Primitive* p = first; p != last; ++p) {
          Bin& bin = bins[binOf(*p, axis)];
          bin.count += 1;
          bin.min = glm::min(bin.min, p->min);
          bin.max = glm::max(bin.max, p->max);
        }
      }
      float bestCost = std::numeric_limits<float>::infinity();
      int bestAxis = -1;
      int bestBin = 0;
      if (extent[axis] > 0.0f) {
        // Sweep from the right to know each right side's area and count, then from the left.
        std::array<float, BIN_COUNT> rightArea{};
        std::array<std::uint32_t, BIN_COUNT> rightCount{};
        Bin right;
        for (int b = BIN_COUNT - 1; b > 0; --b) {
          const Bin& bin = bins[b];
          right.min = glm::min(right.min, bin.min);
          right.max = glm::max(right.max, bin.max);
          right.count += bin.count;
          rightArea[b] = right.count != 0 ? area(right.min, right.max) : 0.0f;
          rightCount[b] = right.count;
        }
        Bin left;
        for (int b = 1; b < BIN_COUNT; ++b) {
          const Bin& bin = bins[b - 1];
          left.min = glm::min(left.min, bin.min);
          left.max = glm::max(left.max, bin.max);
          left.count += bin.count;
          if (left.count == 0 || rightCount[b] == 0) {
            continue;
          }
          const float cost = area(left.min, left.max) * static_cast<float>(left.count) +
                             rightArea[b] * static_cast<float>(rightCount[b]);
          if (cost < bestCost) {
            bestCost = cost;
            bestAxis = axis;
            bestBin = b;
          }
        }
      }
      const float nodeArea = area(boxMin, boxMax);
      const float leafCost = static_cast<float>(n);
      const float splitCost = nodeArea > 0.0f ? TRAVERSAL_COST + bestCost / nodeArea : bestCost;
      if (bestAxis < 0 || (splitCost >= leafCost && n <= MAX_LEAF_SIZE)) {
        if (n <= MAX_LEAF_SIZE) {
          makeLeaf();
          continue;
        }
        // No usable split but too many for one leaf: halved below.
      } else {
        middle = std::partition(first, last,
                                [&](const Primitive& p) { return binOf(p, bestAxis) < bestBin; });
        split = middle != first && middle != last;
      }
    }
    if (!split) {
      // Halve by count along the widest centre axis: deep levels, or triangles whose centres
      // coincide (then any halving is as good as another).
      int axis = 0;
      if (extent.y > extent[axis]) {
        axis = 1;
      }
      if (extent.z > extent[axis]) {
        axis = 2;
      }
      middle = first + n / 2;
      std::nth_element(first, middle, last, [axis](const Primitive& a, const Primitive& b) {
        return a.centre2[axis] < b.centre2[axis];
      });
    }

    const auto left = static_cast<std::uint32_t>(nodes.size());
    const auto middleIndex = static_cast<std::uint32_t>(middle - primitives.data());
    nodes.push_back({});
    nodes.push_back({});
    nodes[task.node].first = left;
    nodes[task.node].count = 0;
    tasks.push_back({left + 1, middleIndex, task.end, task.depth + 1});
    tasks.push_back({left, task.begin, middleIndex, task.depth + 1});
  }
  SPARESCOPE_ASSERT(depth < STACK_SIZE, "MeshBvh::Build(): tree deeper than the traversal stack");
  nodes.shrink_to_fit();

  triangles.resize(count);
  for (std::size_t i = 0; i < count; ++i) {
    triangles[i] = source[primitives[i].source];
  }
}

std::optional<TriangleHit> MeshBvh::Raycast(const Mesh& mesh, const Ray& ray,
                                            float maxDistance) const {
  if (nodes.empty() || !(maxDistance >= 0.0f) || mesh.Id() != meshId ||
      mesh.Version() != meshVersion) {
    return std::nullopt;
  }
  const std::size_t indexCount = mesh.indices.size();
  const std::size_t vertexCount = mesh.positions.size();
  const RayBoxTester tester(ray);
  std::optional<TriangleHit> best;
  float limit = maxDistance;

  struct Entry {
    std::uint32_t node;
    float distance;
  };
  std::array<Entry, STACK_SIZE> stack;
  int top = 0;

  float t0 = 0.0f;
  float t1 = limit;
  if (!tester.Clip(nodes[0].min, nodes[0].max, t0, t1)) {
    return std::nullopt;
  }
  std::uint32_t current = 0;
  for (;;) {
    const Node& node = nodes[current];
    bool descend = false;
    if (node.count != 0) {
      for (std::uint32_t i = node.first; i < node.first + node.count; ++i) {
        const std::uint32_t t = triangles[i];
        // Checked on every read: the arrays are the mesh's, not the BVH's.
        if (3 * std::size_t{t} + 2 >= indexCount) {
          continue;
        }
        const std::uint32_t* corner = mesh.indices.data() + 3 * std::size_t{t};
        if (corner[0] >= vertexCount || corner[1] >= vertexCount || corner[2] >= vertexCount) {
          continue;
        }
        const glm::vec3& p0 = mesh.positions[corner[0]];
        const glm::vec3 edge1 = mesh.positions[corner[1]] - p0;
        const glm::vec3 edge2 = mesh.positions[corner[2]] - p0;
        auto hit = IntersectTriangle(ray, p0, edge1, edge2, limit);
        if (hit) {
          hit->triangle = t;
          if (Better(*hit, best)) {
            hit->faceNormal = glm::cross(edge1, edge2);
            best = hit;
            limit = hit->distance;
          }
        }
      }
    } else {
      const std::uint32_t left = node.first;
      float leftNear = 0.0f, leftFar = limit, rightNear = 0.0f, rightFar = limit;
      const bool hitLeft = tester.Clip(nodes[left].min, nodes[left].max, leftNear, leftFar);
      const bool hitRight =
          tester.Clip(nodes[left + 1].min, nodes[left + 1].max, rightNear, rightFar);
      if (hitLeft && hitRight) {
        const bool leftFirst = leftNear <= rightNear;
        stack[top++] = leftFirst ? Entry{left + 1, rightNear} : Entry{left, leftNear};
        current = leftFirst ? left : left + 1;
        descend = true;
      } else if (hitLeft || hitRight) {
        current = hitLeft ? left : left + 1;
        descend = true;
      }
    }
    if (descend) {
      continue;
    }
    // Pop until a node that can still hold a hit as near as the best one (equal counts, for
    // the smaller-index rule).
    bool found = false;
    while (top > 0) {
      const Entry entry = stack[--top];
      if (entry.distance <= limit) {
        current = entry.node;
        found = true;
        break;
      }
    }
    if (!found) {
      break;
    }
  }
  return best;
}

std::optional<TriangleHit> MeshBvh::RaycastBruteForce(const Mesh& mesh, const Ray& ray,
                                                      float maxDistance) {
  if (!(maxDistance >= 0.0f)) {
    return std::nullopt;
  }
  std::optional<TriangleHit> best;
  float limit = maxDistance;
  const std::size_t count = mesh.indices.size() / 3;
  for (std::size_t t = 0; t < count; ++t) {
    Corners c;
    if (ReadTriangle(mesh, t, c) != TriangleKind::Usable) {
      continue;
    }
    const glm::vec3 edge1 = c.p1 - c.p0;
    const glm::vec3 edge2 = c.p2 - c.p0;
    auto hit = IntersectTriangle(ray, c.p0, edge1, edge2, limit);
    if (hit) {
      hit->triangle = static_cast<std::uint32_t>(t);
      if (Better(*hit, best)) {
        hit->faceNormal = glm::cross(edge1, edge2);
        best = hit;
        limit = hit->distance;
      }
    }
  }
  return best;
}

}  // namespace sparescope::platform
