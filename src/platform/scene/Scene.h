#pragma once
// Owns a tree of Nodes and indexes them by name, so that finding a node by name or by
// absolute path does not scan the scene: building a model of n nodes, each attached to a
// parent found by name, stays linear in n.
//
// Name lookup rule: where several nodes share a name, the one created first (the smallest
// Id()) wins; a renamed node counts by its creation, not by its rename. Inactive nodes are
// found like active ones.

#include "platform/scene/Node.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace sparescope::platform {

class Scene {
 public:
  Scene() = default;
  ~Scene();
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;

  // A new active top-level node at the origin with identity rotation and unit scale.
  Node* CreateNode(std::string name);
  // Destroys node with its whole subtree at once: every pointer into the subtree is invalid
  // afterwards, and neither Get() nor the lookups return those nodes again. Null is ignored.
  void Destroy(Node* node);
  // Destroys every node.
  void Clear();

  // The live node with this id, or null.
  Node* Get(NodeId id) const;
  // The first-created node named name, or null.
  Node* Find(std::string_view name) const;
  // Every node named name, in creation order.
  std::vector<Node*> FindAll(std::string_view name) const;
  // The node at an absolute path "/top/child/grandchild" (each step a child name, the first a
  // top-level node); null for a missing node or a path that does not start with "/" or has an
  // empty step. Where several nodes match, the first-created one wins.
  Node* FindPath(std::string_view path) const;

  // Top-level nodes in the order they became top-level.
  const std::vector<Node*>& Roots() const { return roots; }
  std::size_t NodeCount() const { return nodes.size(); }
  // How many index entries the lookups have looked at since the scene was made: one per
  // successful Find, and the candidates of FindAll and FindPath. Lets tests and diagnostics
  // see that lookups do not scan the scene.
  std::uint64_t IndexProbes() const { return indexProbes; }

 private:
  friend class Node;

  struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const {
      return std::hash<std::string_view>{}(text);
    }
  };
  using Bucket = std::map<NodeId, Node*>;

  void IndexAdd(Node* node);
  void IndexRemove(Node* node);
  void DetachFromParent(Node* node);
  void AttachTo(Node* node, Node* parent);
  const Bucket* FindBucket(std::string_view name) const;

  std::unordered_map<NodeId, std::unique_ptr<Node>> nodes;
  std::unordered_map<std::string, Bucket, NameHash, std::equal_to<>> byName;
  std::vector<Node*> roots;
  mutable std::uint64_t indexProbes = 0;
};

}  // namespace sparescope::platform
