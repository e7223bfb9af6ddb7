/*
 * Turns a tree of DemoModel data into model bytes and XML text, and derives the weights, sizes and
 * names that go into them. ModelBuffer and InfoXml both walk the elements in vector order and name
 * them through ElementName, so an element's position ties together its node, its GUID and its
 * sub-model folder. For version 3, ModelBuffer embeds the text from InfoXml. Weights and folder
 * lists descend through subModels. The methods are const and keep no state between calls, so their
 * order is free, but shape, sub-model and drawing indices must already be in range.
 */
#include "demo/DemoModel.h"

#include "core/GLB.h"
#include "formats/ModelWriter.h"

#include <cmath>
#include <cstdio>
#include <map>
#include <sstream>

namespace sparescope::tools {

namespace {

// XML attribute text: the characters that cannot stand in a double-quoted attribute.
std::string Attr(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  // A single pass over the input keeps the ampersands of inserted entities from being escaped
  // again. Bytes outside the four cases, UTF-8 sequences included, pass through unchanged.
  for (char c : s) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// An attribute that the viewer unescapes once more after the XML reader has decoded it.
std::string Unescaped(std::string_view s) {
  return Attr(core::GLB::EscapeXml(s));
}

std::string Guid(const std::string& seed) {
  // FNV-1a, twice with different offsets, so the same seed always gives the same id.
  std::uint64_t h1 = 1469598103934665603ULL;
  std::uint64_t h2 = 1099511628211ULL * 31;
  // The unsigned type matters: with a signed char, bytes above 127 would be sign-extended before
  // the xor and give other ids.
  for (unsigned char c : seed) {
    h1 = (h1 ^ c) * 1099511628211ULL;
    h2 = (h2 ^ c) * 1099511628211ULL + 7;
  }
  char text[40];
  // h1 fills the first three groups (32, 16 and 16 bits); h2 gives its top 16 and low 48 bits.
  // That makes 36 characters and the terminator, which fit in the buffer.
  std::snprintf(text, sizeof text, "%08x-%04x-%04x-%04x-%012llx", static_cast<unsigned>(h1 >> 32),
                static_cast<unsigned>((h1 >> 16) & 0xffff), static_cast<unsigned>(h1 & 0xffff),
                static_cast<unsigned>(h2 >> 48),
                static_cast<unsigned long long>(h2 & 0xffffffffffffULL));
  return text;
}

void WriteProperty(std::ostringstream& xml, const char* indent, const std::string& name,
                   const std::string& value, const std::string& units = "") {
  // An empty value drops the whole property, units included, so optional fields can be left blank
  // in the model data.
  if (value.empty()) {
    return;
  }
  xml << indent << "<Property DisplayName=\"" << Unescaped(name) << "\" Value=\""
      << Unescaped(value) << "\"";
  if (!units.empty()) {
    xml << " Units=\"" << Attr(units) << "\"";
  }
  xml << "/>\n";
}

void WriteUdps(std::ostringstream& xml, const char* indent, const std::vector<Property>& udps) {
  if (udps.empty()) {
    return;
  }
  xml << indent << "<UDPs>\n";
  for (const Property& p : udps) {
    xml << indent << "  <UDP DisplayName=\"" << Unescaped(p.name) << "\" Value=\""
        << Unescaped(p.value) << "\"/>\n";
  }
  xml << indent << "</UDPs>\n";
}

// Appends a folder and description for each sub-model, parent before its children. The prefix must
// end in a slash, while the collected paths do not: the third element's sub-model under "/" gives
// "/000003", and the first one inside that gives "/000003/000001".
void CollectFolders(const DemoModel& model, const std::string& prefix,
                    std::vector<std::pair<std::string, std::string>>& out) {
  for (size_t i = 0; i < model.elements.size(); ++i) {
    const Element& e = model.elements[i];
    if (e.subModel < 0) {
      continue;
    }
    const std::string folder = prefix + DemoModel::ElementName(i);
    const DemoModel& sub = model.subModels[static_cast<size_t>(e.subModel)];
    out.emplace_back(folder, sub.description);
    CollectFolders(sub, folder + "/", out);
  }
}

}  // namespace

MeshData Shape::Combined() const {
  MeshData all;
  for (const ShapeMesh& m : meshes) {
    all.Append(m.mesh);
  }
  return all;
}

std::string DemoModel::ElementName(size_t index) {
  char text[16];
  // The modulo holds the name to six digits. Names are therefore unique only for the first million
  // elements: index 999999 becomes "000000".
  std::snprintf(text, sizeof text, "%06zu", (index + 1) % 1000000);
  return text;
}

MeshData DemoModel::PlacedMesh(size_t element) const {
  const Element& e = elements[element];
  return shapes[e.shape].Combined().Transformed(Place(e.position, e.rotation));
}

std::string DemoModel::DimensionText(const MeshData& mesh) {
  const glm::vec3 size = mesh.Max() - mesh.Min();
  char text[64];
  // The y extent is printed last, as the height. An extent of x 120, y 45, z 80 reads "120 x 80 x
  // 45".
  std::snprintf(text, sizeof text, "%.0f x %.0f x %.0f", static_cast<double>(size.x),
                static_cast<double>(size.z), static_cast<double>(size.y));
  return text;
}

// A positive override wins even for an assembly; next comes the recursive sum of the sub-model,
// and only then the shape's volume.
double DemoModel::ElementWeight(size_t element) const {
  const Element& e = elements[element];
  if (e.weightOverride > 0.0) {
    return e.weightOverride;
  }
  if (e.subModel >= 0) {
    return subModels[static_cast<size_t>(e.subModel)].TotalWeight();
  }
  const Shape& shape = shapes[e.shape];
  // Volume in mm^3, density in g/cm^3.
  return std::abs(shape.Combined().Volume()) * shape.density / 1000.0;
}

double DemoModel::TotalWeight() const {
  double sum = 0.0;
  for (size_t i = 0; i < elements.size(); ++i) {
    sum += ElementWeight(i);
  }
  return sum;
}

std::pair<std::string, std::string> WeightText(double grams) {
  char text[32];
  if (grams < 1000.0) {
    // Anything below one gram, zero included, is stated as 1 g, so a weight never reads as 0.
    std::snprintf(text, sizeof text, "%.0f", grams < 1.0 ? 1.0 : grams);
    return {text, "g"};
  }
  // Two decimals below 100 kg, one from there on: 12400 g gives "12.40" and 250000 g gives
  // "250.0".
  std::snprintf(text, sizeof text, grams < 100000.0 ? "%.2f" : "%.1f", grams / 1000.0);
  return {text, "kg"};
}

std::vector<std::uint8_t> DemoModel::ModelBuffer() const {
  formats::ModelWriter writer(version);
  if (version == 3) {
    writer.Write(formats::StructureRecord{InfoXml(true)});
  }
  writer.Write(
      formats::TransformRecord{"", rootName, glm::vec3(0.0f), glm::vec4(0.0f), glm::vec3(1.0f)});
  std::map<size_t, std::string> firstOfShape;
  for (size_t i = 0; i < elements.size(); ++i) {
    const Element& e = elements[i];
    const std::string name = ElementName(i);
    writer.Write(formats::TransformRecord{rootName, name, e.position, glm::vec4(e.rotation, 0.0f),
                                          glm::vec3(1.0f)});
    // emplace leaves an existing entry alone, so the map keeps the first element that showed each
    // shape. With shapes 0, 1, 0, element 000003 becomes a reference to 000001.
    auto [first, isNew] = firstOfShape.emplace(e.shape, name);
    if (!isNew) {
      // Neither this record nor a mesh record carries the name of its own node, so each must
      // directly follow the transform it belongs to.
      writer.Write(formats::ReferenceRecord{rootName, first->second});
      continue;
    }
    const Shape& shape = shapes[e.shape];
    for (size_t m = 0; m < shape.meshes.size(); ++m) {
      const MeshData& mesh = shape.meshes[m].mesh;
      writer.Write(formats::TransformRecord{name, name + "-" + std::to_string(m + 1),
                                            glm::vec3(0.0f), glm::vec4(0.0f), glm::vec3(1.0f)});
      formats::MeshRecord record;
      record.vertexCount = static_cast<std::int32_t>(mesh.positions.size());
      record.triangleCount = static_cast<std::int32_t>(mesh.TriangleCount());
      // Set for every mesh, so each one must come with normals matching its positions.
      record.flags = formats::MESH_NORMALS;
      record.positions = mesh.positions;
      record.normals = mesh.normals;
      record.indices = mesh.indices;
      record.colour = shape.meshes[m].colour;
      writer.Write(record);
    }
  }
  return writer.Take();
}

std::string DemoModel::InfoXml(bool topModel) const {
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  xml << "<Model DisplayName=\"" << Unescaped(displayName)
      << "\" DataType=\"Assembly\" IsBuyPart=\"No\">\n";
  WriteProperty(xml, "  ", "Description", description);
  WriteProperty(xml, "  ", "Order Number", orderNumber);
  MeshData all;
  for (size_t i = 0; i < elements.size(); ++i) {
    // The model's size comes from the placed meshes, so positions and rotations count. The
    // occurrences below use the unplaced shape, and their size stays the same however the part is
    // turned.
    all.Append(PlacedMesh(i));
  }
  WriteProperty(xml, "  ", "Dimension", DimensionText(all), "mm");
  const auto [weight, unit] = WeightText(TotalWeight());
  WriteProperty(xml, "  ", "Weight", weight, unit);
  WriteUdps(xml, "  ", userDefined);
  if (topModel) {
    std::vector<std::pair<std::string, std::string>> folders;
    // Only done for the top model, whose list already covers all nested levels. Without
    // sub-models, not even the "/" entry is written.
    CollectFolders(*this, "/", folders);
    if (!folders.empty()) {
      xml << "  <FoldersAndNames DisplayName=\"" << Unescaped(description) << "\" Folder=\"/\"/>\n";
      for (const auto& [folder, name] : folders) {
        xml << "  <FoldersAndNames DisplayName=\"" << Unescaped(name) << "\" Folder=\""
            << Attr(folder) << "\"/>\n";
      }
    }
  }
  for (size_t i = 0; i < elements.size(); ++i) {
    const Element& e = elements[i];
    // The GUID seed joins model folder, element name and order number, so equal parts at two
    // places get different ids. Reordering elements changes their ids.
    xml << "  <Occurrence DisplayName=\"" << Unescaped(e.displayName) << "\" DataType=\""
        << (e.assembly ? "Assembly" : "Part") << "\" IsBuyPart=\"" << (e.buyPart ? "Yes" : "No")
        << "\" GUID=\"" << Guid(folder + "/" + ElementName(i) + "/" + e.orderNumber) << "\">\n";
    WriteProperty(xml, "    ", "Description", e.description);
    WriteProperty(xml, "    ", "Order Number", e.orderNumber);
    WriteProperty(xml, "    ", "Dimension", DimensionText(shapes[e.shape].Combined()), "mm");
    const auto [w, u] = WeightText(ElementWeight(i));
    WriteProperty(xml, "    ", "Weight", w, u);
    WriteUdps(xml, "    ", e.userDefined);
    xml << "  </Occurrence>\n";
  }
  xml << "</Model>\n";
  return xml.str();
}

std::string DemoModel::DrawingFile(const Drawing& drawing) const {
  // A negative element selects the model's own order number. Since the file name rests on that
  // number alone, drawings need distinct order numbers to get distinct files.
  const std::string& number = drawing.element < 0
                                  ? orderNumber
                                  : elements[static_cast<size_t>(drawing.element)].orderNumber;
  return number + ".pdf";
}

std::string DemoModel::DocumentsXml() const {
  std::ostringstream xml;
  xml << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Documents>\n";
  for (const Drawing& d : drawings) {
    const std::string& number =
        d.element < 0 ? orderNumber : elements[static_cast<size_t>(d.element)].orderNumber;
    xml << "  <Document DrawingFile=\"" << Attr(DrawingFile(d)) << "\" OrderNumber=\""
        << Attr(number) << "\"/>\n";
  }
  xml << "</Documents>\n";
  return xml.str();
}

std::vector<std::string> DemoModel::DataFolders() const {
  std::vector<std::pair<std::string, std::string>> folders;
  CollectFolders(*this, "/", folders);
  std::vector<std::string> out{"/"};
  for (const auto& f : folders) {
    // Adds the closing slash that CollectFolders leaves off. Parents still precede their children,
    // so the folders can be created in this order.
    out.push_back(f.first + "/");
  }
  return out;
}

}  // namespace sparescope::tools
