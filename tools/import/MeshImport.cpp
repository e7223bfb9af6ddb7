/*
 * Turns a mesh file into occurrences and shared shapes with assimp. ReadMeshFile picks axes and
 * unit from the extension, loads the scene and walks its nodes with an explicit stack that puts a
 * parent before its children. For a node with geometry at or below it, the walk settles names,
 * placement, metadata and shape; MakeShape runs once per distinct list of meshes. Placements are
 * combined in the file's frame and converted once, at the end. The scene belongs to the importer,
 * so what is kept is copied into the model before the function returns.
 */
#include "import/MeshImport.h"

#include <assimp/material.h>
#include <assimp/metadata.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <assimp/Importer.hpp>

#include <algorithm>
#include <cctype>
#include <map>

namespace sparescope::tools {

namespace {

std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// Without a material, or with one that names no colour, the default colour of ImportedMesh stays.
glm::vec4 MaterialColour(const aiMaterial* material) {
  glm::vec4 out = ImportedMesh{}.colour;
  if (!material) {
    return out;
  }
  aiColor4D colour;
  if (material->Get(AI_MATKEY_BASE_COLOR, colour) == AI_SUCCESS ||
      material->Get(AI_MATKEY_COLOR_DIFFUSE, colour) == AI_SUCCESS) {
    out = glm::vec4(colour.r, colour.g, colour.b, colour.a);
  }
  float opacity = 1.0f;
  // Opacity may only lower the alpha: alpha 1 with opacity 0.4 gives 0.4, while a colour that
  // already carries alpha 0.3 keeps it.
  if (material->Get(AI_MATKEY_OPACITY, opacity) == AI_SUCCESS && opacity < out.a) {
    out.a = opacity;
  }
  return glm::clamp(out, glm::vec4(0.0f), glm::vec4(1.0f));
}

// The entry's type tag decides what mData points to, so each cast must match its case. Other
// types, such as vectors, give an empty text, which ApplyMetadata skips.
std::string MetadataText(const aiMetadata& data, unsigned i) {
  const aiMetadataEntry& entry = data.mValues[i];
  switch (entry.mType) {
    case AI_BOOL:
      return *static_cast<bool*>(entry.mData) ? "yes" : "no";
    case AI_INT32:
      return std::to_string(*static_cast<std::int32_t*>(entry.mData));
    case AI_UINT64:
      return std::to_string(*static_cast<std::uint64_t*>(entry.mData));
    case AI_FLOAT:
      return std::to_string(*static_cast<float*>(entry.mData));
    case AI_DOUBLE:
      return std::to_string(*static_cast<double*>(entry.mData));
    case AI_AISTRING:
      return static_cast<aiString*>(entry.mData)->C_Str();
    default:
      return "";
  }
}

// Metadata keys that name what the structure description has fields for; the rest become
// user-defined properties.
void ApplyMetadata(const aiNode& source, ImportedNode& node) {
  if (!source.mMetaData) {
    return;
  }
  const aiMetadata& data = *source.mMetaData;
  for (unsigned i = 0; i < data.mNumProperties; ++i) {
    const std::string key = data.mKeys[i].C_Str();
    const std::string value = MetadataText(data, i);
    if (key.empty() || value.empty()) {
      continue;
    }
    // Only letters and digits count for the comparison, in lower case: "Part Number",
    // "part_number" and "PART-NUMBER" all become "partnumber". User-defined properties keep the
    // key as the file spells it.
    std::string simple;
    for (char c : Lower(key)) {
      if (std::isalnum(static_cast<unsigned char>(c))) {
        simple += c;
      }
    }
    if (simple == "partnumber" || simple == "ordernumber" || simple == "articlenumber") {
      node.orderNumber = value;
    } else if (simple == "description") {
      node.productName = value;
    } else if (simple == "mass" || simple == "weight") {
      char* end = nullptr;
      const double grams = std::strtod(value.c_str(), &end);
      // strtod leaves end at the start when the text does not begin with a number; such values,
      // zero and negative ones leave the mass unknown.
      if (end != value.c_str() && grams > 0.0) {
        node.massGrams = grams;
      }
    } else if (simple == "material") {
      node.userDefined.push_back({"Material", value, ""});
    } else if (!key.starts_with("$") && !key.starts_with("Maya|") && key.size() < 64) {
      // Readers add their own keys ("$...", file format properties); these are not
      // the author's attributes.
      if (simple != "userproperties" && simple.find("unitscale") == std::string::npos) {
        node.userDefined.push_back({key, value, ""});
      }
    }
  }
}

glm::dmat4 ToMatrix(const aiMatrix4x4& m) {
  // aiMatrix4x4 is row-major: a1..a4 is the first row.
  glm::dmat4 out(1.0);
  const float* rows = &m.a1;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      // glm is indexed by column first, so the indices swap: the x translation a4 is rows[3] and
      // lands in out[3][0].
      out[c][r] = rows[r * 4 + c];
    }
  }
  return out;
}

// Joins the meshes of one node into a shape in the node's own frame; the node's transformation is
// not applied here. Meshes without usable triangles are left out, so the shape can come back
// empty.
ImportedShape MakeShape(const aiScene& scene, const aiNode& node, const AxisConversion& axes) {
  ImportedShape shape;
  for (unsigned k = 0; k < node.mNumMeshes; ++k) {
    if (node.mMeshes[k] >= scene.mNumMeshes) {
      continue;
    }
    const aiMesh& source = *scene.mMeshes[node.mMeshes[k]];
    if (!(source.mPrimitiveTypes & aiPrimitiveType_TRIANGLE) || source.mNumVertices == 0) {
      continue;
    }
    ImportedMesh mesh;
    mesh.colour = MaterialColour(source.mMaterialIndex < scene.mNumMaterials
                                     ? scene.mMaterials[source.mMaterialIndex]
                                     : nullptr);
    platform::Mesh& out = mesh.mesh;
    out.positions.reserve(source.mNumVertices);
    for (unsigned v = 0; v < source.mNumVertices; ++v) {
      const aiVector3D& p = source.mVertices[v];
      out.positions.push_back(axes.Point(p.x, p.y, p.z));
    }
    if (source.mNormals) {
      out.normals.reserve(source.mNumVertices);
      for (unsigned v = 0; v < source.mNumVertices; ++v) {
        const aiVector3D& n = source.mNormals[v];
        out.normals.push_back(axes.Normal(n.x, n.y, n.z));
      }
    }
    for (unsigned f = 0; f < source.mNumFaces; ++f) {
      const aiFace& face = source.mFaces[f];
      // Indices are checked against the vertex count because later steps use them to address the
      // positions; a face that fails is dropped and the rest of the mesh stays.
      if (face.mNumIndices != 3 || face.mIndices[0] >= source.mNumVertices ||
          face.mIndices[1] >= source.mNumVertices || face.mIndices[2] >= source.mNumVertices) {
        continue;
      }
      // The axis conversion mirrors: the winding turns round.
      out.indices.insert(out.indices.end(), {face.mIndices[0], face.mIndices[2], face.mIndices[1]});
    }
    if (!out.IsValid() || out.indices.empty()) {
      continue;
    }
    out.RecalculateBounds();
    shape.meshes.push_back(std::move(mesh));
  }
  return shape;
}

// The node's name as the file gives it; "" for none. The glTF reader names nameless nodes
// "nodes[N]" itself.
std::string GivenName(const aiNode& node, bool gltf) {
  // The two tests guarantee at least seven characters, so the range between the brackets is valid.
  // "nodes[12]" becomes an empty name, "nodes[left]" stays.
  const std::string name = node.mName.C_Str();
  if (gltf && name.starts_with("nodes[") && name.ends_with("]") &&
      std::all_of(name.begin() + 6, name.end() - 1,
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    return "";
  }
  return name;
}

// The glTF reader names the mesh of each primitive "<mesh name>-<primitive number>".
std::string MeshName(const aiMesh& mesh, bool gltf) {
  std::string name = mesh.mName.C_Str();
  // Only the last dash counts and digits must follow it: "M6-20-0" becomes "M6-20" and "Bolt-a"
  // stays. A dash in first place is kept, so the name never becomes empty here.
  const size_t dash = name.rfind('-');
  if (gltf && dash != std::string::npos && dash > 0 && dash + 1 < name.size() &&
      std::all_of(name.begin() + static_cast<std::ptrdiff_t>(dash) + 1, name.end(),
                  [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
    name.resize(dash);
  }
  return name;
}

// Searches with its own stack instead of recursion, so a deeply nested file cannot exhaust the
// call stack. The node itself counts too.
bool HasGeometryBelow(const aiNode& node) {
  std::vector<const aiNode*> stack{&node};
  while (!stack.empty()) {
    const aiNode* n = stack.back();
    stack.pop_back();
    if (n->mNumMeshes > 0) {
      return true;
    }
    for (unsigned c = 0; c < n->mNumChildren; ++c) {
      stack.push_back(n->mChildren[c]);
    }
  }
  return false;
}

}  // namespace

std::optional<ImportedModel> ReadMeshFile(const std::filesystem::path& file,
                                          const MeshImportOptions& options, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = "cannot read " + file.string();
    return std::nullopt;
  }
  const std::string extension = Lower(file.extension().string());
  const bool gltf = extension == ".gltf" || extension == ".glb";
  const bool zUp = extension == ".stl" || extension == ".ply" || extension == ".3mf";
  // A length given in the options wins over the default for the format. Without one, 0.05 in a
  // glTF file becomes 50 mm, and 50 in an STL file stays 50 mm.
  const AxisConversion axes{zUp, options.toMillimetres.value_or(gltf ? 1000.0 : 1.0)};

  Assimp::Importer importer;
  importer.SetPropertyInteger(AI_CONFIG_PP_SBP_REMOVE,
                              aiPrimitiveType_POINT | aiPrimitiveType_LINE);
  // FBX pivots would otherwise come as helper nodes of their own ("..._$AssimpFbx$_...").
  importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
  const aiScene* scene =
      importer.ReadFile(file.string(), aiProcess_Triangulate | aiProcess_SortByPType |
                                           aiProcess_ValidateDataStructure);
  // A scene marked incomplete is refused as well; assimp may then have no error text, which is why
  // the message has a fallback.
  if (!scene || (scene->mFlags & AI_SCENE_FLAGS_INCOMPLETE) || !scene->mRootNode) {
    const std::string reason = importer.GetErrorString();
    error = file.string() + " is not a readable mesh file" +
            (reason.empty() ? std::string(" (damaged or truncated)") : ": " + reason);
    return std::nullopt;
  }

  ImportedModel model;
  model.name = file.stem().string();
  std::map<std::vector<unsigned>, int> shapeByMeshes;
  struct Pending {
    const aiNode* node;
    int parent;
    glm::dmat4 carried;  // placements of skipped nodes above, in the file's frame
  };
  std::vector<Pending> stack;
  const aiNode& root = *scene->mRootNode;
  // A root without meshes gets no occurrence of its own: its children move to the top level and
  // carry its placement. A root with meshes is itself a part.
  if (root.mNumMeshes > 0) {
    stack.push_back({&root, -1, glm::dmat4(1.0)});
  } else {
    const glm::dmat4 rootPlacement = ToMatrix(root.mTransformation);
    // Children are pushed last to first, so that they are popped in the file's order.
    for (unsigned c = root.mNumChildren; c-- > 0;) {
      stack.push_back({root.mChildren[c], -1, rootPlacement});
    }
  }
  while (!stack.empty()) {
    const Pending item = stack.back();
    stack.pop_back();
    const aiNode& source = *item.node;
    const glm::dmat4 local = item.carried * ToMatrix(source.mTransformation);
    if (!HasGeometryBelow(source)) {
      continue;  // cameras, lights, empty groups
    }
    ImportedNode node;
    node.displayName = GivenName(source, gltf);
    if (source.mNumMeshes > 0 && source.mMeshes[0] < scene->mNumMeshes) {
      node.productName = MeshName(*scene->mMeshes[source.mMeshes[0]], gltf);
    }
    // The two names stand in for each other when one is missing; a number is made up only when
    // both are. ApplyMetadata runs afterwards, so a description replaces the product name but not
    // the display name.
    if (node.productName.empty()) {
      node.productName = node.displayName;
    }
    if (node.displayName.empty()) {
      node.displayName = node.productName;
    }
    if (node.displayName.empty()) {
      node.displayName = node.productName =
          (source.mNumMeshes > 0 ? "Part " : "Assembly ") + std::to_string(model.nodes.size() + 1);
    }
    node.parent = item.parent;
    node.local = axes.Placement(local);
    ApplyMetadata(source, node);
    if (source.mNumMeshes > 0) {
      std::vector<unsigned> key(source.mMeshes, source.mMeshes + source.mNumMeshes);
      // The key is the node's list of mesh indices in order. emplace keeps an existing entry, so
      // the offered index counts only for a new list, and it equals the position the push_back
      // below fills.
      auto [it, isNew] = shapeByMeshes.emplace(key, static_cast<int>(model.shapes.size()));
      if (isNew) {
        model.shapes.push_back(MakeShape(*scene, source, axes));
      }
      node.shape = it->second;
    }
    // This needs node.shape to be settled. A node with both meshes and children stays a part.
    node.assembly = source.mNumChildren > 0 && node.shape < 0;
    const int index = static_cast<int>(model.nodes.size());
    model.nodes.push_back(std::move(node));
    if (source.mNumChildren > 0 && source.mNumMeshes > 0) {
      // A node with meshes and children: a part whose children are parts of their own,
      // placed as siblings in the part's frame.
      const int parent = item.parent;
      for (unsigned c = source.mNumChildren; c-- > 0;) {
        // The children take this node's parent, so their placement must include this node's: a
        // part at x = 10 with a child at x = 5 gives a sibling at x = 15. The matrix passed on is
        // the unconverted one, as Placement is applied when the child is popped.
        stack.push_back({source.mChildren[c], parent, local});
      }
    } else {
      for (unsigned c = source.mNumChildren; c-- > 0;) {
        stack.push_back({source.mChildren[c], index, glm::dmat4(1.0)});
      }
    }
  }
  // A file of one nameless mesh (STL, PLY) names its part.
  if (model.nodes.size() == 1 && model.nodes[0].displayName == "Part 1") {
    model.nodes[0].displayName = model.nodes[0].productName = model.name;
  }
  // Shapes are counted once however many nodes use them, which is enough to tell whether there is
  // anything to show.
  std::size_t triangles = 0;
  for (const ImportedShape& shape : model.shapes) {
    for (const ImportedMesh& m : shape.meshes) {
      triangles += m.mesh.indices.size() / 3;
    }
  }
  if (model.nodes.empty() || triangles == 0) {
    error = file.string() + " holds no triangles";
    return std::nullopt;
  }
  return model;
}

}  // namespace sparescope::tools
