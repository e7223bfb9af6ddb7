// Framing the model or the selected element, and exploding the model.

#include "viewer/ModelManager.h"

#include "camera/MultiTouchCameraEx.h"
#include "platform/frame/FrameLoop.h"
#include "platform/log/Log.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <exception>
#include <limits>

namespace sparescope::viewer {

namespace {

float LargestEdge(const glm::vec3& size) {
  return std::max({size.x, size.y, size.z});
}

void PlaceMarker(platform::Node* bb, const platform::Bounds& box) {
  if (!bb) {
    return;
  }
  bb->SetWorldPosition(box.Center());
  bb->SetWorldRotation(glm::quat(1.0f, 0.0f, 0.0f, 0.0f));
  bb->SetWorldScale(box.Size());
}

}  // namespace

platform::Bounds ModelManager::GetBoundingBox(const platform::Node& node) {
  return camera::MultiTouchCameraEx::GetBoundingBox(node);
}

void ModelManager::CenterModel(bool setRotation) {
  platform::Node* root = instancedId ? services.scene.Get(instancedId) : nullptr;
  if (!root) {
    return;
  }
  try {
    modelBounds = GetBoundingBox(*root);
    PlaceMarker(widgets.bb, modelBounds);
    const glm::vec3 size = modelBounds.Size();
    float dist = glm::length(modelBounds.Center());
    const float d = LargestEdge(size);
    if (size.x > size.y || size.z > size.y) {
      // The whole-number aspect quotient of the pixel size: 1 for 16:9, 0 in a portrait view
      // and in a view without a whole pixel of height.
      int q = 1;
      if (widgets.camScript) {
        const glm::vec2 view = widgets.camScript->ViewSize();
        const int pixelHeight = static_cast<int>(view.y);
        q = pixelHeight > 0 ? static_cast<int>(view.x) / pixelHeight : 0;
      }
      dist += q > 0 ? d / static_cast<float>(q) : std::numeric_limits<float>::infinity();
    } else {
      dist += d;
    }
    SendCamera("CamDistance", dist);
    if (setRotation) {
      SendCamera("SetISO");
    }
    SendCamera("SetDistanceMinMax");
  } catch (const std::exception& error) {
    platform::Log::Error(std::string("ERROR: CenterModel=> ") + error.what());
  }
}

void ModelManager::CenterElement() {
  ElementInfo* element = selectedId == -1 ? nullptr : Element(selectedId);
  if (!element) {
    CenterModel(false);
    return;
  }
  modelBounds = GetBoundingBox(*element->node);
  PlaceMarker(widgets.bb, modelBounds);
  SendCamera("SetDistanceMin", LargestEdge(modelBounds.Size()));
}

void ModelManager::ExplodeModel(float explosionValue) {
  for (auto& element : structure.elements) {
    if (!element || !services.scene.Get(element->nodeId)) {
      continue;
    }
    element->node->SetWorldPosition(element->originalPosition +
                                    element->explode * explosionValue * 2.0f);
  }
  if (widgets.camScript) {
    widgets.camScript->BuildOctree(instancedId ? services.scene.Get(instancedId) : nullptr);
  }
}

}  // namespace sparescope::viewer
