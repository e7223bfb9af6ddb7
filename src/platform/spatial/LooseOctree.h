#pragma once
// A loose octree over axis-aligned boxes: each entry is an object with its box, kept in the
// deepest node on the path of the box's centre whose loosened cube holds the whole box. A node's
// cube is its base edge times the looseness; nodes split once they hold more than NODE_CAPACITY
// entries, down to the minimum node size, and the root grows (doubling, towards the new box) until
// an added box fits.
//
// Queries append the objects whose boxes they meet to the caller's list in the tree's own
// depth-first order: a node's own entries in the order they arrived, then its eight children
// in index order (bit 0 set: the +x half, bit 1: +y, bit 2: +z). The order is stable for a
// given sequence of additions and removals; it is not sorted by distance.
//
// T is any copyable type with ==, typically a node id. Main thread only.

#include "platform/log/Log.h"
#include "platform/scene/Bounds.h"
#include "platform/spatial/Ray.h"

#include <glm/vec3.hpp>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

namespace sparescope::platform {

namespace octree_detail {
inline std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}
inline bool IsFinite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}
}  // namespace octree_detail

template <typename T>
class LooseOctree {
 public:
  static constexpr std::size_t NODE_CAPACITY = 8;
  // Growth doubles the root each step; a box that still does not fit after this many steps
  // is kept beside the tree (see Add).
  static constexpr int MAX_GROW_STEPS = 20;

  // initialSize: edge of the root's base cube around initialCenter; minNodeSize: no node is
  // split into children smaller than this; looseness: factor from a node's base edge to the
  // edge of the cube its entries must fit in, in [1, 2]. Values outside their range (a size
  // that is not positive, a minimum above the initial size, a NaN) are replaced by the
  // nearest sensible value with a warning in the log.
  LooseOctree(float initialSize, const glm::vec3& initialCenter, float minNodeSize,
              float looseness) {
    using octree_detail::Number;
    if (!(initialSize > 0.0f) || !std::isfinite(initialSize)) {
      Log::Warning("LooseOctree: initial size " + Number(initialSize) +
                   " is not a positive number; using 1");
      initialSize = 1.0f;
    }
    if (!(minNodeSize > 0.0f && minNodeSize <= initialSize)) {
      Log::Warning("LooseOctree: minimum node size " + Number(minNodeSize) +
                   " is not in (0, initial size]; using " + Number(initialSize));
      minNodeSize = initialSize;
    }
    if (!(looseness >= 1.0f && looseness <= 2.0f)) {
      const float used = looseness > 2.0f ? 2.0f : 1.0f;
      Log::Warning("LooseOctree: looseness " + Number(looseness) + " is not in [1, 2]; using " +
                   Number(used));
      looseness = used;
    }
    glm::vec3 center = initialCenter;
    if (!octree_detail::IsFinite(center)) {
      Log::Warning("LooseOctree: the initial centre is not finite; using the origin");
      center = glm::vec3(0.0f);
    }
    this->initialSize = initialSize;
    this->initialCenter = center;
    this->minNodeSize = minNodeSize;
    this->looseness = looseness;
    root = MakeNode(center, initialSize);
  }

  // Adds object with its box, growing the tree as needed. Returns false (and logs) for an
  // empty or non-finite box, which no query could ever meet. A box too far out to be reached
  // by MAX_GROW_STEPS doublings is logged and kept beside the tree, where every query still
  // sees it (before the tree's own entries).
  bool Add(const T& object, const Bounds& box) {
    if (box.IsEmpty() || !octree_detail::IsFinite(box.min) || !octree_detail::IsFinite(box.max)) {
      Log::Warning("LooseOctree: an object with an empty or non-finite box was not added");
      return false;
    }
    if (!Reachable(box)) {
      Log::Warning("LooseOctree: growth stopped after " + std::to_string(MAX_GROW_STEPS) +
                   " steps; the object is kept beside the tree");
      outside.push_back({object, box});
      ++count;
      return true;
    }
    while (!Fits(root, box)) {
      Grow(box.Center() - root.center);
    }
    Insert(root, {object, box});
    ++count;
    return true;
  }

  // Removes the first entry of object in query order; false when there is none. Nodes whose
  // children together hold few enough entries take them back.
  bool Remove(const T& object) {
    for (auto it = outside.begin(); it != outside.end(); ++it) {
      if (it->object == object) {
        outside.erase(it);
        --count;
        return true;
      }
    }
    if (RemoveFrom(root, object)) {
      --count;
      return true;
    }
    return false;
  }

  // Removes every entry; the root returns to its initial size and centre.
  void Clear() {
    root = MakeNode(initialCenter, initialSize);
    outside.clear();
    count = 0;
  }

  // Appends the objects whose boxes the ray meets at a distance in [0, maxDistance] (world
  // units; the direction need not be of unit length), in query order. A zero or non-finite
  // ray meets nothing and logs a warning.
  void GetColliding(const Ray& ray, float maxDistance, std::vector<T>& result) const {
    const auto unit = NormalizedRay(ray);
    if (!unit) {
      Log::Warning("LooseOctree: the ray has a zero or non-finite direction or origin");
      return;
    }
    if (!(maxDistance >= 0.0f)) {
      return;
    }
    const RayBoxTester tester(*unit);
    for (const Entry& entry : outside) {
      if (tester.Entry(entry.box, maxDistance)) {
        result.push_back(entry.object);
      }
    }
    CollectRay(root, tester, maxDistance, result);
  }

  // Appends the objects whose boxes overlap box (touching counts), in query order.
  void GetColliding(const Bounds& box, std::vector<T>& result) const {
    if (box.IsEmpty()) {
      return;
    }
    for (const Entry& entry : outside) {
      if (Overlap(entry.box, box)) {
        result.push_back(entry.object);
      }
    }
    CollectBounds(root, box, result);
  }

  std::size_t Count() const { return count; }
  // The root's loosened cube: every entry of the tree lies inside it.
  Bounds MaxBounds() const { return root.looseBounds; }
  float RootSize() const { return root.baseLength; }
  glm::vec3 RootCenter() const { return root.center; }
  float MinNodeSize() const { return minNodeSize; }
  float Looseness() const { return looseness; }
  // Nodes in the tree, the root included.
  std::size_t NodeCount() const { return CountNodes(root); }

 private:
  struct Entry {
    T object;
    Bounds box;
  };
  struct Node {
    glm::vec3 center{0.0f};
    float baseLength = 0.0f;
    Bounds looseBounds;
    std::vector<Entry> entries;
    std::vector<Node> children;  // none or eight
  };

  Node MakeNode(const glm::vec3& center, float baseLength) const {
    Node node;
    node.center = center;
    node.baseLength = baseLength;
    const glm::vec3 half(baseLength * looseness * 0.5f);
    node.looseBounds = Bounds::FromMinMax(center - half, center + half);
    return node;
  }

  static bool Fits(const Node& node, const Bounds& box) {
    return node.looseBounds.Contains(box.min) && node.looseBounds.Contains(box.max);
  }
  static bool Overlap(const Bounds& a, const Bounds& b) {
    return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y &&
           a.min.z <= b.max.z && a.max.z >= b.min.z;
  }
  static int ChildIndex(const Node& node, const glm::vec3& point) {
    return (point.x >= node.center.x ? 1 : 0) | (point.y >= node.center.y ? 2 : 0) |
           (point.z >= node.center.z ? 4 : 0);
  }
  static glm::vec3 Octant(int index) {
    return {(index & 1) ? 1.0f : -1.0f, (index & 2) ? 1.0f : -1.0f, (index & 4) ? 1.0f : -1.0f};
  }

  void MakeChildren(Node& node) const {
    node.children.reserve(8);
    for (int i = 0; i < 8; ++i) {
      node.children.push_back(
          MakeNode(node.center + Octant(i) * (node.baseLength * 0.25f), node.baseLength * 0.5f));
    }
  }

  static int Towards(const glm::vec3& direction) {
    return (direction.x >= 0.0f ? 1 : 0) | (direction.y >= 0.0f ? 2 : 0) |
           (direction.z >= 0.0f ? 4 : 0);
  }

  // Whether at most MAX_GROW_STEPS steps of Grow make the root hold box; changes nothing.
  bool Reachable(const Bounds& box) const {
    Node probe = MakeNode(root.center, root.baseLength);
    for (int step = 0; step < MAX_GROW_STEPS && !Fits(probe, box); ++step) {
      probe = MakeNode(
          probe.center + Octant(Towards(box.Center() - probe.center)) * (probe.baseLength * 0.5f),
          probe.baseLength * 2.0f);
    }
    return Fits(probe, box);
  }

  // A root twice as large, shifted half the old edge towards direction; the old root becomes
  // the child on the other side.
  void Grow(const glm::vec3& direction) {
    const int towards = Towards(direction);
    Node old = std::move(root);
    root = MakeNode(old.center + Octant(towards) * (old.baseLength * 0.5f), old.baseLength * 2.0f);
    if (old.entries.empty() && old.children.empty()) {
      return;
    }
    MakeChildren(root);
    // The child opposite the growth direction has exactly the old root's centre and edge.
    root.children[7 - towards] = std::move(old);
  }

  void Insert(Node& node, Entry entry) const {
    if (node.children.empty()) {
      if (node.entries.size() < NODE_CAPACITY || node.baseLength * 0.5f < minNodeSize) {
        node.entries.push_back(std::move(entry));
        return;
      }
      MakeChildren(node);
      // Move down what fits a child; the rest stays, in its order.
      std::vector<Entry> kept;
      for (Entry& existing : node.entries) {
        Node& child = node.children[ChildIndex(node, existing.box.Center())];
        if (Fits(child, existing.box)) {
          child.entries.push_back(std::move(existing));
        } else {
          kept.push_back(std::move(existing));
        }
      }
      node.entries = std::move(kept);
    }
    Node& child = node.children[ChildIndex(node, entry.box.Center())];
    if (Fits(child, entry.box)) {
      Insert(child, std::move(entry));
    } else {
      node.entries.push_back(std::move(entry));
    }
  }

  bool RemoveFrom(Node& node, const T& object) {
    for (auto it = node.entries.begin(); it != node.entries.end(); ++it) {
      if (it->object == object) {
        node.entries.erase(it);
        return true;
      }
    }
    for (Node& child : node.children) {
      if (RemoveFrom(child, object)) {
        Merge(node);
        return true;
      }
    }
    return false;
  }

  // Takes the children's entries back when they are all leaves and hold few enough.
  static void Merge(Node& node) {
    std::size_t total = node.entries.size();
    for (const Node& child : node.children) {
      if (!child.children.empty()) {
        return;
      }
      total += child.entries.size();
    }
    if (total > NODE_CAPACITY) {
      return;
    }
    for (Node& child : node.children) {
      for (Entry& entry : child.entries) {
        node.entries.push_back(std::move(entry));
      }
    }
    node.children.clear();
  }

  static void CollectRay(const Node& node, const RayBoxTester& tester, float maxDistance,
                         std::vector<T>& result) {
    if (!tester.Entry(node.looseBounds, maxDistance)) {
      return;
    }
    for (const Entry& entry : node.entries) {
      if (tester.Entry(entry.box, maxDistance)) {
        result.push_back(entry.object);
      }
    }
    for (const Node& child : node.children) {
      CollectRay(child, tester, maxDistance, result);
    }
  }

  static void CollectBounds(const Node& node, const Bounds& box, std::vector<T>& result) {
    if (!Overlap(node.looseBounds, box)) {
      return;
    }
    for (const Entry& entry : node.entries) {
      if (Overlap(entry.box, box)) {
        result.push_back(entry.object);
      }
    }
    for (const Node& child : node.children) {
      CollectBounds(child, box, result);
    }
  }

  static std::size_t CountNodes(const Node& node) {
    std::size_t total = 1;
    for (const Node& child : node.children) {
      total += CountNodes(child);
    }
    return total;
  }

  float initialSize = 1.0f;
  glm::vec3 initialCenter{0.0f};
  float minNodeSize = 1.0f;
  float looseness = 1.0f;
  Node root;
  std::vector<Entry> outside;
  std::size_t count = 0;
};

}  // namespace sparescope::platform
