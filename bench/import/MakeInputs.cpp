// Writes the inputs of the import benchmark (run.sh):
//   assembly.step  a STEP assembly: a grid of units, each a sub-assembly of a housing with a
//                  bore and a dome of its own and a shaft, two bearings (tori) and four bolts
//                  shared by all, curved surfaces that the tessellation turns into many
//                  triangles
//   small-assembly.step  the same with 3 x 3 units
//   mesh.stl       a binary STL of about two million triangles: a grid of spheres
// Usage: bench_import_inputs OUTDIR [UNITS_PER_SIDE] [SPHERES_PER_SIDE]

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <BRepPrimAPI_MakeSphere.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <STEPCAFControl_Controller.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Ax2.hxx>
#include <gp_Trsf.hxx>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

TopLoc_Location At(double x, double y, double z) {
  gp_Trsf t;
  t.SetTranslation(gp_Vec(x, y, z));
  return TopLoc_Location(t);
}

TDF_Label Part(const Handle(XCAFDoc_ShapeTool) & shapes, const Handle(XCAFDoc_ColorTool) & colours,
               const TopoDS_Shape& shape, const char* name, double r, double g, double b) {
  const TDF_Label label = shapes->AddShape(shape, false);
  TDataStd_Name::Set(label, name);
  colours->SetColor(label, Quantity_ColorRGBA(Quantity_Color(r, g, b, Quantity_TOC_sRGB), 1.0f),
                    XCAFDoc_ColorSurf);
  return label;
}

bool WriteAssembly(const std::filesystem::path& file, int side) {
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  application->NewDocument("MDTV-XCAF", document);
  Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(document->Main());

  // Shaft, bearings and bolts are the same in every unit; each unit's housing and dome are
  // its own, as in a machine built of variants.
  const TDF_Label shaft = Part(shapes, colours, BRepPrimAPI_MakeCylinder(12, 140).Shape(),
                               "Shaft S-140", 0.7, 0.7, 0.72);
  const TDF_Label bearing =
      Part(shapes, colours, BRepPrimAPI_MakeTorus(17, 5).Shape(), "Bearing B-17", 0.8, 0.6, 0.2);
  const TDF_Label bolt =
      Part(shapes, colours, BRepPrimAPI_MakeCylinder(4, 40).Shape(), "Bolt M8x40", 0.3, 0.3, 0.32);
  std::vector<TDF_Label> units;
  for (int i = 0; i < side * side; ++i) {
    const double bore = 20.0 + (i % 10) * 0.5;
    const TopoDS_Shape block = BRepPrimAPI_MakeBox(gp_Pnt(-40, -40, 0), 80, 80, 60).Shape();
    const TopoDS_Shape hole =
        BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(0, 0, -1), gp::DZ()), bore, 62).Shape();
    const std::string number = std::to_string(i + 1);
    const TDF_Label housing = Part(shapes, colours, BRepAlgoAPI_Cut(block, hole).Shape(),
                                   ("Housing H-" + number).c_str(), 0.25, 0.35, 0.5);
    const TDF_Label dome = Part(shapes, colours, BRepPrimAPI_MakeSphere(15.0 + i * 0.1).Shape(),
                                ("Dome D-" + number).c_str(), 0.8, 0.15, 0.1);
    const TDF_Label unit = shapes->NewShape();
    TDataStd_Name::Set(unit, ("Unit U-" + number).c_str());
    shapes->AddComponent(unit, housing, At(0, 0, 0));
    shapes->AddComponent(unit, shaft, At(0, 0, -40));
    shapes->AddComponent(unit, bearing, At(0, 0, 10));
    shapes->AddComponent(unit, bearing, At(0, 0, 50));
    for (int k = 0; k < 4; ++k) {
      shapes->AddComponent(unit, bolt, At(k % 2 ? 30 : -30, k / 2 ? 30 : -30, 30));
    }
    shapes->AddComponent(unit, dome, At(0, 0, 100));
    units.push_back(unit);
  }

  const TDF_Label machine = shapes->NewShape();
  TDataStd_Name::Set(machine, "Benchmark machine");
  for (int i = 0; i < side * side; ++i) {
    const TDF_Label placed = shapes->AddComponent(machine, units[static_cast<size_t>(i)],
                                                  At((i % side) * 120.0, (i / side) * 120.0, 0));
    TDataStd_Name::Set(placed, ("Unit " + std::to_string(i + 1)).c_str());
  }
  shapes->UpdateAssemblies();

  STEPCAFControl_Controller::Init();
  STEPCAFControl_Writer writer;
  writer.SetColorMode(true);
  writer.SetNameMode(true);
  const bool ok =
      writer.Transfer(document, STEPControl_AsIs) && writer.Write(file.c_str()) == IFSelect_RetDone;
  application->Close(document);
  return ok;
}

void Put(std::ofstream& out, float v) {
  out.write(reinterpret_cast<const char*>(&v), 4);
}

// Spheres of 100 x 50 quads (10,000 triangles each) on a side x side grid.
bool WriteMesh(const std::filesystem::path& file, int side) {
  constexpr int SLICES = 100, STACKS = 50;
  const std::uint32_t triangles = static_cast<std::uint32_t>(side * side) * SLICES * STACKS * 2;
  std::ofstream out(file, std::ios::binary);
  const std::string header(80, ' ');
  out.write(header.data(), 80);
  out.write(reinterpret_cast<const char*>(&triangles), 4);
  const auto point = [](int i, int j, float cx, float cy) {
    const double theta = 2.0 * M_PI * i / SLICES, phi = M_PI * j / STACKS;
    return std::array<float, 3>{cx + static_cast<float>(20.0 * std::sin(phi) * std::cos(theta)),
                                cy + static_cast<float>(20.0 * std::sin(phi) * std::sin(theta)),
                                static_cast<float>(20.0 * std::cos(phi))};
  };
  const auto triangle = [&](const std::array<float, 3>& a, const std::array<float, 3>& b,
                            const std::array<float, 3>& c) {
    for (int k = 0; k < 3; ++k) {
      Put(out, 0.0f);  // readers compute the facet normal
    }
    for (const auto* p : {&a, &b, &c}) {
      for (float v : *p) {
        Put(out, v);
      }
    }
    const std::uint16_t attributes = 0;
    out.write(reinterpret_cast<const char*>(&attributes), 2);
  };
  for (int s = 0; s < side * side; ++s) {
    const float cx = (s % side) * 50.0f, cy = (s / side) * 50.0f;
    for (int j = 0; j < STACKS; ++j) {
      for (int i = 0; i < SLICES; ++i) {
        const auto a = point(i, j, cx, cy), b = point(i + 1, j, cx, cy),
                   c = point(i, j + 1, cx, cy), d = point(i + 1, j + 1, cx, cy);
        triangle(a, c, b);
        triangle(b, c, d);
      }
    }
  }
  return static_cast<bool>(out);
}

}  // namespace

// The assembly that the reference viewer opens in the same run: it takes minutes on the large
// one (36 s for 25 units, more than 7 minutes for 100 on the development machine).
constexpr int SMALL_UNITS = 3;

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_import_inputs OUTDIR [UNITS_PER_SIDE] [SPHERES_PER_SIDE]\n");
    return 2;
  }
  Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
  const std::filesystem::path dir = argv[1];
  const int units = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
  const int spheres = argc > 3 ? std::max(1, std::atoi(argv[3])) : 14;
  std::filesystem::create_directories(dir);
  if (!WriteAssembly(dir / "assembly.step", units) ||
      !WriteAssembly(dir / "small-assembly.step", SMALL_UNITS) ||
      !WriteMesh(dir / "mesh.stl", spheres)) {
    std::fprintf(stderr, "bench_import_inputs: cannot write into %s\n", argv[1]);
    return 1;
  }
  std::printf("assembly.step\t%d units, %d occurrences\n", units * units, units * units * 10);
  std::printf("small-assembly.step\t%d units, %d occurrences\n", SMALL_UNITS * SMALL_UNITS,
              SMALL_UNITS * SMALL_UNITS * 10);
  std::printf("mesh.stl\t%d triangles\n", spheres * spheres * 10000);
  return 0;
}
