/*
 * Walks the scene's nodes with an explicit stack, drops those the camera does not draw, and splits
 * the rest into an opaque and a transparent list. BuildBatches then sorts both lists, groups
 * neighbours and writes the per-instance floats, so it must run after Collect. Items and batches
 * hold plain pointers to nodes, materials and GPU meshes, so these must stay alive and in place
 * until the batches are drawn. The lists are refilled on each Collect, while the shader name cache
 * lives as long as the object.
 */
#include "platform/render/DrawList.h"

#include "platform/log/Log.h"

#include <glm/gtc/type_ptr.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <functional>
#include <string_view>

namespace sparescope::platform {

namespace {

struct ShaderName {
  std::string_view name;
  ShaderKind kind;
};
constexpr ShaderName SHADER_NAMES[] = {
    {"QVLT/QVLT MatCap_NEW", ShaderKind::MatCap},
    {"Specular", ShaderKind::Specular},
    {"Standard", ShaderKind::Standard},
    {"Ciconia Studio/Double Sided/Standard/Diffuse Bump", ShaderKind::DoubleSided},
    {"Ciconia Studio/Double Sided/Transparent/Diffuse Bump2", ShaderKind::DoubleSidedTransparent},
    {"Flat With Shadows", ShaderKind::Flat},
    {"Transparent/Diffuse", ShaderKind::TransparentDiffuse},
};

}  // namespace

bool IsBlendedKind(ShaderKind kind) {
  return kind == ShaderKind::TransparentDiffuse || kind == ShaderKind::DoubleSidedTransparent;
}

// An unknown name is cached as Default just like a known one, so the table is scanned once per
// distinct name. The comparison is exact, including case.
ShaderKind DrawList::KindOf(const std::string& shaderName) {
  if (const auto it = shaderKinds.find(shaderName); it != shaderKinds.end()) {
    return it->second;
  }
  ShaderKind kind = ShaderKind::Default;
  bool known = false;
  for (const ShaderName& entry : SHADER_NAMES) {
    if (entry.name == shaderName) {
      kind = entry.kind;
      known = true;
    }
  }
  if (!known && loggedShaders.insert(shaderName).second) {
    Log::Warning("GlRenderer: unknown shader \"" + shaderName +
                 "\", drawn with the default shader");
  }
  shaderKinds.emplace(shaderName, kind);
  return kind;
}

void DrawList::Collect(const Scene& scene, const Camera& camera, DrawSources& sources,
                       RenderStats& stats) {
  items.clear();
  transparentItems.clear();
  stack.clear();
  const auto& roots = scene.Roots();
  // Pushed in reverse because the stack pops from its end: roots A, B go in as B, A and A is
  // visited first. The stable sort of transparent items relies on this scene order.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it) {
    stack.push_back(*it);
  }
  const glm::vec3 eye = camera.Position();
  const int planeCount = std::clamp(camera.clipPlaneCount, 0, MAX_CLIP_PLANES);
  while (!stack.empty()) {
    const Node* node = stack.back();
    stack.pop_back();
    // Leaving before the children are pushed drops the whole subtree. The checks further down come
    // after the push, so a node without a mesh still has its children visited.
    if (!node->ActiveSelf()) {
      continue;
    }
    const auto& children = node->Children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) {
      stack.push_back(*it);
    }
    const MeshRenderer* renderer = node->GetRenderer();
    const MeshHolder* holder = node->GetMeshHolder();
    if (renderer == nullptr || !renderer->enabled || !renderer->material || holder == nullptr ||
        !holder->mesh || (camera.layerMask & (1u << node->Layer())) == 0) {
      continue;
    }
    const glm::vec3 center =
        glm::vec3(node->WorldMatrix() * glm::vec4(holder->mesh->bounds.Center(), 1.0f));
    const glm::vec3 offset = center - eye;
    // With w = 0 the node's translation stays out, leaving the half diagonal after rotation and
    // scale: extents (1, 2, 2) under a scale of 2 give 6.
    const float radius = glm::length(
        glm::vec3(node->WorldMatrix() * glm::vec4(holder->mesh->bounds.Extents(), 0.0f)));
    bool crossed = false;
    if (planeCount > 0) {
      // A sphere that holds the box however the node is turned and scaled.
      const glm::mat3 axes(node->WorldMatrix());
      const float reach =
          glm::length(holder->mesh->bounds.Extents()) *
          std::max({glm::length(axes[0]), glm::length(axes[1]), glm::length(axes[2])});
      bool cutAway = false;
      for (int i = 0; i < planeCount && !cutAway; ++i) {
        const glm::vec4& plane = camera.clipPlanes[static_cast<std::size_t>(i)];
        const float scale = glm::length(glm::vec3(plane));
        // This is the distance times the length of the plane's normal, so the limits are scaled
        // alike and planes need not be normalised. For plane (0, 2, 0, -4) and reach 0.5 the
        // limits are -1 and 1: a centre at y = 1 gives -2 and is cut away, one at y = 1.8 gives
        // -0.4 and is crossed.
        const float at = glm::dot(glm::vec3(plane), center) + plane.w;
        cutAway = at < -reach * scale;
        crossed = crossed || at <= reach * scale;
      }
      if (cutAway) {
        continue;
      }
    }
    const std::shared_ptr<const Mesh>& drawn =
        sources.DrawnMesh(holder->mesh, *node, glm::length(offset) - radius, stats);
    GpuMesh* gpu = sources.MeshFor(drawn, *node, stats);
    if (!gpu->valid) {
      ++stats.skippedMeshes;
      continue;
    }
    if (gpu->indexCount == 0) {
      continue;
    }
    const Material& material = *renderer->material;
    ShaderKind kind = KindOf(material.shaderName);
    if (!sources.ProgramUsable(kind)) {
      // Replaced before the queue is worked out, so a blended material that falls back to Default
      // is queued as opaque geometry unless it names a queue itself.
      kind = ShaderKind::Default;
      if (!sources.ProgramUsable(kind)) {
        continue;
      }
    }
    const int ownQueue =
        IsBlendedKind(kind) ? Material::QUEUE_TRANSPARENT : Material::QUEUE_GEOMETRY;
    // A negative renderQueue means the kind's own queue. A blended kind that asks for 2000 is
    // raised to the transparent queue, a later one is kept.
    int queue = material.renderQueue < 0 ? ownQueue : material.renderQueue;
    if (IsBlendedKind(kind)) {
      queue = std::max(queue, Material::QUEUE_TRANSPARENT);
    }
    const DrawItem item{node, &material, gpu, kind, queue, glm::dot(offset, offset), crossed};
    (queue > OPAQUE_QUEUE_LIMIT ? transparentItems : items).push_back(item);
  }
}

void DrawList::BuildBatches() {
  std::sort(items.begin(), items.end(), [](const DrawItem& a, const DrawItem& b) {
    if (a.queue != b.queue) {
      return a.queue < b.queue;
    }
    if (a.kind != b.kind) {
      return a.kind < b.kind;
    }
    if (a.material != b.material) {
      // std::less gives pointers to unrelated objects a total order, which a plain < does not
      // promise.
      return std::less<const Material*>()(a.material, b.material);
    }
    return std::less<const GpuMesh*>()(a.gpu, b.gpu);
  });
  // Stable, so equally distant transparent objects keep scene order from frame to frame.
  std::stable_sort(transparentItems.begin(), transparentItems.end(),
                   [](const DrawItem& a, const DrawItem& b) {
                     if (a.queue != b.queue) {
                       return a.queue < b.queue;
                     }
                     return a.distance2 > b.distance2;
                   });
  batches.clear();
  instanceData.clear();
  int instance = 0;
  auto append = [&](const DrawItem& item, bool transparentPass) {
    const glm::mat4& model = item.node->WorldMatrix();
    const glm::mat3 normalMatrix = glm::transpose(glm::inverse(glm::mat3(model)));
    const float* modelValues = glm::value_ptr(model);
    instanceData.insert(instanceData.end(), modelValues, modelValues + 16);
    const float* normalValues = glm::value_ptr(normalMatrix);
    instanceData.insert(instanceData.end(), normalValues, normalValues + 9);
    Batch* last = batches.empty() ? nullptr : &batches.back();
    // Looking at the last batch is enough, since the sort put equal materials and meshes side by
    // side. The kind follows from the material and needs no check.
    if (!transparentPass && last != nullptr && !last->transparentPass && last->gpu == item.gpu &&
        last->material == item.material && item.material->enableInstancing) {
      ++last->count;
      last->crossed = last->crossed || item.crossed;
    } else {
      batches.push_back(
          {item.gpu, item.material, item.kind, transparentPass, instance, 1, item.crossed});
    }
    // Counts on through both passes, so instance n starts at float 25 * n of instanceData.
    ++instance;
  };
  for (const DrawItem& item : items) {
    append(item, false);
  }
  for (const DrawItem& item : transparentItems) {
    append(item, true);
  }
}

}  // namespace sparescope::platform
