#pragma once
// The two versions of menu.xml that the crash tests write over each other: both large enough
// that writing one takes a while, and different in length, so half of one is neither.

#include "catalogue/ModelEntry.h"

#include <string>
#include <vector>

namespace sparescope::crash {

inline std::vector<catalogue::ModelEntry> MenuEntries(int count, const std::string& tag) {
  std::vector<catalogue::ModelEntry> entries(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    catalogue::ModelEntry& entry = entries[static_cast<size_t>(i)];
    entry.description = tag + " model " + std::to_string(i) + std::string(64, 'x');
    entry.image = tag + "-" + std::to_string(i) + ".png";
    entry.path = tag + "-" + std::to_string(i);
    entry.company = "Acme";
    entry.server = "http://127.0.0.1:1";
  }
  return entries;
}

inline std::vector<catalogue::ModelEntry> OldMenu() {
  return MenuEntries(3000, "old");
}
inline std::vector<catalogue::ModelEntry> NewMenu() {
  return MenuEntries(4000, "new");
}

// The text saved beside counter i in the same settings transaction.
inline std::string SettingText(int i) {
  return std::string(2000, static_cast<char>('a' + i % 26)) + std::to_string(i);
}

}  // namespace sparescope::crash
