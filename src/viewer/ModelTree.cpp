/*
 * Turns the navigation text into a flat list of tree items in one pass, then hands out their
 * paths. Each accepted line becomes one item whose parent is looked up by path among the items
 * already listed, so a folder has to come before its sub-folders to be found as their parent. The
 * parent links are indexes into the list, so the order of the items must not change afterwards.
 */
#include "viewer/ModelTree.h"

#include <algorithm>
#include <unordered_map>

namespace sparescope::viewer {

namespace {

// The parts are views into text, which must outlive them. Empty parts are kept: "a//b" gives "a",
// "" and "b", and an empty text gives one empty part.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// "/" followed by every non-empty segment of the folder and a "/" after each.
std::string ItemPathOf(std::string_view folder) {
  std::string path = "/";
  for (std::string_view segment : Split(folder, '/')) {
    if (!segment.empty()) {
      path.append(segment);
      path.push_back('/');
    }
  }
  return path;
}

// The item path without its last segment: "/a/b/" gives "/a/", "/a/" gives "/".
std::string ParentPathOf(const std::string& itemPath) {
  if (itemPath.size() <= 1) {
    return "/";
  }
  // The search starts before the closing slash, which would otherwise be found first. For "/a/b/"
  // it starts at index 3, finds the slash at 2 and keeps three characters.
  const std::size_t slash = itemPath.rfind('/', itemPath.size() - 2);
  return itemPath.substr(0, slash + 1);
}

}  // namespace

std::vector<ModelTreeItem> BuildModelTreeItems(std::string_view navigationText) {
  std::vector<ModelTreeItem> items;
  // First item of each path, so a long text is not searched once per line.
  std::unordered_map<std::string, int> firstOfPath;
  for (std::string_view rawLine : Split(navigationText, '\n')) {
    std::string line(rawLine);
    std::erase(line, '\r');
    if (std::count(line.begin(), line.end(), '\t') != 1) {
      continue;
    }
    const std::size_t tab = line.find('\t');
    ModelTreeItem item;
    item.folder = line.substr(0, tab);
    item.displayName = line.substr(tab + 1);
    if (item.folder.ends_with('/')) {
      item.folder.pop_back();
    }
    // The first accepted line becomes the root whatever folder it names, and it keeps the default
    // level 0 and parent -1.
    if (items.empty()) {
      item.itemPath.push_back('/');  // itemPath is still empty
      firstOfPath.emplace(item.itemPath, 0);
      items.push_back(std::move(item));
      continue;
    }
    item.itemPath = ItemPathOf(item.folder);
    const std::string parentPath = ParentPathOf(item.itemPath);
    const auto found = firstOfPath.find(parentPath);
    const int parent = found == firstOfPath.end() ? 0 : found->second;
    // emplace leaves an existing entry alone, so when a folder is repeated its sub-folders attach
    // to the first item of that path.
    firstOfPath.emplace(item.itemPath, static_cast<int>(items.size()));
    item.parent = parent;
    item.level = items[static_cast<std::size_t>(parent)].level + 1;
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<std::string> ItemPaths(const std::vector<ModelTreeItem>& items) {
  std::vector<std::string> paths;
  paths.reserve(items.size());
  for (const ModelTreeItem& item : items) {
    paths.push_back(item.itemPath);
  }
  return paths;
}

}  // namespace sparescope::viewer
