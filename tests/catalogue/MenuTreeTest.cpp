// The menu tree: fixed nodes, the three passes over the online entries, look-ups.

#include "CatalogueFixture.h"

namespace sparescope::catalogue::testing {
namespace {

using MenuTreeBuild = CatalogueTest;

// Builds one row of a server answer. A null id or parent leaves that field unassigned, which is
// how a row without ids is made, while image is assigned in each case, as "" when the caller gives
// none. The ids stay text, so a test can pass malformed ones such as "x1".
ModelEntry Online(const char* description, const char* type, const char* id, const char* parent,
                  const char* image = "") {
  ModelEntry entry;
  entry.description = description;
  entry.node_type = type;
  if (id) {
    entry.node_id = id;
  }
  if (parent) {
    entry.parent_id = parent;
  }
  entry.image = image;
  entry.isOnline = true;
  return entry;
}

// Lists the direct children only, in their stored order, so comparing the result with a vector
// checks order and count as well as the names.
std::vector<std::string> Captions(const MenuNode* node) {
  std::vector<std::string> captions;
  for (const auto& child : node->items) {
    captions.push_back(child->caption);
  }
  return captions;
}

TEST_F(MenuTreeBuild, FixedNodesAndOnlineFlags) {
  auto folder = platform::UiTexture::Solid(2, 2, {1, 1, 0, 1});
  MenuTree tree(folder);
  ASSERT_EQ(tree.globalItems.size(), 3u);
  EXPECT_EQ(tree.root->caption, "root");
  EXPECT_EQ(tree.cloud->nodeId, MenuTree::CLOUD);
  EXPECT_EQ(tree.local->caption, "Local");
  EXPECT_EQ(tree.local->texture, folder);
  EXPECT_EQ(tree.local->parentId, 0);
  EXPECT_EQ(tree.selected, tree.root);
  // The root takes the flag of its last child, "Local".
  EXPECT_FALSE(tree.root->isOnline);
  EXPECT_TRUE(tree.cloud->isOnline);
}

// Each row stands for one case of the build. Server ids are shifted by one in the tree: node_id
// "1" becomes nodeId 2 and parent "0" becomes the id of the cloud node. That is why "2147483647"
// is refused: adding one would pass the largest 32-bit int.
TEST_F(MenuTreeBuild, TreePassFlatPassAndMalformedEntries) {
  auto folder = platform::UiTexture::Solid(2, 2, {1, 1, 0, 1});
  ModelEntry offline;
  offline.description = "Local pump";
  DataModule::offlineItems = {offline};
  DataModule::onlineItems = {
      Online("Root of the server", "struct", "0", "-1"),
      Online("Pumps", "struct", "1", "0"),
      Online("Gear pump", "model", "5", "1", "gear.png"),
      Online("Orphan", "model", "9", "8"),  // its parent comes later
      Online("Late folder", "struct", "8", "0"),
      Online("No id", "model", nullptr, "0"),
      Online("Bad id", "model", "x1", "0"),
      Online("Too big", "model", "2147483647", "0"),
      Online("Flat A", "flat", "-1", "-1"),
      Online("Flat with ids", "flat", "4", "2"),
      Online("Flat bad", "flat", "?", "-1"),
  };
  DataModule::BuildMenuTree(folder);
  MenuTree& tree = *DataModule::menuTree;
  EXPECT_EQ(Captions(tree.local), std::vector<std::string>{"Local pump"});
  EXPECT_EQ(tree.local->items[0]->textureName, "<offline>");
  // "Root of the server" gets no caption here. "Flat with ids" is missing too, because other
  // entries already fill the cloud and its ids are not -1 and -1.
  EXPECT_EQ(Captions(tree.cloud), (std::vector<std::string>{"Pumps", "Late folder", "Flat A"}));
  MenuNode* pumps = tree.cloud->Child(0);
  EXPECT_EQ(pumps->nodeType, MenuNodeType::structure);
  EXPECT_EQ(pumps->nodeId, 2);
  EXPECT_EQ(pumps->texture, folder);
  EXPECT_TRUE(pumps->isOnline);
  ASSERT_EQ(Captions(pumps), std::vector<std::string>{"Gear pump"});
  EXPECT_EQ(pumps->items[0]->textureName, "gear.png");
  EXPECT_EQ(pumps->items[0]->parentId, 2);
  ASSERT_TRUE(pumps->items[0]->modelEntry);
  // Rows are placed in the order they arrive, so a child listed before its folder finds no parent
  // and is dropped, even though the folder is added later.
  EXPECT_TRUE(tree.cloud->Child(1)->items.empty());  // the orphan is not shown
  // Flat entries share the id n, the number of cloud's children after the tree pass.
  EXPECT_EQ(tree.cloud->Child(2)->nodeId, 2);
  // "Gear pump" came with id 5 and is found as 6. The orphan's 9 would be 10, which is in no node.
  EXPECT_EQ(MenuTree::NodeById(tree.root, 6), pumps->items[0].get());
  EXPECT_EQ(MenuTree::NodeById(tree.root, 10), nullptr);
  for (const char* name : {"No id", "Bad id", "Too big", "Flat bad"}) {
    EXPECT_TRUE(log.HasPart(std::string("without integer node_id and parent_id: ") + name)) << name;
  }
}

// With no other entry to show, the flat entries are taken whatever their ids say, even the
// unreadable "zz". They get nodeId -1, not their own number.
TEST_F(MenuTreeBuild, FlatOnlyAnswersFallBackToAllFlatEntries) {
  DataModule::onlineItems = {Online("A", "flat", "3", "7"), Online("B", "flat", "zz", nullptr),
                             Online("C", "model", "0", "-1")};
  DataModule::BuildMenuTree(nullptr);
  MenuTree& tree = *DataModule::menuTree;
  EXPECT_EQ(Captions(tree.cloud), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(tree.cloud->Child(0)->nodeId, -1);

  auto tex = platform::UiTexture::Solid(1, 1, {1, 0, 0, 1});
  // The empty name selects nodes by their texture name: the flat entries have an empty image and
  // take the texture, and the cloud node keeps its own.
  MenuTree::ApplyTextureOnNodes(tree.cloud, tex, "");
  EXPECT_EQ(tree.cloud->Child(1)->texture, tex);
  EXPECT_NE(tree.cloud->texture, tex);  // "<folder>"
}

// Each folder is the child of the one before, giving 3000 levels, so building and searching must
// cope with great depth. Row 3000 has the shifted id 3001.
TEST_F(MenuTreeBuild, DeepChainsFindTheirParents) {
  for (int i = 0; i < 3000; ++i) {
    DataModule::onlineItems.push_back(
        Online("F", "struct", std::to_string(i + 1).c_str(), std::to_string(i).c_str()));
  }
  DataModule::BuildMenuTree(nullptr);
  const MenuNode* deepest = MenuTree::NodeById(DataModule::menuTree->root, 3001);
  ASSERT_NE(deepest, nullptr);
  int depth = 0;
  for (const MenuNode* node = deepest; node; node = node->parent) {
    ++depth;
  }
  EXPECT_EQ(depth, 3002);  // the chain, cloud and root
}

}  // namespace
}  // namespace sparescope::catalogue::testing
