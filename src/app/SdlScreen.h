#pragma once
// The screen metrics' platform answered from the application window.

#include "screen/ScreenPlatform.h"

#include <glm/vec2.hpp>

#include <optional>
#include <string>

namespace sparescope::platform {
class SdlWindow;
}

namespace sparescope::app {

class SdlScreen final : public screen::ScreenPlatform {
 public:
  // The window must outlive this object.
  explicit SdlScreen(platform::SdlWindow& window) : window(window) {}

  glm::ivec2 PixelSize() const override;
  bool IsFullscreen() const override;
  std::optional<float> DisplayDpi() const override;
  std::string GraphicsDeviceName() const override;
  bool SetResolution(int width, int height, bool fullscreen) override;

 private:
  platform::SdlWindow& window;
};

}  // namespace sparescope::app
