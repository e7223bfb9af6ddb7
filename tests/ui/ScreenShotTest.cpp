/*
 * Checks the screenshot component from the request to the file on disk. The rendering is passed in
 * as a function, so a fake can supply known pixels and note whether the canvas was visible at that
 * moment. One test goes through the loop, where a request is carried out in the next frame, and
 * another calls Shoot directly with a path of its own. The written files are read back to check
 * size, channels and pixels.
 */
#include "ui/ScreenShotWithDimensions.h"

#include "UiFixture.h"

#include "platform/fs/Fs.h"
#include "platform/image/Image.h"
#include "platform/log/Log.h"

#include <filesystem>

namespace sparescope::ui {
namespace {

// A capture that fills the image with one colour and says whether the canvas was shown.
struct FakeCapture {
  platform::Widget* canvas = nullptr;
  bool canvasShownWhileShooting = true;
  int calls = 0;
  bool Render(int width, int height, const platform::Color&, std::vector<std::uint8_t>& rgba) {
    ++calls;
    canvasShownWhileShooting = canvas && canvas->Visible();
    // Four bytes per pixel, in the order red, green, blue, alpha.
    rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
      rgba[i] = 200;
      rgba[i + 1] = 100;
      rgba[i + 2] = 50;
      // A half transparent alpha shows whether a shot kept the channel or was made opaque.
      rgba[i + 3] = 128;
    }
    return true;
  }
};

class ScreenShotTest : public UiTest {
 protected:
  Capture CaptureOf(FakeCapture& fake) {
    // The fake is captured by reference so that the test can read its counters afterwards; it must
    // outlive the component that holds the function.
    return [&fake](int w, int h, const platform::Color& bg, std::vector<std::uint8_t>& rgba) {
      return fake.Render(w, h, bg, rgba);
    };
  }
};

TEST_F(ScreenShotTest, NameHoldsTheSizeAndTheLocalTimeInTheDocumentsFolder) {
  std::tm time{};
  // std::tm counts years from 1900 and months from 0, so the 2 below is March and appears as 03 in
  // the name.
  time.tm_year = 2024 - 1900;
  time.tm_mon = 2;
  time.tm_mday = 3;
  time.tm_hour = 9;
  time.tm_min = 5;
  time.tm_sec = 7;
  EXPECT_EQ(ScreenShotWithDimensions::ScreenShotName(640, 480, time),
            platform::Fs::DocumentsFolder().string() + "/screen_640x480_2024-03-03_09-05-07.png");
  const std::string now = ScreenShotWithDimensions::ScreenShotName(1920, 1080);
  EXPECT_EQ(now.find(platform::Fs::DocumentsFolder().string() + "/screen_1920x1080_20"), 0u);
  // The current time is not known here, so the part from "_20" on is compared by length with a
  // sample of the same pattern.
  EXPECT_EQ(now.size(), now.find("_20") + std::string("_2024-03-03_09-05-07.png").size());
}

TEST_F(ScreenShotTest, RequestedShotIsWrittenAtTheEndOfTheFrameWithTheCanvasHidden) {
  auto& canvas = ui.Root().Add<platform::Widget>("Canvas");
  FakeCapture fake;
  fake.canvas = &canvas;
  auto& shot = loop.Add<ScreenShotWithDimensions>(CaptureOf(fake));
  shot.canvas = &canvas;
  shot.width = 32;
  shot.height = 16;
  // A frame without a request must not render anything.
  Frame();
  EXPECT_EQ(fake.calls, 0);

  platform::LogCapture log;
  shot.TakeHiResShot();
  Frame();
  ASSERT_EQ(fake.calls, 1);
  // The canvas is hidden while rendering and visible again once the frame is over.
  EXPECT_FALSE(fake.canvasShownWhileShooting);
  EXPECT_TRUE(canvas.Visible());
  EXPECT_FALSE(shot.takeHiResShot);

  std::vector<std::filesystem::path> files;
  for (const auto& entry : std::filesystem::directory_iterator(platform::Fs::DocumentsFolder())) {
    files.push_back(entry.path());
  }
  // Exactly one file is expected, so the documents folder has to be empty when the test begins.
  ASSERT_EQ(files.size(), 1u);
  // rfind with position 0 tests for a prefix; the rest of the name depends on the clock.
  EXPECT_EQ(files[0].filename().string().rfind("screen_32x16_", 0), 0u);
  EXPECT_TRUE(log.Has("Took screenshot to: " + files[0].string()));

  const auto image = platform::ReadImage(files[0]);
  ASSERT_TRUE(image);
  EXPECT_EQ(image->width, 32);
  EXPECT_EQ(image->height, 16);
  EXPECT_EQ(image->fileChannels, 4);  // not opaque: with alpha
  EXPECT_EQ(image->pixels[0], 200);
  EXPECT_EQ(image->pixels[3], 128);

  // The key S shoots as well.
  Frame({platform::KeyEvent{platform::Key::S, true, false}});
  EXPECT_EQ(fake.calls, 2);
}

TEST_F(ScreenShotTest, OpaqueShotsAreRgbAndFailuresWriteNothing) {
  FakeCapture fake;
  ScreenShotWithDimensions shot(CaptureOf(fake));
  shot.opaque = true;
  shot.width = 8;
  shot.height = 4;
  const auto file = home.Path() / "shot.png";
  EXPECT_EQ(shot.Shoot(file), file.string());
  const auto image = platform::ReadImage(file);
  ASSERT_TRUE(image);
  // An opaque shot is stored without alpha, and reading it back fills in 255 in place of the
  // rendered 128.
  EXPECT_EQ(image->fileChannels, 3);
  EXPECT_EQ(image->pixels[0], 200);
  EXPECT_EQ(image->pixels[3], 255);

  platform::LogCapture log;
  ScreenShotWithDimensions broken(
      [](int, int, const platform::Color&, std::vector<std::uint8_t>&) { return false; });
  // A failed shot returns an empty string, where a successful one returns the path.
  EXPECT_EQ(broken.Shoot(home.Path() / "none.png"), "");
  EXPECT_FALSE(std::filesystem::exists(home.Path() / "none.png"));
  EXPECT_TRUE(log.Has("Screenshot " + (home.Path() / "none.png").string() +
                      ": the screen could not be rendered"));
  // A 4 x 4 image needs 4 * 4 * 4 = 64 bytes. With 10 the call is refused and no file appears.
  EXPECT_FALSE(WritePng(home.Path() / "short.png", 4, 4, std::vector<std::uint8_t>(10), false));
  EXPECT_FALSE(std::filesystem::exists(home.Path() / "short.png"));
}

}  // namespace
}  // namespace sparescope::ui
