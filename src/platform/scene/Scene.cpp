/*
 * Creates, destroys and finds nodes by keeping three structures in step: the map by id that owns
 * them, the name index and the list of top-level nodes. Creation enters a node in all three;
 * destruction removes its raw pointers before the owning map frees it. Name lookups go through the
 * index, and path lookups then climb the parent links.
 */
#include "platform/scene/Scene.h"

#include "platform/log/Assert.h"

#include <algorithm>
#include <atomic>

namespace sparescope::platform {

namespace {
NodeId NextNodeId() {
  static std::atomic<NodeId> next{1};
  // Starting at 1 keeps 0 free to name no node; relaxed order is enough because only uniqueness
  // matters.
  return next.fetch_add(1, std::memory_order_relaxed);
}

// Removes value from list, looking from the back: attachment and destruction most often
// concern the node added last.
void EraseFromBack(std::vector<Node*>& list, Node* value) {
  const auto it = std::find(list.rbegin(), list.rend(), value);
  if (it != list.rend()) {
    // A reverse iterator's base() lies one element further on: for B in {A, B, C}, it.base() is C
    // and std::next(it).base() is B.
    list.erase(std::next(it).base());
  }
}
}  // namespace

Scene::~Scene() {
  Clear();
}

Node* Scene::CreateNode(std::string name) {
  const NodeId id = NextNodeId();
  auto owned = std::unique_ptr<Node>(new Node(*this, id, std::move(name)));
  Node* node = owned.get();
  nodes.emplace(id, std::move(owned));
  IndexAdd(node);
  roots.push_back(node);
  return node;
}

void Scene::Destroy(Node* node) {
  if (!node) {
    return;
  }
  SPARESCOPE_ASSERT(node->scene == this, "Scene::Destroy(): node belongs to another scene");
  DetachFromParent(node);
  std::vector<Node*> doomed{node};
  // Indexed because insert may reallocate the list being walked. A with children B and C, and D
  // below B, gives A, B, C, D.
  for (std::size_t i = 0; i < doomed.size(); ++i) {
    doomed.insert(doomed.end(), doomed[i]->children.begin(), doomed[i]->children.end());
  }
  for (Node* each : doomed) {
    IndexRemove(each);
  }
  for (Node* each : doomed) {
    nodes.erase(each->id);
  }
}

void Scene::Clear() {
  byName.clear();
  roots.clear();
  nodes.clear();
}

Node* Scene::Get(NodeId id) const {
  const auto it = nodes.find(id);
  return it == nodes.end() ? nullptr : it->second.get();
}

const Scene::Bucket* Scene::FindBucket(std::string_view name) const {
  const auto it = byName.find(name);
  return it == byName.end() ? nullptr : &it->second;
}

Node* Scene::Find(std::string_view name) const {
  const Bucket* bucket = FindBucket(name);
  if (!bucket) {
    return nullptr;
  }
  ++indexProbes;
  // Buckets are ordered by id and dropped once empty, so begin() is the first-created node.
  return bucket->begin()->second;
}

std::vector<Node*> Scene::FindAll(std::string_view name) const {
  std::vector<Node*> found;
  if (const Bucket* bucket = FindBucket(name)) {
    indexProbes += bucket->size();
    for (const auto& entry : *bucket) {
      found.push_back(entry.second);
    }
  }
  return found;
}

Node* Scene::FindPath(std::string_view path) const {
  if (path.size() < 2 || path.front() != '/') {
    return nullptr;
  }
  std::vector<std::string_view> steps;
  for (std::size_t start = 1;;) {
    const std::size_t slash = path.find('/', start);
    // After the last slash the count wraps to a huge value and substr stops at the end: "/a/b"
    // gives "a", then "b"; "/a/" ends in an empty step.
    const std::string_view step = path.substr(start, slash - start);
    if (step.empty()) {
      return nullptr;
    }
    steps.push_back(step);
    if (slash == std::string_view::npos) {
      break;
    }
    start = slash + 1;
  }
  const Bucket* bucket = FindBucket(steps.back());
  if (!bucket) {
    return nullptr;
  }
  // Candidates carry the last name; each is checked upwards against the other steps.
  for (const auto& entry : *bucket) {
    ++indexProbes;
    const Node* node = entry.second->parent;
    std::size_t step = steps.size() - 1;
    while (step > 0 && node && node->name == steps[step - 1]) {
      node = node->parent;
      --step;
    }
    // Both must hold: for "/a/b", a node at /x/a/b matches a but still has x above it.
    if (step == 0 && !node) {
      return entry.second;
    }
  }
  return nullptr;
}

void Scene::IndexAdd(Node* node) {
  byName[node->name].emplace(node->id, node);
}

void Scene::IndexRemove(Node* node) {
  const auto it = byName.find(node->name);
  if (it == byName.end()) {
    return;
  }
  it->second.erase(node->id);
  if (it->second.empty()) {
    byName.erase(it);
  }
}

void Scene::DetachFromParent(Node* node) {
  if (node->parent) {
    EraseFromBack(node->parent->children, node);
    node->parent = nullptr;
  } else {
    EraseFromBack(roots, node);
  }
}

// Only appends, so a node not detached first would stay in its old list as well.
void Scene::AttachTo(Node* node, Node* parent) {
  node->parent = parent;
  if (parent) {
    parent->children.push_back(node);
  } else {
    roots.push_back(node);
  }
}

}  // namespace sparescope::platform
