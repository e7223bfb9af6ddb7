#pragma once
// Reads mesh files through assimp: glTF 2.0 and GLB, OBJ, STL, PLY, 3MF and FBX. The node tree
// becomes the occurrence tree (a node with meshes is a part, a node with only children an
// assembly), node names are the names, the materials' base colours and opacity the colours,
// and node metadata that fits (part number, description, mass, material) the properties.
// Nodes that show the same meshes share one shape. Safe for untrusted input as far as assimp's
// readers are; a file assimp refuses or that holds no triangles is refused with a message.

#include "import/ImportedModel.h"

#include <filesystem>
#include <optional>
#include <string>

namespace sparescope::tools {

struct MeshImportOptions {
  // Millimetres per unit of the file; none: 1000 for glTF (metres), else 1.
  std::optional<double> toMillimetres;
};

std::optional<ImportedModel> ReadMeshFile(const std::filesystem::path& file,
                                          const MeshImportOptions& options, std::string& error);

}  // namespace sparescope::tools
