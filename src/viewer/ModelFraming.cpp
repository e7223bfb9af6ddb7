// Framing the model or the selected element, and exploding the model.

#include "viewer/ModelManager.h"

#include "camera/MultiTouchCameraEx.h"
#include "platform/frame/FrameLoop.h"
#include "platform/log/Log.h"
#include "platform/ui/Widget.h"

#include <glm/geometric.hpp>

#include <algorithm>
#include <exception>
#include <limits>

namespace sparescope::viewer {

namespace {

float LargestEdge(const glm::vec3& size) {
  return std::max({size.x, size.y, size.z});
}

// The box is aligned to the world axes, so the marker gets the identity rotation and takes the
// box's size as its scale.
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

// The result is left, bottom, right, top in pixels, with y growing upwards. In a 1000 x 800 view,
// a full-width bar whose bottom is at 740 and a tall panel on the left, 300 wide, leave (300, 0,
// 1000, 740).
glm::vec4 ModelManager::FreeViewArea() const {
  const platform::Input& input = Loop().GetInput();
  const glm::vec2 view(static_cast<float>(input.ViewWidth()),
                       static_cast<float>(input.ViewHeight()));
  glm::vec4 area(0.0f, 0.0f, view.x, view.y);
  for (const platform::Widget* cover : widgets.viewCovers) {
    if (!cover || !cover->Visible()) {
      continue;
    }
    const platform::UiRect& rect = cover->Rect();
    if (!(rect.width > 0.0f) || !(rect.height > 0.0f)) {
      continue;
    }
    const glm::vec2 centre = rect.Center();
    // A cover wider than tall trims the top or bottom edge, any other one, squares included, the
    // left or right. Its centre decides which of the two, and min and max keep the deepest cut
    // when several covers share an edge.
    if (rect.width > rect.height) {
      if (centre.y > 0.5f * view.y) {
        area.w = std::min(area.w, rect.Bottom());
      } else {
        area.y = std::max(area.y, rect.Top());
      }
    } else if (centre.x < 0.5f * view.x) {
      area.x = std::max(area.x, rect.Right());
    } else {
      area.z = std::min(area.z, rect.Left());
    }
  }
  // When the covers leave no width or no height, the whole view is used, so that the framing never
  // gets an empty area.
  if (!(area.z > area.x) || !(area.w > area.y)) {
    return {0.0f, 0.0f, view.x, view.y};
  }
  return area;
}

void ModelManager::CenterModel(bool setRotation) {
  // Looked up by id on each call, so a model that has left the scene gives null and the call ends.
  platform::Node* root = instancedId ? services.scene.Get(instancedId) : nullptr;
  if (!root) {
    return;
  }
  try {
    const platform::Bounds box = GetBoundingBox(*root);
    // Nothing shown (every element hidden, or nothing built yet): the previous framing and
    // its limits stay, so the wheel still works once something is shown again.
    if (box.Size() == glm::vec3(0.0f)) {
      if (setRotation) {
        SendCamera("SetISO");
      }
      return;
    }
    modelBounds = box;
    PlaceMarker(widgets.bb, modelBounds);
    camera::MultiTouchCameraEx* cam = widgets.camScript;
    // Without a camera script the largest edge serves as the distance.
    float dist = LargestEdge(modelBounds.Size());
    if (cam) {
      cam->SetFreeArea(FreeViewArea());
      dist = setRotation ? cam->FitDistance(modelBounds, 45.0f, -45.0f)
                         : cam->FitDistance(modelBounds, cam->curRotX, cam->curRotY);
    }
    SendCamera("CamDistance", dist);
    if (setRotation) {
      SendCamera("SetISO");
    }
    SendCamera("SetDistanceMinMax");
    if (cam) {
      cam->FrameAt(dist);
    }
  } catch (const std::exception& error) {
    // Steps done before the exception stay in effect, including a changed modelBounds.
    platform::Log::Error(std::string("ERROR: CenterModel=> ") + error.what());
  }
}

void ModelManager::CenterElement() {
  ElementInfo* element = selectedId == -1 ? nullptr : Element(selectedId);
  if (!element) {
    CenterModel(false);
    return;
  }
  const platform::Bounds box = GetBoundingBox(*element->node);
  if (box.Size() == glm::vec3(0.0f)) {
    return;  // a hidden element has nothing to frame
  }
  // Shares modelBounds with CenterModel(), so after this it describes the selected element and not
  // the whole model.
  modelBounds = box;
  PlaceMarker(widgets.bb, modelBounds);
  const float edge = LargestEdge(modelBounds.Size());
  camera::MultiTouchCameraEx* cam = widgets.camScript;
  if (!cam) {
    SendCamera("SetDistanceMin", edge);
    return;
  }
  cam->SetFreeArea(FreeViewArea());
  const float dist = cam->FitDistance(modelBounds, cam->curRotX, cam->curRotY);
  // The wheel may come as close as the element's largest edge, or as the framing if closer.
  SendCamera("SetDistanceMin", std::min(edge, dist));
  cam->FrameAt(dist);
}

void ModelManager::ExplodeModel(float explosionValue) {
  for (auto& element : structure.elements) {
    // The id is checked before the stored node pointer is used, since that pointer is valid only
    // while the built model lives.
    if (!element || !services.scene.Get(element->nodeId)) {
      continue;
    }
    // Counts from the position after the build, so repeated calls do not add up and 0 puts the
    // element back. An explode vector of (10, 0, 0) with a value of 0.5 moves it by 10 * 0.5 * 2 =
    // 10 along x.
    element->node->SetWorldPosition(element->originalPosition +
                                    element->explode * explosionValue * 2.0f);
  }
  if (widgets.camScript) {
    // Runs after the loop so that the octree is built from the moved positions.
    widgets.camScript->BuildOctree(instancedId ? services.scene.Get(instancedId) : nullptr);
  }
}

}  // namespace sparescope::viewer
