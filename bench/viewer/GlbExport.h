#pragma once
// Writes the drawn geometry below a scene node as binary glTF 2.0, for viewers that read it:
// one glTF mesh per (mesh, material) pair in use, so a mesh shared by several nodes is stored
// once and placed by each node's matrix, as the scene shares it. Positions, normals (when the
// mesh has them) and 32-bit indices; the material's "_Color" as the base colour, blended
// below alpha 1, and its glossiness as roughness. Metals are written as dielectrics: without
// an environment to reflect, a viewer draws them nearly black. The scene's left-handed world is
// mirrored in Z into glTF's right-handed one; a mirror also turns the scene's clockwise fronts into
// glTF's counter-clockwise ones, so the indices stay as they are.

#include "platform/scene/Node.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sparescope::bench {

struct GlbSummary {
  std::size_t nodes = 0;        // placed meshes
  std::size_t meshes = 0;       // stored meshes
  std::uint64_t triangles = 0;  // drawn, every placement counted
};

// The GLB bytes of every active, enabled renderer at or below root.
std::vector<std::uint8_t> ExportGlb(const platform::Node& root, GlbSummary& summary);

// Writes ExportGlb(root) to file; false with a message in error when writing fails.
bool WriteGlb(const platform::Node& root, const std::filesystem::path& file, GlbSummary& summary,
              std::string& error);

}  // namespace sparescope::bench
