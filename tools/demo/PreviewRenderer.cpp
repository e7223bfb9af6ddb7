/*
 * Draws a model held in memory to a PNG without a window. The loader works through static state,
 * so the scene and render settings are swapped for the run and put back afterwards, and another
 * load must not run in between. The model's bounds place the camera, and an empty result means
 * that no context, mesh or image could be had, with the reason logged as a warning.
 */
#include "demo/PreviewRenderer.h"

#include "core/GLB.h"
#include "formats/QVLT_bin.h"
#include "formats/QVLT_mat.h"
#include "platform/image/Image.h"
#include "platform/log/Log.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/Resources.h"

#include <glm/geometric.hpp>
#include <glm/trigonometric.hpp>

#include <cmath>

namespace sparescope::tools {

std::optional<std::vector<std::uint8_t>> RenderPreview(std::vector<std::uint8_t> buffer, int size) {
  PreviewOptions options;
  options.width = size;
  options.height = size;
  return RenderPreview(std::move(buffer), options);
}

std::optional<std::vector<std::uint8_t>> RenderPreview(std::vector<std::uint8_t> buffer,
                                                       const PreviewOptions& options) {
  using formats::QVLT_bin;
  // The context comes before the scene, since loading and drawing make their GL objects in it.
  // Failing here leaves the shared state untouched, so this return has nothing to restore.
  auto context = platform::OffscreenContext::Create(platform::GlApi::DesktopCore33);
  if (!context) {
    platform::Log::Warning("Preview: no offscreen GL context, no preview written");
    return std::nullopt;
  }
  platform::Scene scene;
  platform::Scene* previousScene = QVLT_bin::GetScene();
  const bool colliders = core::GLB::useMeshColliders;
  const core::QVLT_RenderMode renderMode = core::GLB::renderMode;
  // Previews are never picked: colliders would only cost time.
  core::GLB::useMeshColliders = false;
  core::GLB::renderMode = options.renderMode.value_or(renderMode);
  // The materials take their MatCap from the renderer's named textures.
  formats::QVLT_mat::SetResourceLoader(platform::Resources::LoadTexture);
  QVLT_bin::SetScene(&scene);
  QVLT_bin::SetBuffer(std::move(buffer));
  QVLT_bin::BufferToScene(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  platform::Node* root = QVLT_bin::RootNode();
  const platform::Bounds bounds = root ? root->WorldRendererBounds() : platform::Bounds{};
  QVLT_bin::ClearBuffer();
  core::GLB::useMeshColliders = colliders;
  // This has to be read before the next line restores the caller's mode, as the light depends on
  // the mode the model was loaded with.
  const bool lightOn = core::GLB::renderMode != core::QVLT_RenderMode::MatCap;
  core::GLB::renderMode = renderMode;

  std::optional<std::vector<std::uint8_t>> png;
  if (bounds.IsEmpty()) {
    platform::Log::Warning("Preview: the model has no meshes, no preview written");
  } else {
    platform::Camera camera;
    camera.fieldOfView = 30.0f;
    camera.backgroundColor = glm::vec4(0.93f, 0.94f, 0.95f, 1.0f);
    camera.lightOn = lightOn;
    // The lower limit keeps the distance and the clip planes above zero when the bounds have no
    // extent.
    const float radius = std::max(glm::length(bounds.Extents()), 1e-3f);
    // Fit the bounding sphere into the narrower of the two fields of view.
    const float aspect = static_cast<float>(options.width) / static_cast<float>(options.height);
    const float halfVertical = glm::radians(camera.fieldOfView * 0.5f);
    const float halfHorizontal = std::atan(std::tan(halfVertical) * aspect);
    // A sphere touches the edge of the view at radius / sin(half angle), and the factor leaves a
    // small margin. A square image has 15 degrees on both sides, so the distance is about 3.94
    // radii; a narrower image moves the camera further back.
    const float distance = radius / std::sin(std::min(halfVertical, halfHorizontal)) * 1.02f;
    // Forward of a camera turned by yaw -45 degrees and pitch 45 degrees (looking down).
    const float pitch = glm::radians(45.0f), yaw = glm::radians(-45.0f);
    const glm::vec3 forward(std::sin(yaw) * std::cos(pitch), -std::sin(pitch),
                            std::cos(yaw) * std::cos(pitch));
    const glm::vec3 target = bounds.Center();
    camera.worldMatrix = platform::Camera::LookAt(target - forward * distance, target);
    // The planes lie 1.5 radii in front of and behind the centre, which encloses the whole
    // bounding sphere. In the square case they are at about 2.44 and 5.44 radii.
    camera.nearClip = std::max(distance - radius * 1.5f, distance * 0.01f);
    camera.farClip = distance + radius * 1.5f;
    platform::GlRenderer renderer;
    std::vector<std::uint8_t> rgba;
    if (renderer.Ready() &&
        renderer.RenderToImage(scene, camera, options.width, options.height, rgba, 4)) {
      std::vector<std::uint8_t> out = platform::EncodePng(options.width, options.height, 4, rgba);
      // An empty encoding counts as a failure too: png stays unset, and the one warning below
      // covers the renderer, the drawing and the encoder.
      if (!out.empty()) {
        png = std::move(out);
      }
    }
    if (!png) {
      platform::Log::Warning("Preview: drawing failed, no preview written");
    }
  }
  // The renderer and the scene go before the context they were made in.
  scene.Clear();
  QVLT_bin::SetScene(previousScene);
  return png;
}

}  // namespace sparescope::tools
