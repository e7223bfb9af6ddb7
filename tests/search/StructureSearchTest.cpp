// The structure description search on the device: which descriptions match a field and a
// text, how files that cannot be read are skipped, the folders of a model, and the server's
// answer read as tree item paths.

#include "search/StructureSearch.h"

#include "platform/log/Log.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace sparescope::search {
namespace {

namespace fs = std::filesystem;

void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// A description whose model has the property and whose one occurrence has the elements.
std::string Description(const std::string& modelProperties, const std::string& occurrence = "") {
  return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<Model DisplayName=\"M\">\n" +
         modelProperties + "\n<Occurrence DisplayName=\"P\" DataType=\"Part\" IsBuyPart=\"Yes\">" +
         occurrence + "</Occurrence>\n</Model>\n";
}

std::string Property(const std::string& name, const std::string& value) {
  return "<Property DisplayName=\"" + name + "\" Value=\"" + value + "\"/>";
}

std::string Udp(const std::string& name, const std::string& value) {
  return "<UDPs><UDP DisplayName=\"" + name + "\" Value=\"" + value + "\"/></UDPs>";
}

// Every case runs with the quick scan and with the XML reader alone: both must agree.
TEST(StructureSearchTest, MatchesTheFieldExactlyAndTheTextInAnyLetterCase) {
  struct Case {
    const char* what;
    std::string xml;
    SearchQuery query;
    FileResult expected;
  } cases[] = {
      {"upper-case text, lower-case value",
       Description(Property("Description", "Water pump")),
       {"Description", "PUMP", false},
       FileResult::Match},
      {"the display name is case-sensitive",
       Description(Property("description", "Water pump")),
       {"Description", "pump", false},
       FileResult::NoMatch},
      {"a value of a part counts for the sub-model",
       Description("", Property("Order Number", "GP-100-7")),
       {"Order Number", "gp-100", false},
       FileResult::Match},
      {"another field does not match",
       Description(Property("Description", "GP-100-7")),
       {"Order Number", "gp-100", false},
       FileResult::NoMatch},
      {"a user-defined property is no standard one",
       Description("", Udp("Material", "Brass")),
       {"Material", "brass", false},
       FileResult::NoMatch},
      {"a user-defined property search",
       Description("", Udp("Material", "Brass")),
       {"Material", "brass", true},
       FileResult::Match},
      {"a standard property is no user-defined one",
       Description(Property("Material", "Brass")),
       {"Material", "brass", true},
       FileResult::NoMatch},
      {"umlauts in the value",
       Description("", Udp("German name", "Ölschauglas")),
       {"German name", "ÖLSCHAU", true},
       FileResult::Match},
      {"umlauts in the text",
       Description("", Udp("German name", "ÜBERDRUCKVENTIL")),
       {"German name", "überdruck", true},
       FileResult::Match},
      {"Cyrillic and Greek",
       Description(Property("Description", "НАСОС ΑΝΤΛΙΑ")),
       {"Description", "насос αντλια", false},
       FileResult::Match},
      {"U+0130 lowers to i",
       Description(Property("Description", "PUMP İNLET")),
       {"Description", "inlet", false},
       FileResult::Match},
      {"an empty value never matches",
       Description(Property("Description", "")),
       {"Description", "x", false},
       FileResult::NoMatch},
      {"an empty display name never matches",
       Description(Property("", "pump")),
       {"", "pump", false},
       FileResult::NoMatch},
      // The files carry names and values escaped twice; they compare as the viewer shows them.
      {"an escaped ampersand",
       Description(Property("Description", "Pump &amp;amp; motor")),
       {"Description", "pump & motor", false},
       FileResult::Match},
      {"the entity's letters are no text",
       Description(Property("Description", "A &amp;amp; B")),
       {"Description", "amp", false},
       FileResult::NoMatch},
      {"an escaped property name",
       Description("", Udp("Size &amp;lt; 10", "yes")),
       {"Size < 10", "yes", true},
       FileResult::Match},
      {"a character reference",
       Description(Property("Description", "&#80;ump")),
       {"Description", "pump", false},
       FileResult::Match},
      {"a line break in the attribute is a space",
       Description(Property("Description", "gear\r\npump")),
       {"Description", "gear pump", false},
       FileResult::Match},
      {"a tab in the attribute is a space",
       Description(Property("Description", "gear\tpump")),
       {"Description", "gear pump", false},
       FileResult::Match},
      {"text not there",
       Description(Property("Description", "Water pump")),
       {"Description", "turbine", false},
       FileResult::NoMatch},
      {"a match before the damage counts",
       "<Model DisplayName=\"M\">" + Property("Description", "pump") + "<Broken",
       {"Description", "pump", false},
       FileResult::Match},
      {"damage before a match",
       "<Model DisplayName=\"M\"><Broken " + Property("Description", "pump"),
       {"Description", "pump", false},
       FileResult::Malformed},
      {"not XML at all", "pump pump pump", {"Description", "pump", false}, FileResult::Malformed},
      {"a document type is not read",
       "<!DOCTYPE M [<!ENTITY p \"pump\">]><Model DisplayName=\"M\">" +
           Property("Description", "&p;") + "</Model>",
       {"Description", "pump", false},
       FileResult::Malformed},
      {"another encoding",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><M>" +
           Property("Description", std::string("\xD6l")) + "</M>",
       {"Description", "öl", false},
       FileResult::Match},
  };
  testing::TempDir dir;
  for (const Case& c : cases) {
    const fs::path file = dir.Path() / "info.xml";
    Write(file, c.xml);
    EXPECT_EQ(StructureSearch::TestFile(file, c.query, true), c.expected) << c.what;
    EXPECT_EQ(StructureSearch::TestFile(file, c.query, false), c.expected) << c.what << " (reader)";
  }
}

// Files are read in blocks: a value across the end of a block, and a match far into a file.
TEST(StructureSearchTest, ReadsLargeFilesBlockByBlock) {
  testing::TempDir dir;
  const SearchQuery query{"Order Number", "zx-4711", false};
  for (const std::size_t offset :
       {StructureSearch::BLOCK_BYTES - 60, StructureSearch::BLOCK_BYTES - 3,
        3 * StructureSearch::BLOCK_BYTES}) {
    std::string filler;
    while (filler.size() < offset) {
      filler += Property("Order Number", "AB-" + std::to_string(filler.size())) + "\n";
    }
    const fs::path file = dir.Path() / "large.xml";
    Write(file, "<Model DisplayName=\"M\">" + filler + Property("Order Number", "ZX-4711") +
                    filler + "</Model>");
    EXPECT_EQ(StructureSearch::TestFile(file, query, true), FileResult::Match) << offset;
    EXPECT_EQ(StructureSearch::TestFile(file, query, false), FileResult::Match) << offset;
    EXPECT_EQ(StructureSearch::TestFile(file, {"Order Number", "zx-4712", false}, true),
              FileResult::NoMatch)
        << offset;
  }
}

// The model's own description is data/info.xml, a sub-model's lies in its folder below; a
// missing one, or a damaged one that may hold the text, is skipped with a log line and the
// others are still searched.
TEST(StructureSearchTest, SearchOfflineReadsEveryFolderAndSkipsTheUnreadable) {
  testing::TempDir dir;
  const fs::path data = dir.Path() / "pump" / "data";
  Write(data / "info.xml", Description(Property("Description", "Gear pump")));
  Write(data / "000001" / "info.xml", Description(Property("Description", "Motor")));
  Write(data / "000001" / "000004" / "000002" / "info.xml",
        Description("", Property("Order Number", "DEEP-42")));
  // Damaged before the text: read, found damaged, skipped.
  Write(data / "000002" / "info.xml",
        "<Model DisplayName=\"broken\"><Broken " + Property("Order Number", "DEEP-42"));
  Write(dir.Path() / "secret" / "info.xml", Description(Property("Order Number", "DEEP-42")));
  const std::vector<std::string> folders{"/",        "/000001/", "/000001/000004/000002/",
                                         "/000002/", "/000003/", "/../../secret/"};

  platform::LogCapture log;
  EXPECT_EQ(StructureSearch::SearchOffline(data, folders, {"Order Number", "deep-42", false}),
            (std::vector<bool>{false, false, true, false, false, false}));
  EXPECT_TRUE(log.HasPrefix("Search: skipped " + (data / "000002" / "info.xml").string() + ": "));
  EXPECT_TRUE(log.Has("Search: no description " + (data / "000003" / "info.xml").string()));
  EXPECT_TRUE(log.Has("Search: refused folder /../../secret/"));
  EXPECT_TRUE(log.Has("Property/Order Number/DEEP-42"));

  EXPECT_EQ(StructureSearch::SearchOffline(data, folders, {"Description", "PUMP", false}),
            (std::vector<bool>{true, false, false, false, false, false}));
}

TEST(StructureSearchTest, DataFolderOfAModel) {
  EXPECT_EQ(StructureSearch::DataFolder("/home/u/Documents/Vantorel/QVLT", "pump"),
            fs::path("/home/u/Documents/Vantorel/QVLT/pump/data"));
  EXPECT_EQ(StructureSearch::DataFolder("/root/", "/Demo/pump/"), fs::path("/Demo/pump/data"));
  EXPECT_EQ(StructureSearch::DataFolder("/root", "file:///tmp/models/pump"),
            fs::path("/tmp/models/pump/data"));
  EXPECT_EQ(StructureSearch::DataFolder("/root", "company/Demo/gear-pump"),
            fs::path("/root/company/Demo/gear-pump/data"));
  platform::LogCapture log;
  EXPECT_EQ(StructureSearch::DataFolder("/root", "../../etc"), std::nullopt);
  EXPECT_TRUE(log.Has("Search: refused model ../../etc"));
}

TEST(StructureSearchTest, HitPathsOfTheServersAnswer) {
  using Paths = std::vector<std::string>;
  struct Case {
    const char* answer;
    std::optional<Paths> paths;
  } cases[] = {
      {R"(["company/Demo/pump/data/info.xml","company/Demo/pump/data/Pump/info.xml"])",
       Paths{"/", "/Pump/"}},
      {R"(["company/Demo/pump/data/000001/000004/info.xml"])", Paths{"/000001/000004/"}},
      {"[]", Paths{}},
      // Without both marks an element is taken as it stands, quotes removed.
      {R"(["/Motor/", 12, "x\"y"])", Paths{"/Motor/", "12", "xy"}},
      {"No assembly found", std::nullopt},
      {"", std::nullopt},
      {"[\"company/Demo/pump/data/info.xml\",", std::nullopt},
      {"[{\"a\":1}]", Paths{"{a:1}"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StructureSearch::HitPaths(c.answer), c.paths) << c.answer;
  }
}

}  // namespace
}  // namespace sparescope::search
