/*
 * Checks how the saver switches the loop's target rate between 60 and 10, and how the frame rate
 * meter formats memory and counts frames. The fixture adds the saver to the loop and runs one
 * frame before a test begins. Wait then lets time pass and SetKey or Frame feeds input, after
 * which the tests read the result from the loop and from the component's public fields.
 */
#include "ui/CPUSaver.h"
#include "ui/FrameRateMeter.h"

#include "UiFixture.h"

namespace sparescope::ui {
namespace {

using platform::Key;

class CPUSaverTest : public UiTest {
 protected:
  CPUSaverTest() : saver(loop.Add<CPUSaver>()) { Frame(); }
  CPUSaver& saver;
};

TEST_F(CPUSaverTest, DropsToTenTwoSecondsAfterTheLastInputAndWakesInTheSameFrame) {
  EXPECT_EQ(loop.TargetFrameRate(), 60);
  Wait(1.9);
  EXPECT_EQ(loop.TargetFrameRate(), 60);
  EXPECT_FALSE(saver.isIdle);
  Wait(0.2);
  EXPECT_EQ(loop.TargetFrameRate(), 10);
  EXPECT_TRUE(saver.isIdle);

  SetKey(Key::A, true);
  EXPECT_EQ(loop.TargetFrameRate(), 60);
  EXPECT_FALSE(saver.isIdle);
  Wait(1.0);  // the key is still held
  SetKey(Key::A, false);
  Wait(1.9);
  // This is 2.9 s after the press but 1.9 s after the release, so the countdown does not run from
  // the press.
  EXPECT_EQ(loop.TargetFrameRate(), 60);
  Wait(0.2);
  EXPECT_EQ(loop.TargetFrameRate(), 10);

  // A touch counts as input as well.
  Frame({platform::TouchEvent{7, platform::TouchPhase::Began, 20.0f, 20.0f}});
  EXPECT_EQ(loop.TargetFrameRate(), 60);
}

TEST_F(CPUSaverTest, StaysAtSixtyWhileAModelIsBuilt) {
  // The flag is static and outlives the fixture, so it must be cleared again or later tests would
  // never see the saver go idle.
  core::GLB::buildingModel = true;
  Wait(5.0);
  EXPECT_EQ(loop.TargetFrameRate(), 60);
  EXPECT_FALSE(saver.isIdle);
  core::GLB::buildingModel = false;
  Wait(2.1);
  EXPECT_EQ(loop.TargetFrameRate(), 10);
}

TEST_F(CPUSaverTest, MeasuresTheFrameRateEverySecond) {
  Wait(1.05);
  EXPECT_NEAR(saver.frameRate, 60.0f, 1.5f);
}

TEST(FrameRateMeterTest, MemoryTextsHaveTwoDecimalsAndTheirUnit) {
  struct Case {
    std::uint64_t bytes;
    const char* text;
  };
  // The switch to KB lies just above 1024: 1024 stays in bytes, while 1025 / 1024 = 1.001 prints
  // as 1.00KB. KB is also kept for large values, as 10485760 / 1024 = 10240 shows.
  const Case cases[] = {{0, "0.00bytes"},        {512, "512.00bytes"}, {1024, "1024.00bytes"},
                        {1025, "1.00KB"},        {1536, "1.50KB"},     {2048, "2.00KB"},
                        {10485760, "10240.00KB"}};
  for (const Case& c : cases) {
    EXPECT_EQ(FrameRateMeter::FormatMemory(c.bytes), c.text) << c.bytes;
  }
  FrameRateMeter meter([] { return std::uint64_t{2048}; });
  meter.GetFreeMem();
  EXPECT_EQ(meter.freeMem, "2.00KB");
}

TEST_F(CPUSaverTest, FrameRateMeterRemovesTheLimitAndCountsUnlessIdle) {
  auto& meter = loop.Add<FrameRateMeter>();
  EXPECT_LE(loop.TargetFrameRate(), 0);  // unlimited
  meter.GetFreeMem();
  EXPECT_NE(meter.freeMem.find("KB"), std::string::npos);  // the test process holds > 1 KB
  Wait(1.05);
  EXPECT_NEAR(meter.frameRate, 60.0f, 1.5f);
  meter.isIdle = true;
  // At about 60 frames a second, the half second below would add some 30 frames if an idle meter
  // still counted.
  const int frames = meter.frames;
  Wait(0.5);
  EXPECT_EQ(meter.frames, frames);
}

}  // namespace
}  // namespace sparescope::ui
