/*
 * Checks the reading of a model's XML description into a root record, a list of element records
 * and the navigation data of the model tree. Most tests build a small document with Doc and
 * Occurrence, pass it to ReadDescription and inspect the shared fixture member sd; the first two
 * use the demo gear pump. Element and root records live in sd, but folders and user-defined
 * property names land in process-wide lists, which the fixture clears around each test. The third
 * argument of ReadDescription tells a top model from a sub-model, and only a top model's read
 * replaces the navigation. The last tests cover text and naming helpers that need no fixture.
 */
#include "core/GLB.h"
#include "core/UserDefinedProperties.h"
#include "demo/DemoMachines.h"
#include "platform/log/Log.h"
#include "viewer/StructureDescription.h"
#include "viewer/XmlText.h"

#include <gtest/gtest.h>

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using sparescope::core::GLB;
using sparescope::core::SearchData;
using sparescope::core::UserDefinedProperties;
using sparescope::platform::LogCapture;
using sparescope::tools::DemoModel;
using namespace sparescope::viewer;

// GLB and UserDefinedProperties hold static data that outlives a test, so it is cleared on both
// sides: before, against leftovers of other tests in the process, and after, so that nothing is
// passed on to them.
class StructureDescriptionTest : public ::testing::Test {
 protected:
  void SetUp() override { Reset(); }
  void TearDown() override { Reset(); }
  static void Reset() {
    GLB::ResetForTests();
    UserDefinedProperties::ResetForTests();
  }

  // New for each test, as gtest builds a fixture object per test. Within one test it is reused on
  // purpose, to show what a second read replaces and what it keeps.
  StructureDescription sd;
};

// A root with the given children.
std::string Doc(const std::string& children) {
  // The children go in as raw XML. The root has no attribute but DisplayName, so its data type and
  // buy-part fields stay empty after a read.
  return "<?xml version=\"1.0\"?>\n<Model DisplayName=\"M\">" + children + "</Model>";
}

// The name is not escaped here, so callers pass it already escaped. DataType and IsBuyPart are
// written even where a test ignores them, because a missing DataType ends the read.
std::string Occurrence(const std::string& name, const std::string& type = "Part",
                       const std::string& inner = "") {
  return "<Occurrence DisplayName=\"" + name + "\" DataType=\"" + type + "\" IsBuyPart=\"No\">" +
         inner + "</Occurrence>";
}

TEST_F(StructureDescriptionTest, ReadsTheDemoGearPump) {
  const DemoModel pump = sparescope::tools::GearPump();
  ASSERT_TRUE(sd.ReadDescription(pump.InfoXml(true), false, true));

  EXPECT_EQ(sd.cadRoot.displayName, pump.displayName);
  EXPECT_EQ(sd.cadRoot.description, pump.description);
  EXPECT_EQ(sd.cadRoot.orderNumber, pump.orderNumber);
  EXPECT_EQ(sd.cadRoot.dataType, "Assembly");
  EXPECT_EQ(sd.cadRoot.isBuyPart, "No");
  EXPECT_EQ(sd.cadRoot.dimensionUnit, "mm");
  EXPECT_FALSE(sd.cadRoot.dimension.empty());
  EXPECT_EQ(sd.cadRoot.dimension, sd.cadRoot.dimensionFormated);
  const auto [weight, unit] = sparescope::tools::WeightText(pump.TotalWeight());
  EXPECT_EQ(sd.cadRoot.weight, weight);
  EXPECT_EQ(sd.cadRoot.weightFormated, weight);
  EXPECT_EQ(sd.cadRoot.weightUnit, unit);
  for (const auto& p : pump.userDefined) {
    EXPECT_EQ(sd.cadRoot.userDefined.at(p.name), p.value);
  }

  // Stops the test here on a mismatch, as the loop below indexes cadChildren by the element's
  // position.
  ASSERT_EQ(sd.cadChildren.size(), pump.elements.size());
  std::vector<std::string> expectedItems;
  // Rebuilds the expected name list: a name is added when first met and skipped afterwards. The
  // linear search keeps that order, which a set would lose.
  const auto meet = [&](const std::vector<sparescope::tools::Property>& udps) {
    for (const auto& p : udps) {
      if (std::find(expectedItems.begin(), expectedItems.end(), p.name) == expectedItems.end()) {
        expectedItems.push_back(p.name);
      }
    }
  };
  // The root goes first, because the list follows the order in the document and the pump's own
  // properties are expected ahead of its elements.
  meet(pump.userDefined);
  for (size_t i = 0; i < pump.elements.size(); ++i) {
    const auto& e = pump.elements[i];
    const CadChild& c = sd.cadChildren[i];
    EXPECT_EQ(c.displayName, e.displayName) << i;
    EXPECT_EQ(c.dataType, e.assembly ? "Assembly" : "Part") << i;
    EXPECT_EQ(c.isBuyPart, e.buyPart ? "Yes" : "No") << i;
    EXPECT_EQ(c.description, e.description) << i;
    EXPECT_EQ(c.orderNumber, e.orderNumber) << i;
    // The usual text form of a GUID: 32 hex digits and 4 hyphens.
    EXPECT_EQ(c.guid.size(), 36u) << i;
    ASSERT_EQ(c.userDefined.size(), e.userDefined.size()) << i;
    for (const auto& p : e.userDefined) {
      EXPECT_EQ(c.userDefined.at(p.name), p.value) << i;
    }
    meet(e.userDefined);
  }
  EXPECT_EQ(UserDefinedProperties::items, expectedItems);

  // The pump's motor is a sub-model: the tree offers the model itself and its folders.
  EXPECT_TRUE(sd.hasNavigationData);
  EXPECT_EQ(GLB::folders, pump.DataFolders());
  ASSERT_EQ(sd.treeItems.size(), pump.DataFolders().size());
  // The first item takes its name from the folder entry, which holds the pump's description here,
  // and not from the root's DisplayName.
  EXPECT_EQ(sd.treeItems[0].displayName, pump.description);
}

TEST_F(StructureDescriptionTest, SubModelReadKeepsTheTopModelsNavigation) {
  const DemoModel pump = sparescope::tools::GearPump();
  ASSERT_TRUE(sd.ReadDescription(pump.InfoXml(true), false, true));
  const std::string topNavigation = sd.navTxt;
  ASSERT_FALSE(topNavigation.empty());

  // A sub-model's own folder entries are ignored while it is read as a sub-model.
  const std::string sub =
      Doc("<FoldersAndNames DisplayName=\"X\" Folder=\"/999999\"/>"
          "<FoldersAndNames Folder=\"no name: ignored as well\"/>" +
          Occurrence("Shaft"));
  // Succeeds although one folder entry has no name: for a sub-model these entries are skipped
  // before their attributes are checked. The elements, by contrast, are replaced by the single
  // Shaft.
  ASSERT_TRUE(sd.ReadDescription(sub, false, false));
  EXPECT_EQ(sd.navTxt, topNavigation);
  EXPECT_TRUE(sd.hasNavigationData);
  EXPECT_EQ(GLB::folders, pump.DataFolders());
  ASSERT_EQ(sd.cadChildren.size(), 1u);

  // Read as a top model, its entries count (and the one without a name ends the read).
  LogCapture log;
  // The same text now fails at its second folder entry.
  EXPECT_FALSE(sd.ReadDescription(sub, false, true));
  EXPECT_TRUE(log.HasPrefix(
      "LoadXML: info.xml: missing attribute \"DisplayName\" of <FoldersAndNames> at offset "));
  // navTxt is filled while reading, so the first entry is already in it although the read failed.
  // GLB::folders is set only once a read gets through.
  EXPECT_EQ(sd.navTxt, "/999999\tX\r\n");
  const std::string top = Doc("<FoldersAndNames DisplayName=\"X\" Folder=\"/999999\"/>");
  ASSERT_TRUE(sd.ReadDescription(top, false, true));
  EXPECT_EQ(sd.navTxt, "/999999\tX\r\n");
  // The first entry stands for the model itself, whatever folder it names, so the list holds "/"
  // and not "/999999/".
  EXPECT_EQ(GLB::folders, (std::vector<std::string>{"/"}));

  ASSERT_TRUE(sd.ReadDescription(Doc(""), false, true));
  // A top model without folder entries clears the navigation of the one before it.
  EXPECT_FALSE(sd.hasNavigationData);
  EXPECT_TRUE(GLB::folders.empty());
}

TEST_F(StructureDescriptionTest, PropertiesUnitsNamesAndEscapes) {
  const std::string xml =
      Doc("<Property DisplayName=\"Weight\" Value=\"12\"/>"
          "<Property DisplayName=\"Dimension\" Value=\"1 x 2\" Units=\"cm\"/>"
          "<Property DisplayName=\"Description\" Value=\"\"/>"
          "<Property DisplayName=\"\" Value=\"ignored\"/>"
          "<Property DisplayName=\"Colour\" Value=\"ignored too\"/>"
          "<Property DisplayName=\"Order Number\" Value=\"A&amp;amp;lt;1\"/>"
          "<Unknown><Occurrence DisplayName=\"nested: not an element\"/></Unknown>" +
          Occurrence("a&amp;amp;b", "Assembly",
                     "<Property DisplayName=\"Weight\" Value=\"3.5\" Units=\"kg\"/>"
                     "<Property DisplayName=\"Dimension\" Value=\"5\"/>"
                     "<Property DisplayName=\"Description\" Value=\"\"/>") +
          Occurrence("b", "Part", "<Property DisplayName=\"Weight\" Value=\"7\"/>") +
          Occurrence("", "Part") + Occurrence("", "Assembly"));
  ASSERT_TRUE(sd.ReadDescription(xml, false, true));

  EXPECT_EQ(sd.cadRoot.displayName, "M");
  EXPECT_EQ(sd.cadRoot.weight, "12");
  // No Units attribute was given: weight falls back to g and, further down, dimension to mm. A
  // given unit such as cm or kg is taken as it stands.
  EXPECT_EQ(sd.cadRoot.weightUnit, "g");
  EXPECT_EQ(sd.cadRoot.dimension, "1 x 2");
  EXPECT_EQ(sd.cadRoot.dimensionFormated, "1 x 2");
  EXPECT_EQ(sd.cadRoot.dimensionUnit, "cm");
  EXPECT_EQ(sd.cadRoot.description, "");
  // Decoding runs in steps. The XML parser removes one level of escaping, the ampersand escape is
  // then resolved, and only after that the less-than escape it uncovered. Resolving the two in the
  // other order would leave the latter in the text.
  EXPECT_EQ(sd.cadRoot.orderNumber, "A<1");
  EXPECT_EQ(sd.cadRoot.dataType, "");
  EXPECT_EQ(sd.cadRoot.isBuyPart, "");

  // The Occurrence inside Unknown is not counted: an unknown tag is skipped together with its
  // content.
  ASSERT_EQ(sd.cadChildren.size(), 4u);
  EXPECT_EQ(sd.cadChildren[0].displayName, "a&b");
  EXPECT_EQ(sd.cadChildren[0].weight, "3.5");
  EXPECT_EQ(sd.cadChildren[0].weightUnit, "kg");
  EXPECT_EQ(sd.cadChildren[0].dimension, "5");
  EXPECT_EQ(sd.cadChildren[0].dimensionUnit, "mm");
  EXPECT_EQ(sd.cadChildren[1].weightUnit, "g");
  // An empty name is replaced by the element's zero-based position and its data type; the third
  // element thus becomes "#2 Part".
  EXPECT_EQ(sd.cadChildren[2].displayName, "#2 Part");
  EXPECT_EQ(sd.cadChildren[3].displayName, "#3 Assembly");
  // A missing GUID is no error and leaves the field empty.
  EXPECT_EQ(sd.cadChildren[0].guid, "");
}

TEST_F(StructureDescriptionTest, UserDefinedPropertiesInFirstMetOrder) {
  const std::string udps1 =
      "<UDPs><UDP DisplayName=\"Colour\" Value=\"red\"/><UDP DisplayName=\"\" Value=\"x\"/>"
      "<UDP DisplayName=\"Size\" Value=\"L\"/></UDPs>";
  const std::string udps2 =
      "<UDPs><UDP DisplayName=\"Material\" Value=\"steel\"/>"
      "<UDP DisplayName=\"Colour\" Value=\"blue\"/></UDPs>";
  const std::string xml =
      Doc(Occurrence("a", "Part", udps1) + Occurrence("b", "Part", udps2) +
          "<UDPs><UDP DisplayName=\"Brand\" Value=\"&amp;amp;quot;X&amp;amp;quot;\"/>"
          "<UDP DisplayName=\"Size\" Value=\"XL\"/></UDPs>");
  ASSERT_TRUE(sd.ReadDescription(xml, false, true));
  // Colour and Size come from the first element, Material from the second and Brand from the root,
  // whose block stands last in the document. The repeats of Colour and Size add nothing, and the
  // property with an empty name is dropped.
  EXPECT_EQ(UserDefinedProperties::items,
            (std::vector<std::string>{"Colour", "Size", "Material", "Brand"}));
  // Each record keeps its properties in the order read, not sorted by name.
  using Pairs = std::vector<UserDefinedValues::Entry>;
  const auto pairs = [](const UserDefinedValues& values) {
    return Pairs(values.begin(), values.end());
  };
  // Comparing the entries as a vector makes their order count, which lookups by name would not
  // show.
  EXPECT_EQ(pairs(sd.cadChildren[0].userDefined), (Pairs{{"Colour", "red"}, {"Size", "L"}}));
  EXPECT_EQ(pairs(sd.cadChildren[1].userDefined),
            (Pairs{{"Material", "steel"}, {"Colour", "blue"}}));
  EXPECT_EQ(sd.cadChildren[1].userDefined.at("Colour"), "blue");
  EXPECT_EQ(pairs(sd.cadRoot.userDefined), (Pairs{{"Brand", "\"X\""}, {"Size", "XL"}}));

  // The next read starts a fresh list.
  ASSERT_TRUE(sd.ReadDescription(Doc(Occurrence("c")), false, true));
  EXPECT_TRUE(UserDefinedProperties::items.empty());
}

TEST_F(StructureDescriptionTest, RotateToSetsTheNavigationRotation) {
  struct Case {
    const char* x;
    const char* y;
    const char* z;
    float angle;
    glm::vec3 axis;
  };
  // The angles come out negated, and Y and Z swap axes. The last two rows show that surrounding
  // blanks, a plus sign and a decimal comma are accepted.
  const Case cases[] = {
      {"90", "0", "0", -90.0f, {1, 0, 0}},
      {"0", "90", "0", -90.0f, {0, 0, 1}},  // Y turns about Z
      {"0", "0", "90", -90.0f, {0, 1, 0}},  // Z turns about Y
      {" +45 ", "0", "0", -45.0f, {1, 0, 0}},
      {"22,5", "0", "0", -22.5f, {1, 0, 0}},
  };
  for (const Case& c : cases) {
    // Back to identity, so that a read that set nothing could not pass on the previous case's
    // rotation.
    sd.navigationRotation = glm::quat(1, 0, 0, 0);
    const std::string xml =
        Doc(std::string("<RotateTo X=\"") + c.x + "\" Y=\"" + c.y + "\" Z=\"" + c.z + "\"/>");
    ASSERT_TRUE(sd.ReadDescription(xml, false, true)) << c.x << " " << c.y << " " << c.z;
    const glm::quat expected = glm::angleAxis(glm::radians(c.angle), c.axis);
    // A quaternion and its negative are the same rotation, so the dot product may be 1 or -1; abs
    // accepts both.
    EXPECT_NEAR(std::abs(glm::dot(sd.navigationRotation, expected)), 1.0f, 1e-6f)
        << c.x << " " << c.y << " " << c.z;
  }
  // Order of the turns: Z first, then X, then Y.
  ASSERT_TRUE(sd.ReadDescription(Doc("<RotateTo X=\"90\" Y=\"90\" Z=\"90\"/>"), false, true));
  // In a quaternion product the rightmost factor acts first. The axes here are the world's, so the
  // attribute Y, which turns about Z, comes first and the attribute Z last. At 90 degrees each,
  // another order would give a different rotation.
  const glm::quat ordered = glm::angleAxis(glm::radians(-90.0f), glm::vec3(0, 1, 0)) *
                            glm::angleAxis(glm::radians(-90.0f), glm::vec3(1, 0, 0)) *
                            glm::angleAxis(glm::radians(-90.0f), glm::vec3(0, 0, 1));
  EXPECT_NEAR(std::abs(glm::dot(sd.navigationRotation, ordered)), 1.0f, 1e-6f);
}

TEST_F(StructureDescriptionTest, DamagedDescriptionsStopWithALogLineAndKeepWhatWasRead) {
  struct Case {
    std::string xml;
    std::string log;
    size_t children;  // elements read before the failure
    std::string rootName;
  };
  const std::string two = Occurrence("a") + Occurrence("b");
  // An element counts only when it has been read to its end: a fault inside the third one leaves
  // 2, and a repeated property inside the first leaves 0. Elements after the fault are not read.
  // The root name stays empty where the text is not well-formed or the root itself is at fault,
  // and is "M" once the root's attributes were read.
  const Case cases[] = {
      {"<Model DisplayName=\"M\"><Occurrence", "LoadXML: info.xml is not well-formed: ", 0, ""},
      {"Not Found", "LoadXML: info.xml is not well-formed: ", 0, ""},
      {"<Model/>", "LoadXML: info.xml: missing attribute \"DisplayName\" of <Model> at offset 1", 0,
       ""},
      {Doc(two + "<Occurrence DisplayName=\"c\" IsBuyPart=\"No\"/>" + Occurrence("d")),
       "LoadXML: info.xml: missing attribute \"DataType\" of <Occurrence>", 2, "M"},
      {Doc(two + Occurrence("c", "Part", "<Property DisplayName=\"Weight\"/>")),
       "LoadXML: info.xml: missing attribute \"Value\" of <Property>", 2, "M"},
      {Doc(Occurrence("a") + "<RotateTo X=\"ninety\" Y=\"0\" Z=\"0\"/>" + Occurrence("b")),
       "LoadXML: info.xml: \"ninety\" is not a number (attribute \"X\" of <RotateTo>", 1, "M"},
      {Doc("<RotateTo X=\"1\" Y=\"nan\" Z=\"0\"/>"), "LoadXML: info.xml: \"nan\" is not a number",
       0, "M"},
      {Doc("<RotateTo X=\"1\" Y=\"2\"/>"), "LoadXML: info.xml: missing attribute \"Z\"", 0, "M"},
      {Doc(Occurrence("a", "Part",
                      "<UDPs><UDP DisplayName=\"K\" Value=\"1\"/><UDP DisplayName=\"K\" "
                      "Value=\"2\"/></UDPs>")),
       "LoadXML: info.xml: user-defined property \"K\" repeated in <Occurrence>", 0, "M"},
      {Doc(Occurrence("a") + "<FoldersAndNames DisplayName=\"x\"/>"),
       "LoadXML: info.xml: missing attribute \"Folder\" of <FoldersAndNames>", 1, "M"},
  };
  for (const Case& c : cases) {
    // Marker values, set anew for each case, that a failed read must leave alone.
    GLB::folders = {"kept"};
    sd.hasNavigationData = true;
    LogCapture log;
    EXPECT_FALSE(sd.ReadDescription(c.xml, false, true)) << c.xml;
    // Only the start is compared, so the parser's own wording and most offsets stay open.
    EXPECT_TRUE(log.HasPrefix(c.log)) << c.xml << "\n" << ::testing::PrintToString(log.Lines());
    // sd carries over from case to case, so this also shows that each read starts with an empty
    // list: the fifth case finds 2 elements, not 4.
    EXPECT_EQ(sd.cadChildren.size(), c.children) << c.xml;
    EXPECT_EQ(sd.cadRoot.displayName, c.rootName) << c.xml;
    // The read stopped before the navigation was handed on.
    EXPECT_EQ(GLB::folders, std::vector<std::string>{"kept"}) << c.xml;
    EXPECT_TRUE(sd.hasNavigationData) << c.xml;
  }
  // LoadXML itself lets the error through to its caller.
  EXPECT_THROW(sd.LoadXML("<Model/>", false, true), StructureError);
}

TEST_F(StructureDescriptionTest, EmptyTextAndByteOrderMark) {
  // Leftovers of an earlier model, which the empty text has to clear: the elements go and model
  // returns to 1. An empty text logs a line but still counts as success.
  sd.cadChildren.resize(3);
  sd.model = 2.0f;
  LogCapture log;
  EXPECT_TRUE(sd.ReadDescription("", false, true));
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"Missing XML file!"});
  EXPECT_TRUE(sd.cadChildren.empty());
  EXPECT_EQ(sd.model, 1.0f);

  const std::string withBom = "\xEF\xBB\xBF" + Doc(Occurrence("a"));
  // The second argument tells the reader that the text begins with a byte order mark.
  ASSERT_TRUE(sd.ReadDescription(withBom, GLB::ContainsBOM(withBom), true));
  EXPECT_EQ(sd.cadChildren.size(), 1u);
}

TEST(XmlTextTest, DropFirstCharacter) {
  // A character is a lead byte plus the UTF-8 continuation bytes after it: three bytes for the
  // mark and the euro sign, two for the umlaut, one for "x". Stray continuation bytes at the start
  // go together, and empty text stays empty.
  const std::pair<std::string, std::string> cases[] = {
      {"\xEF\xBB\xBF<a/>", "<a/>"}, {"x<a/>", "<a/>"}, {"\xC3\xA4rger", "rger"},
      {"\xE2\x82\xAC!", "!"},       {"", ""},          {"\x80\x80z", "z"},
  };
  for (const auto& [in, out] : cases) {
    EXPECT_EQ(DropFirstCharacter(in), out) << in;
  }
}

TEST(StructureNamesTest, NameAndPathFromId) {
  // Names have exactly six digits: short ids are padded with zeros and longer ones keep their last
  // six, so 1234567 and 234567 share a name.
  const std::pair<std::int64_t, std::string> cases[] = {
      {0, "000000"}, {1, "000001"}, {42, "000042"}, {999999, "999999"}, {1234567, "234567"}};
  for (const auto& [id, name] : cases) {
    EXPECT_EQ(StructureDescription::NameFromId(id), name) << id;
    EXPECT_EQ(StructureDescription::PathFromId(id), name + "/") << id;
  }
}

TEST(StructureNamesTest, IconIndexAndSearchMarks) {
  const auto child = [](const char* type, const char* buy) {
    CadChild c;
    c.dataType = type;
    c.isBuyPart = buy;
    c.description = "Gear Wheel";
    c.orderNumber = "GP-0012";
    c.userDefined = {{"Material", "Stainless Steel"}};
    return c;
  };
  EXPECT_EQ(StructureDescription::IconIndex(child("Assembly", "Yes")), 0);
  EXPECT_EQ(StructureDescription::IconIndex(child("Part", "Yes")), 1);
  EXPECT_EQ(StructureDescription::IconIndex(child("Assembly", "No")), 2);
  EXPECT_EQ(StructureDescription::IconIndex(child("Part", "No")), 3);
  // The comparison is case-sensitive, and whatever is neither "Assembly" nor "Yes" ends at 3, the
  // icon of a part that is not bought.
  EXPECT_EQ(StructureDescription::IconIndex(child("assembly", "yes")), 3);

  struct Case {
    SearchData search;
    bool marked;
  };
  // A value matches anywhere in the field and regardless of case: "p-001" is found in "GP-0012".
  // The fourth member sends the lookup to the user-defined properties, where a name the element
  // lacks, such as Colour, gives no mark. With the last member false nothing is marked, even if
  // the text would match.
  const Case cases[] = {
      {{"Description", "wheel", 0, false, true}, true},
      {{"Description", "WHEEL", 0, false, true}, true},
      {{"Description", "wheel", 0, false, false}, false},  // the search failed
      {{"Order Number", "p-001", 0, false, true}, true},
      {{"Order Number", "wheel", 0, false, true}, false},
      {{"Weight", "1", 0, false, true}, false},
      {{"Material", "steel", 0, true, true}, true},
      {{"Material", "brass", 0, true, true}, false},
      {{"Colour", "steel", 0, true, true}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StructureDescription::SearchMark(child("Part", "No"), c.search), c.marked)
        << c.search.field << " " << c.search.value;
  }
}

}  // namespace
