#pragma once
// What one camera pass draws: the scene's drawable nodes the camera sees, in draw order,
// grouped into batches, with the per-instance data of every object. Makes no GL call: what
// only the GPU side knows (a mesh's upload, whether a program builds) comes through
// DrawSources, so the list is tested without a context.
//
// Order: render queues up to OPAQUE_QUEUE_LIMIT first, sorted by queue, lighting model,
// material and mesh; then the rest by queue and back to front by the distance of their bounds
// centre to the camera (stable, so equally distant objects keep scene order). Consecutive
// opaque objects of one mesh and one material that enables instancing share a batch.

#include "platform/render/Camera.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/GpuMesh.h"
#include "platform/render/Shaders.h"
#include "platform/scene/Scene.h"

#include <memory>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace sparescope::platform {

// Floats per instance: the model matrix (16, by columns), then the normal matrix (9).
inline constexpr int INSTANCE_FLOATS = 16 + 9;
// The last render queue drawn in the opaque pass.
inline constexpr int OPAQUE_QUEUE_LIMIT = 2500;

// The alpha blended lighting models: queue 3000 by default and never before it.
bool IsBlendedKind(ShaderKind kind);

struct DrawItem {
  const Node* node;
  const Material* material;
  GpuMesh* gpu;
  ShaderKind kind;
  int queue;
  float distance2;  // squared distance of the bounds centre to the camera
  bool crossed;     // a section plane of the camera runs through its bounds
};

// Objects drawn by one call: count instances from firstInstance on.
struct Batch {
  GpuMesh* gpu;
  const Material* material;
  ShaderKind kind;
  bool transparentPass;
  int firstInstance;
  int count;
  bool crossed;  // a section plane runs through the bounds of one of its objects
};

// The GPU side's answers while a list is collected.
class DrawSources {
 public:
  // The GPU copy of node's mesh, uploaded when new or changed; never null. An invalid mesh
  // comes back with valid false.
  virtual GpuMesh* MeshFor(const std::shared_ptr<const Mesh>& mesh, const Node& node,
                           RenderStats& stats) = 0;
  // False when kind's program cannot be built; its materials then draw with the default one.
  virtual bool ProgramUsable(ShaderKind kind) = 0;
  // What to draw for node's mesh, whose nearest point may be distance away from the eye: the
  // mesh itself, or a coarse stand-in close enough to it at that distance.
  virtual const std::shared_ptr<const Mesh>& DrawnMesh(const std::shared_ptr<const Mesh>& mesh,
                                                       const Node& node, float distance,
                                                       RenderStats& stats) {
    (void)node;
    (void)distance;
    (void)stats;
    return mesh;
  }
  virtual ~DrawSources() = default;
};

class DrawList {
 public:
  // The lighting model of a material's shader name; an unknown name gives Default and one
  // warning per name.
  ShaderKind KindOf(const std::string& shaderName);

  // Replaces the list with the nodes camera draws: active (with every ancestor), in a layer of
  // the camera's mask, with an enabled renderer, a material and a mesh that is valid (invalid
  // ones are counted in stats.skippedMeshes) and has triangles, and not wholly on the cut side
  // of one of the camera's section planes (judged by a sphere around the mesh's bounds).
  void Collect(const Scene& scene, const Camera& camera, DrawSources& sources, RenderStats& stats);
  // Sorts the collected items into draw order and groups them into batches.
  void BuildBatches();

  // Sorted after BuildBatches: the opaque pass's items and the transparent pass's.
  const std::vector<DrawItem>& OpaqueItems() const { return items; }
  const std::vector<DrawItem>& TransparentItems() const { return transparentItems; }
  const std::vector<Batch>& Batches() const { return batches; }
  // INSTANCE_FLOATS per object, in the order of the batches.
  const std::vector<float>& InstanceData() const { return instanceData; }

 private:
  std::unordered_map<std::string, ShaderKind> shaderKinds;
  std::set<std::string> loggedShaders;

  // Reused every frame, so drawing allocates nothing once they have grown.
  std::vector<const Node*> stack;
  std::vector<DrawItem> items;
  std::vector<DrawItem> transparentItems;
  std::vector<Batch> batches;
  std::vector<float> instanceData;
};

}  // namespace sparescope::platform
