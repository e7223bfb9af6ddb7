/*
 * Turns offscreen renderings of the screen into PNG files. One component runs a task that wakes at
 * the end of each frame, checks for a request and shoots under a time-stamped name; the other
 * polls the key in its update and writes to a fixed name. Both get their pixels from a capture
 * callback and hand them to the same size-checked encoder.
 */
#include "ui/ScreenShotWithDimensions.h"

#include <chrono>
#include <cstdio>

#include "platform/frame/FrameLoop.h"
#include "platform/fs/Fs.h"
#include "platform/image/Image.h"
#include "platform/log/Log.h"

namespace sparescope::ui {

using platform::Log;

bool WritePng(const std::filesystem::path& file, int width, int height,
              std::span<const std::uint8_t> rgba, bool opaque) {
  // The sign test comes first because a negative size would become huge when cast. Casting before
  // multiplying keeps large images from overflowing int; 640 x 480 must bring 1,228,800 bytes.
  if (width <= 0 || height <= 0 ||
      rgba.size() != static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4) {
    Log::Error("Screenshot " + file.string() + ": image of " + std::to_string(rgba.size()) +
               " bytes does not match " + std::to_string(width) + "x" + std::to_string(height));
    return false;
  }
  if (!opaque) {
    return platform::WritePng(file, width, height, 4, rgba);
  }
  std::vector<std::uint8_t> rgb;
  // Dropping alpha leaves three of every four bytes, so 1,228,800 bytes become 921,600.
  rgb.reserve(rgba.size() / 4 * 3);
  for (std::size_t i = 0; i < rgba.size(); i += 4) {
    rgb.insert(rgb.end(), {rgba[i], rgba[i + 1], rgba[i + 2]});
  }
  return platform::WritePng(file, width, height, 3, rgb);
}

void ScreenShotWithDimensions::Start() {
  if (opaque && setCameraBackground) {
    setCameraBackground(bgColor);
  }
  task = Loop().GetTasks().Start(EndOfFrames(), "ScreenShotWithDimensions");
}

// The task loops without end and uses this object, so it must be stopped before the object goes
// away.
void ScreenShotWithDimensions::OnDestroy() {
  if (task) {
    Loop().GetTasks().Stop(task);
    task = 0;
  }
}

platform::Task ScreenShotWithDimensions::EndOfFrames() {
  for (;;) {
    co_await platform::EndOfFrame{};
    EndOfFrame();
  }
}

void ScreenShotWithDimensions::EndOfFrame() {
  // While the component is disabled a pending takeHiResShot stays set, and is served once it is
  // enabled again.
  if (!Enabled() || !(takeHiResShot || Loop().GetInput().KeyPressed(platform::Key::S))) {
    return;
  }
  Shoot(ScreenShotName(width, height));
  // Cleared after a failed shot too, so a failure is not repeated every frame.
  takeHiResShot = false;
}

std::string ScreenShotWithDimensions::Shoot(const std::filesystem::path& file) {
  // Remembered so that a canvas already hidden stays hidden afterwards; the state is put back
  // after a failed rendering as well.
  const bool canvasShown = canvas && canvas->Visible();
  if (canvas) {
    canvas->SetVisible(false);
  }
  std::vector<std::uint8_t> rgba;
  const platform::Color background = opaque ? bgColor : platform::Color(0, 0, 0, 0);
  bool written = false;
  if (!capture || !capture(width, height, background, rgba)) {
    Log::Error("Screenshot " + file.string() + ": the screen could not be rendered");
  } else {
    written = WritePng(file, width, height, rgba, opaque);
  }
  if (canvas) {
    canvas->SetVisible(canvasShown);
  }
  if (!written) {
    return {};
  }
  Log::Info("Took screenshot to: " + file.string());
  return file.string();
}

std::string ScreenShotWithDimensions::ScreenShotName(int width, int height) {
  const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm local{};
  localtime_r(&now, &local);
  return ScreenShotName(width, height, local);
}

std::string ScreenShotWithDimensions::ScreenShotName(int width, int height,
                                                     const std::tm& localTime) {
  // The stamp takes 19 characters plus the terminator for a four-digit year.
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d_%H-%M-%S", &localTime);
  const std::string name =
      "screen_" + std::to_string(width) + "x" + std::to_string(height) + "_" + stamp + ".png";
  return platform::Fs::DocumentsFolder().string() + "/" + name;
}

ScreenshotInEditor::ScreenshotInEditor(Capture capture, std::filesystem::path fileName)
    : fileName(std::move(fileName)), capture(std::move(capture)) {}

void ScreenshotInEditor::Update() {
  if (!enabledInEditor || !Loop().GetInput().KeyPressed(platform::Key::S)) {
    return;
  }
  Log::Info("Took screenshot " + fileName.string());
  const glm::ivec2 size = screenSize ? screenSize() : glm::ivec2(0, 0);
  std::vector<std::uint8_t> rgba;
  // Without a screenSize callback the size is 0 x 0, so the shot ends here before capture is
  // called.
  if (size.x <= 0 || size.y <= 0 || !capture ||
      !capture(size.x, size.y, platform::Color(0, 0, 0, 1), rgba)) {
    Log::Error("Screenshot " + fileName.string() + ": the screen could not be rendered");
    return;
  }
  WritePng(fileName, size.x, size.y, rgba, true);
}

}  // namespace sparescope::ui
