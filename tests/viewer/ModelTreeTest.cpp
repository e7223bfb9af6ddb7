/*
 * Checks how navigation text, one line of folder, tab and name per entry, becomes the flat list of
 * tree items, and how a model description yields that text. The first test feeds text straight to
 * BuildModelTreeItems and compares the results through ExpectItems. The second starts one step
 * earlier: ReadDescription turns the folder entries of the XML into navTxt, GLB::folders and
 * treeItems. That path writes process-wide state, so the test resets it before and after.
 */
#include "core/GLB.h"
#include "core/UserDefinedProperties.h"
#include "viewer/ModelTree.h"
#include "viewer/StructureDescription.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sparescope::core::GLB;
using namespace sparescope::viewer;

struct Expected {
  std::string displayName;
  std::string itemPath;
  std::string folder;
  int level;
  // Index into the same list, or -1 for the model itself.
  int parent;
};

void ExpectItems(const std::vector<ModelTreeItem>& items, const std::vector<Expected>& expected) {
  // On a mismatch this leaves only the helper, before expected[i] could run past its end; the
  // calling test goes on.
  ASSERT_EQ(items.size(), expected.size());
  for (size_t i = 0; i < items.size(); ++i) {
    EXPECT_EQ(items[i].displayName, expected[i].displayName) << i;
    EXPECT_EQ(items[i].itemPath, expected[i].itemPath) << i;
    EXPECT_EQ(items[i].folder, expected[i].folder) << i;
    EXPECT_EQ(items[i].level, expected[i].level) << i;
    EXPECT_EQ(items[i].parent, expected[i].parent) << i;
  }
}

TEST(ModelTreeTest, ItemsFromTheNavigationText) {
  const std::string text =
      "/\tPump\r\n"
      "/000003\tMotor\r\n"
      "/000003/000001/\tRotor\r\n"
      "no tab here\r\n"
      "/a\tb\tc\r\n"
      "/000004\tCoupling\r\n"
      "/000009/000002\tOrphan\r\n"
      "/000003/000002\tStator";
  // Lines without exactly one tab drop out, so Coupling gets index 3. Parents are found by folder:
  // Stator finds Motor although other lines stand between them, while Orphan, whose folder /000009
  // is not listed, hangs under the model at level 1.
  ExpectItems(BuildModelTreeItems(text), {
                                             {"Pump", "/", "", 0, -1},
                                             {"Motor", "/000003/", "/000003", 1, 0},
                                             {"Rotor", "/000003/000001/", "/000003/000001", 2, 1},
                                             {"Coupling", "/000004/", "/000004", 1, 0},
                                             {"Orphan", "/000009/000002/", "/000009/000002", 1, 0},
                                             {"Stator", "/000003/000002/", "/000003/000002", 2, 1},
                                         });
  EXPECT_EQ(ItemPaths(BuildModelTreeItems(text)),
            (std::vector<std::string>{"/", "/000003/", "/000003/000001/", "/000004/",
                                      "/000009/000002/", "/000003/000002/"}));
  EXPECT_TRUE(BuildModelTreeItems("").empty());
  // Whatever the first line says, it is the model itself.
  ExpectItems(BuildModelTreeItems("sub\tTop\r\nsub\tSub\r\n"),
              {{"Top", "/", "sub", 0, -1}, {"Sub", "/sub/", "sub", 1, 0}});
}

TEST(ModelTreeTest, FoldersFollowTheDescriptionInTreeOrder) {
  GLB::ResetForTests();
  StructureDescription sd;
  const std::string xml =
      "<Model DisplayName=\"M\">"
      "<FoldersAndNames DisplayName=\"Gear &amp;amp; pump\" Folder=\"\\\"/>"
      "<Occurrence DisplayName=\"a\" DataType=\"Part\" IsBuyPart=\"No\"/>"
      "<FoldersAndNames DisplayName=\"Motor\" Folder=\"\\000002\"/>"
      "<FoldersAndNames DisplayName=\"\" Folder=\"\\000005\"/>"
      "<FoldersAndNames DisplayName=\"Fan\" Folder=\"\\000002\\000001\\\"/>"
      "</Model>";
  ASSERT_TRUE(sd.ReadDescription(xml, false, true));
  // Backslashes have become slashes, the doubly escaped ampersand is decoded twice, and the entry
  // with an empty name is gone.
  EXPECT_EQ(sd.navTxt, "/\tGear & pump\r\n/000002\tMotor\r\n/000002/000001/\tFan\r\n");
  EXPECT_EQ(GLB::folders, (std::vector<std::string>{"/", "/000002/", "/000002/000001/"}));
  ASSERT_EQ(sd.treeItems.size(), 3u);
  EXPECT_EQ(sd.treeItems[0].displayName, "Gear & pump");
  EXPECT_EQ(sd.treeItems[2].level, 2);
  sparescope::core::UserDefinedProperties::ResetForTests();
  GLB::ResetForTests();
}

}  // namespace
