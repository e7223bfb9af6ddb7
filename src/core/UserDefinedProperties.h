#pragma once
// Names of the user-defined properties of the open model, each once, in the order first met.

#include <string>
#include <vector>

namespace sparescope::core {

class UserDefinedProperties {
 public:
  static inline std::vector<std::string> items;

  // Restores the initial (empty) list (tests only).
  static void ResetForTests() { items.clear(); }
};

}  // namespace sparescope::core
