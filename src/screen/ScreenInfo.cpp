/*
 * Turns the platform's pixel size and density into one set of shared static values. Init measures
 * behind a flag, and GetCtlHeight, GetDPI and the device-class tests call it first, so they can be
 * used in any order; the two resolution switches do not call it and do nothing until it has run.
 * The density is settled first, then the diagonal, then the control height, since each needs the
 * one before. WriteMetrics then copies the height and its font sizes to core::Metrics.
 */
#include "screen/ScreenInfo.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>

#include "core/Metrics.h"
#include "core/SettingsKeys.h"
#include "platform/log/Log.h"

namespace sparescope::screen {

using platform::Log;

namespace {

constexpr float MILLIMETRES_PER_INCH = 25.4f;
constexpr float TABLET_CONTROL_MM = 8.5f;
constexpr float PHONE_CONTROL_MM = 5.0f;
constexpr float MAX_CONTROLS_ACROSS = 25.0f;
constexpr float TABLET_DIAGONAL = 7.0f;
constexpr float RETINA_DPI = 220.0f;
constexpr int MIN_SWITCH_WIDTH = 800;
constexpr glm::vec4 WHITE{1.0f, 1.0f, 1.0f, 1.0f};
constexpr glm::vec4 GREY{0.5f, 0.5f, 0.5f, 1.0f};

// Halves go to the even neighbour (15.5 -> 16, 14.5 -> 14), whatever the rounding mode.
int RoundHalfEven(float value) {
  const float lower = std::floor(value);
  const float fraction = value - lower;
  auto result = static_cast<std::int64_t>(lower);
  // The test is != 0 because the remainder of a negative odd number is -1: -2.5 floors to -3,
  // which is odd, and moves up to -2.
  if (fraction > 0.5f || (fraction == 0.5f && result % 2 != 0)) {
    ++result;
  }
  return static_cast<int>(result);
}

FontMetrics& Fonts(FontMetrics* chosen) {
  if (chosen) {
    return *chosen;
  }
  // Built on the first call that needs it, so a process that sets its own metrics beforehand does
  // not create these.
  static TrueTypeFontMetrics builtIn;
  return builtIn;
}

}  // namespace

void ScreenInfo::SetPlatform(ScreenPlatform* value) {
  // Only the pointer changes here: values already computed stay until Reset(), while
  // GetPixelSize() reads the new platform at once.
  platform = value;
}

ScreenPlatform* ScreenInfo::Platform() {
  return platform;
}

void ScreenInfo::SetDpiOverride(std::optional<float> dpi) {
  dpiOverride = dpi;
}

void ScreenInfo::SetFontMetrics(FontMetrics* metrics) {
  fontMetrics = metrics;
}

glm::ivec2 ScreenInfo::GetPixelSize() {
  if (!platform) {
    return {0, 0};
  }
  return platform->PixelSize();
}

void ScreenInfo::Init() {
  if (!initialized) {
    // Set before the work starts, because CalculateCtlHeight() and IsRetina() below lead back into
    // Init(); with the flag still false they would recurse without end.
    initialized = true;
    if (!platform) {
      Log::Warning("ScreenInfo: no screen to measure, sizes are 0");
    }
    const glm::ivec2 pixels = GetPixelSize();
    // The longer side counts as the width however the screen is held: 1080x1920 gives a maxWidth
    // of 1920 and a maxHeight of 1080.
    maxWidth = std::max(pixels.x, pixels.y);
    maxHeight = std::min(pixels.x, pixels.y);
    minWidth = maxWidth / 2;
    minHeight = maxHeight / 2;
    isMaximized = true;

    // Any stored resolution but the full one (index 1) means the half resolution is in use.
    curDPI = GetDPIAndroid();
    if (core::ReadInt(core::keys::Resolution) != 1) {
      curDPI *= 0.5f;
    }
    // Checked after the halving, so the fallback density is used in full. A missing figure is
    // still exactly 0 after being multiplied by 0.5.
    if (curDPI == 0.0f) {
      curDPI = fixedDpi;
    }
    maxDPI = curDPI;
    minDPI = 0.5f * maxDPI;

    // Squared in 64 bits so that large sizes do not overflow an int. 1920x1080 at 96 dpi has a
    // diagonal of about 2203 pixels, or 22.9 inches. IsTablet() reads screenSize, so it must be
    // set before the control height is calculated.
    const std::int64_t squares =
        std::int64_t{pixels.x} * pixels.x + std::int64_t{pixels.y} * pixels.y;
    screenSize = static_cast<float>(std::sqrt(static_cast<double>(squares))) / curDPI;

    ctlHeight = CalculateCtlHeight();
    WriteMetrics();
    screenChangeSupported = maxWidth < MIN_SWITCH_WIDTH ? IsRetina() : true;
    if (showInfo) {
      Log::Info("ScreenInfo: " + std::to_string(pixels.x) + "x" + std::to_string(pixels.y) +
                " pixels, " + std::to_string(curDPI) + " dpi, " + std::to_string(screenSize) +
                " inches, control height " + std::to_string(ctlHeight) + ", font size " +
                std::to_string(GetFontSize()));
    }
  }
  deviceName = platform ? platform->GraphicsDeviceName() : std::string("(Unknown GPU)");
}

void ScreenInfo::Reset() {
  initialized = false;
  Init();
}

float ScreenInfo::GetCtlHeight() {
  Init();
  return ctlHeight;
}

int ScreenInfo::GetFontSize() {
  Init();
  return RoundHalfEven(ctlHeight / 2.25f);
}

float ScreenInfo::GetDPI() {
  Init();
  return maxDPI;
}

float ScreenInfo::GetScreenSize() {
  Init();
  return screenSize;
}

bool ScreenInfo::IsTablet() {
  Init();
  return screenSize >= TABLET_DIAGONAL;
}

bool ScreenInfo::IsPhone() {
  return !IsTablet();
}

bool ScreenInfo::IsRetina() {
  Init();
  // Asks for the display's own figure instead of curDPI, so neither the halving nor fixedDpi
  // counts; without a figure the density is 0 and the answer is false.
  return GetDPIAndroid() >= RETINA_DPI;
}

void ScreenInfo::SetMaximumResolution() {
  if (!screenChangeSupported || isMaximized) {
    return;
  }
  if (platform) {
    platform->SetResolution(maxWidth, maxHeight, true);
  }
  isMaximized = true;
  // The density has to change before CalculateCtlHeight() reads it. screenSize is left alone, so
  // switching the resolution does not turn a tablet into a phone.
  curDPI = maxDPI;
  ctlHeight = CalculateCtlHeight();
  WriteMetrics();
}

void ScreenInfo::SetHalfResolution() {
  if (!screenChangeSupported || !isMaximized) {
    return;
  }
  if (platform) {
    platform->SetResolution(minWidth, minHeight, true);
  }
  isMaximized = false;
  curDPI = minDPI;
  ctlHeight = CalculateCtlHeight();
  WriteMetrics();
}

void ScreenInfo::InitResolutions() {
  if (!resolutions.empty()) {
    return;
  }
  const glm::ivec2 pixels = GetPixelSize();
  // The order is fixed by the stored setting, where index 1 stands for the full screen. Odd sizes
  // round down: 1921 pixels become 960.
  resolutions.emplace_back(pixels.x / 2, pixels.y / 2);
  resolutions.emplace_back(pixels.x, pixels.y);
}

float ScreenInfo::GetDPIAndroid() {
  std::optional<float> dpi = dpiOverride;
  // The display is asked only when no override is set. An override of 0 or less therefore ends as
  // no figure and does not fall back to the display.
  if (!dpi && platform) {
    dpi = platform->DisplayDpi();
  }
  // Anything that is not a positive figure counts as no figure.
  if (!dpi || !std::isfinite(*dpi) || *dpi <= 0.0f) {
    return 0.0f;
  }
  return *dpi;
}

float ScreenInfo::CalculateCtlHeight() {
  const float pixelsPerMillimetre = curDPI / MILLIMETRES_PER_INCH;
  const float millimetres = IsTablet() ? TABLET_CONTROL_MM : PHONE_CONTROL_MM;
  const float candidate = pixelsPerMillimetre * millimetres;
  const glm::ivec2 pixels = GetPixelSize();
  const auto shorter = static_cast<float>(std::min(pixels.x, pixels.y));
  // A 1920x1080 tablet-class screen at 96 dpi gives a candidate of 32.1 pixels; 1080 / 32.1 is
  // over 25, so the height becomes 1080 / 25 = 43.2. A 2400x1080 phone at 400 dpi gives 78.7,
  // which fits about 13.7 times and is kept.
  if (shorter / candidate > MAX_CONTROLS_ACROSS) {
    return shorter / MAX_CONTROLS_ACROSS;
  }
  return candidate;
}

void ScreenInfo::WriteMetrics() {
  // The casts cut off the fraction: a control height of 43.2 is stored as 43, with font sizes 32
  // and 21. GetFontSize() has its own divisor and rounding and gives 19.
  core::Metrics::btnHeight = static_cast<std::int32_t>(ctlHeight);
  core::Metrics::ctlHeight = static_cast<std::int32_t>(ctlHeight);
  core::Metrics::fontSize = static_cast<std::int32_t>(0.75f * ctlHeight);
  core::Metrics::smallFontSize = static_cast<std::int32_t>(0.5f * ctlHeight);
}

ScreenRect ScreenInfo::Rect(const ScreenRect& r, float factor) {
  return {r.x * factor, r.y * factor, r.width * factor, r.height * factor};
}

glm::vec2 ScreenInfo::ScreenToGuiPoint(glm::vec2 screenPoint) {
  return {screenPoint.x, static_cast<float>(GetPixelSize().y) - screenPoint.y};
}

int ScreenInfo::GetTextWidth(const TextFont& font, std::string_view text) {
  FontMetrics& metrics = Fonts(fontMetrics);
  int width = 0;
  for (const char32_t codepoint : DecodeUtf8(text)) {
    if (const std::optional<int> maxX = metrics.GlyphMaxX(font, codepoint)) {
      width += *maxX;
    }
  }
  return width;
}

void ScreenInfo::UpdateTextUI(LayoutTarget* parent) {
  SetFontSizeBelow(parent, static_cast<float>(GetFontSize()));
}

void ScreenInfo::SetInteractable(LayoutTarget* btn, bool value) {
  if (!btn) {
    return;
  }
  btn->SetInteractable(value);
  const std::vector<LayoutTarget*> texts = btn->Texts(true);
  // Only active labels were asked for, so a hidden label is passed over and the first active one
  // takes the colour.
  if (!texts.empty()) {
    texts.front()->SetTextColor(value ? WHITE : GREY);
  }
}

// The values last written to core::Metrics stay as they are until the next Init().
void ScreenInfo::ResetForTests() {
  curDPI = minDPI = maxDPI = screenSize = ctlHeight = 0.0f;
  fixedDpi = 96.0f;
  initialized = false;
  maxWidth = maxHeight = minWidth = minHeight = -1;
  isMaximized = true;
  screenChangeSupported = false;
  deviceName = "(Unknown GPU)";
  showInfo = false;
  resolutions.clear();
  platform = nullptr;
  dpiOverride.reset();
  fontMetrics = nullptr;
}

}  // namespace sparescope::screen
