#pragma once
// The items of the model tree (the top model and its sub-model folders) built from the
// navigation text, and the folder list the offline model tree search walks.
//
// The navigation text holds one line per sub-model folder: folder path, a tab, display name,
// carriage return and line feed. Lines without exactly one tab are skipped.

#include <string>
#include <string_view>
#include <vector>

namespace sparescope::viewer {

struct ModelTreeItem {
  std::string displayName;
  // The item path handed to the navigation: "/" for the model itself, "/a/b/" for the folder
  // path /a/b. Also the item's data string for the search.
  std::string itemPath;
  // The folder path as the line gives it, without a trailing "/".
  std::string folder;
  // 0 for the model itself, parent's level + 1 below it.
  int level = 0;
  // Index of the parent item in the list; -1 for the model itself.
  int parent = -1;
};

// The items in line order, the first line being the model itself. A line whose parent folder
// has no item of its own (the text skips a level) is placed below the model itself.
std::vector<ModelTreeItem> BuildModelTreeItems(std::string_view navigationText);

// Every item's path in list order, the model's "/" first.
std::vector<std::string> ItemPaths(const std::vector<ModelTreeItem>& items);

}  // namespace sparescope::viewer
