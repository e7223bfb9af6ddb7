#pragma once
// The renderer's GPU copies: meshes (vertex array, vertex and index buffer, keyed by Mesh::Id()
// and uploaded again when Mesh::Version() changes), image textures, a white and the built-in
// MatCap texture for materials without their own, and the per-frame instance buffer. Copies
// whose mesh or texture nothing refers to any more are freed by Sweep(). Every call needs the
// renderer's context, destruction included.

#include "platform/gl/GpuTextureCache.h"
#include "platform/render/DrawList.h"
#include "platform/render/GpuMesh.h"
#include "platform/scene/Material.h"
#include "platform/scene/Mesh.h"
#include "platform/scene/Node.h"

#include <epoxy/gl.h>

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

namespace sparescope::platform {

class GpuResources {
 public:
  GpuResources() = default;
  ~GpuResources();
  GpuResources(const GpuResources&) = delete;
  GpuResources& operator=(const GpuResources&) = delete;

  // Makes the white and MatCap textures and the instance buffer.
  void Create();

  // mesh's GPU copy, uploaded when it is new or its version changed. An invalid mesh is logged
  // once per version (naming node) and comes back with valid false.
  GpuMesh* Upload(const std::shared_ptr<const Mesh>& mesh, const Node& node, RenderStats& stats);
  // The GL texture of an ImageTexture, uploaded on first use; 0 for null or another kind.
  GLuint TextureFor(const std::shared_ptr<const Texture>& texture);
  GLuint WhiteTexture() const { return whiteTexture; }
  GLuint MatCapTexture() const { return matcapTexture; }

  // Replaces the instance buffer's contents (INSTANCE_FLOATS per object).
  void UploadInstances(const std::vector<float>& instanceData);
  // One instanced draw call of batch from the instance buffer; counted in stats as a shadow
  // pass call or as a camera pass call with its instances and triangles.
  void DrawBatch(const Batch& batch, RenderStats& stats, bool shadowPass);

  // Frees the copies of meshes and textures nothing refers to any more.
  void Sweep();
  std::size_t MeshCount() const { return meshes.size(); }

 private:
  std::unordered_map<std::uint64_t, GpuMesh> meshes;
  GpuTextureCache textures;
  GLuint whiteTexture = 0;
  GLuint matcapTexture = 0;
  std::shared_ptr<const Texture> defaultMatCap;
  GLuint instanceBuffer = 0;
  std::size_t instanceCapacity = 0;
};

}  // namespace sparescope::platform
