#pragma once
// What the screen metrics ask of the platform: the view's size in pixels, the full-screen
// flag, the display's density, the graphics device's name and switching the resolution.
// The application's window answers through app::SdlScreen; HeadlessScreen holds values it is
// given (tests, offscreen rendering, a gallery at a chosen size).

#include <glm/vec2.hpp>

#include <optional>
#include <string>
#include <vector>

namespace sparescope::screen {

class ScreenPlatform {
 public:
  virtual ~ScreenPlatform() = default;
  // The size in pixels the screen's camera renders to.
  virtual glm::ivec2 PixelSize() const = 0;
  virtual bool IsFullscreen() const = 0;
  // Pixels per inch of the display, where the platform has a figure.
  virtual std::optional<float> DisplayDpi() const = 0;
  virtual std::string GraphicsDeviceName() const = 0;
  // Asks for a window (or full-screen mode) of this size; false when the platform refused.
  virtual bool SetResolution(int width, int height, bool fullscreen) = 0;
};

class HeadlessScreen final : public ScreenPlatform {
 public:
  struct Request {
    int width = 0;
    int height = 0;
    bool fullscreen = false;
    bool operator==(const Request&) const = default;
  };

  HeadlessScreen(int width, int height, std::optional<float> dpi = std::nullopt)
      : size(width, height), dpi(dpi) {}

  glm::ivec2 PixelSize() const override { return size; }
  bool IsFullscreen() const override { return fullscreen; }
  std::optional<float> DisplayDpi() const override { return dpi; }
  std::string GraphicsDeviceName() const override { return deviceName; }
  // Records the request and takes the size and flag at once, as a display would.
  bool SetResolution(int width, int height, bool fullscreenMode) override;

  glm::ivec2 size;
  std::optional<float> dpi;
  bool fullscreen = false;
  std::string deviceName = "(Unknown GPU)";
  std::vector<Request> requests;
};

}  // namespace sparescope::screen
