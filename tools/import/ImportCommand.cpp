/*
 * Runs the import command: it parses the arguments, picks a reader by the file's extension, and
 * passes the resulting model through PrepareShapes to WriteImportedModel, which writes the model
 * folder. The options are collected in one struct per stage, so a CAD option given for a mesh file
 * is accepted but never reaches its reader. Each failure ends the run with a message on err; the
 * summary and the times of the three stages go to out only after the folder has been written.
 */
#include "import/ImportCommand.h"

#include "demo/PreviewRenderer.h"
#include "import/CadImport.h"
#include "import/MeshImport.h"
#include "import/ModelFolderWriter.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <ostream>

namespace sparescope::tools {

const char* IMPORT_USAGE =
    "  import FILE --out MODELDIR [--name NAME] [--split-assemblies] [--unit mm|cm|m|in]\n"
    "         [--deflection D] [--angle DEGREES] [--no-preview]\n"
    "      turns a STEP (.step, .stp), IGES (.iges, .igs), glTF (.gltf, .glb), OBJ, STL, PLY,\n"
    "      3MF or FBX file into a model folder: every occurrence of its tree is an element,\n"
    "      shared parts are stored once, names, colours and attributes are kept;\n"
    "      --split-assemblies also writes each sub-assembly as a sub-model to navigate into;\n"
    "      --unit is the length unit of a mesh file (default: m for glTF, mm otherwise; STEP\n"
    "      and IGES files state their own); --deflection is the largest distance of the\n"
    "      tessellation from a CAD surface in mm (default: 1/2000 of the model's size) and\n"
    "      --angle the largest angle between facets (default 20)\n";

namespace {

using Clock = std::chrono::steady_clock;

// Accepts the text only if the whole of it is a number: "0.1" passes, while "0.1mm" stops
// from_chars before the end and is refused, as is an empty string. The check for finite values is
// needed because from_chars also reads "inf" and "nan".
bool ParsePositive(const std::string& text, double& value) {
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end && std::isfinite(value) && value > 0.0;
}

// Returns the extension with its dot in lower case, so "Bracket.STEP" gives ".step"; a file
// without an extension gives an empty string, which matches no known kind. The cast to unsigned
// char keeps tolower defined for bytes above 127.
std::string LowerExtension(const std::filesystem::path& file) {
  std::string ext = file.extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

long long Milliseconds(Clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count();
}

}  // namespace

// Returns 0 on success, 1 when the file cannot be imported or the folder not written, and 2 when
// the command line is wrong.
int RunImport(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  std::vector<std::string> files;
  std::string outDir;
  ModelFolderOptions folderOptions;
  CadImportOptions cadOptions;
  MeshImportOptions meshOptions;
  bool preview = true;
  bool unitGiven = false;
  // Starts at 1 because args[0] is not looked at here. An option with a value moves i on by one
  // more, so the value is not taken for a file.
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool hasValue = i + 1 < args.size();
    if (a == "--out" || a == "--name") {
      if (!hasValue) {
        err << "import: " << a << " needs a value\n";
        return 2;
      }
      (a == "--out" ? outDir : folderOptions.name) = args[++i];
    } else if (a == "--split-assemblies") {
      folderOptions.splitAssemblies = true;
    } else if (a == "--no-preview") {
      preview = false;
    } else if (a == "--unit") {
      // Millimetres per unit: with "in", a length of 2 in the file becomes 50.8 mm.
      static const std::pair<const char*, double> UNITS[] = {
          {"mm", 1.0}, {"cm", 10.0}, {"m", 1000.0}, {"in", 25.4}};
      const auto found = std::find_if(std::begin(UNITS), std::end(UNITS), [&](const auto& u) {
        // hasValue is tested first, so a trailing --unit finds no entry and ends in the error
        // below instead of reading past the arguments.
        return hasValue && args[i + 1] == u.first;
      });
      if (found == std::end(UNITS)) {
        err << "import: --unit needs one of mm, cm, m, in\n";
        return 2;
      }
      meshOptions.toMillimetres = found->second;
      unitGiven = true;
      ++i;
    } else if (a == "--deflection" || a == "--angle") {
      double value = 0.0;
      if (!hasValue || !ParsePositive(args[i + 1], value) || (a == "--angle" && value >= 90.0)) {
        err << "import: " << a
            << (a == "--angle" ? " needs a number of degrees above 0 and below 90\n"
                               : " needs a number of millimetres above 0\n");
        return 2;
      }
      if (a == "--angle") {
        cadOptions.angularDeflection = value;
      } else {
        cadOptions.linearDeflection = value;
      }
      ++i;
    } else if (a.starts_with("--")) {
      err << "import: unknown option " << a << "\n";
      return 2;
    } else {
      files.push_back(a);
    }
  }
  // Checked after the loop, since options and the file may come in any order. Exactly one file and
  // an output folder are required.
  if (files.size() != 1 || outDir.empty()) {
    err << "usage: sparescope-model\n" << IMPORT_USAGE;
    return 2;
  }
  const std::filesystem::path file = files[0];
  const std::string ext = LowerExtension(file);
  const bool step = ext == ".step" || ext == ".stp" || ext == ".p21";
  const bool iges = ext == ".iges" || ext == ".igs";
  static const char* MESH_EXTENSIONS[] = {".gltf", ".glb", ".obj", ".stl", ".ply", ".3mf", ".fbx"};
  const bool mesh = std::find(std::begin(MESH_EXTENSIONS), std::end(MESH_EXTENSIONS), ext) !=
                    std::end(MESH_EXTENSIONS);
  if (!step && !iges && !mesh) {
    err << "import: " << file.string()
        << " is of a kind not imported (known: .step .stp .iges .igs .gltf .glb .obj .stl .ply "
           ".3mf .fbx)\n";
    return 1;
  }
  // Only a notice: the import goes on, and the unit is not passed to the CAD reader.
  if ((step || iges) && unitGiven) {
    err << "import: --unit is ignored: " << file.string() << " states its own unit\n";
  }

  const Clock::time_point start = Clock::now();
  std::string error;
  // Both readers return the same model type and report failure through error, so everything from
  // here on is independent of the file's kind.
  std::optional<ImportedModel> model =
      mesh ? ReadMeshFile(file, meshOptions, error)
           : ReadCadFile(file, step ? CadFormat::Step : CadFormat::Iges, cadOptions, error);
  if (!model) {
    err << "import: " << error << "\n";
    return 1;
  }
  const long long readMs = Milliseconds(start);
  const Clock::time_point prepareStart = Clock::now();
  PrepareShapes(*model);
  const long long prepareMs = Milliseconds(prepareStart);

  // Has to wait until the file is read: a name from the command line comes first, then the model's
  // own, then the file name without its extension.
  if (folderOptions.name.empty()) {
    folderOptions.name = model->name.empty() ? file.stem().string() : model->name;
  }
  if (preview) {
    // Given to the writer as a callback, so drawing happens only if the writer calls it.
    // RenderPreview takes its buffer by value, so the drawing works on a copy and the writer's
    // buffer stays intact. With --no-preview no callback is set.
    folderOptions.renderer = [](const std::vector<std::uint8_t>& buffer) {
      return RenderPreview(buffer);
    };
  }
  const Clock::time_point writeStart = Clock::now();
  // Filled in by WriteImportedModel and printed only when that succeeds.
  ModelFolderSummary summary;
  if (!WriteImportedModel(*model, outDir, folderOptions, summary, error)) {
    err << "import: " << error << "\n";
    return 1;
  }
  out << "imported " << file.string() << " as \"" << folderOptions.name << "\"\n";
  out << "elements: " << summary.elements << " (" << summary.assemblies << " assemblies)\n";
  out << "shapes stored: " << summary.shapesWritten << ", references: " << summary.references
      << "\n";
  out << "meshes: " << summary.meshes << ", triangles stored: " << summary.trianglesStored
      << ", triangles drawn: " << summary.triangles << "\n";
  out << "sub-models: " << summary.subModels << "\n";
  out << "preview: " << (summary.preview ? "yes" : "no") << "\n";
  out << "wrote " << outDir << " (" << summary.bytes << " bytes)\n";
  out << "times: read " << readMs << " ms, prepare " << prepareMs << " ms, write "
      << Milliseconds(writeStart) << " ms\n";
  return 0;
}

}  // namespace sparescope::tools
