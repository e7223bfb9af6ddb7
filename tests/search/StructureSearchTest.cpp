// The structure description search on the device: which descriptions match a field and a
// text, how files that cannot be read are skipped, the folders of a model, and the server's
// answer read as tree item paths.

#include "DescriptionCases.h"
#include "search/StructureSearch.h"
#include "search/WhereUsedSearch.h"

#include "platform/log/Log.h"
#include "support/TempHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace sparescope::search {
namespace {

namespace fs = std::filesystem;
using namespace sparescope::search::testing;

// Every case runs with the quick scan and with the XML reader alone: both must agree.
TEST(StructureSearchTest, MatchesTheFieldExactlyAndTheTextInAnyLetterCase) {
  sparescope::testing::TempDir dir;
  for (const DescriptionCase& c : DescriptionCases()) {
    const fs::path file = dir.Path() / "info.xml";
    Write(file, c.xml);
    EXPECT_EQ(StructureSearch::TestFile(file, c.query, true), c.expected) << c.what;
    EXPECT_EQ(StructureSearch::TestFile(file, c.query, false), c.expected) << c.what << " (reader)";
  }
}

// Files are read in blocks: a value across the end of a block, and a match far into a file.
TEST(StructureSearchTest, ReadsLargeFilesBlockByBlock) {
  sparescope::testing::TempDir dir;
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
  sparescope::testing::TempDir dir;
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
      // Objects and arrays are no paths.
      {"[{\"a\":1}, [\"/Motor/\"], \"/Pump/\"]", Paths{"/Pump/"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(StructureSearch::HitPaths(c.answer), c.paths) << c.answer;
  }
  // Nesting deeper than any call stack is skipped, not written out as text.
  const std::string deep =
      "[\"/Pump/\"," + std::string(100000, '[') + std::string(100000, ']') + "]";
  EXPECT_EQ(StructureSearch::HitPaths(deep), Paths{"/Pump/"});
}

// The places of a number shared by two local models, none for an unknown one, and the server's
// answers read as places (an answer that is no list of places is refused).
TEST(WhereUsedSearchTest, FindsANumberInEveryLocalModelAndReadsTheServersAnswer) {
  platform::Log::SetStderr(false);
  sparescope::testing::TempDir dir;
  const fs::path acme = dir.Path() / "company" / "Acme";
  const auto model = [](const std::string& description, const std::string& occurrences) {
    return "<Model DisplayName=\"m\"><Property DisplayName=\"Description\" Value=\"" + description +
           "\"/>" + occurrences + "</Model>";
  };
  const auto part = [](const std::string& description, const std::string& number) {
    return "<Occurrence DisplayName=\"p\" DataType=\"Part\" IsBuyPart=\"Yes\">"
           "<Property DisplayName=\"Description\" Value=\"" +
           description + "\"/><Property DisplayName=\"Order Number\" Value=\"" + number +
           "\"/></Occurrence>";
  };
  Write(acme / "pump" / "data" / "info.xml",
        model("Pump", part("Housing", "P-1") + part("Bolt M8", "B-8")));
  Write(acme / "pump" / "data" / "000001" / "info.xml", model("Housing", part("Bolt", "B-8")));
  Write(acme / "pump" / "data" / "000002" / "info.xml", "<Model><Occurrence");  // damaged
  Write(acme / "lift" / "data" / "info.xml", model("Lift &amp;amp; frame", part("Bolt", "B-8")));
  Write(dir.Path() / "company" / "Other" / "robot" / "data" / "info.xml",
        model("Robot", part("Bolt", "B-8")));

  const auto places = WhereUsedSearch::SearchOffline(dir.Path(), "Acme", "B-8");
  ASSERT_EQ(places.size(), 3u);
  EXPECT_EQ(places[0].path, "company/Acme/lift");
  EXPECT_EQ(places[0].description, "Lift & frame");
  EXPECT_EQ(places[1].path, "company/Acme/pump");
  EXPECT_EQ(places[1].folder, "");
  EXPECT_EQ(places[1].element, "Bolt M8");
  EXPECT_EQ(places[1].index, 1);
  EXPECT_EQ(places[2].folder, "000001/");
  EXPECT_EQ(places[2].description, "Housing");
  EXPECT_EQ(places[2].index, 0);
  for (const char* none : {"B-", "b-8", "NONE"}) {
    EXPECT_TRUE(WhereUsedSearch::SearchOffline(dir.Path(), "Acme", none).empty()) << none;
  }
  EXPECT_TRUE(WhereUsedSearch::SearchOffline(dir.Path(), "../Acme", "B-8").empty());
  EXPECT_TRUE(WhereUsedSearch::SearchOffline(dir.Path(), "Nobody", "B-8").empty());

  const auto answer = WhereUsedSearch::ParseAnswer(
      R"([{"path":"company/Acme/lift","folder":"000002/","element":"Bolt","description":"Drive",)"
      R"("index":3},{"folder":"no path"}])");
  ASSERT_TRUE(answer);
  ASSERT_EQ(answer->size(), 1u);
  EXPECT_EQ((*answer)[0].folder, "000002/");
  EXPECT_EQ((*answer)[0].index, 3);
  EXPECT_TRUE(WhereUsedSearch::ParseAnswer("[]")->empty());
  for (const char* bad : {"Access denied", "{}", "[1, 2]"}) {
    EXPECT_FALSE(WhereUsedSearch::ParseAnswer(bad)) << bad;
  }
  EXPECT_EQ(WhereUsedSearch::RequestUrl("http://s", "A c", "u&1", "p+w", "N#1"),
            "http://s/Apps/where_used.php?company=A%20c&user=u%261&password=p%2Bw&number=N%231");
  platform::Log::SetStderr(true);
}

}  // namespace
}  // namespace sparescope::search
