/*
 * Grants each resolution request at once and keeps the requests in call order.
 */
#include "screen/ScreenPlatform.h"

namespace sparescope::screen {

bool HeadlessScreen::SetResolution(int width, int height, bool fullscreenMode) {
  requests.push_back({width, height, fullscreenMode});
  size = {width, height};
  fullscreen = fullscreenMode;
  return true;
}

}  // namespace sparescope::screen
