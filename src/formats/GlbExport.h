#pragma once
// Writes the drawn geometry below a scene node as binary glTF 2.0, for viewers that read it:
// one glTF mesh per (mesh, material) pair in use, so a mesh shared by several nodes is stored
// once and placed by each node's matrix, as the scene shares it. Positions, normals (when the
// mesh has them) and 32-bit indices; the material's "_Color" as the base colour, blended
// below alpha 1, and its glossiness as roughness. Metals are written as dielectrics: without
// an environment to reflect, a viewer draws them nearly black. The scene's left-handed world is
// mirrored in Z into glTF's right-handed one; a mirror also turns the scene's clockwise fronts into
// glTF's counter-clockwise ones, so the indices stay as they are. Each placed node carries in
// its extras the name of the element it belongs to ("element": the name of its ancestor that
// is a direct child of the root, the six-digit element id of a model as built), so that a
// viewer can map a picked mesh to the model's structure description.

#include "platform/scene/Node.h"

#include <glm/gtc/quaternion.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace sparescope::formats {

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

// The GLB of a gzip-compressed model file ("000.gz"), built with the scene builder in a
// scene of its own with rotation for the nodes without parent (see QVLT_bin). A damaged
// record ends the build there and what was built before it is exported, as the viewer would
// show it. std::nullopt with the reason in error when the file is no model at all. The
// builder's state is process-wide: calls are serialised here, and no other build may run in
// the process meanwhile.
std::optional<std::vector<std::uint8_t>> ModelFileToGlb(std::span<const std::uint8_t> gzipFile,
                                                        const glm::quat& rotation,
                                                        GlbSummary& summary, std::string& error);

}  // namespace sparescope::formats
