/*
 * Builds the demo machines as data: coloured meshes, parts with order numbers and properties,
 * sub-assemblies and the choice of drawings. Each machine function fills one DemoModel through a
 * Builder, which stores a shape once under a key and hands back the index that parts refer to, so
 * a shape has to be added before its parts. A shape is modelled around its own origin, and the
 * part then carries its place in the machine. Sub-assemblies are complete models that enter their
 * parent twice, flattened to one shape and whole as a sub-model. Part drawings are picked last, by
 * searching the finished element list.
 */
#include "demo/DemoMachines.h"

#include <glm/trigonometric.hpp>

#include <cmath>
#include <map>
#include <string>

namespace sparescope::tools {

namespace {

using glm::vec3;
using glm::vec4;

// Colours of the demo parts; the transparent ones let the inner parts show.
const vec4 STEEL{0.62f, 0.64f, 0.67f, 1.0f};
const vec4 DARK_STEEL{0.32f, 0.33f, 0.36f, 1.0f};
const vec4 CAST_IRON{0.24f, 0.34f, 0.50f, 1.0f};
const vec4 MOTOR_GREEN{0.20f, 0.45f, 0.32f, 1.0f};
const vec4 SIGNAL_RED{0.78f, 0.12f, 0.10f, 1.0f};
const vec4 ROBOT_YELLOW{0.96f, 0.72f, 0.08f, 1.0f};
const vec4 RUBBER{0.09f, 0.09f, 0.10f, 1.0f};
const vec4 BRASS{0.80f, 0.62f, 0.26f, 1.0f};
const vec4 BELT{0.16f, 0.16f, 0.17f, 1.0f};
const vec4 CLEAR_COVER{0.65f, 0.82f, 0.95f, 0.35f};
const vec4 CLEAR_GUARD{0.95f, 0.85f, 0.30f, 0.40f};
const vec4 SIGHT_GLASS{0.75f, 0.92f, 1.00f, 0.45f};
const vec4 LED_GREEN{0.20f, 0.95f, 0.40f, 0.60f};
const vec4 HOSE_ORANGE{0.95f, 0.45f, 0.10f, 0.55f};

// A shape holds one density for all its meshes, so a part of several materials gets a single
// value. Shapes added without a density take the default 7.85 of AddShape.
constexpr double CAST_IRON_DENSITY = 7.2;
constexpr double ALUMINIUM = 2.7;
constexpr double PLASTIC = 1.2;

// Round parts: tessellation fine enough for smooth previews, coarse enough for small files.
constexpr int ROUND = 32;
// For radii up to 26 mm in these machines. With the corners on the circle, 16 sides stray from it
// by 26 * (1 - cos 11.25°) = 0.5 mm at that size.
constexpr int SMALL_ROUND = 16;

// +Y of a shape turned to +X, -X, +Z, -Z.
const vec3 TO_X{0.0f, 0.0f, -90.0f};
// Angles are in degrees. +90 about Z takes (0, 1, 0) to (-1, 0, 0), so a bolt turned this way has
// its head on the -X side and its shank pointing to +X.
const vec3 TO_MINUS_X{0.0f, 0.0f, 90.0f};
const vec3 TO_Z{90.0f, 0.0f, 0.0f};
const vec3 TO_MINUS_Z{-90.0f, 0.0f, 0.0f};

// Gives back a moved copy and leaves the source as it is, so one mesh can go into several shapes.
// It uses the same Place as AssemblyShape does for elements, so a rotation means the same inside a
// shape as on a part.
MeshData At(const MeshData& mesh, const vec3& position, const vec3& rotation = vec3(0.0f)) {
  return mesh.Transformed(Place(position, rotation));
}

// A hexagon-head bolt: head from y = 0 upwards, shank downwards to y = -length.
MeshData BoltMesh(float diameter, float length) {
  // Six sides turn the cylinder into the hexagon head. The origin lies at the underside of the
  // head, so the position of a bolt part is the point on the surface where the head rests.
  // Diameter 10 gives a head of corner radius 9 and height 6.5.
  MeshData mesh = Cylinder(diameter * 0.9f, diameter * 0.65f, 6);
  mesh.Append(At(Cylinder(diameter * 0.5f, length, 12), vec3(0.0f, -length, 0.0f)));
  return mesh;
}

// A spur gear along +Y from y = 0 to y = width.
MeshData GearMesh(float rootRadius, float width, int teeth, float toothHeight) {
  MeshData mesh = Cylinder(rootRadius, width, ROUND);
  // pi * r / teeth is half the tooth pitch at the root circle; the factor 0.9 makes a tooth
  // narrower than its gap. Radius 32 with 12 teeth gives 8.38 * 0.9 = 7.54 mm.
  const float toothWidth = static_cast<float>(3.14159265 * rootRadius / teeth) * 0.9f;
  for (int i = 0; i < teeth; ++i) {
    const float angle = 360.0f * static_cast<float>(i) / static_cast<float>(teeth);
    // Centre of the tooth box, drawn in by 1 mm so that the flat foot of the tooth sinks into the
    // round body instead of leaving a gap. With radius 32 and height 9 the centre is at 35.5, and
    // the tooth reaches from 31 to 40.
    const float r = rootRadius + toothHeight * 0.5f - 1.0f;
    const vec3 position(std::sin(glm::radians(angle)) * r, width * 0.5f,
                        std::cos(glm::radians(angle)) * r);
    // The box has its height along Z. Turning it about Y by the angle used for the position makes
    // Z point outwards, because sine goes to x and cosine to z above. Swapping the two would set
    // the teeth askew.
    mesh.Append(At(Box(vec3(toothWidth, width, toothHeight)), position, vec3(0.0f, angle, 0.0f)));
  }
  return mesh;
}

std::string Number(const std::string& prefix, int n) {
  char text[32];
  // Pads the number to four digits: GP200 and 13 give GP200-0013. snprintf stops at the size of
  // the buffer, so a text of more than 31 characters would be cut; prefixes have to stay short for
  // the numbers to remain distinct.
  std::snprintf(text, sizeof text, "%s-%04d", prefix.c_str(), n);
  return text;
}

// Appends to a model it only refers to, so the model has to outlive it; the machine functions
// declare it right after the model. Keys are known to one builder only, which lets the drive motor
// and the geared motor both use "fan" for different meshes. Shapes and elements end up in the
// order of the calls.
struct Builder {
  DemoModel& model;
  std::string prefix;
  // Stores indices, not pointers: the shapes vector may move its content when it grows, while an
  // index stays right because shapes are only appended.
  std::map<std::string, size_t> shapeByKey;

  // Returns the index of the shape stored under the key. For a known key the meshes and density
  // passed in are dropped and the first shape wins, so different geometry within one machine needs
  // different keys. That is why many bolt keys carry the size, such as "bolt M10x40" and "bolt
  // M6x30".
  size_t AddShape(const std::string& key, std::vector<ShapeMesh> meshes, double density = 7.85) {
    auto found = shapeByKey.find(key);
    if (found != shapeByKey.end()) {
      return found->second;
    }
    model.shapes.push_back(Shape{std::move(meshes), density});
    shapeByKey.emplace(key, model.shapes.size() - 1);
    return model.shapes.size() - 1;
  }

  // A part; parts with the same number share one shape (and are written as references).
  Element& Part(const std::string& name, const std::string& description, int number, size_t shape,
                const vec3& position, const vec3& rotation, std::vector<Property> udps,
                bool buy = false) {
    Element e;
    e.displayName = name;
    e.description = description;
    // Nothing here checks that a number belongs to one shape; the caller has to pass the same pair
    // each time. The reverse is allowed: different numbers may use the same shape, as the servo
    // motors 7 and 10 of the robot do.
    e.orderNumber = Number(prefix, number);
    e.shape = shape;
    e.position = position;
    e.rotation = rotation;
    e.userDefined = std::move(udps);
    e.buyPart = buy;
    model.elements.push_back(std::move(e));
    // The reference returned points into the vector and holds only until the next part is added,
    // since push_back may move the elements. Assembly finishes with it before that happens.
    Element& added = model.elements.back();
    // The suffix is the element count after the push, so it starts at 1 and is the element's index
    // plus one: the first part of the drive motor becomes "Stator housing:1". It keeps the names
    // of repeated parts apart.
    added.displayName += ":" + std::to_string(model.elements.size());
    return added;
  }

  // An assembly stored as a sub-model in its element's folder.
  Element& Assembly(DemoModel sub, const vec3& position, const vec3& rotation,
                    std::vector<Property> udps) {
    // Has to come before sub is moved away below. With the folder in the key, a second placement
    // of the same assembly in one machine would reuse the flattened shape, though it would still
    // add another sub-model. Only the meshes are handed on, so the shape gets the default density.
    const size_t shape = AddShape("assembly " + sub.folder, AssemblyShape(sub).meshes);
    Element& e =
        Part(sub.displayName, sub.description, 0, shape, position, rotation, std::move(udps), true);
    // Part was called with number 0 and has set the parent's own number, for example GP200-0000.
    // The assembly is ordered under its own one, such as DM4-0000, so it is replaced here.
    e.orderNumber = sub.orderNumber;
    e.assembly = true;
    // The reference e stays valid because this grows subModels and not elements. All reads of sub
    // must be done by now, as its content is moved out. The index is taken after the push, so the
    // first assembly of a machine gets 0.
    model.subModels.push_back(std::move(sub));
    e.subModel = static_cast<int>(model.subModels.size() - 1);
    return e;
  }
};

// For parts whose spare part class is chosen one by one; BoughtUdps fixes it at C.
std::vector<Property> Udps(const std::string& material, const std::string& german,
                           const std::string& sparePartClass) {
  return {{"Material", material}, {"German name", german}, {"Spare part class", sparePartClass}};
}

// For standard parts of class C. A bought part with another class or an extra property writes its
// list out in full, as the relief valve does with class A and its opening pressure.
std::vector<Property> BoughtUdps(const std::string& material, const std::string& german,
                                 const std::string& standard) {
  return {{"Material", material},
          {"German name", german},
          {"Spare part class", "C"},
          {"Standard", standard}};
}

// The shaft axis runs along X through the origin, with the drive end at +X. The housing fills x =
// -110 to 110, the shields reach to 122 on both sides and the shaft runs from -170 to 180. The
// feet end at y = -90; GearPump counts on that height and on the shaft end when it places the
// motor.
DemoModel DriveMotor() {
  DemoModel m;
  m.folder = "drive-motor";
  m.rootName = "DriveMotor";
  m.displayName = "DM-4 drive motor";
  m.description = "Drive motor DM-4, 4 kW, 1450 rpm";
  m.orderNumber = "DM4-0000";
  m.userDefined = {{"Rated power", "4 kW"}, {"Protection class", "IP55"}};
  Builder b{m, "DM4", {}};

  // A cylinder grows from its base, so half the length of 220 is taken off to centre the housing.
  // The nine fins then sit at x = -88 to 88 in steps of 22, which leaves 22 mm free at each end.
  MeshData housing = At(Cylinder(70.0f, 220.0f, ROUND), vec3(-110.0f, 0.0f, 0.0f), TO_X);
  for (int i = 0; i < 9; ++i) {
    housing.Append(At(Torus(70.0f, 3.5f, ROUND, 8), vec3(-88.0f + 22.0f * i, 0.0f, 0.0f), TO_X));
  }
  b.Part("Stator housing", "Stator housing with cooling fins", 1,
         b.AddShape("housing", {{MOTOR_GREEN, housing}}, CAST_IRON_DENSITY), vec3(0.0f), vec3(0.0f),
         Udps("EN-GJL-200", "Statorgehäuse", "B"));
  // One shape serves both ends because the rotation decides which way it grows: from 110 to 122
  // with TO_X and from -110 to -122 with TO_MINUS_X. The same turn with both positions would put
  // one shield inside the housing.
  const size_t shield = b.AddShape("shield", {{STEEL, Cylinder(66.0f, 12.0f, ROUND)}}, ALUMINIUM);
  b.Part("End shield", "End shield, drive end", 2, shield, vec3(110.0f, 0.0f, 0.0f), TO_X,
         Udps("EN AC-44300", "Lagerschild A-Seite", "B"));
  b.Part("End shield", "End shield, fan end", 2, shield, vec3(-110.0f, 0.0f, 0.0f), TO_MINUS_X,
         Udps("EN AC-44300", "Lagerschild B-Seite", "B"));
  b.Part("Fan cover", "Fan cover, transparent", 3,
         b.AddShape("fan cover", {{CLEAR_COVER, Cone(68.0f, 54.0f, 60.0f, ROUND)}}, PLASTIC),
         vec3(-122.0f, 0.0f, 0.0f), TO_MINUS_X, Udps("Polycarbonate", "Lüfterhaube", "B"));
  // The blades are centred at y = 10, halfway along the hub of length 20. Placed at x = -160 and
  // turned to +X, the fan fills -160 to -140 and so stays within the transparent cover, which runs
  // from -122 to -182.
  MeshData fan = Cylinder(15.0f, 20.0f, SMALL_ROUND);
  for (int i = 0; i < 6; ++i) {
    fan.Append(
        At(Box(vec3(4.0f, 18.0f, 46.0f)), vec3(0.0f, 10.0f, 0.0f), vec3(0.0f, 60.0f * i, 0.0f)));
  }
  b.Part("Fan", "Cooling fan", 4, b.AddShape("fan", {{RUBBER, fan}}, PLASTIC),
         vec3(-160.0f, 0.0f, 0.0f), TO_X, Udps("PA6 GF30", "Lüfterrad", "A"));
  b.Part("Rotor shaft", "Rotor shaft 28 mm", 5,
         b.AddShape("shaft", {{STEEL, Cylinder(14.0f, 350.0f, SMALL_ROUND)}}),
         vec3(-170.0f, 0.0f, 0.0f), TO_X, Udps("C45", "Rotorwelle", "A"));
  b.Part("Rotor", "Squirrel-cage rotor", 6,
         b.AddShape("rotor", {{BRASS, Cylinder(50.0f, 180.0f, ROUND)}}), vec3(-90.0f, 0.0f, 0.0f),
         TO_X, Udps("Copper / electrical steel", "Käfigläufer", "B"));
  // The bore radius of 14 equals the shaft radius. Both bearings are turned to +X, so their
  // position is the end with the lower x: 96 to 112 and -112 to -96. That is why the two positions
  // are not mirrored although the bearings are.
  const size_t bearing = b.AddShape("bearing", {{DARK_STEEL, Tube(26.0f, 14.0f, 16.0f, ROUND)}});
  b.Part("Ball bearing", "Deep groove ball bearing 6206", 7, bearing, vec3(96.0f, 0.0f, 0.0f), TO_X,
         BoughtUdps("100Cr6", "Rillenkugellager", "DIN 625"), true);
  b.Part("Ball bearing", "Deep groove ball bearing 6206", 7, bearing, vec3(-112.0f, 0.0f, 0.0f),
         TO_X, BoughtUdps("100Cr6", "Rillenkugellager", "DIN 625"), true);
  b.Part("Terminal box", "Terminal box", 8,
         b.AddShape("terminal box", {{MOTOR_GREEN, Box(vec3(90.0f, 50.0f, 90.0f))}}, ALUMINIUM),
         vec3(0.0f, 95.0f, 0.0f), vec3(0.0f), Udps("EN AC-44300", "Klemmenkasten", "B"));
  b.Part("Terminal box lid", "Terminal box lid with gasket", 9,
         b.AddShape("lid", {{MOTOR_GREEN, Box(vec3(94.0f, 6.0f, 94.0f))}}, ALUMINIUM),
         vec3(0.0f, 123.0f, 0.0f), vec3(0.0f), Udps("EN AC-44300", "Klemmenkastendeckel", "B"));
  b.Part("Cable gland", "Cable gland M20", 10,
         b.AddShape("gland", {{RUBBER, Cylinder(9.0f, 22.0f, SMALL_ROUND)}}, PLASTIC),
         vec3(0.0f, 95.0f, 45.0f), TO_Z, BoughtUdps("PA6", "Kabelverschraubung", "EN 62444"), true);
  const size_t foot =
      b.AddShape("foot", {{MOTOR_GREEN, Box(vec3(40.0f, 20.0f, 160.0f))}}, CAST_IRON_DENSITY);
  b.Part("Motor foot", "Motor foot", 11, foot, vec3(70.0f, -80.0f, 0.0f), vec3(0.0f),
         Udps("EN-GJL-200", "Motorfuß", "C"));
  b.Part("Motor foot", "Motor foot", 11, foot, vec3(-70.0f, -80.0f, 0.0f), vec3(0.0f),
         Udps("EN-GJL-200", "Motorfuß", "C"));
  const size_t footBolt = b.AddShape("bolt M10x40", {{DARK_STEEL, BoltMesh(10.0f, 40.0f)}});
  // y = -70 is the top of a foot (centre -80, height 20), where the heads rest; the shanks point
  // down through the foot.
  for (float x : {70.0f, -70.0f}) {
    for (float z : {60.0f, -60.0f}) {
      b.Part("Hexagon bolt M10x40", "Hexagon bolt M10 x 40, 8.8", 12, footBolt, vec3(x, -70.0f, z),
             vec3(0.0f), BoughtUdps("Steel 8.8, zinc plated", "Sechskantschraube", "ISO 4017"),
             true);
    }
  }
  const size_t shieldBolt = b.AddShape("bolt M6x30", {{DARK_STEEL, BoltMesh(6.0f, 30.0f)}});
  // Side 0 is the drive end. The heads rest on the outer faces of the shields at x = 122 and -122,
  // and the rotation changes with the side so that the shanks always point inwards. The circle of
  // radius 56 lies within the shield radius of 66.
  for (int side = 0; side < 2; ++side) {
    for (int i = 0; i < 4; ++i) {
      const float angle = glm::radians(45.0f + 90.0f * i);
      const vec3 position(side == 0 ? 122.0f : -122.0f, 56.0f * std::cos(angle),
                          56.0f * std::sin(angle));
      b.Part("Hexagon bolt M6x30", "Hexagon bolt M6 x 30, 8.8", 13, shieldBolt, position,
             side == 0 ? TO_X : TO_MINUS_X,
             BoughtUdps("Steel 8.8, zinc plated", "Sechskantschraube", "ISO 4017"), true);
    }
  }
  // The torus is turned so that the ring stands upright. Its centre at 18 less the radius of 14
  // and the thickness of 4 brings it down to y = 0, into the short collar.
  MeshData eye = At(Torus(14.0f, 4.0f, SMALL_ROUND, 8), vec3(0.0f, 18.0f, 0.0f), TO_Z);
  eye.Append(Cylinder(5.0f, 6.0f, SMALL_ROUND));
  b.Part("Eye bolt", "Lifting eye bolt M10", 14, b.AddShape("eye bolt", {{STEEL, eye}}),
         vec3(-70.0f, 69.0f, 0.0f), vec3(0.0f), BoughtUdps("C15E", "Ringschraube", "DIN 580"),
         true);
  // y = 14 is the surface of the shaft, so the key of height 7 lies half in it and half above it.
  // Along x it covers 140 to 180 and ends flush with the shaft.
  b.Part("Feather key", "Feather key 8 x 7 x 40", 15,
         b.AddShape("key", {{STEEL, Box(vec3(40.0f, 7.0f, 8.0f))}}), vec3(160.0f, 14.0f, 0.0f),
         vec3(0.0f), BoughtUdps("C45+C", "Passfeder", "DIN 6885"), true);
  b.Part("Name plate", "Name plate, engraved", 16,
         b.AddShape("plate", {{STEEL, Box(vec3(60.0f, 36.0f, 1.5f))}}), vec3(40.0f, 0.0f, 71.0f),
         vec3(0.0f), Udps("Stainless steel 1.4301", "Typenschild", "C"));
  return m;
}

// The output axis runs along Z through the origin. The gearbox fills z = 0 to 120, and the hollow
// shaft sticks out to z = -70, the side that faces the conveyor. The motor stands on the gearbox
// along +Y. BeltConveyor relies on the length and bore of the hollow shaft when it places this
// model.
DemoModel DriveStation() {
  DemoModel m;
  m.folder = "drive-station";
  m.rootName = "DriveStation";
  m.displayName = "GM-1 geared motor";
  m.description = "Geared motor GM-1, 1.5 kW, i = 20";
  m.orderNumber = "GM1-0000";
  m.userDefined = {{"Rated power", "1.5 kW"}, {"Ratio", "20:1"}};
  Builder b{m, "GM1", {}};
  b.Part("Gearbox housing", "Helical gearbox housing", 1,
         b.AddShape("gearbox", {{CAST_IRON, Box(vec3(160.0f, 160.0f, 120.0f))}}, CAST_IRON_DENSITY),
         vec3(0.0f, 0.0f, 60.0f), vec3(0.0f), Udps("EN-GJL-250", "Getriebegehäuse", "B"));
  b.Part("Gearbox cover", "Gearbox cover", 2,
         b.AddShape("cover", {{CAST_IRON, Box(vec3(150.0f, 150.0f, 10.0f))}}, CAST_IRON_DENSITY),
         vec3(0.0f, 0.0f, 125.0f), vec3(0.0f), Udps("EN-GJL-250", "Getriebedeckel", "B"));
  b.Part("Output shaft", "Hollow output shaft 30 mm", 3,
         b.AddShape("output", {{STEEL, Tube(22.0f, 15.0f, 70.0f, ROUND)}}),
         vec3(0.0f, 0.0f, -70.0f), TO_Z, Udps("42CrMo4", "Abtriebshohlwelle", "A"));
  b.Part("Motor housing", "Motor housing 1.5 kW", 4,
         b.AddShape("motor", {{MOTOR_GREEN, Cylinder(60.0f, 220.0f, ROUND)}}, CAST_IRON_DENSITY),
         vec3(0.0f, 80.0f, 60.0f), vec3(0.0f), Udps("EN AC-44300", "Motorgehäuse", "B"));
  b.Part("Fan cover", "Fan cover, transparent", 5,
         b.AddShape("fan cover", {{CLEAR_COVER, Cone(58.0f, 40.0f, 50.0f, ROUND)}}, PLASTIC),
         vec3(0.0f, 300.0f, 60.0f), vec3(0.0f), Udps("Polycarbonate", "Lüfterhaube", "B"));
  // Each blade box runs right through the hub and shows at both sides, so five boxes turned by 72
  // degrees give ten blade ends.
  MeshData fan = Cylinder(12.0f, 16.0f, SMALL_ROUND);
  for (int i = 0; i < 5; ++i) {
    fan.Append(
        At(Box(vec3(4.0f, 14.0f, 40.0f)), vec3(0.0f, 8.0f, 0.0f), vec3(0.0f, 72.0f * i, 0.0f)));
  }
  b.Part("Fan", "Cooling fan", 6, b.AddShape("fan", {{RUBBER, fan}}, PLASTIC),
         vec3(0.0f, 310.0f, 60.0f), vec3(0.0f), Udps("PA6 GF30", "Lüfterrad", "A"));
  b.Part("Terminal box", "Terminal box with brake rectifier", 7,
         b.AddShape("terminal", {{MOTOR_GREEN, Box(vec3(70.0f, 60.0f, 70.0f))}}, ALUMINIUM),
         vec3(0.0f, 180.0f, 150.0f), vec3(0.0f), Udps("EN AC-44300", "Klemmenkasten", "B"));
  // Two colours need two meshes, but as one shape they move as one part. The buffer is placed
  // relative to the centre of the arm: y = -140 is 10 mm beyond the end at -130, and its length of
  // 20 shows on both sides of the 12 mm plate.
  b.Part("Torque arm", "Torque arm with rubber buffer", 8,
         b.AddShape("torque arm", {{STEEL, Box(vec3(30.0f, 260.0f, 12.0f))},
                                   {RUBBER, At(Cylinder(14.0f, 20.0f, SMALL_ROUND),
                                               vec3(0.0f, -140.0f, -10.0f), TO_Z)}}),
         vec3(60.0f, -120.0f, -6.0f), vec3(0.0f), Udps("S355", "Drehmomentstütze", "B"));
  b.Part(
      "Oil sight glass", "Oil sight glass G3/4", 9,
      b.AddShape("sight glass",
                 {{BRASS, Cylinder(16.0f, 6.0f, SMALL_ROUND)},
                  {SIGHT_GLASS, At(Cylinder(11.0f, 3.0f, SMALL_ROUND), vec3(0.0f, 6.0f, 0.0f))}}),
      vec3(80.0f, -30.0f, 60.0f), TO_X, BoughtUdps("Brass / glass", "Ölschauglas", "DIN 11851"),
      true);
  b.Part("Breather plug", "Breather plug M16", 10,
         b.AddShape("breather", {{RUBBER, Cone(10.0f, 5.0f, 16.0f, SMALL_ROUND)}}, PLASTIC),
         vec3(-40.0f, 80.0f, 100.0f), vec3(0.0f),
         BoughtUdps("PA6", "Entlüftungsschraube", "DIN 908"), true);
  const size_t bolt = b.AddShape("bolt", {{DARK_STEEL, BoltMesh(8.0f, 25.0f)}});
  // i % 3 picks the column and i < 3 the row: i = 4 gives x = 0 and y = -62. z = 130 is the outer
  // face of the cover, whose centre is at 125 with a thickness of 10.
  for (int i = 0; i < 6; ++i) {
    const float x = -60.0f + 60.0f * (i % 3);
    const float y = i < 3 ? 62.0f : -62.0f;
    b.Part("Hexagon bolt M8x25", "Hexagon bolt M8 x 25, 8.8", 11, bolt, vec3(x, y, 130.0f), TO_Z,
           BoughtUdps("Steel 8.8, zinc plated", "Sechskantschraube", "ISO 4017"), true);
  }
  return m;
}

}  // namespace

// Flattens a model into one shape with one mesh per colour, each part moved to its place. The 29
// parts of the drive motor come down to 6 meshes. An assembly inside sub needs no recursion,
// because its element already has a flattened shape. A model without elements gives a shape
// without meshes.
Shape AssemblyShape(const DemoModel& sub) {
  std::vector<vec4> order;
  std::map<std::tuple<float, float, float, float>, MeshData> byColour;
  for (const Element& e : sub.elements) {
    const glm::mat4 placement = Place(e.position, e.rotation);
    for (const ShapeMesh& m : sub.shapes[e.shape].meshes) {
      // Colours are compared exactly, alpha included, so transparent parts never merge with opaque
      // ones. Exact comparison works here because the parts take their colours from the shared
      // constants; two values that differ in the last digit would give two meshes.
      auto key = std::make_tuple(m.colour.r, m.colour.g, m.colour.b, m.colour.a);
      // Has to be asked before the append below, since operator[] creates the entry and every
      // colour would then count as known.
      if (!byColour.count(key)) {
        order.push_back(m.colour);
      }
      byColour[key].Append(m.mesh.Transformed(placement));
    }
  }
  Shape shape;
  // The map sorts by colour value, so the separate list restores the order in which colours first
  // appear. The drive motor therefore starts with the green of its housing.
  for (const vec4& c : order) {
    shape.meshes.push_back({c, byColour[std::make_tuple(c.r, c.g, c.b, c.a)]});
  }
  return shape;
}

// Heights build on each other: dampers y = -15 to 0, base plate 0 to 20, pump foot 20 to 60,
// housing 60 to 240. Motor, coupling, drive shaft and drive gear share the axis y = 110, z = 0.
// Changing a thickness means moving all that stands on it, as the positions are plain numbers.
DemoModel GearPump() {
  DemoModel m;
  m.folder = "gear-pump";
  m.rootName = "GearPump";
  m.displayName = "GP-200 gear pump";
  m.description = "Gear pump GP-200 with drive motor";
  m.orderNumber = "GP200-0000";
  m.catalogueFolder = "Pumps";
  m.userDefined = {{"Flow rate", "200 l/min"},
                   {"Max. pressure", "16 bar"},
                   {"German name", "Zahnradpumpe mit Antriebsmotor"}};
  Builder b{m, "GP200", {}};

  b.Part("Base plate", "Welded base plate", 1,
         b.AddShape("base", {{DARK_STEEL, Box(vec3(640.0f, 20.0f, 320.0f))}}),
         vec3(20.0f, 10.0f, 0.0f), vec3(0.0f), Udps("S235JR, painted", "Grundplatte", "C"));
  const size_t damper =
      b.AddShape("damper", {{RUBBER, Cylinder(25.0f, 15.0f, SMALL_ROUND)}}, PLASTIC);
  for (float x : {-260.0f, 300.0f}) {
    for (float z : {-130.0f, 130.0f}) {
      b.Part("Vibration damper", "Rubber vibration damper 50 x 15", 2, damper, vec3(x, -15.0f, z),
             vec3(0.0f), BoughtUdps("NR 55 Shore A", "Schwingungsdämpfer", "—"), true);
    }
  }
  // The motor feet end 90 below its axis, so y = 110 sets them on the plate at 20. Its shaft ends
  // at x = -150 + 180 = 30, which is 10 mm into the coupling half starting at 20.
  b.Assembly(DriveMotor(), vec3(-150.0f, 110.0f, 0.0f), vec3(0.0f),
             {{"German name", "Antriebsmotor"}, {"Spare part class", "A"}});
  // The coupling parts follow each other along x without gaps: first half 20 to 50, spider 50 to
  // 56, second half 56 to 86. Both halves point to +X, so each position is the end nearer to the
  // motor.
  const size_t couplingHalf = b.AddShape("coupling", {{STEEL, Cylinder(35.0f, 30.0f, ROUND)}});
  b.Part("Coupling half", "Jaw coupling hub, motor side", 3, couplingHalf,
         vec3(20.0f, 110.0f, 0.0f), TO_X, Udps("EN-GJL-250", "Kupplungsnabe", "B"));
  b.Part("Coupling spider", "Elastomer spider 92 Shore A", 4,
         b.AddShape("spider", {{SIGNAL_RED, Cylinder(30.0f, 6.0f, ROUND)}}, PLASTIC),
         vec3(50.0f, 110.0f, 0.0f), TO_X, Udps("PUR 92 Shore A", "Zahnkranz", "A"), true);
  b.Part("Coupling half", "Jaw coupling hub, pump side", 3, couplingHalf, vec3(56.0f, 110.0f, 0.0f),
         TO_X, Udps("EN-GJL-250", "Kupplungsnabe", "B"));
  b.Part("Coupling guard", "Coupling guard, transparent", 5,
         b.AddShape("guard", {{CLEAR_GUARD, Tube(55.0f, 51.0f, 90.0f, ROUND)}}, PLASTIC),
         vec3(-5.0f, 110.0f, 0.0f), TO_X, Udps("Polycarbonate", "Kupplungsschutz", "C"));
  b.Part(
      "Pump foot", "Pump foot", 6,
      b.AddShape("pump foot", {{CAST_IRON, Box(vec3(160.0f, 40.0f, 200.0f))}}, CAST_IRON_DENSITY),
      vec3(170.0f, 40.0f, 0.0f), vec3(0.0f), Udps("EN-GJL-250", "Pumpenfuß", "C"));
  const size_t footBolt = b.AddShape("bolt M12x50", {{DARK_STEEL, BoltMesh(12.0f, 50.0f)}});
  const size_t washer = b.AddShape("washer", {{STEEL, Tube(12.0f, 6.5f, 2.5f, SMALL_ROUND)}});
  // The washer lies on the pump foot at y = 60 and is 2.5 thick, so the bolt head starts at 62.5.
  // The two values have to change together.
  for (float x : {110.0f, 230.0f}) {
    for (float z : {-85.0f, 85.0f}) {
      b.Part("Hexagon bolt M12x50", "Hexagon bolt M12 x 50, 8.8", 7, footBolt, vec3(x, 62.5f, z),
             vec3(0.0f), BoughtUdps("Steel 8.8, zinc plated", "Sechskantschraube", "ISO 4017"),
             true);
      b.Part("Washer 13", "Washer 13 mm", 8, washer, vec3(x, 60.0f, z), vec3(0.0f),
             BoughtUdps("Steel, zinc plated", "Unterlegscheibe", "ISO 7089"), true);
    }
  }
  // Four walls form a box that is open along X, so the gears show through the transparent front
  // cover. The side walls are 140 high and fit exactly between the upper and lower ones, whose
  // inner faces are at y = 70 and -70. The covers close the ends at x = 110 and 230.
  MeshData housing = At(Box(vec3(120.0f, 20.0f, 140.0f)), vec3(0.0f, -80.0f, 0.0f));
  housing.Append(At(Box(vec3(120.0f, 20.0f, 140.0f)), vec3(0.0f, 80.0f, 0.0f)));
  housing.Append(At(Box(vec3(120.0f, 140.0f, 20.0f)), vec3(0.0f, 0.0f, 60.0f)));
  housing.Append(At(Box(vec3(120.0f, 140.0f, 20.0f)), vec3(0.0f, 0.0f, -60.0f)));
  b.Part("Pump housing", "Pump housing, cast", 9,
         b.AddShape("pump housing", {{CAST_IRON, housing}}, CAST_IRON_DENSITY),
         vec3(170.0f, 150.0f, 0.0f), vec3(0.0f), Udps("EN-GJL-250", "Pumpengehäuse", "B"));
  b.Part("Front cover", "Front cover, transparent inspection cover", 10,
         b.AddShape("front cover", {{CLEAR_COVER, Box(vec3(20.0f, 180.0f, 140.0f))}}, PLASTIC),
         vec3(240.0f, 150.0f, 0.0f), vec3(0.0f), Udps("PMMA", "Schaudeckel", "B"));
  b.Part(
      "Rear cover", "Rear cover with shaft passage", 11,
      b.AddShape("rear cover", {{CAST_IRON, Box(vec3(20.0f, 180.0f, 140.0f))}}, CAST_IRON_DENSITY),
      vec3(100.0f, 150.0f, 0.0f), vec3(0.0f), Udps("EN-GJL-250", "Lagerdeckel", "B"));
  const size_t oRing = b.AddShape("o-ring", {{RUBBER, Torus(62.0f, 2.5f, ROUND, 8)}}, PLASTIC);
  b.Part("O-ring 124x5", "O-ring 124 x 5, NBR", 12, oRing, vec3(229.0f, 150.0f, 0.0f), TO_X,
         BoughtUdps("NBR 70", "O-Ring", "ISO 3601"), true);
  b.Part("O-ring 124x5", "O-ring 124 x 5, NBR", 12, oRing, vec3(111.0f, 150.0f, 0.0f), TO_X,
         BoughtUdps("NBR 70", "O-Ring", "ISO 3601"), true);
  // Both gears use this shape. The tips reach radius 40 and the root is 32, so the axis distance
  // 182 - 110 = 72 lets a tip just touch the root of the other gear. It also equals z * m = 12 * 6
  // from the description.
  const size_t gear = b.AddShape("gear", {{BRASS, GearMesh(32.0f, 40.0f, 12, 9.0f)}});
  b.Part("Drive gear", "Drive gear z = 12, m = 6", 13, gear, vec3(150.0f, 110.0f, 0.0f), TO_X,
         Udps("16MnCr5, case hardened", "Antriebszahnrad", "A"));
  // Twelve teeth are 30 degrees apart; the extra 15 about Y are half of that, so that the teeth of
  // this gear meet the gaps of the drive gear and not its teeth.
  b.Part("Driven gear", "Driven gear z = 12, m = 6", 13, gear, vec3(150.0f, 182.0f, 0.0f),
         vec3(0.0f, 15.0f, -90.0f), Udps("16MnCr5, case hardened", "Abtriebszahnrad", "A"));
  b.Part("Drive shaft", "Drive shaft 24 mm", 14,
         b.AddShape("drive shaft", {{STEEL, Cylinder(12.0f, 190.0f, SMALL_ROUND)}}),
         vec3(60.0f, 110.0f, 0.0f), TO_X, Udps("42CrMo4", "Antriebswelle", "A"));
  b.Part("Idler shaft", "Idler shaft 24 mm", 15,
         b.AddShape("idler shaft", {{STEEL, Cylinder(12.0f, 140.0f, SMALL_ROUND)}}),
         vec3(100.0f, 182.0f, 0.0f), TO_X, Udps("42CrMo4", "Lagerwelle", "A"));
  b.Part("Shaft seal", "Radial shaft seal 24 x 40 x 7", 16,
         b.AddShape("shaft seal", {{RUBBER, Torus(16.0f, 4.0f, ROUND, 8)}}, PLASTIC),
         vec3(88.0f, 110.0f, 0.0f), TO_X, BoughtUdps("FKM", "Radialwellendichtring", "DIN 3760"),
         true);
  const size_t coverBolt = b.AddShape("bolt M8x30", {{DARK_STEEL, BoltMesh(8.0f, 30.0f)}});
  // Side 0 is the front cover with its outer face at x = 250, side 1 the rear cover at 90. Three
  // heights and two depths give 12 bolts in all, with their heads outside.
  for (int side = 0; side < 2; ++side) {
    for (float y : {75.0f, 150.0f, 225.0f}) {
      for (float z : {-55.0f, 55.0f}) {
        b.Part("Hexagon bolt M8x30", "Hexagon bolt M8 x 30, 8.8", 17, coverBolt,
               vec3(side == 0 ? 250.0f : 90.0f, y, z), side == 0 ? TO_X : TO_MINUS_X,
               BoughtUdps("Steel 8.8, zinc plated", "Sechskantschraube", "ISO 4017"), true);
      }
    }
  }
  // Each port starts at the housing wall, z = 70 or -70, and is 40 long, so the flange follows at
  // 110 and the flange bolts at 122 after its thickness of 12. Suction goes to -Z at the height of
  // the lower gear, pressure to +Z at that of the upper one.
  const size_t port =
      b.AddShape("port", {{CAST_IRON, Tube(30.0f, 20.0f, 40.0f, ROUND)}}, CAST_IRON_DENSITY);
  b.Part("Suction port", "Suction port DN 40", 18, port, vec3(170.0f, 110.0f, -70.0f), TO_MINUS_Z,
         Udps("EN-GJL-250", "Sauganschluss", "C"));
  b.Part("Pressure port", "Pressure port DN 40", 18, port, vec3(170.0f, 182.0f, 70.0f), TO_Z,
         Udps("EN-GJL-250", "Druckanschluss", "C"));
  const size_t flange = b.AddShape("flange", {{STEEL, Tube(55.0f, 20.0f, 12.0f, ROUND)}});
  b.Part("Flange DN 40", "Weld-neck flange DN 40 PN 16", 19, flange, vec3(170.0f, 110.0f, -110.0f),
         TO_MINUS_Z, BoughtUdps("P250GH", "Vorschweißflansch", "EN 1092-1"), true);
  b.Part("Flange DN 40", "Weld-neck flange DN 40 PN 16", 19, flange, vec3(170.0f, 182.0f, 110.0f),
         TO_Z, BoughtUdps("P250GH", "Vorschweißflansch", "EN 1092-1"), true);
  const size_t flangeBolt = b.AddShape("bolt M16x60", {{DARK_STEEL, BoltMesh(14.0f, 28.0f)}});
  for (int side = 0; side < 2; ++side) {
    const float y = side == 0 ? 110.0f : 182.0f;
    // The bolts sit at 45 degrees to the axes on a circle of radius 40. With a head radius of 14 *
    // 0.9 = 12.6 they cover 27.4 to 52.6, which lies on the flange between its bore of 20 and its
    // rim of 55.
    for (int i = 0; i < 4; ++i) {
      const float angle = glm::radians(45.0f + 90.0f * i);
      b.Part("Hexagon bolt M16x60", "Hexagon bolt M16 x 60, 8.8", 20, flangeBolt,
             vec3(170.0f + 40.0f * std::cos(angle), y + 40.0f * std::sin(angle),
                  side == 0 ? -122.0f : 122.0f),
             side == 0 ? TO_MINUS_Z : TO_Z,
             BoughtUdps("Steel 8.8, zinc plated", "Sechskantschraube", "ISO 4017"), true);
    }
  }
  MeshData valve = Cylinder(22.0f, 60.0f, ROUND);
  valve.Append(At(Cone(22.0f, 8.0f, 30.0f, ROUND), vec3(0.0f, 60.0f, 0.0f)));
  b.Part("Relief valve", "Pressure relief valve 16 bar", 21,
         b.AddShape("valve", {{SIGNAL_RED, valve},
                              {STEEL, At(Torus(20.0f, 3.0f, ROUND, 8), vec3(0.0f, 95.0f, 0.0f))}}),
         vec3(200.0f, 240.0f, 0.0f), vec3(0.0f),
         {{"Material", "Brass / steel"},
          {"German name", "Überdruckventil"},
          {"Spare part class", "A"},
          {"Opening pressure", "16 bar"}},
         true);
  // The origin is the foot of the stem, so the gauge can be set straight on the housing top at y =
  // 240. The dial is centred 60 above it and fills z = -10 to 10; the glass begins at 10, in front
  // of the body, and the ring at 11 frames it.
  MeshData gaugeBody = At(Cylinder(40.0f, 20.0f, ROUND), vec3(0.0f, 60.0f, -10.0f), TO_Z);
  gaugeBody.Append(Cylinder(5.0f, 30.0f, SMALL_ROUND));
  b.Part(
      "Pressure gauge", "Pressure gauge 0-25 bar, glycerine filled", 22,
      b.AddShape("gauge",
                 {{RUBBER, gaugeBody},
                  {SIGHT_GLASS, At(Cylinder(36.0f, 2.0f, ROUND), vec3(0.0f, 60.0f, 10.0f), TO_Z)},
                  {STEEL, At(Torus(38.0f, 3.0f, ROUND, 8), vec3(0.0f, 60.0f, 11.0f), TO_Z)}},
                 PLASTIC),
      vec3(130.0f, 240.0f, 0.0f), vec3(0.0f),
      {{"Material", "Stainless steel / glass"},
       {"German name", "Manometer"},
       {"Spare part class", "A"},
       {"Range", "0–25 bar"}},
      true);
  b.Part("Name plate", "Name plate GP-200", 23,
         b.AddShape("plate", {{STEEL, Box(vec3(80.0f, 40.0f, 1.5f))}}), vec3(170.0f, 200.0f, 71.0f),
         vec3(0.0f), Udps("Stainless steel 1.4301", "Typenschild", "C"));

  // -1 is no element index and marks the drawing of the whole machine, which comes first. The
  // others hold the index of their element.
  m.drawings = {{-1}};
  for (size_t i = 0; i < m.elements.size(); ++i) {
    const std::string& d = m.elements[i].description;
    // The search uses the description, since displayName carries a running number. "Drive gear"
    // matches neither "Driven gear" nor "Drive shaft", and "Pressure relief" leaves out the port
    // and the gauge. This gives -1, 24 and 53; rewording one of these descriptions would silently
    // drop its drawing.
    if (d.starts_with("Drive gear") || d.starts_with("Pressure relief")) {
      m.drawings.push_back({static_cast<int>(i)});
    }
  }
  return m;
}

// The belt runs along X, with y = 0 at the floor and the machine centred on x = 0 and z = 0. The
// drums at x = -1250 and 1250 share the axis height of 740, and the heights of rollers and belt
// follow from it.
DemoModel BeltConveyor() {
  DemoModel m;
  m.folder = "belt-conveyor";
  m.rootName = "BeltConveyor";
  m.displayName = "BC-500 belt conveyor";
  m.description = "Belt conveyor BC-500, 2.5 m";
  m.orderNumber = "BC500-0000";
  m.catalogueFolder = "Material handling/Conveyors";
  m.userDefined = {
      {"Belt width", "500 mm"}, {"Belt speed", "0.8 m/s"}, {"German name", "Gurtförderer"}};
  Builder b{m, "BC500", {}};
  // Part takes the properties by value and moves from its own copy, so this list stays intact and
  // can serve several parts.
  const auto profileUdps = Udps("S235JR, galvanised", "Seitenprofil", "C");

  const size_t frame = b.AddShape("frame", {{STEEL, Box(vec3(2400.0f, 160.0f, 8.0f))}});
  b.Part("Side frame", "Side frame, left", 1, frame, vec3(0.0f, 720.0f, -290.0f), vec3(0.0f),
         profileUdps);
  b.Part("Side frame", "Side frame, right", 1, frame, vec3(0.0f, 720.0f, 290.0f), vec3(0.0f),
         profileUdps);
  // 572 is the clear width between the frames: they are centred at z = 290 and -290 and 8 thick,
  // so their inner faces are at 286 and -286.
  const size_t cross = b.AddShape("cross", {{STEEL, Box(vec3(60.0f, 40.0f, 572.0f))}});
  for (int i = 0; i < 5; ++i) {
    b.Part("Cross member", "Cross member 60 x 40", 2, cross,
           vec3(-1100.0f + 550.0f * i, 700.0f, 0.0f), vec3(0.0f),
           Udps("S235JR, galvanised", "Quertraverse", "C"));
  }
  const size_t leg = b.AddShape("leg", {{DARK_STEEL, Box(vec3(60.0f, 620.0f, 60.0f))}});
  const size_t footPlate = b.AddShape("foot", {{DARK_STEEL, Box(vec3(120.0f, 20.0f, 120.0f))}});
  for (float x : {-1000.0f, 1000.0f}) {
    for (float z : {-320.0f, 320.0f}) {
      b.Part("Leg", "Support leg 60 x 60", 3, leg, vec3(x, 330.0f, z), vec3(0.0f),
             Udps("S235JR, painted", "Stütze", "C"));
      b.Part("Foot plate", "Levelling foot plate", 4, footPlate, vec3(x, 10.0f, z), vec3(0.0f),
             Udps("S235JR, painted", "Fußplatte", "C"));
    }
  }
  const size_t brace = b.AddShape("brace", {{DARK_STEEL, Box(vec3(2000.0f, 30.0f, 8.0f))}});
  for (float z : {-320.0f, 320.0f}) {
    b.Part("Leg brace", "Longitudinal leg brace", 5, brace, vec3(0.0f, 250.0f, z), vec3(0.0f),
           Udps("S235JR, painted", "Längsstrebe", "C"));
  }
  // Roller and axle are centred on z = 0 by starting at minus half their length. The axle of 580
  // stands out 20 mm on each side of the tube, so that it reaches into the side frames. Being of
  // another colour, it is a mesh of its own.
  MeshData roller = At(Cylinder(40.0f, 540.0f, 24), vec3(0.0f, 0.0f, -270.0f), TO_Z);
  MeshData axle = At(Cylinder(10.0f, 580.0f, 12), vec3(0.0f, 0.0f, -290.0f), TO_Z);
  const size_t carrying = b.AddShape("roller", {{STEEL, roller}, {DARK_STEEL, axle}});
  // Seventeen rollers 125 mm apart run from x = -1000 to 1000. Their top is at 760 + 40 = 800, the
  // underside of the upper belt run.
  for (int i = 0; i < 17; ++i) {
    b.Part("Carrying roller", "Carrying roller 80 x 540", 6, carrying,
           vec3(-1000.0f + 125.0f * i, 760.0f, 0.0f), vec3(0.0f),
           {{"Material", "Steel tube, galvanised"},
            {"German name", "Tragrolle"},
            {"Spare part class", "A"},
            {"Bearing", "6204-2RS"}},
           true);
  }
  MeshData returnRoller = At(Cylinder(30.0f, 540.0f, 24), vec3(0.0f, 0.0f, -270.0f), TO_Z);
  // Here the axle joins the roller mesh, so both have one colour. The mesh is still complete,
  // because the list passed for the carrying roller took a copy.
  returnRoller.Append(axle);
  const size_t back = b.AddShape("return roller", {{STEEL, returnRoller}});
  for (int i = 0; i < 5; ++i) {
    b.Part("Return roller", "Return roller 60 x 540", 7, back,
           vec3(-900.0f + 450.0f * i, 644.0f, 0.0f), vec3(0.0f),
           {{"Material", "Steel tube, galvanised"},
            {"German name", "Rücklaufrolle"},
            {"Spare part class", "A"},
            {"Bearing", "6203-2RS"}},
           true);
  }
  // Used for both drums. The lagging is a second, slightly larger cylinder around it, so the steel
  // shows only at the ends, where the drum is 30 mm longer on each side.
  MeshData drum = At(Cylinder(60.0f, 580.0f, ROUND), vec3(0.0f, 0.0f, -290.0f), TO_Z);
  MeshData lagging = At(Cylinder(64.0f, 520.0f, ROUND), vec3(0.0f, 0.0f, -260.0f), TO_Z);
  b.Part("Drive drum", "Drive drum 128 x 580, rubber lagged", 8,
         b.AddShape("drive drum", {{STEEL, drum}, {RUBBER, lagging}}), vec3(1250.0f, 740.0f, 0.0f),
         vec3(0.0f), Udps("S235JR / NR lagging", "Antriebstrommel", "B"));
  b.Part("Tail drum", "Tail drum 120 x 580", 9, b.AddShape("tail drum", {{STEEL, drum}}),
         vec3(-1250.0f, 740.0f, 0.0f), vec3(0.0f), Udps("S235JR", "Umlenktrommel", "B"));
  const size_t drumShaft = b.AddShape(
      "drum shaft",
      {{STEEL, At(Cylinder(14.0f, 760.0f, SMALL_ROUND), vec3(0.0f, 0.0f, -380.0f), TO_Z)}});
  b.Part("Drum shaft", "Drum shaft 28 mm", 10, drumShaft, vec3(1250.0f, 740.0f, 0.0f), vec3(0.0f),
         Udps("C45", "Trommelwelle", "A"));
  b.Part("Drum shaft", "Drum shaft 28 mm", 10, drumShaft, vec3(-1250.0f, 740.0f, 0.0f), vec3(0.0f),
         Udps("C45", "Trommelwelle", "A"));
  // The belt is modelled in machine coordinates, which is why the part sits at the origin. The
  // runs fill y = 800 to 806 and 674 to 680, touching the drums (740 with radius 60) outside and
  // the return rollers at 644 + 30 = 674. The bends around the drums are not meshed. The stated
  // 5.4 m is plain text that agrees with 2 * 2500 + pi * 120 = 5377 mm.
  MeshData belt = At(Box(vec3(2500.0f, 6.0f, 500.0f)), vec3(0.0f, 803.0f, 0.0f));
  belt.Append(At(Box(vec3(2500.0f, 6.0f, 500.0f)), vec3(0.0f, 677.0f, 0.0f)));
  b.Part("Conveyor belt", "Conveyor belt EP 400/3, endless", 11,
         b.AddShape("belt", {{BELT, belt}}, PLASTIC), vec3(0.0f), vec3(0.0f),
         {{"Material", "EP fabric, PVC cover"},
          {"German name", "Fördergurt"},
          {"Spare part class", "A"},
          {"Length", "5.4 m"}},
         true);
  // The tube gives the block its round bearing seat; its bore of 14 is the radius of the drum
  // shaft. It is centred along z like the box, which has the same depth of 50.
  MeshData block = Box(vec3(80.0f, 60.0f, 50.0f));
  block.Append(At(Tube(32.0f, 14.0f, 50.0f, ROUND), vec3(0.0f, 0.0f, -25.0f), TO_Z));
  const size_t pillow = b.AddShape("pillow", {{CAST_IRON, block}}, CAST_IRON_DENSITY);
  for (float x : {-1250.0f, 1250.0f}) {
    for (float z : {-330.0f, 330.0f}) {
      b.Part("Pillow block", "Pillow block bearing UCP 206", 12, pillow, vec3(x, 740.0f, z),
             vec3(0.0f), BoughtUdps("EN-GJL-200", "Stehlager", "ISO 3228"), true);
    }
  }
  // At z = 415 the hollow output shaft covers 345 to 415. The drum shaft ends at z = 380, so it
  // reaches 35 mm into it, with a radius of 14 in a bore of 15.
  b.Assembly(DriveStation(), vec3(1250.0f, 740.0f, 415.0f), vec3(0.0f),
             {{"German name", "Getriebemotor"}, {"Spare part class", "A"}});
  const size_t guard =
      b.AddShape("side guard", {{CLEAR_GUARD, Box(vec3(2200.0f, 60.0f, 4.0f))}}, PLASTIC);
  b.Part("Side guide", "Side guide, transparent", 13, guard, vec3(0.0f, 830.0f, -300.0f),
         vec3(0.0f), Udps("Polycarbonate", "Seitenführung", "B"));
  b.Part("Side guide", "Side guide, transparent", 13, guard, vec3(0.0f, 830.0f, 300.0f), vec3(0.0f),
         Udps("Polycarbonate", "Seitenführung", "B"));
  const size_t bolt = b.AddShape("bolt M10x25", {{DARK_STEEL, BoltMesh(10.0f, 25.0f)}});
  // Shared by the three groups of bolts below, 10 for the cross members, 8 for the legs and 8 for
  // the pillow blocks. All 26 have number 14 and the same shape.
  const auto boltUdps = BoughtUdps("Steel 8.8, zinc plated", "Sechskantschraube", "ISO 4017");
  // Uses the same x steps as the cross members, so a bolt sits at each of their ends. z = 294 and
  // -294 are the outer faces of the side frames; a change to the spacing has to be made in both
  // loops.
  for (int i = 0; i < 5; ++i) {
    for (int side = 0; side < 2; ++side) {
      b.Part("Hexagon bolt M10x25", "Hexagon bolt M10 x 25, 8.8", 14, bolt,
             vec3(-1100.0f + 550.0f * i, 700.0f, side == 0 ? 294.0f : -294.0f),
             side == 0 ? TO_Z : TO_MINUS_Z, boltUdps, true);
    }
  }
  for (float x : {-1000.0f, 1000.0f}) {
    for (int side = 0; side < 2; ++side) {
      for (float y : {680.0f, 760.0f}) {
        b.Part("Hexagon bolt M10x25", "Hexagon bolt M10 x 25, 8.8", 14, bolt,
               vec3(x, y, side == 0 ? 294.0f : -294.0f), side == 0 ? TO_Z : TO_MINUS_Z, boltUdps,
               true);
      }
    }
  }
  // y = 770 is the top of a pillow block (740 plus half of 60). The bolts keep 30 mm from the
  // shaft axis to both sides, within the half width of 40.
  for (float x : {-1250.0f, 1250.0f}) {
    for (float z : {-330.0f, 330.0f}) {
      for (float dx : {-30.0f, 30.0f}) {
        b.Part("Hexagon bolt M10x25", "Hexagon bolt M10 x 25, 8.8", 14, bolt,
               vec3(x + dx, 770.0f, z), vec3(0.0f), boltUdps, true);
      }
    }
  }
  MeshData stop = Box(vec3(60.0f, 60.0f, 50.0f));
  b.Part(
      "Emergency stop", "Emergency stop push button", 15,
      b.AddShape("stop",
                 {{ROBOT_YELLOW, stop},
                  {SIGNAL_RED, At(Cylinder(20.0f, 20.0f, ROUND), vec3(0.0f, 0.0f, 25.0f), TO_Z)}},
                 PLASTIC),
      vec3(1100.0f, 720.0f, 325.0f), vec3(0.0f),
      {{"Material", "PA6"},
       {"German name", "Not-Halt-Taster"},
       {"Spare part class", "A"},
       {"Standard", "EN ISO 13850"}},
      true);
  // The turn to -X is built into the mesh, so the parts need no rotation. They start at x = -1290,
  // the outer face of the tail pillow blocks, and extend away from the machine.
  const size_t tension = b.AddShape(
      "tension screw", {{STEEL, At(Cylinder(8.0f, 200.0f, SMALL_ROUND), vec3(0.0f), TO_MINUS_X)}});
  for (float z : {-330.0f, 330.0f}) {
    b.Part("Tensioning screw", "Belt tensioning screw M16 x 200", 16, tension,
           vec3(-1290.0f, 740.0f, z), vec3(0.0f), Udps("Steel 8.8", "Spannschraube", "B"));
  }
  b.Part("Belt scraper", "Belt scraper, polyurethane blade", 17,
         b.AddShape("scraper", {{SIGNAL_RED, Box(vec3(10.0f, 60.0f, 500.0f))}}, PLASTIC),
         vec3(1330.0f, 690.0f, 0.0f), vec3(0.0f, 0.0f, 30.0f),
         Udps("PU 85 Shore A", "Gurtabstreifer", "A"), true);

  for (size_t i = 0; i < m.elements.size(); ++i) {
    // Only the first of the 17 rollers gets a drawing, and the empty list is what tells that none
    // has been taken yet. It is the element with index 17, after frames, cross members, legs, foot
    // plates and braces.
    if (m.elements[i].description.starts_with("Carrying roller") && m.drawings.empty()) {
      m.drawings.push_back({static_cast<int>(i)});
    }
  }
  // The drawing of the whole machine is put in front only now. Added before the loop, it would
  // make the list non-empty and no roller would be picked.
  m.drawings.insert(m.drawings.begin(), Drawing{-1});
  return m;
}

// The base stands on y = 0 and rises along Y to the turntable top at 290. From there the arm lies
// in the plane z = 0, and its parts are placed from three joint points and two directions, so a
// new pose needs only new angles.
DemoModel RobotArm() {
  DemoModel m;
  m.folder = "robot-arm";
  m.rootName = "RobotArm";
  m.displayName = "RA-6 six-axis robot";
  m.description = "Six-axis robot arm RA-6, 10 kg payload";
  m.orderNumber = "RA6-0000";
  m.catalogueFolder = "Material handling/Robots";
  m.version = 3;
  m.userDefined = {{"Payload", "10 kg"}, {"Reach", "1300 mm"}, {"German name", "Sechsachsroboter"}};
  Builder b{m, "RA6", {}};
  const auto castUdps = Udps("EN AC-42100", "Gussgehäuse", "B");

  b.Part("Base plate", "Base plate 360 mm", 1,
         b.AddShape("base", {{DARK_STEEL, Cylinder(180.0f, 30.0f, ROUND)}}), vec3(0.0f), vec3(0.0f),
         Udps("S355J2", "Grundplatte", "C"));
  const size_t anchor = b.AddShape("bolt M16x40", {{DARK_STEEL, BoltMesh(16.0f, 40.0f)}});
  for (int i = 0; i < 8; ++i) {
    // The half step of 22.5 degrees keeps the bolts off the axes. On the circle of 155 a head of
    // radius 16 * 0.9 = 14.4 covers 140.6 to 169.4, just clear of the housing radius of 140 and
    // within the plate of 180.
    const float a = glm::radians(22.5f + 45.0f * i);
    b.Part("Hexagon bolt M16x40", "Hexagon bolt M16 x 40, 10.9", 2, anchor,
           vec3(155.0f * std::cos(a), 30.0f, 155.0f * std::sin(a)), vec3(0.0f),
           BoughtUdps("Steel 10.9", "Sechskantschraube", "ISO 4017"), true);
  }
  b.Part("Base housing", "Base housing axis 1", 3,
         b.AddShape("base housing", {{ROBOT_YELLOW, Cylinder(140.0f, 200.0f, ROUND)}}, ALUMINIUM),
         vec3(0.0f, 30.0f, 0.0f), vec3(0.0f), castUdps);
  // The large thin rings get twice the segments, as corners would show more at this radius.
  b.Part("Status light ring", "LED status light ring", 4,
         b.AddShape("led", {{LED_GREEN, Torus(142.0f, 5.0f, ROUND * 2, 8)}}, PLASTIC),
         vec3(0.0f, 225.0f, 0.0f), vec3(0.0f),
         {{"Material", "PMMA"}, {"German name", "LED-Leuchtring"}, {"Spare part class", "B"}},
         true);
  MeshData turntable = Cylinder(130.0f, 60.0f, ROUND);
  b.Part("Turntable", "Turntable axis 1", 5,
         b.AddShape("turntable",
                    {{ROBOT_YELLOW, turntable},
                     {RUBBER, At(Torus(131.0f, 5.0f, ROUND * 2, 8), vec3(0.0f, 4.0f, 0.0f))}},
                    ALUMINIUM),
         vec3(0.0f, 230.0f, 0.0f), vec3(0.0f), castUdps);
  const size_t ringBolt = b.AddShape("bolt M8x30", {{DARK_STEEL, BoltMesh(8.0f, 30.0f)}});
  for (int i = 0; i < 8; ++i) {
    const float a = glm::radians(45.0f * i);
    b.Part("Socket bolt M8x30", "Hexagon socket bolt M8 x 30, 12.9", 6, ringBolt,
           vec3(112.0f * std::cos(a), 290.0f, 112.0f * std::sin(a)), vec3(0.0f),
           BoughtUdps("Steel 12.9", "Zylinderschraube", "ISO 4762"), true);
  }
  // The origin is the mounting face and the connector sits at the far end. The motors of axes 1 to
  // 4 share this shape; the one of axis 2 has a different order number. The density is twice that
  // of aluminium, 5.4.
  const size_t servo =
      b.AddShape("servo",
                 {{DARK_STEEL, Cylinder(42.0f, 130.0f, ROUND)},
                  {RUBBER, At(Cylinder(20.0f, 25.0f, SMALL_ROUND), vec3(0.0f, 130.0f, 0.0f))}},
                 ALUMINIUM * 2.0);
  const auto servoUdps = std::vector<Property>{{"Material", "Aluminium / copper"},
                                               {"German name", "Servomotor"},
                                               {"Spare part class", "A"},
                                               {"Rated torque", "3.2 Nm"}};
  b.Part("Servo motor A1", "Servo motor axis 1, 750 W", 7, servo, vec3(-100.0f, 290.0f, 0.0f),
         vec3(0.0f), servoUdps, true);
  b.Part("Shoulder", "Shoulder housing axis 2", 8,
         b.AddShape("shoulder", {{ROBOT_YELLOW, Box(vec3(160.0f, 200.0f, 220.0f))}}, ALUMINIUM),
         vec3(0.0f, 390.0f, 0.0f), vec3(0.0f), castUdps);

  // Both angles are measured from +X and not from the previous arm, so changing a2 moves the elbow
  // but keeps the slope of the forearm. p2, p3 and p4 are the centres of shoulder, elbow and
  // wrist: with 70 and -20 degrees p3 is about (239, 1098, 0) and p4 about (803, 893, 0).
  const float a2 = 70.0f;
  const float a3 = -20.0f;
  const vec3 p2(0.0f, 440.0f, 0.0f);
  const vec3 d2(std::cos(glm::radians(a2)), std::sin(glm::radians(a2)), 0.0f);
  const vec3 p3 = p2 + d2 * 700.0f;
  const vec3 d3(std::cos(glm::radians(a3)), std::sin(glm::radians(a3)), 0.0f);
  const vec3 p4 = p3 + d3 * 600.0f;
  const size_t joint =
      b.AddShape("joint", {{ROBOT_YELLOW, Cylinder(90.0f, 260.0f, ROUND)}}, ALUMINIUM);
  // The joint is a cylinder of 260 along Z, so starting at -130 centres it on the arm. The servo
  // then sits on its end at z = 130, and the cover further down on the other end.
  b.Part("Joint housing A2", "Joint housing axis 2", 9, joint, p2 + vec3(0.0f, 0.0f, -130.0f), TO_Z,
         castUdps);
  b.Part("Servo motor A2", "Servo motor axis 2, 1.5 kW", 10, servo, p2 + vec3(0.0f, 0.0f, 130.0f),
         TO_Z, servoUdps, true);
  // The box has its length along X and is centred, so it goes to the middle of the link at 350 and
  // is turned by a2 itself. The density is scaled to 2.7 * 0.4 = 1.08 for a box that is meshed
  // solid. The forearm is done the same way.
  b.Part(
      "Upper arm", "Upper arm 700 mm", 11,
      b.AddShape("upper arm", {{ROBOT_YELLOW, Box(vec3(700.0f, 140.0f, 120.0f))}}, ALUMINIUM * 0.4),
      p2 + d2 * 350.0f, vec3(0.0f, 0.0f, a2), Udps("EN AC-42100", "Oberarm", "B"));
  b.Part("Joint housing A3", "Joint housing axis 3", 12,
         b.AddShape("elbow", {{ROBOT_YELLOW, Cylinder(75.0f, 220.0f, ROUND)}}, ALUMINIUM),
         p3 + vec3(0.0f, 0.0f, -110.0f), TO_Z, castUdps);
  b.Part("Servo motor A3", "Servo motor axis 3, 750 W", 7, servo, p3 + vec3(0.0f, 0.0f, 110.0f),
         TO_Z, servoUdps, true);
  b.Part(
      "Forearm", "Forearm 600 mm", 13,
      b.AddShape("forearm", {{ROBOT_YELLOW, Box(vec3(600.0f, 110.0f, 100.0f))}}, ALUMINIUM * 0.4),
      p3 + d3 * 300.0f, vec3(0.0f, 0.0f, a3), Udps("EN AC-42100", "Unterarm", "B"));
  // a3 + 90 turns +Y against the direction of the forearm, so the motor sticks out backwards from
  // the elbow. The flange parts use a3 - 90, which turns +Y along the forearm instead.
  b.Part("Servo motor A4", "Servo motor axis 4, 400 W", 7, servo, p3 - d3 * 60.0f,
         vec3(0.0f, 0.0f, a3 + 90.0f), servoUdps, true);
  b.Part("Wrist housing", "Wrist housing axes 5 and 6", 14,
         b.AddShape("wrist", {{ROBOT_YELLOW, Cylinder(55.0f, 150.0f, ROUND)}}, ALUMINIUM),
         p4 + vec3(0.0f, 0.0f, -75.0f), TO_Z, castUdps);
  // Distances along d3 from the wrist centre follow each other: the wrist radius of 55, the flange
  // 55 to 85, the gripper body 85 to 165 and the fingers 160 to 230, held 5 mm inside the body.
  b.Part("Tool flange", "Tool flange ISO 9409-1-50-4-M6", 15,
         b.AddShape("flange", {{STEEL, Cylinder(40.0f, 30.0f, ROUND)}}), p4 + d3 * 55.0f,
         vec3(0.0f, 0.0f, a3 - 90.0f), Udps("Stainless steel 1.4305", "Werkzeugflansch", "B"));
  const size_t flangeBolt = b.AddShape("bolt M6x16", {{DARK_STEEL, BoltMesh(6.0f, 16.0f)}});
  for (int i = 0; i < 4; ++i) {
    const float a = glm::radians(45.0f + 90.0f * i);
    // (-d3.y, d3.x, 0) is at right angles to d3, and together with Z it spans the face of the
    // flange. So the bolt circle of radius 25 stays on the face for any angle a3.
    const vec3 offset =
        vec3(-d3.y, d3.x, 0.0f) * (25.0f * std::cos(a)) + vec3(0.0f, 0.0f, 25.0f * std::sin(a));
    b.Part("Socket bolt M6x16", "Hexagon socket bolt M6 x 16, 12.9", 16, flangeBolt,
           p4 + d3 * 85.0f + offset, vec3(0.0f, 0.0f, a3 - 90.0f),
           BoughtUdps("Steel 12.9", "Zylinderschraube", "ISO 4762"), true);
  }
  b.Part("Gripper body", "Parallel gripper body", 17,
         b.AddShape("gripper", {{DARK_STEEL, Box(vec3(80.0f, 60.0f, 100.0f))}}, ALUMINIUM),
         p4 + d3 * 125.0f, vec3(0.0f, 0.0f, a3),
         {{"Material", "Aluminium, anodised"},
          {"German name", "Greifergehäuse"},
          {"Spare part class", "B"}},
         true);
  const size_t finger = b.AddShape("finger", {{STEEL, Box(vec3(70.0f, 14.0f, 20.0f))}});
  for (float z : {-30.0f, 30.0f}) {
    b.Part("Gripper finger", "Gripper finger, hardened", 18, finger,
           p4 + d3 * 195.0f + vec3(0.0f, 0.0f, z), vec3(0.0f, 0.0f, a3),
           Udps("1.2379, hardened", "Greiferfinger", "A"), true);
  }
  const size_t hose =
      b.AddShape("hose ring", {{HOSE_ORANGE, Torus(26.0f, 7.0f, SMALL_ROUND, 8)}}, PLASTIC);
  // Rings every 120 mm stand for a hose along the upper arm, from 100 to 580 of its 700. At z = 95
  // the ring of outer radius 33 starts at 62, just outside the arm's side face at 60. a2 - 90
  // lines up its axis with the arm.
  for (int i = 0; i < 5; ++i) {
    b.Part("Cable hose ring", "Cable protection hose ring", 19, hose,
           p2 + d2 * (100.0f + 120.0f * i) + vec3(0.0f, 0.0f, 95.0f), vec3(0.0f, 0.0f, a2 - 90.0f),
           {{"Material", "PA12"}, {"German name", "Schutzschlauch"}, {"Spare part class", "B"}},
           true);
  }
  for (int i = 0; i < 3; ++i) {
    b.Part("Cable hose ring", "Cable protection hose ring", 19, hose,
           p3 + d3 * (120.0f + 140.0f * i) + vec3(0.0f, 0.0f, 80.0f), vec3(0.0f, 0.0f, a3 - 90.0f),
           {{"Material", "PA12"}, {"German name", "Schutzschlauch"}, {"Spare part class", "B"}},
           true);
  }
  const size_t clamp = b.AddShape("clamp", {{RUBBER, Box(vec3(30.0f, 20.0f, 30.0f))}}, PLASTIC);
  for (int i = 0; i < 4; ++i) {
    // The first two clamps go on the upper arm at 220 and 460, the other two on the forearm at 200
    // and 400; i - 2 restarts the count there. The rotation below has to switch at the same i.
    const vec3 at = i < 2 ? p2 + d2 * (220.0f + 240.0f * i) : p3 + d3 * (200.0f + 200.0f * (i - 2));
    b.Part("Cable clamp", "Cable clamp 25 mm", 20, clamp, at + vec3(0.0f, 0.0f, 70.0f),
           vec3(0.0f, 0.0f, i < 2 ? a2 : a3), BoughtUdps("PA6", "Kabelschelle", "—"), true);
  }
  // The covers are 4 thick and point to +Z, so they start 4 mm before the end of their joint: -134
  // for the joint ending at -130 and -114 for the one ending at -110.
  const size_t cap = b.AddShape("cap", {{DARK_STEEL, Cylinder(60.0f, 4.0f, ROUND)}}, PLASTIC);
  b.Part("Joint cover", "Joint cover axis 2", 21, cap, p2 + vec3(0.0f, 0.0f, -134.0f), TO_Z,
         Udps("ABS", "Gelenkabdeckung", "C"));
  b.Part("Joint cover", "Joint cover axis 3", 21, cap, p3 + vec3(0.0f, 0.0f, -114.0f), TO_Z,
         Udps("ABS", "Gelenkabdeckung", "C"));

  for (size_t i = 0; i < m.elements.size(); ++i) {
    const std::string& d = m.elements[i].description;
    // Matches one element each, as both descriptions occur once. The texts have to stay in step
    // with the Part calls above, or the drawing is left out without an error.
    if (d.starts_with("Upper arm") || d.starts_with("Tool flange")) {
      m.drawings.push_back({static_cast<int>(i)});
    }
  }
  m.drawings.insert(m.drawings.begin(), Drawing{-1});
  return m;
}

// Builds all machines anew on each call, in this fixed order. The drive motor and the geared motor
// are not listed, because they are contained in the pump and the conveyor as sub-models.
std::vector<DemoModel> DemoMachines() {
  return {GearPump(), BeltConveyor(), RobotArm()};
}

}  // namespace sparescope::tools
