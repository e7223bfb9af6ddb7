#pragma once
// A simplified stand-in for a mesh, drawn while the view moves: the mesh itself and how far
// its surface may lie from the full mesh's, in the full mesh's own units. Keyed by the full
// mesh's Id() (a changed full mesh keeps its id, so the stand-in also names the version it
// was made from).

#include "platform/scene/Mesh.h"

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace sparescope::platform {

struct CoarseMesh {
  std::shared_ptr<const Mesh> mesh;
  float error = 0.0f;             // the largest distance from the full surface, mesh units
  std::uint32_t fullVersion = 0;  // the Version() of the full mesh it was made from
};

using CoarseMeshes = std::unordered_map<std::uint64_t, CoarseMesh>;

}  // namespace sparescope::platform
