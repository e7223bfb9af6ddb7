#pragma once
// Writes an imported model as a model folder, the layout the viewer opens and
// sparescope-server --publish takes as it is:
//   data/info.xml, data/000.gz           every occurrence of the tree as one element, in tree
//                                        order; geometry shared by occurrences written once
//                                        and referenced after that
//   data/<six digits>/...                with splitting: each top-level sub-assembly as a
//                                        sub-model of its own (and so on below it)
//   folders.txt                          "/" and every sub-model folder
//   documents/documents.xml              an empty documents description
//   preview.png                          when a renderer is given and can draw
// The folder is written beside its place and moved there at the end: a failure leaves no
// half-written folder, and an earlier model folder of the same name stays until the new one
// is complete.

#include "demo/DemoCatalogue.h"
#include "import/ImportedModel.h"

#include <cstdint>
#include <filesystem>
#include <string>

namespace sparescope::tools {

struct ModelFolderOptions {
  std::string name;  // the model's display name
  bool splitAssemblies = false;
  PreviewRenderer renderer;  // may be empty
};

struct ModelFolderSummary {
  std::size_t elements = 0;
  std::size_t assemblies = 0;
  std::size_t shapesWritten = 0;     // of the top model
  std::size_t references = 0;        // of the top model
  std::size_t meshes = 0;            // mesh records of the top model
  std::int64_t triangles = 0;        // drawn triangles of the top model, references included
  std::int64_t trianglesStored = 0;  // of the mesh records of the top model
  std::size_t subModels = 0;
  std::uintmax_t bytes = 0;  // of the written folder
  bool preview = false;
};

// Welds, orders and splits every mesh of the model for drawing (see MeshPreparation.h), on
// all cores.
void PrepareShapes(ImportedModel& model);

// The model buffer of one level: the occurrences below levelRoot (-1: the whole tree) as
// elements, in tree order.
std::vector<std::uint8_t> LevelBuffer(const ImportedModel& model, int levelRoot,
                                      ModelFolderSummary* summary = nullptr);

// Writes the model folder (see above). False with error set when the model has no elements
// or more than the format can number, when the folder exists and is not a model folder, or
// when writing fails.
bool WriteImportedModel(const ImportedModel& model, const std::filesystem::path& folder,
                        const ModelFolderOptions& options, ModelFolderSummary& summary,
                        std::string& error);

// Rotation angles (degrees about x, y, z, as a transform record stores them) of a rotation
// matrix: ConvertRotation of the result gives the rotation back.
glm::vec3 RecordAngles(const glm::dmat3& rotation);

}  // namespace sparescope::tools
