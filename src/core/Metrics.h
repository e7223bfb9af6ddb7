#pragma once
// UI sizes in pixels shared by every screen; the screen metrics set them from the control
// height.

#include <cstdint>

namespace sparescope::core {

class Metrics {
 public:
  static inline std::int32_t btnBorder = 0;
  static inline std::int32_t ctlHeight = 0;
  static inline std::int32_t btnHeight = 0;
  static inline std::int32_t fontSize = 0;
  static inline std::int32_t smallFontSize = 0;

  // Restores the initial values (tests only).
  static void ResetForTests() { btnBorder = ctlHeight = btnHeight = fontSize = smallFontSize = 0; }
};

}  // namespace sparescope::core
