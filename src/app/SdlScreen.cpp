/*
 * Hands every screen query and the resolution change straight to the window it was given, keeping
 * nothing between calls; the only conversion is the drawable size, which is repacked as a vector.
 */
#include "app/SdlScreen.h"

#include "platform/window/SdlWindow.h"

namespace sparescope::app {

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

}  // namespace sparescope::app
