/*
 * Turns a STEP or IGES file into an ImportedModel by way of an Open CASCADE XCAF document. The
 * reader fills the document, TreeReader walks its labels into nodes and gathers one Prototype per
 * part and colour, one mesher run tessellates all of them, and Triangulate then copies the results
 * into meshes split by colour on several threads. The order is fixed: product ids must be known
 * before the walk, the mesher needs the prototypes, and Triangulate only finds triangles the
 * mesher has stored in the faces. A node refers to its geometry by the prototype's index, which is
 * also the index in model.shapes.
 */
#include "import/CadImport.h"

#include <BRepBndLib.hxx>
#include <BRepGProp.hxx>
#include <BRepMesh_IncrementalMesh.hxx>
#include <BRep_Builder.hxx>
#include <BRep_Tool.hxx>
#include <Bnd_Box.hxx>
#include <GProp_GProps.hxx>
#include <GeomLProp_SLProps.hxx>
#include <IGESCAFControl_Reader.hxx>
#include <IGESControl_Controller.hxx>
#include <Interface_Static.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <NCollection_DataMap.hxx>
#include <Poly_Triangulation.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <STEPCAFControl_Controller.hxx>
#include <STEPCAFControl_Reader.hxx>
#include <Standard_Failure.hxx>
#include <StepBasic_Product.hxx>
#include <StepBasic_ProductDefinition.hxx>
#include <StepBasic_ProductDefinitionFormation.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TDF_Label.hxx>
#include <TDF_LabelSequence.hxx>
#include <TDF_Tool.hxx>
#include <TDataStd_Name.hxx>
#include <TDataStd_TreeNode.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp.hxx>
#include <TopExp_Explorer.hxx>
#include <TopLoc_Location.hxx>
#include <TopTools_IndexedMapOfShape.hxx>
#include <TopTools_ShapeMapHasher.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Compound.hxx>
#include <TopoDS_Face.hxx>
#include <TransferBRep.hxx>
#include <Transfer_TransientProcess.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_MaterialTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <XSControl_TransferReader.hxx>
#include <XSControl_WorkSession.hxx>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace sparescope::tools {

namespace {

// Returns the label's name as UTF-8, or an empty string when it has no name attribute.
// LengthOfCString counts the bytes of the UTF-8 form, not the characters, so the buffer also fits
// names with multi-byte characters.
std::string LabelName(const TDF_Label& label) {
  Handle(TDataStd_Name) name;
  if (!label.FindAttribute(TDataStd_Name::GetID(), name)) {
    return "";
  }
  const TCollection_ExtendedString& text = name->Get();
  std::string out(static_cast<std::size_t>(text.LengthOfCString()), '\0');
  Standard_PCharacter buffer = out.data();
  text.ToUTF8CString(buffer);
  // Cuts the string at the first terminator, so that no padding zeros stay in names that are later
  // compared and tested for being empty.
  out.resize(std::char_traits<char>::length(out.c_str()));
  return out;
}

// STEP writers often name instances by number only ("1", "2", ...) or leave them empty, and
// XCAF names unnamed ones by their label ("=>[0:1:1:2]").
bool IsMeaningfulName(const std::string& name) {
  // Rejects a name made up only of digits and the characters of a label entry: "12" and
  // "=>[0:1:1:2]" fail, while "M8" passes because of its letter. One other character is enough to
  // keep a name.
  return !name.empty() && !std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= '0' && c <= '9') || std::string_view(" =>[]:").find(c) != std::string_view::npos;
  });
}

// The surface colour wins over the generic one, and a label with neither gives std::nullopt, which
// lets the caller fall back to a colour from further up. Alpha is passed on as it is; only the
// three colour channels are converted.
std::optional<glm::vec4> LabelColour(const Handle(XCAFDoc_ColorTool) & colours,
                                     const TDF_Label& label) {
  Quantity_ColorRGBA rgba;
  if (colours->GetColor(label, XCAFDoc_ColorSurf, rgba) ||
      colours->GetColor(label, XCAFDoc_ColorGen, rgba)) {
    Standard_Real r, g, b;
    // Colours in files are sRGB; XCAF keeps them linear.
    rgba.GetRGB().Values(r, g, b, Quantity_TOC_sRGB);
    return glm::vec4(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                     rgba.Alpha());
  }
  return std::nullopt;
}

// gp_Trsf counts rows and columns from 1 and has three rows, while glm indexes the column first.
// Value(1, 4), the x translation, therefore lands in m[3][0], and the fourth row keeps 0, 0, 0, 1
// from the identity.
glm::dmat4 ToMatrix(const gp_Trsf& t) {
  glm::dmat4 m(1.0);
  for (int c = 0; c < 4; ++c) {
    for (int r = 0; r < 3; ++r) {
      m[c][r] = t.Value(r + 1, c + 1);
    }
  }
  return m;
}

struct Material {
  std::string name;
  double density = 0.0;  // g/cm^3
};

// A shape points to its material through a tree node whose father sits on the material's label.
// Without that link, or when the father's label holds no material, the part counts as having none.
std::optional<Material> ShapeMaterial(const TDF_Label& shape) {
  Handle(TDataStd_TreeNode) node;
  if (!shape.FindAttribute(XCAFDoc::MaterialRefGUID(), node) || !node->HasFather()) {
    return std::nullopt;
  }
  Handle(XCAFDoc_MaterialTool) tool = XCAFDoc_DocumentTool::MaterialTool(shape);
  Handle(TCollection_HAsciiString) name, description, densityName, densityType;
  Material material;
  if (!tool->GetMaterial(node->Father()->Label(), name, description, material.density, densityName,
                         densityType)) {
    return std::nullopt;
  }
  material.name = name.IsNull() ? "" : name->ToCString();
  return material;
}

// A part's geometry to tessellate and the colours that apply to it.
struct Prototype {
  TopoDS_Shape shape;
  // Kept so that SubShapeColours can look up the part's coloured sub-shapes after the walk is
  // done.
  TDF_Label label;
  std::optional<glm::vec4> colour;  // of the instance, else the part, else inherited
};

// Faces of a part that carry colours of their own (on the face or on a shell or solid
// holding it).
using FaceColours = NCollection_DataMap<TopoDS_Shape, glm::vec4, TopTools_ShapeMapHasher>;

// Spreads the colour of each coloured sub-shape over the faces below it, so that Triangulate needs
// one lookup per face. The map's hasher ignores orientation, so a face is found again even if it
// is met reversed. Sub-shapes without a colour are passed over and their faces take the part's
// colour.
FaceColours SubShapeColours(const Handle(XCAFDoc_ShapeTool) & shapes,
                            const Handle(XCAFDoc_ColorTool) & colours, const TDF_Label& part) {
  FaceColours out;
  TDF_LabelSequence subs;
  shapes->GetSubShapes(part, subs);
  for (Standard_Integer i = 1; i <= subs.Length(); ++i) {
    const auto colour = LabelColour(colours, subs.Value(i));
    if (!colour) {
      continue;
    }
    const TopoDS_Shape sub = XCAFDoc_ShapeTool::GetShape(subs.Value(i));
    for (TopExp_Explorer faces(sub, TopAbs_FACE); faces.More(); faces.Next()) {
      out.Bind(faces.Current(), *colour);
    }
  }
  return out;
}

// Snaps each channel to a multiple of 1/255, so that colours differing only by rounding noise
// become equal keys: 0.501 and 0.502 both become 128/255. Without it, one visible colour could be
// split over several meshes or prototypes.
glm::vec4 Quantised(const glm::vec4& c) {
  return glm::round(c * 255.0f) / 255.0f;
}

// Orders colours channel by channel, with the first difference deciding, because std::map needs an
// ordering and glm::vec4 has no operator<. The exact float comparison works because the keys have
// been through Quantised.
struct ColourLess {
  bool operator()(const glm::vec4& a, const glm::vec4& b) const {
    for (int i = 0; i < 4; ++i) {
      if (a[i] != b[i]) {
        return a[i] < b[i];
      }
    }
    return false;
  }
};

// Repeats the vertices from firstVertex on with reversed normals, and the triangles from
// firstIndex on turned round.
void AddBackSide(platform::Mesh& mesh, std::uint32_t firstVertex, std::size_t firstIndex) {
  // The face's vertices must be the last ones in the mesh: their copies then start exactly count
  // places after the originals, and adding count to an index moves it from the front to the back
  // side.
  const auto count = static_cast<std::uint32_t>(mesh.positions.size()) - firstVertex;
  for (std::uint32_t v = 0; v < count; ++v) {
    mesh.positions.push_back(mesh.positions[firstVertex + v]);
    if (!mesh.normals.empty()) {
      mesh.normals.push_back(-mesh.normals[firstVertex + v]);
    }
  }
  // The end is fixed before the loop because the loop appends to the same vector; testing against
  // the growing size would turn the new triangles round again without end.
  const std::size_t end = mesh.indices.size();
  for (std::size_t t = firstIndex; t + 2 < end; t += 3) {
    const std::uint32_t a = mesh.indices[t], b = mesh.indices[t + 1], c = mesh.indices[t + 2];
    // Swapping the last two corners reverses the winding. With three vertices from 10 on, triangle
    // 10, 11, 12 gets the back side 13, 15, 14.
    mesh.indices.insert(mesh.indices.end(), {a + count, c + count, b + count});
  }
}

// The faces' triangulations, one mesh per colour. Normals come from the surface at each
// node's parameters; a mesh with a face whose triangulation has no parameters gets none
// (the viewer computes them).
ImportedShape Triangulate(const Prototype& prototype, const FaceColours& faceColours,
                          const AxisConversion& axes) {
  // A prototype without a colour takes the default colour of ImportedMesh.
  const glm::vec4 partColour = prototype.colour.value_or(ImportedMesh{}.colour);
  std::map<glm::vec4, platform::Mesh, ColourLess> byColour;
  // Set once a face of that colour has no surface normals, and never cleared again; it decides at
  // the end whether the mesh keeps its normals.
  std::map<glm::vec4, bool, ColourLess> withoutNormals;
  // Faces of a solid have an outside; faces of an open shell or surface model do not and are
  // drawn from both sides.
  TopTools_IndexedMapOfShape solidFaces;
  // Collects the faces that belong to a solid. The map compares faces without their orientation,
  // so the lookup further down works whichever way round the face is met.
  for (TopExp_Explorer solids(prototype.shape, TopAbs_SOLID); solids.More(); solids.Next()) {
    TopExp::MapShapes(solids.Current(), TopAbs_FACE, solidFaces);
  }
  for (TopExp_Explorer faces(prototype.shape, TopAbs_FACE); faces.More(); faces.Next()) {
    const TopoDS_Face& face = TopoDS::Face(faces.Current());
    TopLoc_Location location;
    const Handle(Poly_Triangulation)& triangles = BRep_Tool::Triangulation(face, location);
    if (triangles.IsNull() || triangles->NbTriangles() == 0) {
      continue;  // degenerate faces, or faces the mesher could not cover
    }
    // Seek gives null for a face without a colour of its own. The map is only read here, and each
    // prototype has its own.
    const glm::vec4* own = faceColours.Seek(face);
    const glm::vec4 colour = Quantised(own ? *own : partColour);
    platform::Mesh& mesh = byColour[colour];
    const gp_Trsf trsf = location.Transformation();
    const bool reversed = face.Orientation() == TopAbs_REVERSED;
    // Node numbers start again at 1 in each face, so the mesh's sizes before the face are noted:
    // firstVertex shifts the face's indices, and both values tell AddBackSide where the face
    // begins.
    const auto firstVertex = static_cast<std::uint32_t>(mesh.positions.size());
    const std::size_t firstIndex = mesh.indices.size();
    TopLoc_Location surfaceLocation;
    const Handle(Geom_Surface) surface = BRep_Tool::Surface(face, surfaceLocation);
    const bool normals = triangles->HasUVNodes() && !surface.IsNull();
    withoutNormals[colour] = withoutNormals[colour] || !normals;
    // Built once per face and moved from node to node with SetParameters. It stays empty when the
    // triangulation has no parameters or the face no surface.
    std::optional<GeomLProp_SLProps> props;
    if (normals) {
      props.emplace(surface, 1, 1e-7);
    }
    for (Standard_Integer i = 1; i <= triangles->NbNodes(); ++i) {
      const gp_Pnt p = triangles->Node(i).Transformed(trsf);
      mesh.positions.push_back(axes.Point(p.X(), p.Y(), p.Z()));
      // Stands in where the surface has no defined normal, as can happen at the tip of a cone, and
      // for faces without parameters. A normal is pushed for each position in either case, so the
      // two vectors stay equally long while faces are added.
      gp_Dir normal(0, 0, 1);
      if (props) {
        const gp_Pnt2d uv = triangles->UVNode(i);
        props->SetParameters(uv.X(), uv.Y());
        if (props->IsNormalDefined()) {
          normal = props->Normal();
        }
        if (reversed) {
          normal.Reverse();
        }
        normal.Transform(surfaceLocation.Transformation());
        normal.Transform(trsf);
      }
      mesh.normals.push_back(axes.Normal(normal.X(), normal.Y(), normal.Z()));
    }
    for (Standard_Integer t = 1; t <= triangles->NbTriangles(); ++t) {
      Standard_Integer a, b, c;
      triangles->Triangle(t).Get(a, b, c);
      // A reversed face uses its surface from the other side, so its triangles are turned round.
      // With firstVertex 10, nodes 1, 2, 3 are stored as 10, 12, 11 on a forward face and as 10,
      // 11, 12 on a reversed one.
      if (reversed) {
        std::swap(b, c);
      }
      // The axis conversion mirrors, which turns the winding round once more.
      mesh.indices.insert(mesh.indices.end(), {firstVertex + static_cast<std::uint32_t>(a - 1),
                                               firstVertex + static_cast<std::uint32_t>(c - 1),
                                               firstVertex + static_cast<std::uint32_t>(b - 1)});
    }
    // Has to run before the next face is added, since AddBackSide treats everything from
    // firstVertex and firstIndex to the end of the mesh as this face.
    if (!solidFaces.Contains(face)) {
      AddBackSide(mesh, firstVertex, firstIndex);
    }
  }
  ImportedShape shape;
  // The map hands out the meshes in colour order, so their order in the shape does not depend on
  // the order of the faces.
  for (auto& [colour, mesh] : byColour) {
    // One face without normals is enough to drop those of the whole mesh, because its placeholders
    // would otherwise be taken for real ones.
    if (withoutNormals[colour]) {
      mesh.normals.clear();
    }
    mesh.RecalculateBounds();
    shape.meshes.push_back({colour, std::move(mesh)});
  }
  return shape;
}

// Gives an empty string for a null handle, so optional STEP texts can be compared without a check
// at each use.
std::string Text(const Handle(TCollection_HAsciiString) & text) {
  return text.IsNull() ? "" : text->ToCString();
}

// XCAF keeps a product's name but not its id, which CAD systems fill with the part number:
// the ids come from the STEP entities, by the shapes they became.
std::map<std::string, std::string> ProductIds(const Handle(XSControl_WorkSession) & session,
                                              const Handle(XCAFDoc_ShapeTool) & shapes) {
  // Maps label entries such as "0:1:1:2" to part numbers. The session must already have
  // transferred the file, because the path from a product definition to its label leads through
  // the shape recorded for it in the transfer.
  std::map<std::string, std::string> out;
  const Handle(Transfer_TransientProcess) process = session->TransferReader()->TransientProcess();
  const Handle(Interface_InterfaceModel) model = session->Model();
  if (process.IsNull() || model.IsNull()) {
    return out;
  }
  for (Standard_Integer i = 1; i <= model->NbEntities(); ++i) {
    const Handle(StepBasic_ProductDefinition) definition =
        Handle(StepBasic_ProductDefinition)::DownCast(model->Value(i));
    if (definition.IsNull() || definition->Formation().IsNull() ||
        definition->Formation()->OfProduct().IsNull()) {
      continue;
    }
    const Handle(StepBasic_Product) product = definition->Formation()->OfProduct();
    const std::string id = Text(product->Id());
    // An id equal to the name says nothing new and is left out, so the node gets no order number
    // from it.
    if (id.empty() || id == Text(product->Name())) {
      continue;
    }
    const Handle(Transfer_Binder) binder = process->Find(definition);
    if (binder.IsNull() || !binder->HasResult()) {
      continue;
    }
    TDF_Label label;
    if (shapes->FindShape(TransferBRep::ShapeResult(process, binder), label)) {
      TCollection_AsciiString entry;
      TDF_Tool::Entry(label, entry);
      out[entry.ToCString()] = id;
    }
  }
  return out;
}

// Looks only at the end of the file, so a large file is refused before the costly parse. An empty
// or unreadable file gives false.
bool EndsWithClosingSection(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  if (!in || size <= 0) {
    return false;
  }
  // At most 256 bytes are read: for a file of 1000 bytes, those from offset 744 on. Trailing white
  // space is then stripped, so line ends after the closing keyword do no harm as long as the
  // keyword still lies within these bytes.
  const std::streamoff tail = std::min<std::streamoff>(size, 256);
  std::string text(static_cast<std::size_t>(tail), '\0');
  in.seekg(size - tail);
  in.read(text.data(), tail);
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) {
    text.pop_back();
  }
  return text.ends_with("END-ISO-10303-21;");
}

// Walks the XCAF tree (no recursion: files may nest deeply) into occurrences, and collects the
// part prototypes to tessellate.
struct TreeReader {
  Handle(XCAFDoc_ShapeTool) shapes;
  Handle(XCAFDoc_ColorTool) colours;
  ImportedModel& model;
  AxisConversion axes;
  // A position in this vector is stored as node.shape and later used for model.shapes, so entries
  // may only be appended, never removed or reordered.
  std::vector<Prototype> prototypes;
  std::map<std::string, int> prototypeByKey;
  std::map<std::string, std::string> productIds;                     // by label entry
  std::map<std::string, std::pair<std::string, double>> materialOf;  // name, grams; by entry

  // Returns the index of the part's prototype in this colour, adding it on first use. The key is
  // the label entry plus the quantised colour, so ten red instances share one prototype and a blue
  // one gets a second. A part without any colour is keyed by its entry alone.
  int PrototypeOf(const TDF_Label& part, const std::optional<glm::vec4>& colour) {
    TCollection_AsciiString entry;
    TDF_Tool::Entry(part, entry);
    std::string key = entry.ToCString();
    if (colour) {
      const glm::vec4 c = Quantised(*colour);
      key += "/" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) +
             "," + std::to_string(c.a);
    }
    // The size is read before the push_back below, so it is the index the new prototype will get;
    // for a known key emplace changes nothing and yields the old index.
    auto [it, isNew] = prototypeByKey.emplace(key, static_cast<int>(prototypes.size()));
    if (isNew) {
      prototypes.push_back({XCAFDoc_ShapeTool::GetShape(part), part, colour});
    }
    return it->second;
  }

  // The part's material and its mass from the material's density (0 without one), computed
  // once per part.
  std::pair<std::string, double> MaterialOf(const TDF_Label& part, const std::string& entry) {
    // The empty pair goes in first, so a part without a material or density is remembered too and
    // not looked up again for its next instance.
    auto [it, isNew] = materialOf.emplace(entry, std::pair<std::string, double>{});
    if (isNew) {
      if (auto material = ShapeMaterial(part)) {
        it->second.first = material->name;
        if (material->density > 0.0) {
          GProp_GProps props;
          BRepGProp::VolumeProperties(XCAFDoc_ShapeTool::GetShape(part), props);
          // The volume is in cubic millimetres, and its sign depends on the shape's orientation,
          // hence the absolute value. A block of 10 x 20 x 30 mm has 6000 mm^3, or 6 cm^3; at 7.85
          // g/cm^3 that makes 47.1 g.
          const double cubicCentimetres = std::abs(props.Mass()) / 1000.0;
          it->second.second = cubicCentimetres * material->density;
        }
      }
    }
    return it->second;
  }

  // A label still to be visited. The parent is an index into model.nodes, or -1 at the top level,
  // and inherited is the colour that applies if neither the instance nor its product has one.
  struct Pending {
    TDF_Label label;  // a component (instance) or a free shape
    int parent;
    std::optional<glm::vec4> inherited;
  };

  // Fills model.nodes depth first with an explicit stack. A node is appended before its components
  // are pushed, so a parent's index is always smaller than those of its children.
  void Read(const TDF_LabelSequence& roots) {
    std::vector<Pending> stack;
    // A single assembly at the top is the model itself: its components are the top level.
    if (roots.Length() == 1 && shapes->IsAssembly(roots.Value(1))) {
      model.name = LabelName(roots.Value(1));
      TDF_LabelSequence components;
      shapes->GetComponents(roots.Value(1), components);
      const auto colour = LabelColour(colours, roots.Value(1));
      // Pushed last to first, because the stack hands them back in reverse; the nodes then come
      // out in the order of the file.
      for (Standard_Integer i = components.Length(); i >= 1; --i) {
        stack.push_back({components.Value(i), -1, colour});
      }
    } else {
      for (Standard_Integer i = roots.Length(); i >= 1; --i) {
        stack.push_back({roots.Value(i), -1, std::nullopt});
      }
    }
    while (!stack.empty()) {
      const Pending item = stack.back();
      stack.pop_back();
      TDF_Label product = item.label;
      glm::dmat4 local(1.0);
      std::string instanceName;
      std::optional<glm::vec4> colour = item.inherited;
      // A component only refers to its product: placement and instance name come from the
      // component, while geometry, product name and children come from the product it refers to.
      if (shapes->IsReference(item.label)) {
        shapes->GetReferredShape(item.label, product);
        local = ToMatrix(XCAFDoc_ShapeTool::GetLocation(item.label).Transformation());
        instanceName = LabelName(item.label);
      } else {
        local = ToMatrix(XCAFDoc_ShapeTool::GetShape(item.label).Location().Transformation());
      }
      // Later assignments win: the inherited colour gives way to the product's, and that to the
      // instance's. The label comparison skips the second lookup for a free shape, which is its
      // own product.
      if (auto own = LabelColour(colours, product)) {
        colour = own;
      }
      if (auto instance = LabelColour(colours, item.label); instance && item.label != product) {
        colour = instance;
      }
      ImportedNode node;
      node.productName = LabelName(product);
      node.displayName = IsMeaningfulName(instanceName) ? instanceName : node.productName;
      if (node.displayName.empty()) {
        node.displayName = node.productName = "Part " + std::to_string(model.nodes.size() + 1);
      }
      node.parent = item.parent;
      // Placements go through the same axis conversion as the vertices in Triangulate; if only one
      // of the two were changed, parts would no longer sit where the file puts them.
      node.local = axes.Placement(local);
      node.assembly = shapes->IsAssembly(product);
      if (node.displayName.starts_with("Part ") && node.assembly) {
        node.displayName = node.productName = "Assembly " + std::to_string(model.nodes.size() + 1);
      }
      TCollection_AsciiString entry;
      TDF_Tool::Entry(product, entry);
      if (const auto id = productIds.find(entry.ToCString()); id != productIds.end()) {
        node.orderNumber = id->second;
      }
      // Only parts carry geometry, material and mass. The mass is set even when the material has a
      // density but no name.
      if (!node.assembly) {
        node.shape = PrototypeOf(product, colour);
        const auto [material, grams] = MaterialOf(product, entry.ToCString());
        if (!material.empty()) {
          node.userDefined.push_back({"Material", material, ""});
        }
        node.massGrams = grams;
      }
      // Taken before the push_back, so it is this node's own index, which its components receive
      // as their parent. The node is moved from afterwards and is read back through the vector.
      const int index = static_cast<int>(model.nodes.size());
      model.nodes.push_back(std::move(node));
      if (model.nodes.back().assembly) {
        TDF_LabelSequence components;
        shapes->GetComponents(product, components);
        for (Standard_Integer i = components.Length(); i >= 1; --i) {
          stack.push_back({components.Value(i), index, colour});
        }
      }
    }
  }
};

}  // namespace

std::optional<ImportedModel> ReadCadFile(const std::filesystem::path& file, CadFormat format,
                                         const CadImportOptions& options, std::string& error) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(file, ec)) {
    error = "cannot read " + file.string();
    return std::nullopt;
  }
  if (format == CadFormat::Step && !EndsWithClosingSection(file)) {
    error = file.string() + " is damaged or truncated: it does not end with END-ISO-10303-21;";
    return std::nullopt;
  }
  // Open CASCADE's readers print their statistics on standard output; what the user must know
  // comes back as the error text.
  static std::once_flag quiet;
  // The default messenger belongs to the whole process, so its stream printers are removed once,
  // on the first import, and stay removed for other users of it as well.
  std::call_once(quiet, []() {
    Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
  });
  try {
    Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
    Handle(TDocStd_Document) document;
    application->NewDocument("MDTV-XCAF", document);
    // Lengths in millimetres, whatever the file's unit.
    Interface_Static::SetCVal("xstep.cascade.unit", "MM");
    bool read = false;
    Handle(XSControl_WorkSession) session;
    if (format == CadFormat::Step) {
      STEPCAFControl_Controller::Init();
      STEPCAFControl_Reader reader;
      reader.SetColorMode(true);
      reader.SetNameMode(true);
      reader.SetMatMode(true);
      reader.SetLayerMode(false);
      // ReadFile only parses the file; Transfer builds the shapes and labels in the document and
      // runs only if parsing succeeded.
      read = reader.ReadFile(file.c_str()) == IFSelect_RetDone && reader.Transfer(document);
      // The handle keeps the work session alive after the reader goes out of scope, as ProductIds
      // needs its transfer results. It stays null for IGES, whose nodes therefore get no ids this
      // way.
      session = reader.Reader().WS();
    } else {
      IGESControl_Controller::Init();
      IGESCAFControl_Reader reader;
      reader.SetColorMode(true);
      reader.SetNameMode(true);
      reader.SetLayerMode(false);
      read = reader.ReadFile(file.c_str()) == IFSelect_RetDone && reader.Transfer(document);
    }
    if (!read) {
      error = file.string() + " is not a readable " +
              (format == CadFormat::Step ? "STEP" : "IGES") + " file (damaged or truncated)";
      application->Close(document);
      return std::nullopt;
    }
    ImportedModel model;
    TreeReader tree{XCAFDoc_DocumentTool::ShapeTool(document->Main()),
                    XCAFDoc_DocumentTool::ColorTool(document->Main()),
                    model,
                    AxisConversion{true, 1.0},
                    {},
                    {},
                    {},
                    {}};
    if (!session.IsNull()) {
      tree.productIds = ProductIds(session, tree.shapes);
    }
    TDF_LabelSequence roots;
    tree.shapes->GetFreeShapes(roots);
    tree.Read(roots);

    // The compound shares the faces of the prototypes instead of copying them, so the triangles
    // the mesher stores while working on it are the ones Triangulate later finds through each
    // prototype's shape.
    BRep_Builder builder;
    TopoDS_Compound all;
    builder.MakeCompound(all);
    for (const Prototype& p : tree.prototypes) {
      builder.Add(all, p.shape);
    }
    double linear = options.linearDeflection.value_or(0.0);
    if (!options.linearDeflection) {
      Bnd_Box box;
      BRepBndLib::Add(all, box);
      // SquareExtent is the squared diagonal of the box around the prototypes. A diagonal of 400
      // mm gives a deflection of 0.2 mm; below 2 mm the floor of 0.001 mm takes over, and an empty
      // box gives 0.1 mm.
      linear = box.IsVoid() ? 0.1 : std::max(std::sqrt(box.SquareExtent()) / 2000.0, 1e-3);
    }
    // The mesher expects radians: the default of 20 degrees becomes about 0.349.
    const double angular = options.angularDeflection * M_PI / 180.0;
    // One mesher over every part: it spreads the faces over all cores.
    BRepMesh_IncrementalMesh mesher(all, linear, false, angular, true);
    // Sized before the threads start, so each one writes to a slot of its own and the vector never
    // reallocates under them.
    model.shapes.resize(tree.prototypes.size());
    std::atomic<std::size_t> next{0};
    // Sub-shape colours are read on this thread: the document is not for concurrent use.
    std::vector<FaceColours> faceColours;
    faceColours.reserve(tree.prototypes.size());
    for (const Prototype& p : tree.prototypes) {
      faceColours.push_back(SubShapeColours(tree.shapes, tree.colours, p.label));
    }
    const auto triangulate = [&]() {
      // Each fetch from the counter yields a different index, so no prototype is handled twice,
      // and a thread that finishes a small part at once takes the next. Indices past the end just
      // finish the loop.
      for (std::size_t s = next++; s < tree.prototypes.size(); s = next++) {
        model.shapes[s] = Triangulate(tree.prototypes[s], faceColours[s], tree.axes);
      }
    };
    // hardware_concurrency may return 0, which becomes one thread, and 16 is the upper limit. The
    // calling thread works too, so 8 cores mean 7 threads in the pool.
    const unsigned threads = std::max(1u, std::min(std::thread::hardware_concurrency(), 16u));
    std::vector<std::thread> pool;
    for (unsigned t = 1; t < threads; ++t) {
      pool.emplace_back(triangulate);
    }
    triangulate();
    // The threads use locals of this function by reference, so all must have finished before the
    // document is closed and the results are counted.
    for (std::thread& t : pool) {
      t.join();
    }
    application->Close(document);

    // Counts stored triangles, back sides included. A tree whose parts yield no triangles at all
    // is refused just like a file without nodes.
    std::size_t triangles = 0;
    for (const ImportedShape& shape : model.shapes) {
      for (const ImportedMesh& m : shape.meshes) {
        triangles += m.mesh.indices.size() / 3;
      }
    }
    if (model.nodes.empty() || triangles == 0) {
      error = file.string() + " holds no part with geometry";
      return std::nullopt;
    }
    return model;
  } catch (const Standard_Failure& failure) {
    error = file.string() + " could not be read: " + failure.GetMessageString();
  } catch (const std::exception& e) {
    error = file.string() + " could not be read: " + e.what();
  }
  return std::nullopt;
}

}  // namespace sparescope::tools
