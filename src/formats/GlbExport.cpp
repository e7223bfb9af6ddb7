/*
 * Turns the active, enabled meshes below a scene node into one binary glTF (GLB) byte stream. A
 * Writer walks the tree and flattens it: each drawn node becomes a root of the glTF scene with its
 * world matrix, while mesh and material data are written once and then shared by index. JSON and
 * binary data grow side by side until Finish frames them as two chunks. The model-file entry point
 * first builds a temporary scene through the static state of QVLT_bin, so its calls run one at a
 * time.
 */
#include "formats/GlbExport.h"

#include "formats/QVLT_bin.h"
#include "platform/scene/Scene.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <utility>

namespace sparescope::formats {

namespace {

using Json = nlohmann::json;

constexpr std::uint32_t GLB_MAGIC = 0x46546C67;  // "glTF"
// GLB stores numbers little-endian, so this one lies in the file as 4A 53 4F 4E, the letters JSON;
// the next is BIN and a zero byte.
constexpr std::uint32_t CHUNK_JSON = 0x4E4F534A;
constexpr std::uint32_t CHUNK_BIN = 0x004E4942;
constexpr int FLOAT = 5126;
constexpr int UNSIGNED_INT = 5125;
constexpr int ARRAY_BUFFER = 34962;
constexpr int ELEMENT_ARRAY_BUFFER = 34963;

class Writer {
 public:
  // A braced list of pairs that start with a string becomes a JSON object; the explicit array and
  // object calls settle the nested cases where that guess could go the other way.
  Json document = {{"asset", {{"version", "2.0"}, {"generator", "sparescope"}}},
                   {"scene", 0},
                   {"scenes", Json::array({Json::object({{"nodes", Json::array()}})})},
                   {"nodes", Json::array()},
                   {"meshes", Json::array()},
                   {"materials", Json::array()},
                   {"accessors", Json::array()},
                   {"bufferViews", Json::array()}};
  std::vector<std::uint8_t> bin;
  GlbSummary summary;

  // Pre-order with its own stack: a model file can nest nodes arbitrarily deep.
  void Visit(const platform::Node& top) {
    std::vector<std::pair<const platform::Node*, const std::string*>> pending{{&top, nullptr}};
    while (!pending.empty()) {
      // Copied rather than referenced, since pop_back destroys the entry.
      const auto [at, owner] = pending.back();
      const platform::Node& node = *at;
      pending.pop_back();
      // Leaving before the children are pushed drops the whole subtree; a node without a usable
      // mesh, by contrast, still has its children visited.
      if (!node.ActiveSelf()) {
        continue;
      }
      // A direct child of top starts an element and everything below inherits its name: with top >
      // Door > Handle, both Door and Handle carry "Door". Top itself has none.
      const std::string* element = node.Parent() == &top ? &node.Name() : owner;
      const platform::MeshHolder* holder = node.GetMeshHolder();
      const platform::MeshRenderer* renderer = node.GetRenderer();
      if (holder && holder->mesh && renderer && renderer->enabled && holder->mesh->IsValid() &&
          !holder->mesh->indices.empty()) {
        Place(node, *holder->mesh, renderer->material.get(), element);
      }
      const auto& children = node.Children();
      // Pushed last to first, so the first child is popped first and the output keeps sibling
      // order.
      for (auto child = children.rbegin(); child != children.rend(); ++child) {
        pending.emplace_back(*child, element);
      }
    }
  }

  std::vector<std::uint8_t> Finish() {
    // Taken before the padding below, so it counts data only; GLB lets the binary chunk be up to 3
    // bytes longer than its buffer.
    document["buffers"] = Json::array({Json::object({{"byteLength", bin.size()}})});
    std::string json = document.dump();
    // Chunks must end on a 4-byte boundary: 13 bytes become 16, and 16 stay 16. JSON is filled
    // with spaces so that it still parses, binary data with zeros.
    json.resize((json.size() + 3) / 4 * 4, ' ');
    bin.resize((bin.size() + 3) / 4 * 4, 0);
    std::vector<std::uint8_t> out;
    out.reserve(12 + 8 + json.size() + 8 + bin.size());
    Put(out, GLB_MAGIC);
    Put(out, 2u);
    // The total covers the 12-byte file header and both 8-byte chunk headers, so both paddings
    // must be done by now.
    Put(out, static_cast<std::uint32_t>(12 + 8 + json.size() + 8 + bin.size()));
    Put(out, static_cast<std::uint32_t>(json.size()));
    Put(out, CHUNK_JSON);
    out.insert(out.end(), json.begin(), json.end());
    Put(out, static_cast<std::uint32_t>(bin.size()));
    Put(out, CHUNK_BIN);
    out.insert(out.end(), bin.begin(), bin.end());
    return out;
  }

 private:
  std::map<std::pair<const platform::Mesh*, const platform::Material*>, std::size_t> meshIndex;
  std::map<const platform::Material*, std::size_t> materialIndex;

  static void Put(std::vector<std::uint8_t>& out, std::uint32_t value) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
  }

  // Appends data as a buffer view; its index.
  std::size_t View(const void* data, std::size_t bytes, int target) {
    // glTF wants float and 32-bit index data at offsets that are multiples of 4, so the padding
    // comes before the offset is taken.
    bin.resize((bin.size() + 3) / 4 * 4, 0);
    const std::size_t offset = bin.size();
    bin.resize(offset + bytes);
    std::memcpy(bin.data() + offset, data, bytes);
    document["bufferViews"].push_back(
        {{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}, {"target", target}});
    return document["bufferViews"].size() - 1;
  }

  std::size_t Accessor(Json accessor) {
    document["accessors"].push_back(std::move(accessor));
    return document["accessors"].size() - 1;
  }

  // Mirrored in Z: (x, y, z) -> (x, y, -z).
  std::size_t Vectors(const std::vector<glm::vec3>& values, bool withBounds) {
    std::vector<float> flat;
    flat.reserve(values.size() * 3);
    glm::vec3 low(std::numeric_limits<float>::max());
    glm::vec3 high(std::numeric_limits<float>::lowest());
    for (const glm::vec3& value : values) {
      const glm::vec3 mirrored(value.x, value.y, -value.z);
      flat.insert(flat.end(), {mirrored.x, mirrored.y, mirrored.z});
      // Bounds follow the stored, mirrored values: z of 2 and 5 gives a minimum of -5 and a
      // maximum of -2.
      low = glm::min(low, mirrored);
      high = glm::max(high, mirrored);
    }
    Json accessor = {{"bufferView", View(flat.data(), flat.size() * sizeof(float), ARRAY_BUFFER)},
                     {"componentType", FLOAT},
                     {"count", values.size()},
                     {"type", "VEC3"}};
    // glTF demands min and max for positions; normals do without.
    if (withBounds) {
      accessor["min"] = {low.x, low.y, low.z};
      accessor["max"] = {high.x, high.y, high.z};
    }
    return Accessor(std::move(accessor));
  }

  std::size_t MaterialOf(const platform::Material* material) {
    // Null is a valid key too: all meshes without a material share one light grey entry.
    const auto found = materialIndex.find(material);
    if (found != materialIndex.end()) {
      return found->second;
    }
    const glm::vec4 colour =
        material ? material->GetColor("_Color", glm::vec4(1.0f)) : glm::vec4(0.8f, 0.8f, 0.8f, 1);
    Json made = {
        {"pbrMetallicRoughness",
         {{"baseColorFactor", {colour.r, colour.g, colour.b, colour.a}},
          {"metallicFactor", 0.0f},
          {"roughnessFactor", material ? 1.0f - material->GetFloat("_Glossiness", 0.5f) : 0.5f}}}};
    // The default alpha mode is opaque, which would ignore the alpha value.
    if (colour.a < 1.0f) {
      made["alphaMode"] = "BLEND";
    }
    document["materials"].push_back(std::move(made));
    const std::size_t index = document["materials"].size() - 1;
    materialIndex.emplace(material, index);
    return index;
  }

  std::size_t MeshOf(const platform::Mesh& mesh, const platform::Material* material) {
    // In glTF the material belongs to the mesh's primitive, so one mesh used with two materials is
    // written twice, vertex data included.
    const auto key = std::make_pair(&mesh, material);
    const auto found = meshIndex.find(key);
    if (found != meshIndex.end()) {
      return found->second;
    }
    Json attributes = {{"POSITION", Vectors(mesh.positions, true)}};
    if (!mesh.normals.empty()) {
      attributes["NORMAL"] = Vectors(mesh.normals, false);
    }
    const std::size_t indices = Accessor(
        {{"bufferView", View(mesh.indices.data(), mesh.indices.size() * sizeof(std::uint32_t),
                             ELEMENT_ARRAY_BUFFER)},
         {"componentType", UNSIGNED_INT},
         {"count", mesh.indices.size()},
         {"type", "SCALAR"}});
    document["meshes"].push_back(
        {{"primitives", Json::array({Json::object({{"attributes", std::move(attributes)},
                                                   {"indices", indices},
                                                   {"material", MaterialOf(material)}})})}});
    const std::size_t index = document["meshes"].size() - 1;
    meshIndex.emplace(key, index);
    ++summary.meshes;
    return index;
  }

  void Place(const platform::Node& node, const platform::Mesh& mesh,
             const platform::Material* material, const std::string* element) {
    // S * M * S with S = diag(1, 1, -1): the same placement in the mirrored world.
    glm::mat4 m = node.WorldMatrix();
    // Negates row 2, and the line after the loop negates column 2. A translation of (1, 2, 3)
    // becomes (1, 2, -3), while m[2][2] is negated twice and keeps its value.
    for (int column = 0; column < 4; ++column) {
      m[column][2] = -m[column][2];
    }
    m[2] = -m[2];
    Json matrix = Json::array();
    // Both glm and glTF store matrices by column, so no transposing is needed.
    for (int column = 0; column < 4; ++column) {
      for (int row = 0; row < 4; ++row) {
        matrix.push_back(m[column][row]);
      }
    }
    Json placed = {{"mesh", MeshOf(mesh, material)}, {"matrix", std::move(matrix)}};
    if (element) {
      placed["extras"] = {{"element", *element}};
    }
    document["nodes"].push_back(std::move(placed));
    // Every placed node is a scene root without a parent, which is why its matrix has to be the
    // world matrix.
    document["scenes"][0]["nodes"].push_back(document["nodes"].size() - 1);
    ++summary.nodes;
    // Counted per placement: a 100-triangle mesh placed twice with one material adds 200 triangles
    // and 2 nodes, but 1 mesh.
    summary.triangles += mesh.TriangleCount();
  }
};

}  // namespace

std::vector<std::uint8_t> ExportGlb(const platform::Node& root, GlbSummary& summary) {
  Writer writer;
  // Visit looks only at each node's own switch, so inactive ancestors of root have to be caught
  // here.
  if (root.ActiveInHierarchy()) {
    writer.Visit(root);
  }
  summary = writer.summary;
  return writer.Finish();
}

bool WriteGlb(const platform::Node& root, const std::filesystem::path& file, GlbSummary& summary,
              std::string& error) {
  const std::vector<std::uint8_t> bytes = ExportGlb(root, summary);
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the stream, so the single check below covers a failed open, write or flush.
  out.close();
  if (!out) {
    error = "could not write " + file.string();
    return false;
  }
  return true;
}

std::optional<std::vector<std::uint8_t>> ModelFileToGlb(std::span<const std::uint8_t> gzipFile,
                                                        const glm::quat& rotation,
                                                        GlbSummary& summary, std::string& error) {
  // QVLT_bin keeps its scene, buffer and errors in static state, so two conversions at once would
  // mix their models.
  static std::mutex building;
  const std::lock_guard lock(building);
  platform::Scene scene;
  QVLT_bin::SetScene(&scene);
  std::optional<std::vector<std::uint8_t>> glb;
  if (!QVLT_bin::SetBufferFromGZ(gzipFile)) {
    error = QVLT_bin::refusedLimit ? "the model is larger than the limit of " +
                                         std::to_string(*QVLT_bin::refusedLimit) + " bytes"
                                   : "not a model file";
  } else if (!QVLT_bin::BufferToScene(rotation)) {
    error = "the model file has no complete header";
  } else if (platform::Node* root = QVLT_bin::RootNode()) {
    // The result holds copies of the mesh data, so the scene can be cleared afterwards.
    glb = ExportGlb(*root, summary);
  } else {
    error = QVLT_bin::buildError.empty() ? "the model file holds no node" : QVLT_bin::buildError;
  }
  // Every branch above falls through to here instead of returning, so QVLT_bin lets go of the
  // local scene before it is destroyed, after failures as well.
  QVLT_bin::ClearBuffer();
  QVLT_bin::SetScene(nullptr);
  scene.Clear();
  return glb;
}

}  // namespace sparescope::formats
