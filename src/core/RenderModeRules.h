#pragma once
// How the stored "ShaderLevel" and "ColliderSettings" values turn into state. Each reader of
// "ShaderLevel" accepts its own range and leaves the current mode for values outside it; the
// catalogue start-up, the menu control and the viewer know all five modes.

#include <cstdint>

#include "core/QVLT_RenderMode.h"

namespace sparescope::core {

enum class RenderModeReader {
  CatalogueStartUp,  // 0 to 4
  MenuControl,       // 0 to 4, while the user steps through the render-mode control
  DropDown,          // 0 to 3
  Viewer,            // 0 to 4, when the viewer is created
};

// The render mode for shaderLevel as reader sees it; current when the level is out of range.
QVLT_RenderMode SelectRenderMode(RenderModeReader reader, std::int32_t shaderLevel,
                                 QVLT_RenderMode current);

// 0 selects exact per-mesh colliders; any other value the octree.
bool UseMeshCollidersFor(std::int32_t colliderSettings);

// Applies the stored "ShaderLevel" to GLB::renderMode as reader does.
void ApplyStoredRenderMode(RenderModeReader reader);
// Applies the stored "ColliderSettings" to GLB::useMeshColliders.
void ApplyStoredColliderSettings();

}  // namespace sparescope::core
