/*
 * Builds a small assembly in an XCAF document and writes it as STEP or IGES. The parts (plate,
 * bolt, cover) are added first, then placed as components of the bracket, and the bracket twice in
 * the machine, so their shapes are shared and not copied. Names and colours sit either on a part's
 * label, where they hold for its instances, or on a component's label, where they hold for that
 * one placement. The document belongs to the application singleton and is closed on the way out.
 */
#include "CadFixture.h"

#include <BRepBndLib.hxx>
#include <BRepPrimAPI_MakeBox.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <Bnd_Box.hxx>
#include <IGESCAFControl_Writer.hxx>
#include <IGESControl_Controller.hxx>
#include <Message.hxx>
#include <Message_Messenger.hxx>
#include <Message_PrinterOStream.hxx>
#include <Quantity_ColorRGBA.hxx>
#include <STEPCAFControl_Controller.hxx>
#include <STEPCAFControl_Writer.hxx>
#include <TCollection_HAsciiString.hxx>
#include <TDataStd_Name.hxx>
#include <TDocStd_Document.hxx>
#include <TopExp_Explorer.hxx>
#include <XCAFApp_Application.hxx>
#include <XCAFDoc_ColorTool.hxx>
#include <XCAFDoc_DocumentTool.hxx>
#include <XCAFDoc_MaterialTool.hxx>
#include <XCAFDoc_ShapeTool.hxx>
#include <gp_Trsf.hxx>

namespace sparescope::tools::fixtures {

namespace {

TopLoc_Location At(double x, double y, double z) {
  gp_Trsf t;
  t.SetTranslation(gp_Vec(x, y, z));
  return TopLoc_Location(t);
}

Quantity_ColorRGBA Colour(double r, double g, double b, float alpha = 1.0f) {
  return Quantity_ColorRGBA(Quantity_Color(r, g, b, Quantity_TOC_sRGB), alpha);
}

}  // namespace

bool WriteFixtureAssembly(const std::filesystem::path& file, bool iges) {
  // The default messenger is process-wide, so Open CASCADE's console messages stay off for the
  // rest of the program too.
  Message::DefaultMessenger()->RemovePrinters(STANDARD_TYPE(Message_PrinterOStream));
  Handle(XCAFApp_Application) application = XCAFApp_Application::GetApplication();
  Handle(TDocStd_Document) document;
  application->NewDocument("MDTV-XCAF", document);
  Handle(XCAFDoc_ShapeTool) shapes = XCAFDoc_DocumentTool::ShapeTool(document->Main());
  Handle(XCAFDoc_ColorTool) colours = XCAFDoc_DocumentTool::ColorTool(document->Main());

  const TopoDS_Shape plateShape = BRepPrimAPI_MakeBox(100.0, 60.0, 10.0).Shape();
  // With false the shape is added as one simple part and not expanded into an assembly.
  const TDF_Label plate = shapes->AddShape(plateShape, false);
  TDataStd_Name::Set(plate, "Plate P-100");
  colours->SetColor(plate, Colour(1, 0, 0), XCAFDoc_ColorSurf);
  // The top face (z = 10) in green.
  for (TopExp_Explorer faces(plateShape, TopAbs_FACE); faces.More(); faces.Next()) {
    Bnd_Box box;
    BRepBndLib::Add(faces.Current(), box);
    Standard_Real x0, y0, z0, x1, y1, z1;
    box.Get(x0, y0, z0, x1, y1, z1);
    // The box may be a little larger than the face because of the tolerance, hence the margins.
    // The top face lies at about 10..10 and passes; a side face spans 0..10 and fails on z0, as
    // the bottom does.
    if (z0 > 9.0 && z1 < 11.0) {
      const TDF_Label top = shapes->AddSubShape(plate, faces.Current());
      colours->SetColor(top, Colour(0, 1, 0), XCAFDoc_ColorSurf);
    }
  }
  // Steel: 7.85 g/cm^3, so the plate's 60 cm^3 weigh 471 g.
  Handle(XCAFDoc_MaterialTool) materials = XCAFDoc_DocumentTool::MaterialTool(document->Main());
  const TDF_Label steel = materials->AddMaterial(
      new TCollection_HAsciiString("S235"), new TCollection_HAsciiString("structural steel"), 7.85,
      new TCollection_HAsciiString("density"),
      new TCollection_HAsciiString("POSITIVE_RATIO_MEASURE"));
  materials->SetMaterial(plate, steel);
  const TDF_Label bolt = shapes->AddShape(BRepPrimAPI_MakeCylinder(4.0, 30.0).Shape(), false);
  TDataStd_Name::Set(bolt, "Bolt M8x30");
  const TDF_Label cover = shapes->AddShape(BRepPrimAPI_MakeBox(100.0, 60.0, 5.0).Shape(), false);
  TDataStd_Name::Set(cover, "Cover C-7");

  const TDF_Label bracket = shapes->NewShape();
  TDataStd_Name::Set(bracket, "Bracket");
  TDataStd_Name::Set(shapes->AddComponent(bracket, plate, At(0, 0, 0)), "Base plate");
  TDataStd_Name::Set(shapes->AddComponent(bracket, bolt, At(20, 30, 10)), "Bolt 1");
  TDataStd_Name::Set(shapes->AddComponent(bracket, bolt, At(80, 30, 10)), "Bolt 2");

  const TDF_Label machine = shapes->NewShape();
  TDataStd_Name::Set(machine, "Machine");
  TDataStd_Name::Set(shapes->AddComponent(machine, bracket, At(0, 0, 0)), "Bracket A");
  const TDF_Label bracketB = shapes->AddComponent(machine, bracket, At(200, 0, 0));
  TDataStd_Name::Set(bracketB, "Bracket B");
  // Set on the component, not on the bracket, so that bracket A keeps its own look.
  colours->SetColor(bracketB, Colour(1, 1, 0), XCAFDoc_ColorSurf);
  const TDF_Label coverInstance = shapes->AddComponent(machine, cover, At(0, 0, 50));
  TDataStd_Name::Set(coverInstance, "Cover");
  colours->SetColor(cover, Colour(0, 0, 1, 0.5f), XCAFDoc_ColorSurf);
  // The assemblies' compound shapes are rebuilt from their components here, which has to come
  // before a writer transfers the document.
  shapes->UpdateAssemblies();

  bool written = false;
  if (iges) {
    IGESControl_Controller::Init();
    IGESCAFControl_Writer writer;
    writer.SetColorMode(true);
    writer.SetNameMode(true);
    written = writer.Transfer(document) && writer.Write(file.c_str());
  } else {
    STEPCAFControl_Controller::Init();
    STEPCAFControl_Writer writer;
    writer.SetColorMode(true);
    writer.SetNameMode(true);
    writer.SetMaterialMode(true);
    // Nothing is written unless the transfer succeeded. STEP reports a status to compare, where
    // the IGES writer returns a plain bool.
    written = writer.Transfer(document, STEPControl_AsIs) &&
              writer.Write(file.c_str()) == IFSelect_RetDone;
  }
  application->Close(document);
  return written;
}

}  // namespace sparescope::tools::fixtures
