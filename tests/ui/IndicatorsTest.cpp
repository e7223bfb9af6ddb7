/*
 * Checks the moving indicators: the stepped spinner, the smooth progress image, the tip at the
 * pointer and the pulsing image. Some tests call Advance with chosen times to get exact values,
 * others add the component to the loop and let Wait drive it, with tolerances for frame timing.
 * Results are read from the image itself, through its rotation, size, colour and visibility, as
 * well as from the component's fields.
 */
#include "ui/Spinner.h"
#include "ui/VisualTipCanvas.h"

#include "UiFixture.h"

#include "platform/message/Receiver.h"

namespace sparescope::ui {
namespace {

using platform::Image;

class IndicatorsTest : public UiTest {};

TEST_F(IndicatorsTest, SpinnerTurnsClockwiseInThirtyDegreeSteps) {
  struct Case {
    float seconds;  // since start, at speed 1
    float zAngle;
    float displayAngle;
  };
  // The spinner makes one turn a second, so zAngle is -360 times the seconds. The shown angle
  // drops the part beyond a full 30 degree step: -36 shows as -30 and -356.4 as -330. At 1.05 s
  // the raw -378 has wrapped to -18, which shows as 0.
  const Case cases[] = {{0.05f, -18.0f, 0.0f},     {0.1f, -36.0f, -30.0f},
                        {0.25f, -90.0f, -90.0f},   {0.5f, -180.0f, -180.0f},
                        {0.99f, -356.4f, -330.0f}, {1.05f, -18.0f, 0.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    Image picture("Spinner");
    spinner spin;
    spin.rt = &picture;
    // In frames, as the loop drives it: the angle is kept within one revolution.
    const int frames = 10;
    for (int i = 0; i < frames; ++i) {
      spin.Advance(c.seconds / frames);
    }
    EXPECT_NEAR(spin.zAngle, c.zAngle, 0.01f);
    EXPECT_EQ(spin.displayAngle, c.displayAngle);
    EXPECT_EQ(picture.Rotation(), c.displayAngle);
  }
}

TEST_F(IndicatorsTest, SpinnerIsAQuarterOfTheShorterSideAndFollowsResolutionChanges) {
  auto& picture = ui.Root().Add<Image>("Spinner");
  auto& spin = loop.Add<spinner>();
  spin.rt = &picture;
  spin.CalcLayout();
  // A quarter of the shorter side: 720 / 4 = 180.
  EXPECT_EQ(picture.Layout().sizeDelta, glm::vec2(180.0f, 180.0f));

  UseScreen(1080, 2340, 440.0f);
  // ScreenInfo is reset before the message goes out, so that the handler lays out for the new
  // screen: 1080 / 4 = 270.
  screen::ScreenInfo::Reset();
  EXPECT_TRUE(platform::Send(spin.receiver, "ScreenResolutionChanged"));
  EXPECT_EQ(picture.Layout().sizeDelta, glm::vec2(270.0f, 270.0f));

  // Driven by the frame loop's time.
  Wait(0.1);
  EXPECT_NEAR(spin.zAngle, -36.0f, 0.5f);
  EXPECT_EQ(picture.Rotation(), -30.0f);
}

TEST_F(IndicatorsTest, ProgressTurnsSmoothlyAtItsSpeed) {
  auto& picture = ui.Root().Add<Image>("Progress");
  loop.Add<Progress>(&picture);
  Frame();  // starts
  Wait(0.5);
  // Half a second gives -100, a speed of 200 degrees a second. One frame is about 3.3 degrees, so
  // the tolerance of 4 allows for one frame more or less.
  EXPECT_NEAR(picture.Rotation(), -100.0f, 4.0f);
}

TEST_F(IndicatorsTest, TipGrowsAndFadesWithinOneSecond) {
  auto& tip = ui.Root().Add<Image>("Tip");
  auto& canvas = loop.Add<VisualTipCanvas>();
  canvas.rtTip = &tip;
  canvas.imgTip = &tip;
  canvas.alwaysShow = false;
  Frame();
  EXPECT_FALSE(tip.Visible());

  canvas.ShowTipAt({740.0f, 300.0f});
  EXPECT_TRUE(tip.Visible());
  // The position is relative to the centre of the 1280 x 720 view: 740 - 640 = 100 and 300 - 360 =
  // -60.
  EXPECT_EQ(tip.Layout().anchoredPosition, glm::vec2(100.0f, -60.0f));
  EXPECT_EQ(tip.Layout().sizeDelta, glm::vec2(64.0f, 64.0f));
  Wait(0.5);
  // Halfway through its second the tip has grown by half of its starting 64, to 96, and its alpha
  // has fallen to a half.
  EXPECT_NEAR(tip.Layout().sizeDelta.x, 96.0f, 1.5f);
  EXPECT_NEAR(tip.ImageColor().a, 0.5f, 0.02f);
  Wait(0.52);
  EXPECT_FALSE(tip.Visible());
}

TEST_F(IndicatorsTest, TipStartsWhereThePointerPresses) {
  auto& tip = ui.Root().Add<Image>("Tip");
  auto& canvas = loop.Add<VisualTipCanvas>();
  canvas.rtTip = &tip;
  canvas.imgTip = &tip;
  Frame();
  Tap({100.0f, 200.0f});
  EXPECT_TRUE(tip.Visible());
  EXPECT_EQ(canvas.pos, glm::vec2(100.0f - 640.0f, 200.0f - 360.0f));
  EXPECT_EQ(tip.Layout().anchoredPosition, canvas.pos);
}

TEST_F(IndicatorsTest, PulseFadesInDropsAndStaysInvisible) {
  struct Case {
    float t;
    float opacity;
  };
  // Up to 0.5 the opacity is t + 0.1, then it drops and follows 0.6 - t. It is therefore negative
  // after 0.6, for example -0.3 at 0.9.
  const Case cases[] = {{0.0f, 0.1f}, {0.25f, 0.35f}, {0.49f, 0.59f},
                        {0.5f, 0.1f}, {0.6f, 0.0f},   {0.9f, -0.3f}};
  for (const Case& c : cases) {
    EXPECT_NEAR(AnimateAlpha::OpacityAt(c.t), c.opacity, 1e-5f) << c.t;
  }
  Image picture("Pulse");
  AnimateAlpha pulse(&picture);
  pulse.Advance(0.25f);
  EXPECT_NEAR(picture.ImageColor().a, 0.35f, 1e-5f);
  pulse.Advance(0.6f);  // t = 0.85: drawn as nothing
  // OpacityAt(0.85) would be -0.25, but the image receives 0.
  EXPECT_EQ(picture.ImageColor().a, 0.0f);
  pulse.Advance(0.25f);  // past 1: the next second begins
  // 0.85 + 0.25 = 1.1 wraps to 0.1: the excess is carried over instead of restarting at 0.
  EXPECT_NEAR(pulse.t, 0.1f, 1e-5f);
}

}  // namespace
}  // namespace sparescope::ui
