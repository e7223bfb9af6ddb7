/*
 * Keeps a tree of nodes whose local position, rotation and scale are the source of truth, with
 * world values cached and computed on demand. Local setters only mark the node and its subtree
 * dirty; the world getters call UpdateWorld, which recomputes the dirty part of the ancestor
 * chain. World setters convert their value through the parent and end in a local setter. The tree
 * links and the name index are changed through the owning scene, so renaming and reparenting go
 * through it. Walks over the tree use loops and explicit stacks, so depth does not consume the
 * call stack.
 */
#include "platform/scene/Node.h"

#include "platform/log/Assert.h"
#include "platform/scene/Scene.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/vec4.hpp>

#include <cmath>

namespace sparescope::platform {

Node::Node(Scene& scene, NodeId id, std::string name)
    : scene(&scene), id(id), name(std::move(name)) {}

Node::~Node() = default;

void Node::SetName(std::string newName) {
  if (newName == name) {
    return;
  }
  // The node leaves the index while it still has its old name and returns with the new one, so
  // both calls see the name that applies to them.
  scene->IndexRemove(this);
  name = std::move(newName);
  scene->IndexAdd(this);
}

void Node::SetLayer(int newLayer) {
  SPARESCOPE_ASSERT(newLayer >= 0 && newLayer <= 31, "Node::SetLayer(): layer outside 0..31");
  layer = newLayer;
}

bool Node::ActiveInHierarchy() const {
  for (const Node* node = this; node; node = node->parent) {
    if (!node->active) {
      return false;
    }
  }
  return true;
}

Node* Node::Child(std::size_t index) const {
  SPARESCOPE_ASSERT(index < children.size(), "Node::Child(): index out of range");
  return children[index];
}

// The walk starts at the node itself, so a node counts as a child of itself.
bool Node::IsChildOf(const Node& ancestor) const {
  for (const Node* node = this; node; node = node->parent) {
    if (node == &ancestor) {
      return true;
    }
  }
  return false;
}

void Node::SetParent(Node* newParent, Attach mode) {
  SPARESCOPE_ASSERT(!newParent || newParent->scene == scene,
                    "Node::SetParent(): parent belongs to another scene");
  // A node without children can only be its own ancestor: skipping the walk up from the new
  // parent keeps building a deep chain (each new node below the last) linear.
  SPARESCOPE_ASSERT(
      !newParent || (newParent != this && (children.empty() || !newParent->IsChildOf(*this))),
      "Node::SetParent(): parent is the node itself or below it");
  // Setting the current parent again changes nothing, whatever the mode.
  if (newParent == parent) {
    return;
  }
  // Read before the move: the old chain defines the values to keep.
  const glm::vec3 keptPosition = WorldPosition();
  const glm::quat keptRotation = WorldRotation();
  const glm::vec3 keptScale = WorldScale();

  scene->DetachFromParent(this);
  scene->AttachTo(this, newParent);
  // The reads above left this node clean with values from the old parent. Without this mark it and
  // its descendants would go on returning them.
  MarkWorldDirty();

  switch (mode) {
    case Attach::KeepLocal:
      break;
    case Attach::KeepWorldScale:
      // Only the local scale is adjusted; local position and rotation stay as they were and now
      // apply below the new parent.
      SetWorldScale(keptScale);
      break;
    case Attach::KeepWorldTransform:
      // Each setter solves for one local part from the new parent's world values and leaves the
      // other two alone.
      SetWorldScale(keptScale);
      SetWorldRotation(keptRotation);
      SetWorldPosition(keptPosition);
      break;
  }
}

// Takes one name per step: "arm/hand" looks for "arm" among the children, then for "hand" below
// it. The first child with a matching name is taken without going back, so a later sibling of the
// same name is not searched. An empty path gives the node itself, and a missing step gives null.
Node* Node::FindChild(std::string_view relativePath) const {
  const Node* node = this;
  while (!relativePath.empty()) {
    const std::size_t slash = relativePath.find('/');
    const std::string_view step = relativePath.substr(0, slash);
    const Node* next = nullptr;
    for (const Node* child : node->children) {
      if (child->name == step) {
        next = child;
        break;
      }
    }
    if (!next) {
      return nullptr;
    }
    node = next;
    relativePath =
        slash == std::string_view::npos ? std::string_view{} : relativePath.substr(slash + 1);
  }
  return const_cast<Node*>(node);
}

// Collects names from the node upwards and joins them in reverse, each with a slash before it: a
// node "hand" below the root "arm" gives "/arm/hand".
std::string Node::Path() const {
  std::vector<const Node*> chain;
  for (const Node* node = this; node; node = node->parent) {
    chain.push_back(node);
  }
  std::string path;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    path += '/';
    path += (*it)->name;
  }
  return path;
}

void Node::SetLocalPosition(const glm::vec3& position) {
  localPosition = position;
  MarkWorldDirty();
}

void Node::SetLocalRotation(const glm::quat& rotation) {
  localRotation = rotation;
  MarkWorldDirty();
}

void Node::SetLocalScale(const glm::vec3& scale) {
  localScale = scale;
  MarkWorldDirty();
}

void Node::SetLocalTransform(const glm::vec3& position, const glm::quat& rotation,
                             const glm::vec3& scale) {
  localPosition = position;
  localRotation = rotation;
  localScale = scale;
  MarkWorldDirty();
}

// Applies scale first, then rotation, then translation. With scale 2, no rotation and position
// (5,0,0), the point (1,0,0) goes to (7,0,0).
glm::mat4 Node::LocalMatrix() const {
  glm::mat4 matrix = glm::translate(glm::mat4(1.0f), localPosition);
  matrix *= glm::mat4_cast(localRotation);
  return glm::scale(matrix, localScale);
}

void Node::MarkWorldDirty() {
  // A dirty node's subtree is dirty already (UpdateWorld cleans from the top down), so the
  // walk stops there and repeated changes stay cheap.
  if (worldDirty) {
    return;
  }
  std::vector<Node*> stack{this};
  while (!stack.empty()) {
    Node* node = stack.back();
    stack.pop_back();
    // This child was changed earlier, so everything below it is marked already.
    if (node->worldDirty) {
      continue;
    }
    node->worldDirty = true;
    stack.insert(stack.end(), node->children.begin(), node->children.end());
  }
}

void Node::UpdateWorld() const {
  if (!worldDirty) {
    return;
  }
  // Iterative, top-down over the dirty part of the ancestor chain: deep chains must not
  // exhaust the stack.
  std::vector<const Node*> chain;
  // The walk can stop at the first clean node, because a clean node's ancestors are clean too and
  // its cached world values are current.
  for (const Node* node = this; node && node->worldDirty; node = node->parent) {
    chain.push_back(node);
  }
  // Parents come first, since each node multiplies onto the world values its parent has just
  // received.
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    const Node* node = *it;
    const glm::mat4 local = node->LocalMatrix();
    if (node->parent) {
      node->worldMatrix = node->parent->worldMatrix * local;
      node->worldRotation = node->parent->worldRotation * node->localRotation;
      // World scale is a plain product per axis, kept apart from the matrix: parent 2 and local 3
      // give 6, whatever the rotations are.
      node->worldScale = node->parent->worldScale * node->localScale;
    } else {
      node->worldMatrix = local;
      node->worldRotation = node->localRotation;
      node->worldScale = node->localScale;
    }
    node->worldDirty = false;
  }
}

// The reference is to the node's cache, so its contents change when the node is updated later;
// copy it to keep an old value.
const glm::mat4& Node::WorldMatrix() const {
  UpdateWorld();
  return worldMatrix;
}

glm::vec3 Node::WorldPosition() const {
  return glm::vec3(WorldMatrix()[3]);
}

glm::quat Node::WorldRotation() const {
  UpdateWorld();
  return worldRotation;
}

glm::vec3 Node::WorldScale() const {
  UpdateWorld();
  return worldScale;
}

void Node::SetWorldPosition(const glm::vec3& position) {
  if (!parent) {
    SetLocalPosition(position);
    return;
  }
  const glm::mat4& parentWorld = parent->WorldMatrix();
  const float determinant = glm::determinant(parentWorld);
  // A parent flattened to zero scale on some axis has no inverse, so the position is left
  // unchanged instead of becoming infinite or NaN.
  if (determinant == 0.0f || !std::isfinite(determinant)) {
    return;
  }
  SetLocalPosition(glm::vec3(glm::inverse(parentWorld) * glm::vec4(position, 1.0f)));
}

void Node::SetWorldRotation(const glm::quat& rotation) {
  // World rotation is parent times local, so the parent's inverse on the left gives the local
  // part.
  SetLocalRotation(parent ? glm::inverse(parent->WorldRotation()) * rotation : rotation);
}

void Node::SetWorldScale(const glm::vec3& scale) {
  if (!parent) {
    SetLocalScale(scale);
    return;
  }
  const glm::vec3 parentScale = parent->WorldScale();
  glm::vec3 local = localScale;
  for (int axis = 0; axis < 3; ++axis) {
    // An axis the parent scales to zero cannot reach the wanted size and keeps its local value.
    // For parent (2,0,4) and wanted (6,5,2), x becomes 3, y stays and z becomes 0.5.
    if (parentScale[axis] != 0.0f) {
      local[axis] = scale[axis] / parentScale[axis];
    }
  }
  SetLocalScale(local);
}

glm::vec3 Node::TransformPoint(const glm::vec3& localPoint) const {
  return glm::vec3(WorldMatrix() * glm::vec4(localPoint, 1.0f));
}

// Creates the part on the first call only. Later calls return the existing one with its contents,
// as do AddRenderer and AddCollider.
MeshHolder& Node::AddMeshHolder() {
  if (!meshHolder) {
    meshHolder.emplace();
  }
  return *meshHolder;
}

MeshRenderer& Node::AddRenderer() {
  if (!renderer) {
    renderer.emplace();
  }
  return *renderer;
}

MeshCollider& Node::AddCollider() {
  if (!collider) {
    collider.emplace();
  }
  return *collider;
}

Bounds Node::WorldRendererBounds() const {
  Bounds result;
  // Checks the ancestors once, so the loop below needs to look only at each node's own flag.
  if (!ActiveInHierarchy()) {
    return result;
  }
  std::vector<const Node*> stack{this};
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    if (!node->active) {
      continue;  // the whole subtree is inactive in the hierarchy
    }
    // Uses the bounds stored in the mesh, so positions edited without RecalculateBounds do not
    // show here. A renderer that is off hides only its own mesh; the children are still visited.
    if (node->renderer && node->renderer->enabled && node->meshHolder && node->meshHolder->mesh) {
      result.Encapsulate(node->meshHolder->mesh->bounds.Transformed(node->WorldMatrix()));
    }
    stack.insert(stack.end(), node->children.rbegin(), node->children.rend());
  }
  return result;
}

}  // namespace sparescope::platform
