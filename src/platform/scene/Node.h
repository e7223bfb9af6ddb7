#pragma once
// One named object of a Scene: tag, layer, active flag, a place in the hierarchy, a local
// transform with a cached world transform, and the components the renderer and picking read
// as plain data. Nodes are made and destroyed only by their Scene, on the main thread.
//
// A Node* stays valid until the node (or an ancestor) is destroyed. Code that keeps a node
// across frames keeps its Id() and asks Scene::Get(), which answers null once it is gone.

#include "platform/scene/Bounds.h"
#include "platform/scene/Material.h"
#include "platform/scene/Mesh.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec3.hpp>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::platform {

class Scene;

// Never reused within a process; 0 names no node.
using NodeId = std::uint64_t;

// Holds the mesh a node shows or collides with; meshes are shared, never copied.
struct MeshHolder {
  std::shared_ptr<const Mesh> mesh;
};

// Draws the node's mesh holder with one material.
struct MeshRenderer {
  std::shared_ptr<Material> material;
  bool enabled = true;
};

// Makes the node pickable against the exact triangles of mesh. cache belongs to the ray caster
// (its acceleration structure, built on first use); whoever changes mesh resets it.
struct MeshCollider {
  std::shared_ptr<const Mesh> mesh;
  bool enabled = true;
  std::shared_ptr<void> cache;
};

// What SetParent keeps.
enum class Attach {
  KeepLocal,           // local position, rotation and scale stay; the world transform moves
  KeepWorldScale,      // local scale becomes world scale / parent world scale; position and
                       // rotation stay local (the caller sets them relative to the parent)
  KeepWorldTransform,  // world position, rotation and scale stay
};

class Node {
 public:
  Node(const Node&) = delete;
  Node& operator=(const Node&) = delete;
  ~Node();

  NodeId Id() const { return id; }
  Scene& GetScene() const { return *scene; }

  const std::string& Name() const { return name; }
  // Renames; Scene::Find sees the new name at once.
  void SetName(std::string newName);
  const std::string& Tag() const { return tag; }
  void SetTag(std::string newTag) { tag = std::move(newTag); }
  int Layer() const { return layer; }
  // layer must be 0..31.
  void SetLayer(int newLayer);

  bool ActiveSelf() const { return active; }
  void SetActive(bool value) { active = value; }
  // Active itself and every ancestor active.
  bool ActiveInHierarchy() const;

  Node* Parent() const { return parent; }
  const std::vector<Node*>& Children() const { return children; }
  std::size_t ChildCount() const { return children.size(); }
  // index must be below ChildCount().
  Node* Child(std::size_t index) const;
  // Moves the node below parent (appended as its last child), or to the top level when parent
  // is null. parent must belong to the same scene and must not be this node or below it.
  void SetParent(Node* newParent, Attach mode = Attach::KeepWorldScale);
  // True when this node is ancestor or lies below it.
  bool IsChildOf(const Node& ancestor) const;
  // The descendant reached by a relative path of child names ("a/b"); null when there is none.
  // Where siblings share a name, the first in child order is taken.
  Node* FindChild(std::string_view relativePath) const;
  // "/" + top-level name + "/" + ... + "/" + this node's name.
  std::string Path() const;

  const glm::vec3& LocalPosition() const { return localPosition; }
  const glm::quat& LocalRotation() const { return localRotation; }
  const glm::vec3& LocalScale() const { return localScale; }
  void SetLocalPosition(const glm::vec3& position);
  void SetLocalRotation(const glm::quat& rotation);
  void SetLocalScale(const glm::vec3& scale);
  void SetLocalTransform(const glm::vec3& position, const glm::quat& rotation,
                         const glm::vec3& scale);
  // Translation * rotation * scale.
  glm::mat4 LocalMatrix() const;

  // Local-to-world matrix: the parent's world matrix times LocalMatrix().
  const glm::mat4& WorldMatrix() const;
  glm::vec3 WorldPosition() const;
  // The product of the local rotations from the top level down.
  glm::quat WorldRotation() const;
  // The component-wise product of the local scales from the top level down. It equals the
  // scale in WorldMatrix() unless a rotation lies between non-uniform scales (then the matrix
  // shears and no single scale describes it).
  glm::vec3 WorldScale() const;
  // Set the local values so the world value becomes the one given. Under a parent whose world
  // matrix is singular (a zero scale) the position is left as it is; a zero parent scale
  // component leaves that local scale component as it is.
  void SetWorldPosition(const glm::vec3& position);
  void SetWorldRotation(const glm::quat& rotation);
  void SetWorldScale(const glm::vec3& scale);
  glm::vec3 TransformPoint(const glm::vec3& localPoint) const;

  // Components: Get answers null when the node has none; Add returns the existing one or a new
  // default one; Remove is a no-op without one.
  MeshHolder* GetMeshHolder() { return meshHolder ? &*meshHolder : nullptr; }
  const MeshHolder* GetMeshHolder() const { return meshHolder ? &*meshHolder : nullptr; }
  MeshHolder& AddMeshHolder();
  MeshRenderer* GetRenderer() { return renderer ? &*renderer : nullptr; }
  const MeshRenderer* GetRenderer() const { return renderer ? &*renderer : nullptr; }
  MeshRenderer& AddRenderer();
  void RemoveRenderer() { renderer.reset(); }
  MeshCollider* GetCollider() { return collider ? &*collider : nullptr; }
  const MeshCollider* GetCollider() const { return collider ? &*collider : nullptr; }
  MeshCollider& AddCollider();
  void RemoveCollider() { collider.reset(); }

  // The world box around the meshes drawn in this subtree (this node included): every node
  // active in the hierarchy with an enabled renderer and a mesh holder with a mesh contributes
  // its mesh bounds moved by its world matrix. Empty when there is none.
  Bounds WorldRendererBounds() const;

 private:
  friend class Scene;
  Node(Scene& scene, NodeId id, std::string name);

  void MarkWorldDirty();
  void UpdateWorld() const;

  Scene* scene;
  NodeId id;
  std::string name;
  std::string tag;
  int layer = 0;
  bool active = true;
  Node* parent = nullptr;
  std::vector<Node*> children;

  glm::vec3 localPosition{0.0f};
  glm::quat localRotation{1.0f, 0.0f, 0.0f, 0.0f};
  glm::vec3 localScale{1.0f};

  mutable bool worldDirty = true;
  mutable glm::mat4 worldMatrix{1.0f};
  mutable glm::quat worldRotation{1.0f, 0.0f, 0.0f, 0.0f};
  mutable glm::vec3 worldScale{1.0f};

  std::optional<MeshHolder> meshHolder;
  std::optional<MeshRenderer> renderer;
  std::optional<MeshCollider> collider;
};

}  // namespace sparescope::platform
