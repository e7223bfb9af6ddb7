#pragma once
// The menu tree the catalogue screen browses: folders and models from the server below
// "Cloud", local and offline models below "Local". Walks are iterative, so a tree of any depth
// is safe.

#include "catalogue/ModelEntry.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sparescope::catalogue {

enum class MenuNodeType { structure = 0, data = 1 };

class MenuNode {
 public:
  std::string caption;
  // The children, in order; owned by their parent.
  std::vector<std::unique_ptr<MenuNode>> items;
  MenuNode* parent = nullptr;
  int nodeId = -1;
  int parentId = -1;
  bool expanded = false;
  std::map<std::string, std::string> attributes;
  MenuNodeType nodeType = MenuNodeType::structure;
  bool visible = true;
  Texture texture;
  std::string textureName;
  std::optional<ModelEntry> modelEntry;
  bool isOnline = false;

  MenuNode* Child(size_t i) const { return i < items.size() ? items[i].get() : nullptr; }
  // Removes the child (and its subtree); false when it is not a child of this node.
  bool RemoveChild(const MenuNode* child);
};

class MenuTree {
 public:
  static constexpr int ROOT = 0;
  static constexpr int CLOUD = 1;
  static constexpr int LOCAL = 2;

  // The three fixed nodes: root, "Cloud" (online) and the "MNU_OFFLINE" folder ("Local"),
  // both with the folder image. Loads the texts first.
  explicit MenuTree(Texture folderTexture);
  MenuTree(const MenuTree&) = delete;
  MenuTree& operator=(const MenuTree&) = delete;

  // A new node: with a parent it is appended to the parent's items, takes the parent's
  // nodeId as parentId and sets the parent's isOnline to its own; without one it is kept by
  // the tree but shown nowhere.
  MenuNode* CreateNode(MenuNode* parent, std::string caption, int id, MenuNodeType type,
                       Texture texture, std::string textureName, bool online,
                       std::optional<ModelEntry> entry = std::nullopt);

  // Depth first, parent before children, children in order: the first node with nodeId id.
  static MenuNode* NodeById(MenuNode* parent, int id);
  // In the same order, every node whose textureName equals texName gets tex.
  static void ApplyTextureOnNodes(MenuNode* parent, const Texture& tex, const std::string& texName);
  void Add(MenuNode* node) { globalItems.push_back(node); }

  // Diagnostics: every path of the subtree, and the selected node with its children.
  static void DumpNodesAll(MenuNode* parent, const std::string& path);
  void DumpSelected() const;

  std::unique_ptr<MenuNode> rootNode;
  MenuNode* root = nullptr;
  std::vector<MenuNode*> globalItems;
  std::vector<MenuNode*> items;
  MenuNode* selected = nullptr;
  MenuNode* cloud = nullptr;
  MenuNode* local = nullptr;

 private:
  // Nodes made without a parent.
  std::vector<std::unique_ptr<MenuNode>> detached;
};

}  // namespace sparescope::catalogue
