/*
 * Compares the platform's size and full-screen flag with the last state seen, and announces a
 * difference once.
 */
#include "screen/ScreenResoltionChanged.h"

#include "core/SettingsKeys.h"
#include "screen/ScreenInfo.h"

namespace sparescope::screen {

ScreenResoltionChanged::ScreenResoltionChanged(MessageServices services,
                                               std::vector<platform::NodeId> receiver)
    : receiver(std::move(receiver)), services(services) {}

void ScreenResoltionChanged::Awake() {
  const ScreenPlatform* platform = ScreenInfo::Platform();
  const glm::ivec2 size = platform ? platform->PixelSize() : glm::ivec2(0);
  curWidth = size.x;
  curHeight = size.y;
  // If the platform's flag differs from the setting, the first Update() with a platform treats
  // that as a change and notifies the receivers.
  fullscreen = core::ReadInt(core::keys::Windowed) != 1;
}

void ScreenResoltionChanged::Update() {
  const ScreenPlatform* platform = ScreenInfo::Platform();
  if (!platform) {
    return;
  }
  const glm::ivec2 size = platform->PixelSize();
  const bool nowFullscreen = platform->IsFullscreen();
  if (size.x == curWidth && size.y == curHeight && nowFullscreen == fullscreen) {
    return;
  }
  curWidth = size.x;
  curHeight = size.y;
  fullscreen = nowFullscreen;
  // The metrics are recomputed before the messages go out, so a handler that reads ScreenInfo gets
  // the new sizes.
  ScreenInfo::Reset();
  for (const platform::NodeId id : receiver) {
    SendOptional(services, id, "ScreenResolutionChanged");
  }
}

}  // namespace sparescope::screen
