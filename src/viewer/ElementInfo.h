#pragma once
// The scene side of one model element: its node, the renderers below it with their three
// material variants, and its place in the built model.

#include "formats/MaterialInfo.h"
#include "platform/scene/Bounds.h"
#include "platform/scene/Node.h"

#include <glm/vec3.hpp>

#include <vector>

namespace sparescope::viewer {

struct ElementInfo {
  // Valid while the built model lives; nodeId lets a holder check with Scene::Get().
  platform::Node* node = nullptr;
  platform::NodeId nodeId = 0;
  // The renderers with a material in the node's subtree that are active in the hierarchy,
  // parents before children.
  std::vector<platform::MeshRenderer*> renderers;
  // One set per renderer, same order.
  std::vector<formats::MaterialInfo> materials;
  // World box around the drawn meshes of the subtree.
  platform::Bounds bounds;
  // The node's world position after the build.
  glm::vec3 originalPosition{0.0f};
  // From the model box's centre to the element box's centre.
  glm::vec3 explode{0.0f};
};

}  // namespace sparescope::viewer
