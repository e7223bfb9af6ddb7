#pragma once
// Reads STEP (AP203, AP214, AP242) and IGES files through Open CASCADE's XCAF document: the
// assembly tree with instance and product names (a STEP product's id, when it differs from the
// name, is the part number), colours and transparency of parts, faces and
// instances, materials (name, density: the mass of a part), and the geometry tessellated with
// the given deflections on all cores. Lengths come out in millimetres whatever unit the file
// states. Not hardened beyond what Open CASCADE's readers check: a file that fails to parse,
// that ends before its closing section or that holds no geometry is refused with a message.

#include "import/ImportedModel.h"

#include <filesystem>
#include <optional>
#include <string>

namespace sparescope::tools {

struct CadImportOptions {
  // Largest distance of the tessellation from the surface, in millimetres; none: 1/2000 of
  // the model's diagonal.
  std::optional<double> linearDeflection;
  // Largest angle between neighbouring facets of a curved surface, in degrees.
  double angularDeflection = 20.0;
};

enum class CadFormat { Step, Iges };

// The model, or std::nullopt with error set.
std::optional<ImportedModel> ReadCadFile(const std::filesystem::path& file, CadFormat format,
                                         const CadImportOptions& options, std::string& error);

}  // namespace sparescope::tools
