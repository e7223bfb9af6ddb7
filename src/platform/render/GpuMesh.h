#pragma once
// The GPU copy of one mesh as the draw list sees it: whether it can be drawn and how many
// indices it has. GpuResources fills in the GL names; nothing here needs GL.

#include "platform/scene/Mesh.h"

#include <cstdint>
#include <memory>

namespace sparescope::platform {

struct GpuMesh {
  std::weak_ptr<const Mesh> mesh;
  std::uint32_t version = 0;
  // GL names (GLuint): vertex array, vertex buffer, index buffer.
  unsigned int vao = 0;
  unsigned int vertexBuffer = 0;
  unsigned int indexBuffer = 0;
  int indexCount = 0;
  // The index buffer holds 16-bit indices (a mesh of at most 65,535 vertices), else 32-bit.
  bool shortIndices = false;
  // Checked (known) and found drawable (valid) for this version.
  bool known = false;
  bool valid = false;
};

}  // namespace sparescope::platform
