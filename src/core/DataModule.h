#pragma once
// The catalogue's process-wide store; its values survive the switch between the two screens.

#include <string>

namespace sparescope::core {

class DataModule {
 public:
  // The offline folder (menu.xml and the offline and local model folders): absolute, with "/"
  // separators. Every download manager sets it when it is made; the catalogue start-up may
  // replace it per platform. Empty until then.
  static inline std::string offlinePath;

  // Restores the initial values (tests only).
  static void ResetForTests() { offlinePath.clear(); }
};

}  // namespace sparescope::core
