/*
 * Builds the menu's node tree and searches, retextures and logs it. Each parent owns its children
 * through items, while root, cloud, local, selected and globalItems are plain pointers into that
 * ownership. CreateNode is the way in for nodes below the root. NodeById and ApplyTextureOnNodes
 * share Walk, and DumpNodesAll keeps a stack of its own because it must carry a path along with
 * each node.
 */
#include "catalogue/MenuTree.h"

#include "core/LNG.h"
#include "platform/log/Log.h"

#include <algorithm>

namespace sparescope::catalogue {

using platform::Log;

namespace {

// Calls visit on every node of the subtree, depth first, parent before children, children in
// order, until visit returns true.
template <typename Visit>
MenuNode* Walk(MenuNode* start, Visit visit) {
  if (!start) {
    return nullptr;
  }
  // The stack holds raw pointers to nodes not yet visited, so visit must not remove nodes from the
  // subtree.
  std::vector<MenuNode*> stack{start};
  while (!stack.empty()) {
    MenuNode* node = stack.back();
    stack.pop_back();
    if (visit(node)) {
      return node;
    }
    // Pushed last to first because the stack pops the newest: for children A, B it pushes B, then
    // A, so A and everything below it come before B. The test before the decrement keeps the
    // unsigned index from wrapping when there are no children.
    for (size_t i = node->items.size(); i-- > 0;) {
      stack.push_back(node->items[i].get());
    }
  }
  return nullptr;
}

}  // namespace

bool MenuNode::RemoveChild(const MenuNode* child) {
  auto it =
      std::find_if(items.begin(), items.end(),
                   [child](const std::unique_ptr<MenuNode>& item) { return item.get() == child; });
  if (it == items.end()) {
    return false;
  }
  // Erasing destroys the child with its whole subtree, so every raw pointer into it, such as a
  // tree's selected or globalItems, is invalid from here on.
  items.erase(it);
  return true;
}

// The texts must be loaded before the caption of local is looked up. The root is built by hand
// because CreateNode without a parent would put it into detached. It gets a texture name but no
// texture, so a later ApplyTextureOnNodes for "<folder>" reaches it too.
MenuTree::MenuTree(Texture folderTexture) {
  core::LNG::Init();
  rootNode = std::make_unique<MenuNode>();
  root = rootNode.get();
  root->caption = "root";
  root->nodeId = ROOT;
  root->nodeType = MenuNodeType::structure;
  root->textureName = "<folder>";
  root->expanded = true;
  cloud =
      CreateNode(root, "Cloud", CLOUD, MenuNodeType::structure, folderTexture, "<folder>", true);
  // Created after cloud, so its false is what remains in root->isOnline: cloud set it to true, and
  // this call overwrites it.
  local = CreateNode(root, core::LNG::Get("MNU_OFFLINE", "Local"), LOCAL, MenuNodeType::structure,
                     folderTexture, "<folder>", false);
  globalItems = {root, cloud, local};
  selected = root;
}

MenuNode* MenuTree::CreateNode(MenuNode* parent, std::string caption, int id, MenuNodeType type,
                               Texture texture, std::string textureName, bool online,
                               std::optional<ModelEntry> entry) {
  auto node = std::make_unique<MenuNode>();
  node->caption = std::move(caption);
  node->nodeId = id;
  node->nodeType = type;
  node->texture = std::move(texture);
  node->textureName = std::move(textureName);
  node->isOnline = online;
  node->modelEntry = std::move(entry);
  // Taken before the move below, which leaves node empty.
  MenuNode* made = node.get();
  if (parent) {
    node->parent = parent;
    node->parentId = parent->nodeId;
    // The last child added decides the parent's flag; ancestors further up keep theirs.
    parent->isOnline = online;
    parent->items.push_back(std::move(node));
  } else {
    detached.push_back(std::move(node));
  }
  return made;
}

MenuNode* MenuTree::NodeById(MenuNode* parent, int id) {
  return Walk(parent, [id](MenuNode* node) { return node->nodeId == id; });
}

void MenuTree::ApplyTextureOnNodes(MenuNode* parent, const Texture& tex,
                                   const std::string& texName) {
  Walk(parent, [&](MenuNode* node) {
    if (node->textureName == texName) {
      node->texture = tex;
    }
    // Never stops the walk, so all nodes sharing the name are updated, not just the first.
    return false;
  });
}

void MenuTree::DumpNodesAll(MenuNode* parent, const std::string& path) {
  if (!parent) {
    return;
  }
  std::vector<std::pair<MenuNode*, std::string>> stack{{parent, path}};
  while (!stack.empty()) {
    // Copies the entry, since pop_back destroys the original. With path "/" and a child "Cloud",
    // the log shows "/" and then "/Cloud/".
    auto [node, nodePath] = stack.back();
    stack.pop_back();
    Log::Info(nodePath);
    for (size_t i = node->items.size(); i-- > 0;) {
      stack.emplace_back(node->items[i].get(), nodePath + node->items[i]->caption + "/");
    }
  }
}

void MenuTree::DumpSelected() const {
  if (!selected) {
    return;
  }
  Log::Info("id=" + std::to_string(selected->nodeId) +
            " ,parent=" + std::to_string(selected->parentId) + ", caption=" + selected->caption);
  for (const auto& child : selected->items) {
    Log::Info("  child=" + child->caption +
              ", nodeType=" + (child->nodeType == MenuNodeType::structure ? "structure" : "data"));
  }
}

}  // namespace sparescope::catalogue
