#include "screen/ScreenPlatform.h"

#include "platform/window/SdlWindow.h"

namespace sparescope::screen {

bool HeadlessScreen::SetResolution(int width, int height, bool fullscreenMode) {
  requests.push_back({width, height, fullscreenMode});
  size = {width, height};
  fullscreen = fullscreenMode;
  return true;
}

glm::ivec2 SdlScreen::PixelSize() const {
  const platform::WindowSize drawable = window.DrawableSize();
  return {drawable.width, drawable.height};
}

bool SdlScreen::IsFullscreen() const {
  return window.IsFullscreen();
}

std::optional<float> SdlScreen::DisplayDpi() const {
  return window.DisplayDpi();
}

std::string SdlScreen::GraphicsDeviceName() const {
  return window.GraphicsDeviceName();
}

bool SdlScreen::SetResolution(int width, int height, bool fullscreen) {
  return window.SetResolution(width, height, fullscreen);
}

}  // namespace sparescope::screen
