#pragma once
// The user-defined properties of one record, name to value, kept in the order in which the
// description lists them (the property panel shows them in that order). Names are unique.

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sparescope::viewer {

class UserDefinedValues {
 public:
  using Entry = std::pair<std::string, std::string>;
  using const_iterator = std::vector<Entry>::const_iterator;

  UserDefinedValues() = default;
  // In list order; a repeated name keeps its first value.
  UserDefinedValues(std::initializer_list<Entry> list) {
    for (const Entry& entry : list) {
      emplace(entry.first, entry.second);
    }
  }

  // Appends name with value; (the entry, false) when the name is there already, which keeps
  // its first value.
  std::pair<const_iterator, bool> emplace(std::string name, std::string value) {
    const const_iterator found = find(name);
    if (found != end()) {
      return {found, false};
    }
    entries.emplace_back(std::move(name), std::move(value));
    return {std::prev(entries.cend()), true};
  }
  const_iterator find(std::string_view name) const {
    return std::find_if(entries.begin(), entries.end(),
                        [name](const Entry& entry) { return entry.first == name; });
  }
  const std::string& at(std::string_view name) const {
    const const_iterator found = find(name);
    if (found == end()) {
      throw std::out_of_range("no user-defined property \"" + std::string(name) + "\"");
    }
    return found->second;
  }
  const_iterator begin() const { return entries.begin(); }
  const_iterator end() const { return entries.end(); }
  std::size_t size() const { return entries.size(); }
  bool empty() const { return entries.empty(); }
  void clear() { entries.clear(); }

 private:
  std::vector<Entry> entries;
};

}  // namespace sparescope::viewer
