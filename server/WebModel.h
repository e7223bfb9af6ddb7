#pragma once
// The data of the web viewer page for one model folder below a company's folder
// (<company>/<model>/data/<sub-model>/): the structure description as JSON and the model as
// binary glTF, cached beside the model file.
//
// JSON of Structure(): {"name", "description", "orderNumber", "dimension", "dimensionUnit",
// "weight", "weightUnit", "userDefined": {name: value}, "elements": [{"id" (six-digit element
// id, as the GLB's node extras name it), "displayName", "dataType", "isBuyPart", "description",
// "orderNumber", "dimension", "dimensionUnit", "weight", "weightUnit", "guid", "userDefined",
// "subModel" (the folder of its own sub-model relative to the model's data folder, "" when it
// has none)}], "folders": [{"folder", "name"}] (the sub-model tree of a top model, see
// "FoldersAndNames"), "documents": [{"file", "orderNumber"}] (from the top model's
// documents/documents.xml)}.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <glm/gtc/quaternion.hpp>

namespace sparescope::server {

struct WebModelPaths {
  std::filesystem::path model;  // <company root>/<company>/<model>
  std::string subModel;         // "" for the top model, else "a/b" below data/

  std::filesystem::path DataFolder() const;
  std::filesystem::path ModelFile() const { return DataFolder() / "000.gz"; }
  std::filesystem::path InfoFile() const { return DataFolder() / "info.xml"; }
  std::filesystem::path GlbFile() const { return DataFolder() / "000.glb"; }
  std::filesystem::path DocumentsFile() const { return model / "documents" / "documents.xml"; }
};

// The structure JSON; std::nullopt with the reason in error when info.xml is missing or not
// well-formed XML. Damaged parts of an element (a missing required attribute) are read as
// empty, so one bad element does not hide the model.
std::optional<std::string> StructureJson(const WebModelPaths& paths, std::string& error);

// The rotation that "RotateTo" of info.xml gives the model's top-level nodes: Euler angles
// (-X, -Z, -Y) in degrees as Ry * Rx * Rz; identity without one (or when the file is missing).
glm::quat ModelRotation(const std::filesystem::path& infoXml);

// The path of a GLB of the model that is at least as new as the model file and its
// info.xml, made when missing or older (through a temporary file; its modification time set to
// that of the newer of the two). std::nullopt with the reason in error when the model file is
// missing or not a model; when the cache cannot be written, glb receives the bytes instead and
// the answer is the model file's path. Calls for the same folder are serialised.
std::optional<std::filesystem::path> CachedGlb(const WebModelPaths& paths, std::string& glb,
                                               std::string& error);

}  // namespace sparescope::server
