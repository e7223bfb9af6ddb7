#pragma once
// The screen's metrics, process-wide: the display's density, the control height every screen
// sizes its controls from (about 5 mm on a phone, 8.5 mm on a tablet, never more than 25 of
// them across the shorter side) and the font sizes that follow from it, the device class, the
// resolutions offered in the options and switching between them, and small helpers for
// rectangles, points, text widths and button states.
//
// Computed on first use from the ScreenPlatform set with SetPlatform() and kept until Reset()
// or a resolution switch. The density is the display's figure, or the one set with
// SetDpiOverride(), else none, in which case fixedDpi is used.

#include "screen/FontMetrics.h"
#include "screen/LayoutTarget.h"
#include "screen/QvlResolution.h"
#include "screen/ScreenPlatform.h"

#include <glm/vec2.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::screen {

struct ScreenRect {
  float x = 0.0f;
  float y = 0.0f;
  float width = 0.0f;
  float height = 0.0f;
  bool operator==(const ScreenRect&) const = default;
};

class ScreenInfo {
 public:
  static inline float curDPI = 0.0f;
  static inline float minDPI = 0.0f;
  static inline float maxDPI = 0.0f;
  static inline float screenSize = 0.0f;  // diagonal in inches
  static inline float fixedDpi = 96.0f;
  static inline float ctlHeight = 0.0f;
  static inline bool initialized = false;
  static inline int maxWidth = -1;  // the longer side at start
  static inline int maxHeight = -1;
  static inline int minWidth = -1;
  static inline int minHeight = -1;
  static inline bool isMaximized = true;
  static inline bool screenChangeSupported = false;
  static inline std::string deviceName = "(Unknown GPU)";
  static inline bool showInfo = false;
  static inline std::vector<QvlResolution> resolutions;

  // The platform measured from now on (null: none, every size is 0). It must outlive its use.
  static void SetPlatform(ScreenPlatform* platform);
  static ScreenPlatform* Platform();
  // A density that replaces the display's figure (tests, a gallery); std::nullopt goes back to
  // the display's. Takes effect at the next Init().
  static void SetDpiOverride(std::optional<float> dpi);
  // Where text widths come from (null: the built-in TrueType fonts). It must outlive its use.
  static void SetFontMetrics(FontMetrics* metrics);

  // Computes everything once; later calls only refresh the device name, until Reset().
  static void Init();
  // Forgets the computed values and runs Init() again (after a change of size or mode).
  static void Reset();

  static float GetCtlHeight();
  // The font size of ordinary labels: ctlHeight / 2.25 rounded, halves to the even integer.
  static int GetFontSize();
  static float GetDPI();
  static float GetScreenSize();
  // Diagonal of at least 7 inches.
  static bool IsTablet();
  static bool IsPhone();
  // The platform's density (not halved) is at least 220.
  static bool IsRetina();
  static bool ScreenChangeSupported() { return screenChangeSupported; }
  static bool IsMaximized() { return isMaximized; }
  static int GetMaxWidth() { return maxWidth; }
  static int GetMaxHeight() { return maxHeight; }
  static const std::string& GetDeviceName() { return deviceName; }
  // The platform's current pixel size (the screen's width and height in every layout); 0 x 0
  // without a platform.
  static glm::ivec2 GetPixelSize();

  // Full screen at maxWidth x maxHeight, with the full density; only when switching is
  // supported and the half resolution is in use.
  static void SetMaximumResolution();
  // Full screen at minWidth x minHeight, with half the density; only when switching is
  // supported and the full resolution is in use.
  static void SetHalfResolution();
  // Fills resolutions once: the half screen, then the full screen.
  static void InitResolutions();

  // The platform's density, or 0 when it has none.
  static float GetDPIAndroid();
  // The control height for curDPI on the platform's current pixel size.
  static float CalculateCtlHeight();

  static ScreenRect Rect(const ScreenRect& r, float factor);
  static ScreenRect Rect(const ScreenRect& r) { return Rect(r, 2.0f); }
  // From screen coordinates (origin bottom left) to GUI coordinates (origin top left).
  static glm::vec2 ScreenToGuiPoint(glm::vec2 screenPoint);
  // The sum of the right edges of the glyphs of text in font; characters without a glyph add
  // nothing (so a missing font file gives 0).
  static int GetTextWidth(const TextFont& font, std::string_view text);
  // Every active label at or below parent gets GetFontSize().
  static void UpdateTextUI(LayoutTarget* parent);
  // The button becomes interactive or not, and its first label white or grey; without a label
  // only the button changes.
  static void SetInteractable(LayoutTarget* btn, bool value);

  // Back to the initial state, no platform, no override, the built-in fonts (tests only).
  static void ResetForTests();

 private:
  static void WriteMetrics();
  static inline ScreenPlatform* platform = nullptr;
  static inline std::optional<float> dpiOverride;
  static inline FontMetrics* fontMetrics = nullptr;
};

}  // namespace sparescope::screen
