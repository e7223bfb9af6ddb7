/*
 * Checks how a display's size and density, together with stored settings, become the control
 * heights, font sizes and resolutions the interface is laid out with, and how text is measured and
 * labels are restyled. The measuring tests put a headless display behind ScreenInfo and compare
 * its getters and static members with fixed figures. Those measurements are taken once and kept
 * until a reset, so settings and overrides must be in place before the first getter or Init call.
 * Text widths come from a FontMetrics object handed to ScreenInfo, and the label tests use bare
 * LayoutNode trees.
 */
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "platform/log/Log.h"
#include "screen/LayoutTarget.h"

namespace sparescope::screen {
namespace {

using platform::LogCapture;

// One row of the table: the first four fields are the input, the rest is what ScreenInfo must
// report for it.
struct MetricsCase {
  int width;
  int height;
  std::optional<float> dpi;
  std::optional<int> resolutionSetting;  // nullopt: not stored
  // The density in use, after the fallback to 96 and after the halving that applies unless 1 is
  // stored.
  float curDPI;
  // Diagonal in inches at curDPI: 480x640 has 800 pixels across, which at 100 dpi gives 8.0. The
  // device class follows from this figure, so halving the density can turn a phone into a tablet.
  float diagonal;
  bool tablet;
  // The figures fit 8.5 mm on a tablet and 5 mm on a phone: 96 / 25.4 * 8.5 = 32.126 and 200 /
  // 25.4 * 5 = 39.370. A twenty-fifth of the shorter side replaces them where it is larger, as in
  // 2160 / 25 = 86.4.
  float ctlHeight;
  // Four ninths of the control height, rounded: 39.370 gives 17.498 and so 17.
  int fontSize;
  // The control height cut to a whole number, not rounded: 73.622 becomes 73.
  int metricsCtl;
  // Agrees with three quarters of the control height, cut off: 86.4 gives 64.8 and so 64.
  int metricsFont;
  // Agrees with half the control height, cut off: 29.528 gives 14.764 and so 14.
  int metricsSmall;
  bool switchSupported;
};

TEST_F(ScreenTest, MetricsFromSizeDensityAndResolutionSetting) {
  const MetricsCase cases[] = {
      // Desktop window without a density: 96 dpi, a 15.3 inch tablet, 32.1 pixels.
      {1280, 720, std::nullopt, std::nullopt, 96.0f, 15.298f, true, 32.126f, 14, 32, 24, 16, true},
      // The measured 400 dpi is halved while the half resolution is stored.
      {600, 1024, 400.0f, std::nullopt, 200.0f, 5.934f, false, 39.370f, 17, 39, 29, 19, true},
      // Large and coarse: at most 25 control heights across the shorter side.
      {3840, 2160, std::nullopt, 0, 96.0f, 45.894f, true, 86.4f, 38, 86, 64, 43, true},
      {3840, 2160, 96.0f, 1, 96.0f, 45.894f, true, 86.4f, 38, 86, 64, 43, true},
      // A phone at its full resolution.
      {1080, 2340, 440.0f, 1, 440.0f, 5.857f, false, 86.614f, 38, 86, 64, 43, true},
      // The same phone with the half resolution stored counts as a tablet.
      {1080, 2340, 440.0f, 0, 220.0f, 11.715f, true, 73.622f, 33, 73, 55, 36, true},
      // Longer side below 800: switching only on a high-density display.
      {480, 640, 200.0f, 2, 100.0f, 8.0f, true, 33.465f, 15, 33, 25, 16, false},
      {480, 640, 300.0f, 0, 150.0f, 5.333f, false, 29.528f, 13, 29, 22, 14, true},
      // Portrait and landscape give the same metrics.
      {720, 1280, std::nullopt, 5, 96.0f, 15.298f, true, 32.126f, 14, 32, 24, 16, true},
  };
  for (const MetricsCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // Without this a row whose setting is nullopt would inherit the value stored by the row before
    // it.
    platform::Settings::Instance().DeleteAll();
    if (c.resolutionSetting) {
      core::WriteInt(core::keys::Resolution, *c.resolutionSetting);
    }
    // Has to leave ScreenInfo unmeasured, because Init would otherwise keep the figures of the
    // previous row.
    UseScreen(c.width, c.height, c.dpi);
    ScreenInfo::Init();
    EXPECT_NEAR(ScreenInfo::curDPI, c.curDPI, 1e-3);
    EXPECT_NEAR(ScreenInfo::GetDPI(), c.curDPI, 1e-3);
    EXPECT_NEAR(ScreenInfo::minDPI, 0.5f * c.curDPI, 1e-3);
    EXPECT_NEAR(ScreenInfo::GetScreenSize(), c.diagonal, 1e-3);
    EXPECT_EQ(ScreenInfo::IsTablet(), c.tablet);
    EXPECT_EQ(ScreenInfo::IsPhone(), !c.tablet);
    EXPECT_NEAR(ScreenInfo::GetCtlHeight(), c.ctlHeight, 1e-3);
    EXPECT_EQ(ScreenInfo::GetFontSize(), c.fontSize);
    EXPECT_EQ(core::Metrics::ctlHeight, c.metricsCtl);
    EXPECT_EQ(core::Metrics::btnHeight, c.metricsCtl);
    EXPECT_EQ(core::Metrics::fontSize, c.metricsFont);
    EXPECT_EQ(core::Metrics::smallFontSize, c.metricsSmall);
    EXPECT_EQ(core::Metrics::btnBorder, 0);
    EXPECT_EQ(ScreenInfo::ScreenChangeSupported(), c.switchSupported);
    // Width here means the longer side whichever way the display is turned, so a portrait 720x1280
    // reports 1280 by 720.
    EXPECT_EQ(ScreenInfo::GetMaxWidth(), std::max(c.width, c.height));
    EXPECT_EQ(ScreenInfo::GetMaxHeight(), std::min(c.width, c.height));
    EXPECT_EQ(ScreenInfo::minWidth, std::max(c.width, c.height) / 2);
    EXPECT_EQ(ScreenInfo::minHeight, std::min(c.width, c.height) / 2);
    // Holds even in the rows with the half resolution stored: that setting halves the density but
    // does not mark the view as reduced.
    EXPECT_TRUE(ScreenInfo::IsMaximized());
  }
}

// The override wins over the display's own density, and without a usable figure from either the
// measured density is 0 while 96 is used. A density of 160 is not retina, 220 is.
TEST_F(ScreenTest, DensityFallbackAndOverride) {
  struct Case {
    std::optional<float> display;
    std::optional<float> override;
    float measured;  // GetDPIAndroid
    float used;      // curDPI with the full resolution stored
    bool retina;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, 0.0f, 96.0f, false},
      {160.0f, std::nullopt, 160.0f, 160.0f, false},
      {160.0f, 440.0f, 440.0f, 440.0f, true},
      {std::nullopt, 220.0f, 220.0f, 220.0f, true},
      // Figures that are no density count as none.
      {-20.0f, std::nullopt, 0.0f, 96.0f, false},
      {std::nullopt, NAN, 0.0f, 96.0f, false},
      {0.0f, std::nullopt, 0.0f, 96.0f, false},
  };
  // Full resolution, so that curDPI equals the measured density instead of half of it.
  core::WriteInt(core::keys::Resolution, 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.measured);
    // Set in every round, since nullopt must also remove the override left by the row before.
    ScreenInfo::SetDpiOverride(c.override);
    UseScreen(1920, 1080, c.display);
    EXPECT_EQ(ScreenInfo::GetDPIAndroid(), c.measured);
    EXPECT_EQ(ScreenInfo::GetDPI(), c.used);
    EXPECT_EQ(ScreenInfo::IsRetina(), c.retina);
  }
}

TEST_F(ScreenTest, InitRunsOnceUntilReset) {
  HeadlessScreen& display = UseScreen(1280, 720);
  const float first = ScreenInfo::GetCtlHeight();
  // Changes the object ScreenInfo already measured; the kept metrics must not notice until Reset.
  display.size = {3840, 2160};
  display.deviceName = "Test GPU";
  ScreenInfo::Init();
  EXPECT_EQ(ScreenInfo::GetCtlHeight(), first);
  EXPECT_EQ(ScreenInfo::GetMaxWidth(), 1280);
  // The device name is refreshed on every call.
  EXPECT_EQ(ScreenInfo::GetDeviceName(), "Test GPU");
  ScreenInfo::Reset();
  // No Init call is needed after Reset: the getter measures again by itself, here 2160 / 25.
  EXPECT_NEAR(ScreenInfo::GetCtlHeight(), 86.4f, 1e-3);
  EXPECT_EQ(ScreenInfo::GetMaxWidth(), 3840);
}

TEST_F(ScreenTest, NoPlatformMeasuresNothingWithoutCrashing) {
  // Capturing starts before the first getter, because that call does the measuring and writes the
  // message.
  LogCapture log;
  EXPECT_EQ(ScreenInfo::GetDPI(), 96.0f);
  EXPECT_EQ(ScreenInfo::GetMaxWidth(), 0);
  EXPECT_EQ(ScreenInfo::GetScreenSize(), 0.0f);
  EXPECT_TRUE(log.Has("ScreenInfo: no screen to measure, sizes are 0"));
  EXPECT_EQ(ScreenInfo::GetDeviceName(), "(Unknown GPU)");
}

TEST_F(ScreenTest, FontSizeRoundsHalvesToEven) {
  const std::pair<float, int> cases[] = {
      {33.75f, 15},  {34.875f, 16}, {32.625f, 14}, {36.0f, 16},
      {37.125f, 16}, {39.375f, 18}, {35.0f, 16},   {0.0f, 0},
  };
  UseScreen(1280, 720);
  // Measures first, so that the getter below works from the height written by hand and does not
  // replace it with a measured one.
  ScreenInfo::Init();
  for (const auto& [height, font] : cases) {
    ScreenInfo::ctlHeight = height;
    EXPECT_EQ(ScreenInfo::GetFontSize(), font) << height;
  }
}

TEST_F(ScreenTest, ShowInfoLogsTheComputedValues) {
  ScreenInfo::showInfo = true;
  LogCapture log;
  UseScreen(1280, 720);
  ScreenInfo::Init();
  EXPECT_TRUE(log.HasPrefix("ScreenInfo: 1280x720 pixels, 96.000000 dpi"));
}

TEST_F(ScreenTest, ResolutionSwitching) {
  // A retina phone: switching is offered and each switch asks for full screen.
  core::WriteInt(core::keys::Resolution, 1);
  HeadlessScreen& display = UseScreen(1080, 2340, 440.0f);
  ScreenInfo::Init();
  ASSERT_TRUE(ScreenInfo::ScreenChangeSupported());
  // 440 / 25.4 * 5 = 86.614, the value that switching down and up again must restore.
  const float full = ScreenInfo::GetCtlHeight();

  ScreenInfo::SetMaximumResolution();  // already maximized: nothing
  EXPECT_TRUE(display.requests.empty());

  ScreenInfo::SetHalfResolution();
  ASSERT_EQ(display.requests.size(), 1u);
  // Requests name the longer side first although the phone is upright: 2340 / 2 = 1170 and 1080 /
  // 2 = 540.
  EXPECT_EQ(display.requests[0], (HeadlessScreen::Request{1170, 540, true}));
  EXPECT_FALSE(ScreenInfo::IsMaximized());
  EXPECT_EQ(ScreenInfo::curDPI, 220.0f);
  // The control height follows the half density on the smaller view.
  EXPECT_NEAR(ScreenInfo::ctlHeight, 220.0f / 25.4f * 5.0f, 1e-3);
  EXPECT_EQ(core::Metrics::ctlHeight, 43);

  ScreenInfo::SetHalfResolution();  // already halved: nothing
  EXPECT_EQ(display.requests.size(), 1u);

  ScreenInfo::SetMaximumResolution();
  ASSERT_EQ(display.requests.size(), 2u);
  EXPECT_EQ(display.requests[1], (HeadlessScreen::Request{2340, 1080, true}));
  EXPECT_TRUE(ScreenInfo::IsMaximized());
  EXPECT_EQ(ScreenInfo::curDPI, 440.0f);
  EXPECT_NEAR(ScreenInfo::ctlHeight, full, 1e-3);
}

TEST_F(ScreenTest, NoSwitchingOnSmallLowDensityScreens) {
  HeadlessScreen& display = UseScreen(480, 640, 200.0f);
  ScreenInfo::Init();
  ASSERT_FALSE(ScreenInfo::ScreenChangeSupported());
  const float before = ScreenInfo::ctlHeight;
  ScreenInfo::SetHalfResolution();
  // Forced, because SetMaximumResolution does nothing on a maximized view anyway; only now does
  // the call show that the missing switching support stops it.
  ScreenInfo::isMaximized = false;
  ScreenInfo::SetMaximumResolution();
  EXPECT_TRUE(display.requests.empty());
  EXPECT_EQ(ScreenInfo::ctlHeight, before);
}

TEST_F(ScreenTest, ResolutionListHalfThenFullFilledOnce) {
  HeadlessScreen& display = UseScreen(1920, 1080);
  ScreenInfo::InitResolutions();
  ASSERT_EQ(ScreenInfo::resolutions.size(), 2u);
  EXPECT_EQ(ScreenInfo::resolutions[0], QvlResolution(960, 540));
  EXPECT_EQ(ScreenInfo::resolutions[0].text, "960x540 (16:9)");
  EXPECT_EQ(ScreenInfo::resolutions[1], QvlResolution(1920, 1080));
  EXPECT_EQ(ScreenInfo::resolutions[1].text, "1920x1080 (16:9)");

  // With the list already filled, the new size must be ignored.
  display.size = {1023, 767};
  ScreenInfo::InitResolutions();
  EXPECT_EQ(ScreenInfo::resolutions.size(), 2u);
  EXPECT_EQ(ScreenInfo::resolutions[1].width, 1920);

  // Odd sizes are halved by integer division.
  ScreenInfo::resolutions.clear();
  // An empty list is filled again from the display's present size, and no Reset is needed for
  // that.
  ScreenInfo::InitResolutions();
  EXPECT_EQ(ScreenInfo::resolutions[0], QvlResolution(511, 383));
  EXPECT_EQ(ScreenInfo::resolutions[1].text, "1023x767");
}

// The result is non-negative whatever the signs, a zero yields the other number's magnitude, and
// two zeros yield 0.
TEST(QvlResolutionTest, GreatestCommonDivisor) {
  const int cases[][3] = {{1920, 1080, 120}, {0, -5, 5},     {0, 7, 7},   {-12, 0, 12},
                          {0, 0, 0},         {1023, 767, 1}, {-8, 12, 4}, {17, 17, 17}};
  for (const auto& c : cases) {
    EXPECT_EQ(QvlResolution::Ggt(c[0], c[1]), c[2]) << c[0] << ", " << c[1];
  }
}

// The ratio is each side over the common divisor: 1170x540 shares 90, hence 13:6. It is left out
// when the divisor is 1, as for 1023x767, and when it is 0, as for 0x0, where dividing is
// impossible.
TEST(QvlResolutionTest, TextAndEquality) {
  const std::pair<QvlResolution, const char*> cases[] = {
      {{1920, 1080}, "1920x1080 (16:9)"}, {{960, 540}, "960x540 (16:9)"},
      {{1023, 767}, "1023x767"},          {{1280, 1024}, "1280x1024 (5:4)"},
      {{1170, 540}, "1170x540 (13:6)"},   {{0, 0}, "0x0"},
      {{800, 0}, "800x0 (1:0)"},
  };
  for (const auto& [resolution, text] : cases) {
    EXPECT_EQ(resolution.text, text);
  }
  const QvlResolution a(1920, 1080);
  const QvlResolution b(1920, 1080);
  // Equality compares side by side, so a rotated resolution is a different one.
  const QvlResolution swapped(1080, 1920);
  EXPECT_TRUE(a.Equals(b));
  EXPECT_TRUE(a.Equals(&b));
  EXPECT_FALSE(a.Equals(swapped));
  EXPECT_FALSE(a.Equals(nullptr));
}

TEST_F(ScreenTest, RectAndGuiPoint) {
  const ScreenRect r{10.0f, -4.0f, 30.0f, 2.5f};
  // All four numbers are scaled, position as well as size, by 2 unless a factor is given.
  EXPECT_EQ(ScreenInfo::Rect(r), (ScreenRect{20.0f, -8.0f, 60.0f, 5.0f}));
  EXPECT_EQ(ScreenInfo::Rect(r, 0.5f), (ScreenRect{5.0f, -2.0f, 15.0f, 1.25f}));
  UseScreen(1280, 720);
  // Only y changes, measured from the opposite edge: 720 - 700 = 20.
  EXPECT_EQ(ScreenInfo::ScreenToGuiPoint({100.0f, 0.0f}), glm::vec2(100.0f, 720.0f));
  EXPECT_EQ(ScreenInfo::ScreenToGuiPoint({5.0f, 700.0f}), glm::vec2(5.0f, 20.0f));
}

// Answers from a table of glyph edges, so sums can be checked exactly.
class TableFont : public FontMetrics {
 public:
  std::optional<int> GlyphMaxX(const TextFont& font, char32_t codepoint) override {
    asked.push_back(font.size);
    switch (codepoint) {
      case U'A':
        return 10;
      case U'b':
        return 7;
      case U'\u00fc':
        return 6;  // ü
      default:
        return std::nullopt;
    }
  }
  // Sizes passed in, one per lookup and in order, to show that the font's size arrives unchanged.
  std::vector<float> asked;
};

TEST_F(ScreenTest, TextWidthSumsTheGlyphsThatExist) {
  TableFont font;
  ScreenInfo::SetFontMetrics(&font);
  // Glyphs missing from the table add nothing: "A?b" is 10 + 7. Literals are split after a hex
  // escape because a following A would be read as another hex digit.
  const std::pair<const char*, int> cases[] = {
      {"", 0},
      {"A", 10},
      {"AbA", 27},
      {"A?b", 17},
      {"\xc3\xbc"
       "A",
       16},
      // Bytes that are no UTF-8 add nothing and do not hide the characters after them.
      {"\xff"
       "A\xc3",
       10},
  };
  for (const auto& [text, width] : cases) {
    EXPECT_EQ(ScreenInfo::GetTextWidth({FontFace::Bold, 20.0f}, text), width) << text;
  }
  EXPECT_EQ(font.asked.front(), 20.0f);
}

TEST_F(ScreenTest, TextWidthOnTheRealFont) {
  const TextFont small{FontFace::Regular, 16.0f};
  const TextFont large{FontFace::Regular, 32.0f};
  const int word = ScreenInfo::GetTextWidth(small, "Gear");
  EXPECT_GT(word, 10);
  EXPECT_LT(word, 80);
  // Twice the size, about twice the width; bold is wider than regular.
  EXPECT_NEAR(ScreenInfo::GetTextWidth(large, "Gear"), 2 * word, 4);
  EXPECT_GT(ScreenInfo::GetTextWidth({FontFace::Bold, 16.0f}, "Gearbox housing"),
            ScreenInfo::GetTextWidth(small, "Gearbox housing"));
  // German letters have glyphs; a private-use code point has none.
  EXPECT_GT(ScreenInfo::GetTextWidth(small, "\xc3\xa4\xc3\xb6\xc3\xbc\xc3\x9f"), 0);
  EXPECT_EQ(ScreenInfo::GetTextWidth(small, "\xee\x80\x80"), 0);
}

TEST_F(ScreenTest, MissingFontFileLogsAndMeasuresZero) {
  testing::TempDir folder;
  TrueTypeFontMetrics::Files files;
  files.regular = folder.Path() / "missing.ttf";
  files.bold = folder.Path() / "broken.ttf";
  {
    std::FILE* broken = std::fopen(files.bold.string().c_str(), "wb");
    ASSERT_NE(broken, nullptr);
    std::fputs("not a font at all", broken);
    // The file must be closed before it is measured, or the text could still sit in the stream's
    // buffer.
    std::fclose(broken);
  }
  TrueTypeFontMetrics metrics(files);
  ScreenInfo::SetFontMetrics(&metrics);
  // Capturing begins after the metrics object is built, so both messages have to come from
  // measuring.
  LogCapture log;
  EXPECT_EQ(ScreenInfo::GetTextWidth({FontFace::Regular, 16.0f}, "Gear"), 0);
  // Repeated on purpose: the list below holds one line per file, so a failed font is reported
  // once.
  EXPECT_EQ(ScreenInfo::GetTextWidth({FontFace::Regular, 16.0f}, "Gear"), 0);
  EXPECT_EQ(ScreenInfo::GetTextWidth({FontFace::Bold, 16.0f}, "Gear"), 0);
  const std::vector<std::string> expected = {
      "Font file missing: \"" + files.regular.string() + "\"",
      "Font file unreadable: \"" + files.bold.string() + "\""};
  EXPECT_EQ(log.Lines(), expected);
}

TEST_F(ScreenTest, UpdateTextUISetsActiveLabelsOnly) {
  UseScreen(1280, 720);
  LayoutNode cart("Cart");
  LayoutNode& title = cart.Add("Title", LayoutNode::Kind::Text);
  LayoutNode& row = cart.Add("Row");
  LayoutNode& cell = row.Add("Cell", LayoutNode::Kind::Text);
  LayoutNode& hidden = cart.Add("Hidden");
  // Only the parent is switched off; its label must be skipped all the same.
  hidden.SetActive(false);
  LayoutNode& hiddenLabel = hidden.Add("Label", LayoutNode::Kind::Text);
  hiddenLabel.SetFontSize(9.0f);
  ScreenInfo::UpdateTextUI(&cart);
  EXPECT_EQ(title.Font().size, 14.0f);
  EXPECT_EQ(cell.Font().size, 14.0f);
  EXPECT_EQ(hiddenLabel.Font().size, 9.0f);
  ScreenInfo::UpdateTextUI(nullptr);
}

TEST_F(ScreenTest, SetInteractableColoursTheFirstLabel) {
  LayoutNode button("Button", LayoutNode::Kind::Button);
  LayoutNode& first = button.Add("Text", LayoutNode::Kind::Text);
  LayoutNode& second = button.Add("Other", LayoutNode::Kind::Text);
  // Disabling turns the first label grey and enabling turns it white; later labels keep their
  // colour.
  ScreenInfo::SetInteractable(&button, false);
  EXPECT_FALSE(button.Interactable());
  EXPECT_EQ(first.TextColor(), glm::vec4(0.5f, 0.5f, 0.5f, 1.0f));
  EXPECT_EQ(second.TextColor(), glm::vec4(0.0f, 0.0f, 0.0f, 1.0f));
  ScreenInfo::SetInteractable(&button, true);
  EXPECT_TRUE(button.Interactable());
  EXPECT_EQ(first.TextColor(), glm::vec4(1.0f, 1.0f, 1.0f, 1.0f));

  // A button without a label still changes its state.
  LayoutNode bare("Bare", LayoutNode::Kind::Button);
  ScreenInfo::SetInteractable(&bare, false);
  EXPECT_FALSE(bare.Interactable());
}

}  // namespace
}  // namespace sparescope::screen
