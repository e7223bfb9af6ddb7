/*
 * Turns stored integers into render and collider state: two functions hold the rules without
 * touching shared state, and the Apply functions connect them to the settings store and GLB.
 */
#include "core/RenderModeRules.h"

#include "core/GLB.h"
#include "core/SettingsKeys.h"

namespace sparescope::core {

QVLT_RenderMode SelectRenderMode(RenderModeReader reader, std::int32_t shaderLevel,
                                 QVLT_RenderMode current) {
  // Level 4 is FLAT. For the drop-down it is out of range and keeps the current mode; the other
  // readers switch to it.
  const bool knowsFlat = reader != RenderModeReader::DropDown;
  const std::int32_t highest = knowsFlat ? 4 : 3;
  if (shaderLevel < 0 || shaderLevel > highest) {
    return current;
  }
  return static_cast<QVLT_RenderMode>(shaderLevel);
}

bool UseMeshCollidersFor(std::int32_t colliderSettings) {
  return colliderSettings == 0;
}

void ApplyStoredRenderMode(RenderModeReader reader) {
  GLB::renderMode = SelectRenderMode(reader, ReadInt(keys::ShaderLevel), GLB::renderMode);
}

void ApplyStoredColliderSettings() {
  GLB::useMeshColliders = UseMeshCollidersFor(ReadInt(keys::ColliderSettings));
}

}  // namespace sparescope::core
