#pragma once
// Screenshots as PNG files: ScreenShotWithDimensions renders the screen offscreen at a chosen
// size at the end of a frame when asked (TakeHiResShot) or when the key S was pressed, with
// the UI canvas hidden while it shoots; ScreenshotInEditor, in development builds, captures
// the screen at its own size to a fixed file when S is pressed.
//
// Rendering is the screen's business: a Capture draws the scene (and the UI, when shown) into
// an offscreen image and reads it back. Files go to the user's documents folder.

#include "platform/frame/Component.h"
#include "platform/tasks/TaskScheduler.h"
#include "platform/ui/Widget.h"

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace sparescope::ui {

// Renders width x height pixels into rgba (width * height * 4 bytes, top row first) on
// background; false when it could not.
using Capture = std::function<bool(int width, int height, const platform::Color& background,
                                   std::vector<std::uint8_t>& rgba)>;

// Encodes rgba (width * height * 4 bytes, top row first) as PNG, RGB when opaque, else with
// alpha, and writes it; false with a log line when the sizes do not match or the file cannot
// be written.
bool WritePng(const std::filesystem::path& file, int width, int height,
              std::span<const std::uint8_t> rgba, bool opaque);

class ScreenShotWithDimensions : public platform::Component {
 public:
  explicit ScreenShotWithDimensions(Capture capture) : capture(std::move(capture)) {}

  platform::Widget* canvas = nullptr;  // the UI hidden while shooting; null: none
  int width = 640;
  int height = 480;
  bool opaque = false;
  platform::Color bgColor{0.0f, 0.0f, 0.0f, 1.0f};
  bool takeHiResShot = false;
  // Sets the camera's background colour (opaque shots); empty: the camera keeps its own.
  std::function<void(const platform::Color&)> setCameraBackground;

  void Start() override;
  void OnDestroy() override;
  std::string_view Name() const override { return "ScreenShotWithDimensions"; }

  // A screenshot at the end of the current frame.
  void TakeHiResShot() { takeHiResShot = true; }
  // "<documents>/screen_<width>x<height>_<yyyy-MM-dd_HH-mm-ss>.png" for the local time now,
  // or for the given local time.
  static std::string ScreenShotName(int width, int height);
  static std::string ScreenShotName(int width, int height, const std::tm& localTime);
  // Shoots now into file; the name written, empty on failure (logged).
  std::string Shoot(const std::filesystem::path& file);

 private:
  platform::Task EndOfFrames();
  void EndOfFrame();

  Capture capture;
  platform::TaskId task = 0;
};

class ScreenshotInEditor : public platform::Component {
 public:
  ScreenshotInEditor(Capture capture, std::filesystem::path fileName);

  std::filesystem::path fileName;
  // Development builds only: off unless switched on.
  bool enabledInEditor = false;
  // The screen's own size.
  std::function<glm::ivec2()> screenSize;

  void Update() override;
  std::string_view Name() const override { return "ScreenshotInEditor"; }

 private:
  Capture capture;
};

}  // namespace sparescope::ui
