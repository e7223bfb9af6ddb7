/*
 * Writes an imported model as a folder of compressed geometry, XML descriptions and a folder list.
 * WriteImportedModel makes a Level of the whole tree, from which WriteLevel builds the binary
 * buffer and InfoXml the description; with splitting on, the same happens for the assemblies
 * CollectSubModels finds. Both walk level.nodes in the same order, which is what ties an element
 * to its Occurrence entry. The folder is built under a staging name and takes the target's place
 * at the end. PrepareShapes rewrites the meshes in place and is a separate step that
 * WriteImportedModel does not run.
 */
#include "import/ModelFolderWriter.h"

#include "core/GLB.h"
#include "formats/ModelWriter.h"
#include "platform/fs/Fs.h"
#include "platform/gzip/Gzip.h"
#include "platform/log/Assert.h"
#include "platform/mesh/MeshPreparation.h"

#include <glm/geometric.hpp>
#include <glm/matrix.hpp>
#include <glm/trigonometric.hpp>
#include <glm/vector_relational.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <exception>
#include <map>
#include <sstream>
#include <thread>

namespace sparescope::tools {

namespace fs = std::filesystem;

namespace {

constexpr const char* ROOT_NAME = "Model";
// Six-digit element names wrap after this many elements.
constexpr std::size_t MAX_ELEMENTS = 999999;

// Names count from one: index 0 gives "000001" and index 999998 gives "999999". The next one would
// wrap to "000000", which MAX_ELEMENTS rules out.
std::string ElementName(std::size_t index) {
  char text[32];
  std::snprintf(text, sizeof text, "%06zu", (index + 1) % 1000000);
  return text;
}

// A placement as a transform record stores it; exact is false for a mirroring, shearing or
// scaling placement, whose geometry is then written transformed instead.
struct RecordPlacement {
  glm::vec3 position{0.0f};
  glm::vec3 angles{0.0f};
  bool exact = true;
};

// Splits a placement into a position and three angles. The lengths of the matrix columns are the
// scale; what remains after dividing by them must be a pure rotation. The position is valid even
// when exact is false, and WriteLevel uses it then too.
RecordPlacement Decompose(const glm::dmat4& m) {
  RecordPlacement out;
  out.position = glm::vec3(m[3]);
  glm::dmat3 linear(m);
  const glm::dvec3 scale(glm::length(linear[0]), glm::length(linear[1]), glm::length(linear[2]));
  // An axis of no length would lead to a division by zero below.
  if (scale.x < 1e-12 || scale.y < 1e-12 || scale.z < 1e-12) {
    out.exact = false;
    return out;
  }
  glm::dmat3 rotation(linear[0] / scale.x, linear[1] / scale.y, linear[2] / scale.z);
  // For perpendicular unit columns this product is the identity. A shear shows up off the
  // diagonal: columns (1, 0, 0) and (0.1, 1, 0), once normalised, give about 0.0995, far above the
  // limit of 1e-5.
  const glm::dmat3 identity = glm::transpose(rotation) * rotation;
  double deviation = 0.0;
  for (int c = 0; c < 3; ++c) {
    for (int r = 0; r < 3; ++r) {
      deviation = std::max(deviation, std::abs(identity[c][r] - (c == r ? 1.0 : 0.0)));
    }
  }
  // A node attached to its parent keeps its world scale, so the meshes below an element never
  // take the element's scale: scaled placements are baked like mirrored ones.
  const bool unitScale = glm::all(glm::lessThan(glm::abs(scale - 1.0), glm::dvec3(1e-6)));
  // A mirroring has perpendicular unit columns too, so only the sign of the determinant gives it
  // away.
  if (glm::determinant(rotation) <= 0.0 || deviation > 1e-5 || !unitScale) {
    out.exact = false;
    return out;
  }
  out.angles = RecordAngles(rotation);
  return out;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f", value);
  return text;
}

// The height, Y, comes last: a box 120 wide, 40 high and 80 deep reads "120 x 80 x 40". An empty
// box gives an empty text, for which AddProperty writes nothing.
std::string DimensionText(const platform::Bounds& box) {
  if (box.IsEmpty()) {
    return "";
  }
  const glm::vec3 size = box.Size();
  return Number(size.x) + " x " + Number(size.z) + " x " + Number(size.y);
}

// The unit changes at 1000 grams before rounding: 2.5 gives "2.50" g, 250 gives "250" g and 1250
// gives "1.25" kg, while 999.6 still reads "1000" g.
std::pair<std::string, std::string> WeightText(double grams) {
  char text[32];
  if (grams < 1000.0) {
    std::snprintf(text, sizeof text, grams < 10.0 ? "%.2f" : "%.0f", grams);
    return {text, "g"};
  }
  std::snprintf(text, sizeof text, "%.2f", grams / 1000.0);
  return {text, "kg"};
}

// An attribute the viewer unescapes once more after the XML reader's own decoding.
void SetText(pugi::xml_node node, const char* name, const std::string& value) {
  // pugixml escapes the text again when it saves, so an ampersand ends up escaped twice, matching
  // the two decodings.
  node.append_attribute(name) = core::GLB::EscapeXml(value).c_str();
}

void AddProperty(pugi::xml_node parent, const std::string& name, const std::string& value,
                 const std::string& units = "") {
  // Callers rely on this to pass unknown values, such as a missing order number, without a check
  // of their own.
  if (value.empty()) {
    return;
  }
  pugi::xml_node p = parent.append_child("Property");
  SetText(p, "DisplayName", name);
  SetText(p, "Value", value);
  if (!units.empty()) {
    p.append_attribute("Units") = units.c_str();
  }
}

void AddUdps(pugi::xml_node parent, const std::vector<ImportedProperty>& properties) {
  if (properties.empty()) {
    return;
  }
  pugi::xml_node udps = parent.append_child("UDPs");
  std::vector<std::string> seen;
  for (const ImportedProperty& p : properties) {
    // A repeated name in one element would make the viewer stop reading the description.
    if (p.name.empty() || std::find(seen.begin(), seen.end(), p.name) != seen.end()) {
      continue;
    }
    // The first property of a name wins and later ones are dropped, even when their values differ.
    seen.push_back(p.name);
    pugi::xml_node udp = udps.append_child("UDP");
    SetText(udp, "DisplayName", p.name);
    SetText(udp, "Value", p.units.empty() ? p.value : p.value + " " + p.units);
  }
}

// One model level: the occurrences below a root, in tree order, with their placements in the
// root's frame.
struct Level {
  int root = -1;
  std::vector<int> nodes;             // model node indices; element i is nodes[i]
  std::vector<glm::dmat4> placement;  // in the level root's frame
  std::vector<platform::Bounds> box;  // of the element and everything below it, level frame
  std::vector<double> mass;           // grams, the element and everything below it
};

// Works in two passes over the same run of nodes: forwards for the placements, since a parent
// precedes its children, and backwards for boxes and masses, since those are summed from the
// children up. Both passes depend on the tree order of model.nodes.
Level MakeLevel(const ImportedModel& model, int root) {
  Level level;
  level.root = root;
  const std::size_t begin = root < 0 ? 0 : static_cast<std::size_t>(root) + 1;
  // In tree order the subtree is the run of nodes after the root whose parents lie in it;
  // element e is node begin + e.
  const auto position = [begin](int node) { return static_cast<std::size_t>(node) - begin; };
  for (std::size_t i = begin; i < model.nodes.size(); ++i) {
    const int parent = model.nodes[i].parent;
    // The first node whose parent lies before the run ends the subtree. With root 4 the run begins
    // at 5: a node with parent 4 or 6 belongs to it, one with parent 2 or -1 stops the loop.
    if (parent != root && (parent < 0 || static_cast<std::size_t>(parent) < begin)) {
      break;
    }
    level.nodes.push_back(static_cast<int>(i));
    const glm::dmat4 parentPlacement =
        parent == root ? glm::dmat4(1.0) : level.placement[position(parent)];
    level.placement.push_back(parentPlacement * model.nodes[i].local);
  }
  level.box.resize(level.nodes.size());
  level.mass.assign(level.nodes.size(), 0.0);
  // Going backwards, an element has received everything from below it by the time it is added to
  // its own parent.
  for (std::size_t e = level.nodes.size(); e-- > 0;) {
    const ImportedNode& node = model.nodes[static_cast<std::size_t>(level.nodes[e])];
    if (node.shape >= 0) {
      for (const ImportedMesh& m : model.shapes[static_cast<std::size_t>(node.shape)].meshes) {
        const platform::Bounds& b = m.mesh.bounds;
        if (b.IsEmpty()) {
          continue;
        }
        // All eight corners are placed, because a turned box has its extremes at other corners
        // than before. The three bits of the counter choose min or max per axis. The result
        // encloses the geometry but can be larger than its tightest box.
        for (int corner = 0; corner < 8; ++corner) {
          const glm::dvec3 p((corner & 1) ? b.max.x : b.min.x, (corner & 2) ? b.max.y : b.min.y,
                             (corner & 4) ? b.max.z : b.min.z);
          level.box[e].Encapsulate(glm::vec3(level.placement[e] * glm::dvec4(p, 1.0)));
        }
      }
    }
    // Nodes directly below the root have no element to add to; InfoXml sums those for the level.
    level.mass[e] += node.massGrams;
    if (node.parent != root) {
      const std::size_t p = position(node.parent);
      level.box[p].Encapsulate(level.box[e]);
      level.mass[p] += level.mass[e];
    }
  }
  return level;
}

// Gives each mesh a child transform of its own, "000003-1", "000003-2" and so on. The mesh record
// is given no name, so it has to follow its transform directly. With bake set, the geometry is
// transformed on the way out and the shape itself stays unchanged.
void WriteMeshes(formats::ModelWriter& writer, const std::string& elementName,
                 const ImportedShape& shape, const glm::dmat4* bake, ModelFolderSummary* summary) {
  for (std::size_t m = 0; m < shape.meshes.size(); ++m) {
    const platform::Mesh& mesh = shape.meshes[m].mesh;
    if (mesh.indices.empty()) {
      continue;
    }
    writer.Write(formats::TransformRecord{elementName, elementName + "-" + std::to_string(m + 1),
                                          glm::vec3(0.0f), glm::vec4(0.0f), glm::vec3(1.0f)});
    formats::MeshRecord record;
    record.vertexCount = static_cast<std::int32_t>(mesh.positions.size());
    record.triangleCount = static_cast<std::int32_t>(mesh.indices.size() / 3);
    record.positions = mesh.positions;
    record.indices = mesh.indices;
    record.normals = mesh.normals;
    record.flags = mesh.normals.empty() ? 0 : formats::MESH_NORMALS;
    if (bake) {
      // Normals need the inverse transpose to stay perpendicular to the surface. Stretching x by 2
      // turns the direction (1, 1, 0) into (0.5, 1, 0), which is about (0.447, 0.894, 0) after
      // normalising.
      const glm::dmat3 normalMatrix = glm::transpose(glm::inverse(glm::dmat3(*bake)));
      for (glm::vec3& p : record.positions) {
        p = glm::vec3(*bake * glm::dvec4(p, 1.0));
      }
      for (glm::vec3& n : record.normals) {
        const glm::dvec3 turned = normalMatrix * glm::dvec3(n);
        const double length = glm::length(turned);
        n = length > 0.0 ? glm::vec3(turned / length) : glm::vec3(0.0f);
      }
      // A mirroring placement turns the triangles inside out; swapping two corners brings the
      // front back.
      if (glm::determinant(glm::dmat3(*bake)) < 0.0) {
        for (std::size_t t = 0; t + 2 < record.indices.size(); t += 3) {
          std::swap(record.indices[t + 1], record.indices[t + 2]);
        }
      }
    }
    record.colour = shape.meshes[m].colour;
    writer.Write(record);
    if (summary) {
      ++summary->meshes;
      summary->triangles += record.triangleCount;
      summary->trianglesStored += record.triangleCount;
    }
  }
}

// Lays the level out flat: each element hangs directly below the root transform with its placement
// in the level's frame, whatever its depth in the tree. The summary may be null, as it is for
// sub-models, so that their repeated geometry is not counted again.
std::vector<std::uint8_t> WriteLevel(const ImportedModel& model, const Level& level,
                                     ModelFolderSummary* summary) {
  formats::ModelWriter writer(1);
  writer.Write(
      formats::TransformRecord{"", ROOT_NAME, glm::vec3(0.0f), glm::vec4(0.0f), glm::vec3(1.0f)});
  std::map<int, std::string> firstOfShape;
  std::map<int, std::int64_t> trianglesOfShape;
  for (std::size_t e = 0; e < level.nodes.size(); ++e) {
    const ImportedNode& node = model.nodes[static_cast<std::size_t>(level.nodes[e])];
    const std::string name = ElementName(e);
    const RecordPlacement placed = Decompose(level.placement[e]);
    if (!placed.exact) {
      // Only the position goes into the transform; the rest is baked into the geometry.
      glm::dmat4 bake = level.placement[e];
      bake[3] = glm::dvec4(0.0, 0.0, 0.0, 1.0);
      writer.Write(formats::TransformRecord{ROOT_NAME, name, placed.position, glm::vec4(0.0f),
                                            glm::vec3(1.0f)});
      if (node.shape >= 0) {
        WriteMeshes(writer, name, model.shapes[static_cast<std::size_t>(node.shape)], &bake,
                    summary);
      }
      // A baked element is not entered in firstOfShape, since its geometry fits this placement
      // only and must not be referenced by others.
      continue;
    }
    writer.Write(formats::TransformRecord{ROOT_NAME, name, placed.position,
                                          glm::vec4(placed.angles, 0.0f), glm::vec3(1.0f)});
    if (node.shape < 0) {
      continue;
    }
    const ImportedShape& shape = model.shapes[static_cast<std::size_t>(node.shape)];
    // The first exactly placed element with a shape stores the meshes; later ones only name that
    // element. References are resolved within this buffer, so each level starts with an empty map.
    auto [first, isNew] = firstOfShape.emplace(node.shape, name);
    if (isNew) {
      const std::int64_t before = summary ? summary->triangles : 0;
      WriteMeshes(writer, name, shape, nullptr, summary);
      if (summary) {
        ++summary->shapesWritten;
        // The difference is what this shape added, and each reference adds it again. A shape of
        // 200 triangles placed three times counts 600 in triangles but 200 in trianglesStored.
        trianglesOfShape[node.shape] = summary->triangles - before;
      }
    } else {
      writer.Write(formats::ReferenceRecord{ROOT_NAME, first->second});
      if (summary) {
        ++summary->references;
        summary->triangles += trianglesOfShape[node.shape];
      }
    }
  }
  return writer.Take();
}

// A sub-model folder to write: the level below an assembly occurrence.
struct SubModel {
  int root;
  std::string folder;  // "/000003", "/000003/000002"
  std::string displayName;
};

// Describes the level itself first, then its elements. The folders list is passed for the top
// level only; null or an empty list writes no FoldersAndNames entries.
std::string InfoXml(const ImportedModel& model, const Level& level, const std::string& name,
                    const std::vector<SubModel>* folders) {
  pugi::xml_document doc;
  pugi::xml_node root = doc.append_child("Model");
  SetText(root, "DisplayName", name);
  root.append_attribute("DataType") = "Assembly";
  root.append_attribute("IsBuyPart") = "No";
  AddProperty(root, "Description", name);
  platform::Bounds all;
  double mass = 0.0;
  for (std::size_t e = 0; e < level.nodes.size(); ++e) {
    // Boxes and masses already include everything below an element, so only the direct children
    // are summed; adding deeper ones would count their mass twice.
    if (model.nodes[static_cast<std::size_t>(level.nodes[e])].parent == level.root) {
      all.Encapsulate(level.box[e]);
      mass += level.mass[e];
    }
  }
  AddProperty(root, "Dimension", DimensionText(all), "mm");
  if (mass > 0.0) {
    const auto [w, unit] = WeightText(mass);
    AddProperty(root, "Weight", w, unit);
  }
  // The top level has no occurrence behind it; a sub-model takes order number and properties from
  // its assembly.
  if (level.root >= 0) {
    const ImportedNode& node = model.nodes[static_cast<std::size_t>(level.root)];
    AddProperty(root, "Order Number", node.orderNumber);
    AddUdps(root, node.userDefined);
  }
  if (folders && !folders->empty()) {
    pugi::xml_node top = root.append_child("FoldersAndNames");
    SetText(top, "DisplayName", name);
    top.append_attribute("Folder") = "/";
    for (const SubModel& sub : *folders) {
      pugi::xml_node entry = root.append_child("FoldersAndNames");
      SetText(entry, "DisplayName", sub.displayName);
      entry.append_attribute("Folder") = sub.folder.c_str();
    }
  }
  // The entries carry no element number, so their order must stay that of WriteLevel: entry i
  // describes element ElementName(i).
  for (std::size_t e = 0; e < level.nodes.size(); ++e) {
    const ImportedNode& node = model.nodes[static_cast<std::size_t>(level.nodes[e])];
    pugi::xml_node occurrence = root.append_child("Occurrence");
    SetText(occurrence, "DisplayName", node.displayName);
    occurrence.append_attribute("DataType") = node.assembly ? "Assembly" : "Part";
    occurrence.append_attribute("IsBuyPart") =
        !node.assembly && !node.orderNumber.empty() ? "Yes" : "No";
    AddProperty(occurrence, "Description", node.productName);
    AddProperty(occurrence, "Order Number", node.orderNumber);
    AddProperty(occurrence, "Dimension", DimensionText(level.box[e]), "mm");
    if (level.mass[e] > 0.0) {
      const auto [w, unit] = WeightText(level.mass[e]);
      AddProperty(occurrence, "Weight", w, unit);
    }
    AddUdps(occurrence, node.userDefined);
  }
  std::ostringstream text;
  doc.save(text, "  ", pugi::format_default, pugi::encoding_utf8);
  return text.str();
}

// This is a view and not a copy, so the string must outlive its use. A temporary passed within a
// single call expression lasts long enough.
std::span<const std::uint8_t> Bytes(const std::string& text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

bool Write(const fs::path& file, std::span<const std::uint8_t> bytes, std::string& error) {
  if (!platform::Fs::WriteFile(file, bytes)) {
    error = "cannot write " + file.string();
    return false;
  }
  return true;
}

// Runs work(i) for i in 0..count on all cores.
template <typename Work>
void ForEachParallel(std::size_t count, const Work& work) {
  // The shared counter hands out each index exactly once, so work may write to slot i without a
  // lock. An exception must not leave work: on a pool thread it would end the program.
  std::atomic<std::size_t> next{0};
  const auto run = [&]() {
    for (std::size_t i = next++; i < count; i = next++) {
      work(i);
    }
  };
  // hardware_concurrency may return 0, hence the lower bound of one. The calling thread takes
  // part, so one thread fewer is started.
  const unsigned threads = std::max(
      1u, std::min({std::thread::hardware_concurrency(), 16u, static_cast<unsigned>(count)}));
  std::vector<std::thread> pool;
  for (unsigned t = 1; t < threads; ++t) {
    pool.emplace_back(run);
  }
  run();
  for (std::thread& t : pool) {
    t.join();
  }
}

// A gzip stream of the buffer made of members of a few megabytes each, compressed on all
// cores; gzip readers join the members into the one buffer.
std::vector<std::uint8_t> ParallelGzip(const std::vector<std::uint8_t>& buffer) {
  constexpr std::size_t MEMBER = 4 << 20;
  // Rounds up, with at least one member: 10 MiB gives members of 4, 4 and 2 MiB, and an empty
  // buffer still gives one member and so a stream.
  const std::size_t count = std::max<std::size_t>(1, (buffer.size() + MEMBER - 1) / MEMBER);
  std::vector<std::vector<std::uint8_t>> members(count);
  std::vector<std::string> errors(count);
  ForEachParallel(count, [&](std::size_t i) {
    const std::size_t begin = i * MEMBER;
    const std::size_t size = std::min(MEMBER, buffer.size() - std::min(begin, buffer.size()));
    try {
      // Each member records its length, so the viewer sizes the whole model from the headers.
      members[i] = platform::Gzip::CompressSized(std::span(buffer).subspan(begin, size));
    } catch (const std::exception& e) {
      // The text is kept per member and thrown again on the calling thread after all workers have
      // joined.
      errors[i] = e.what();
    }
  });
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i < count; ++i) {
    if (!errors[i].empty()) {
      throw std::runtime_error(errors[i]);
    }
    // Members are joined by index, not in the order they were finished, as the reader puts the
    // data together in stream order.
    out.insert(out.end(), members[i].begin(), members[i].end());
  }
  return out;
}

bool WriteData(const std::vector<std::uint8_t>& buffer, const std::string& info,
               const fs::path& dataFolder, std::string& error) {
  std::vector<std::uint8_t> packed;
  try {
    packed = ParallelGzip(buffer);
  } catch (const std::exception& e) {
    error = std::string("cannot compress the model: ") + e.what();
    return false;
  }
  // The second file is not tried when the first fails, so error holds the message of the failed
  // one.
  return Write(dataFolder / "info.xml", Bytes(info), error) &&
         Write(dataFolder / "000.gz", packed, error);
}

// Every assembly directly below a level becomes a sub-model, and so on below it.
std::vector<SubModel> CollectSubModels(const ImportedModel& model) {
  // Each pending entry is a level root with its folder prefix. Numbers are relative to the level:
  // "/000003/000002" is the second node below the assembly that is the third node of the top
  // level. A folder is listed before those inside it, which WriteImportedModel needs when it
  // creates them.
  std::vector<SubModel> out;
  std::vector<std::pair<int, std::string>> pending{{-1, ""}};
  while (!pending.empty()) {
    auto [root, prefix] = pending.back();
    pending.pop_back();
    const Level level = MakeLevel(model, root);
    std::vector<std::pair<int, std::string>> below;
    for (std::size_t e = 0; e < level.nodes.size(); ++e) {
      const ImportedNode& node = model.nodes[static_cast<std::size_t>(level.nodes[e])];
      if (node.parent == root && node.assembly) {
        const std::string folder = prefix + "/" + ElementName(e);
        out.push_back({level.nodes[e], folder, node.displayName});
        below.emplace_back(level.nodes[e], folder);
      }
    }
    // Reversed, so that the first assembly of a level is taken from the back first.
    pending.insert(pending.end(), below.rbegin(), below.rend());
  }
  return out;
}

std::uintmax_t FolderBytes(const fs::path& folder) {
  std::uintmax_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->is_regular_file(ec)) {
      total += it->file_size(ec);
    }
  }
  return total;
}

}  // namespace

// Gives the angles in degrees as (a, b, c) about X, Y and Z. The matrix must be a pure rotation,
// which Decompose checks before it calls this. A quarter turn about Y has r[2][0] = 1 and r[0][0]
// = 0, which gives (0, 90, 0).
glm::vec3 RecordAngles(const glm::dmat3& r) {
  // The record's rotation is Rx(a) * Rz(c) * Ry(b); r[column][row]. Row 0 is
  // (cos c cos b, -sin c, cos c sin b).
  const double cosC = std::hypot(r[0][0], r[2][0]);
  // cosC is never negative, so c lies between -90 and 90 degrees, which settles the choice between
  // the two possible sets of angles.
  const double c = std::atan2(-r[1][0], cosC);
  double a = 0.0;
  double b = 0.0;
  if (cosC > 1e-6) {
    b = std::atan2(r[2][0], r[0][0]);
    a = std::atan2(r[1][2], r[1][1]);
  } else {
    // c is +-90 degrees: only a combination of a and b shows; b = 0 takes it all into a.
    a = std::atan2(-r[2][1], r[2][2]);
  }
  return glm::vec3(glm::degrees(glm::dvec3(a, b, c)));
}

// Welds, splits and orders the meshes. Splitting runs on one thread between the two parallel
// stages, because it replaces the mesh lists the workers index into. Pieces keep the colour of the
// mesh they come from, and shape indices stay valid.
void PrepareShapes(ImportedModel& model) {
  // Welding needs a whole mesh; the pieces it is then cut into are ordered one by one, so a
  // single large mesh still uses every core.
  std::vector<std::pair<std::size_t, std::size_t>> meshes;
  for (std::size_t s = 0; s < model.shapes.size(); ++s) {
    for (std::size_t m = 0; m < model.shapes[s].meshes.size(); ++m) {
      meshes.emplace_back(s, m);
    }
  }
  ForEachParallel(meshes.size(), [&](std::size_t i) {
    platform::WeldMesh(model.shapes[meshes[i].first].meshes[meshes[i].second].mesh);
  });
  std::vector<platform::Mesh*> pieces;
  for (ImportedShape& shape : model.shapes) {
    std::vector<ImportedMesh> cut;
    for (ImportedMesh& m : shape.meshes) {
      for (platform::Mesh& piece : platform::SplitMesh(m.mesh)) {
        cut.push_back({m.colour, std::move(piece)});
      }
    }
    shape.meshes = std::move(cut);
    // Pointers are taken only after the new list is in place; it must not grow or move until the
    // last stage is done.
    for (ImportedMesh& m : shape.meshes) {
      pieces.push_back(&m.mesh);
    }
  }
  ForEachParallel(pieces.size(), [&](std::size_t i) { platform::OrderMesh(*pieces[i]); });
}

std::vector<std::uint8_t> LevelBuffer(const ImportedModel& model, int levelRoot,
                                      ModelFolderSummary* summary) {
  return WriteLevel(model, MakeLevel(model, levelRoot), summary);
}

bool WriteImportedModel(const ImportedModel& model, const fs::path& folder,
                        const ModelFolderOptions& options, ModelFolderSummary& summary,
                        std::string& error) {
  summary = ModelFolderSummary{};
  if (model.nodes.empty()) {
    error = "the file holds no part with geometry";
    return false;
  }
  if (model.nodes.size() > MAX_ELEMENTS) {
    error = "the file holds " + std::to_string(model.nodes.size()) +
            " occurrences; a model numbers at most " + std::to_string(MAX_ELEMENTS);
    return false;
  }
  std::error_code ec;
  const fs::path target = fs::absolute(folder, ec);
  // The file name is needed for the staging folder; a path ending in a separator has none.
  if (ec || target.filename().empty()) {
    error = "not a usable folder name: " + folder.string();
    return false;
  }
  if (fs::exists(target, ec)) {
    const bool empty = fs::is_directory(target, ec) && fs::is_empty(target, ec);
    // The target is deleted at the end, so only an empty folder or one holding data/info.xml is
    // accepted.
    if (!empty && !fs::is_regular_file(target / "data" / "info.xml", ec)) {
      error = target.string() + " exists and is not a model folder; choose another --out";
      return false;
    }
  }
  // The staging folder sits beside the target, "/models/.pump.partial" for "/models/pump", so the
  // final rename stays within one parent folder. Remains of an interrupted run are cleared first.
  const fs::path staging = target.parent_path() / ("." + target.filename().string() + ".partial");
  fs::remove_all(staging, ec);
  if (!fs::create_directories(staging / "data", ec) ||
      !fs::create_directories(staging / "documents", ec)) {
    error = "cannot create " + staging.string();
    return false;
  }
  // Used for every failure once staging exists. The clean-up has an error code of its own, so its
  // outcome does not replace the message.
  const auto fail = [&](const std::string& message) {
    error = message;
    std::error_code ignored;
    fs::remove_all(staging, ignored);
    return false;
  };

  for (std::size_t i = 0; i < model.nodes.size(); ++i) {
    const ImportedNode& node = model.nodes[i];
    // MakeLevel looks up a parent's placement by index and would read past its list if a parent
    // came later.
    SPARESCOPE_ASSERT(
        node.parent < static_cast<int>(i) &&
            (node.shape < 0 || static_cast<std::size_t>(node.shape) < model.shapes.size()),
        "WriteImportedModel(): nodes out of tree order or shape out of range");
    summary.assemblies += node.assembly ? 1 : 0;
  }
  summary.elements = model.nodes.size();
  const Level top = MakeLevel(model, -1);
  const std::vector<std::uint8_t> buffer = WriteLevel(model, top, &summary);
  const std::vector<SubModel> subModels =
      options.splitAssemblies ? CollectSubModels(model) : std::vector<SubModel>{};
  std::string folders = "/\n";
  std::string message;
  if (!WriteData(buffer, InfoXml(model, top, options.name, &subModels), staging / "data",
                 message)) {
    return fail(message);
  }
  for (const SubModel& sub : subModels) {
    const Level level = MakeLevel(model, sub.root);
    // The leading slash has to go: appending "/000003" to a path would replace the path instead of
    // extending it.
    const fs::path data = staging / "data" / sub.folder.substr(1);
    // create_directories returns false for a folder that already exists, so an outer sub-model
    // must come before the ones inside it.
    if (!fs::create_directories(data, ec) ||
        !WriteData(WriteLevel(model, level, nullptr),
                   InfoXml(model, level, sub.displayName, nullptr), data, message)) {
      return fail(message.empty() ? "cannot create " + data.string() : message);
    }
    folders += sub.folder + "/\n";
  }
  summary.subModels = subModels.size();
  if (!Write(staging / "folders.txt", Bytes(folders), message) ||
      !Write(staging / "documents" / "documents.xml",
             Bytes("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Documents/>\n"), message)) {
    return fail(message);
  }
  if (options.renderer) {
    // A renderer that returns nothing is no failure; the model is then written without a preview.
    if (auto png = options.renderer(buffer)) {
      if (!Write(staging / "preview.png", *png, message)) {
        return fail(message);
      }
      summary.preview = true;
    }
  }
  // Measured before the move, so the sum covers what was just written, the preview included.
  summary.bytes = FolderBytes(staging);
  // The old model goes only now, when the new one is complete, and it must go first because rename
  // does not replace a folder with content.
  fs::remove_all(target, ec);
  if (ec) {
    return fail("cannot replace " + target.string() + ": " + ec.message());
  }
  fs::rename(staging, target, ec);
  if (ec) {
    return fail("cannot move the model into " + target.string() + ": " + ec.message());
  }
  return true;
}

}  // namespace sparescope::tools
