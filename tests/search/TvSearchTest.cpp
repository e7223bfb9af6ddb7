// The search bar's component in a frame loop with a scripted HTTP client: the button follows
// the text, the request it sends online, how the server's answer and the offline search mark
// and expand the tree, and what the user is told.

#include "search/TvSearch.h"

#include "core/GLB.h"
#include "net/DownloadManagerEx.h"
#include "platform/clock/Clock.h"
#include "platform/frame/FrameLoop.h"
#include "platform/http/FakeHttp.h"
#include "platform/log/Log.h"
#include "platform/scene/Scene.h"
#include "support/TempHome.h"
#include "support/ViewerStatics.h"

#include <gtest/gtest.h>

#include <fstream>

namespace sparescope::search {
namespace {

namespace fs = std::filesystem;
using core::GLB;

// Nothing listens here: FakeHttp records the requests and the tests complete them by hand, so the
// address only has to agree with the start of SEARCH_URL.
constexpr const char* SERVER = "http://127.0.0.1:8470";
// The request expected for the text "GP-7" and field 1: the value is lower-cased to gp-7, the
// slashes of the model become %2F, the space of the field name %20, and udp=0 says that no
// user-defined property is meant.
constexpr const char* SEARCH_URL =
    "http://127.0.0.1:8470/Apps/search_xml.php?model=company%2FDemo%2Fpump"
    "&field=Order%20Number&value=gp-7&udp=0";

// Stands in for the part of the application that drives downloads: in each step of the loop the
// client is polled before the manager updates, so the manager works on what that poll delivered.
class DownloadDriver : public platform::Component {
 public:
  DownloadDriver(platform::HttpClient& http, net::DownloadManagerEx& manager)
      : http(http), manager(manager) {}
  void Update() override {
    http.Poll();
    manager.Update();
  }

 private:
  platform::HttpClient& http;
  net::DownloadManagerEx& manager;
};

// Creates the folders first, because an ofstream does not. The stream is a temporary that closes
// at the end of its statement, so the file is complete when a search reads it.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// The number goes into the XML unescaped, so callers must pass text without quotes, ampersands or
// angle brackets.
std::string WithOrderNumber(const std::string& orderNumber) {
  return "<Model DisplayName=\"M\"><Occurrence DisplayName=\"P\" DataType=\"Part\" "
         "IsBuyPart=\"Yes\"><Property DisplayName=\"Order Number\" Value=\"" +
         orderNumber + "\"/></Occurrence></Model>";
}

class TvSearchTest : public ::testing::Test {
 protected:
  TvSearchTest() : tree("ModelTree"), input("Input"), button("Go"), clock(0.05), loop(clock) {
    // GLB and the offline folder are static and outlive a test, so they are reset before anything
    // is set here and again in the destructor; otherwise one test's results would leak into the
    // next.
    testing::ResetStatics();
    platform::Log::SetStderr(false);
    GLB::loginData.server = SERVER;
    downloads = std::make_unique<net::DownloadManagerEx>(
        net::DownloadServices{http, bus, scene, loop.GetInvoker(), clock});
    loop.Add<DownloadDriver>(http, *downloads);
    // The tree: the model with Pump (and its Motor below) and Valve, which a second item
    // names again.
    platform::TreeItem& root = tree.AddItem("Model", "/");
    platform::TreeItem& pump = root.AddChild("Pump", "/Pump/");
    pump.AddChild("Motor", "/Pump/Motor/");
    root.AddChild("Valve", "/Valve/");
    root.AddChild("Valve again", "/Valve/");
    // One entry for each tree item, in tree order. "/Valve/" is listed twice on purpose, so the
    // offline search visits that folder for both entries.
    GLB::folders = {"/", "/Pump/", "/Pump/Motor/", "/Valve/", "/Valve/"};
    node = scene.CreateNode("TvSearch");
    auto component = std::make_unique<TvSearch>(TvSearchServices{bus, *downloads, *node});
    component->inputField = &input;
    component->tv = &tree;
    component->searchBtn = &button;
    component->spinner = &spinner;
    // The loop takes ownership of the component; search is only a borrowed pointer for the tests.
    // The widgets are assigned before Add, so the component has them from its first moment in the
    // loop.
    search = &static_cast<TvSearch&>(loop.Add(std::move(component)));
  }
  ~TvSearchTest() override {
    testing::ResetStatics();
    platform::Log::SetStderr(true);
  }

  // Moves the clock on before each step, so delayed calls come due by simulated time and no test
  // waits in real time.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      clock.Advance(clock.SecondsPerFrame());
      loop.Step();
    }
  }
  // Sets the text and then raises the change event by hand, as typing would.
  void Type(const std::string& text) {
    input.SetText(text);
    input.OnValueChanged().Invoke(text);
  }
  // Field 0 searches descriptions, 1 order numbers and 2 a user-defined property. For 2 the
  // property's name must have been given with MenuChangedText beforehand.
  void SearchFor(const std::string& text, int field) {
    Type(text);
    search->MenuChanged(field);
    search->Search();
  }
  // The path must exist in the tree, since the result is dereferenced unchecked. For "/Valve/"
  // this gives the first of the two items.
  platform::TreeItem& Item(const char* data) { return *tree.FindByData(data); }
  // The third child of the root, after Pump (0) and Valve (1). It shares its path with Valve, so
  // it is reached by position.
  platform::TreeItem& SecondValve() { return tree.Item(0).Child(2); }
  // Lists the marked items in the order of search->scripts, so the expected lists depend on that
  // order. Two marked items with one path would appear twice.
  std::vector<std::string> Found() const {
    std::vector<std::string> found;
    for (const platform::TreeItem* item : search->scripts) {
      if (item->Found()) {
        found.push_back(item->Data());
      }
    }
    return found;
  }

  testing::TempHome home;
  // The widgets outlive the loop, whose end removes the component that holds them.
  platform::TreeView tree;
  platform::InputField input;
  platform::Button button;
  platform::Widget spinner{"Spinner"};
  platform::ManualClock clock;
  platform::FrameLoop loop;
  platform::MessageBus bus;
  platform::Scene scene;
  platform::FakeHttp http;
  std::unique_ptr<net::DownloadManagerEx> downloads;
  platform::Node* node = nullptr;
  TvSearch* search = nullptr;
};

TEST_F(TvSearchTest, TheButtonIsUsableExactlyWhileThereIsText) {
  EXPECT_FALSE(button.Interactable());
  Type("p");
  EXPECT_TRUE(button.Interactable());
  Type("");
  EXPECT_FALSE(button.Interactable());
}

TEST_F(TvSearchTest, OnlineAnswerMarksExpandsAndCounts) {
  GLB::isOnline = true;
  GLB::modelData.URL = "company/Demo/pump";
  Item("/Valve/").SetFound(true);  // from an earlier search
  // Everything starts open, so the closed branches checked at the end show that the search
  // collapsed the tree and did not merely leave it alone.
  tree.ExpandAll();
  platform::LogCapture log;
  SearchFor("GP-7", 1);
  // Search fills in the query at once, before any frame has run; the request itself is looked for
  // one frame later.
  EXPECT_EQ(GLB::searchData.field, "Order Number");
  EXPECT_EQ(GLB::searchData.value, "gp-7");
  EXPECT_FALSE(GLB::searchData.udpSearch);
  Frames(1);
  ASSERT_EQ(http.Started().size(), 1u);
  EXPECT_EQ(http.Started()[0]->Url(), SEARCH_URL);
  // Three paths are answered, but no tree item is called "/Gone/": it is passed over and not
  // counted, which gives 2 and not 3.
  http.Complete(http.Started()[0],
                platform::FakeResponse::Ok(R"(["company/Demo/pump/data/info.xml",)"
                                           R"("company/Demo/pump/data/Pump/Motor/info.xml",)"
                                           R"("company/Demo/pump/data/Gone/info.xml"])"));
  Frames(3);
  EXPECT_EQ(Found(), (std::vector<std::string>{"/", "/Pump/Motor/"}));
  EXPECT_EQ(GLB::searchData.count, 2);
  EXPECT_TRUE(GLB::searchData.success);
  EXPECT_TRUE(log.Has("Search: 2 assemblies found!"));
  // Only the branches to the hits are open: the tree collapsed first.
  EXPECT_TRUE(Item("/").Expanded());
  EXPECT_TRUE(Item("/Pump/").Expanded());
  EXPECT_FALSE(Item("/Pump/Motor/").Expanded());
  EXPECT_FALSE(Item("/Valve/").Expanded());
  EXPECT_TRUE(loop.GetInvoker().IsInvoking(search->receiver, "ScrollToTop"));
}

TEST_F(TvSearchTest, OnlineAnswersWithoutHits) {
  struct Case {
    const char* what;
    platform::FakeResponse response;
    // True only for a readable empty array. An answer that cannot be read as an array, or a failed
    // request, leaves the marks of the earlier search in place.
    bool iconsCleared;
    const char* message;
  } cases[] = {
      {"an empty array", platform::FakeResponse::Ok("[]"), true, "Search: No assembly found!"},
      {"no array", platform::FakeResponse::Ok("Model not found"), false,
       "Search: No assembly found!"},
      {"an array that cannot be read", platform::FakeResponse::Ok("[\"a\","), false,
       "Search: No assembly found!"},
      {"a failed request", platform::FakeResponse::HttpError(500), false, "Search: HTTP 500"},
  };
  GLB::isOnline = true;
  for (const Case& c : cases) {
    // Set to true beforehand so that the check below can tell a search that reset the outcome from
    // one that never touched it.
    GLB::searchData.success = true;
    search->GetTreeNodeItemData();
    Item("/Valve/").SetFound(true);
    platform::LogCapture log;
    SearchFor("x", 0);
    Frames(1);
    // The newest request is the last one, whether or not requests of earlier cases are still
    // listed.
    http.Complete(http.Started().back(), c.response);
    Frames(3);
    EXPECT_EQ(Item("/Valve/").Found(), !c.iconsCleared) << c.what;
    EXPECT_TRUE(log.Has(c.message)) << c.what;
    EXPECT_EQ(GLB::searchData.count, 0) << c.what;
    // A failed request leaves the last outcome; an answer ends the search without success.
    EXPECT_EQ(GLB::searchData.success, std::string(c.what) == "a failed request") << c.what;
    EXPECT_FALSE(loop.GetInvoker().IsInvoking(search->receiver, "ScrollToTop")) << c.what;
  }
}

TEST_F(TvSearchTest, OfflineSearchReadsTheFolders) {
  const fs::path root = home.Path() / "offline";
  TvSearch::SetOfflineRoot(root.generic_string());
  GLB::modelData.URL = "pump";
  const fs::path data = root / "pump" / "data";
  Write(data / "info.xml", WithOrderNumber("AB-1"));
  Write(data / "Pump" / "info.xml", WithOrderNumber("AB-2"));
  // The text is matched anywhere in the value and in any letter case, so "gp-7" finds "GP-7-A".
  Write(data / "Pump" / "Motor" / "info.xml", WithOrderNumber("GP-7-A"));
  // Holds the very number searched for, but the stray "<" makes it malformed XML: it has to be
  // skipped with a log line and must not count as a hit.
  Write(data / "Valve" / "info.xml", "<Model DisplayName=\"damaged\"><" + WithOrderNumber("GP-7"));
  platform::LogCapture log;
  SearchFor("gp-7", 1);
  // The spinner is drawn before the blocking search starts.
  EXPECT_TRUE(spinner.Visible());
  // The blocking search is only scheduled at this point, so no item is marked until the frames
  // below have run it.
  EXPECT_TRUE(loop.GetInvoker().IsInvoking(search->receiver, "DoOffline"));
  EXPECT_TRUE(Found().empty());
  Frames(6);
  EXPECT_FALSE(spinner.Visible());
  EXPECT_EQ(Found(), (std::vector<std::string>{"/Pump/Motor/"}));
  EXPECT_TRUE(Item("/Pump/").Expanded());
  EXPECT_TRUE(log.Has("Search: 1 assemblies found!"));
  EXPECT_TRUE(log.HasPrefix("Search: skipped " + (data / "Valve" / "info.xml").string()));
  EXPECT_TRUE(GLB::searchData.success);

  // Nothing readable found still ends with the spinner hidden and a message.
  log.Clear();
  // With the folder gone the second search finds nothing, so the empty list also shows that the
  // mark on Motor from the first search was removed.
  fs::remove_all(data);
  SearchFor("gp-7", 1);
  Frames(6);
  EXPECT_FALSE(spinner.Visible());
  EXPECT_TRUE(Found().empty());
  EXPECT_TRUE(log.Has("Search: No assembly found!"));
  EXPECT_FALSE(GLB::searchData.success);
}

// Two items with the same path: the first is marked and counted, the second not.
TEST_F(TvSearchTest, OfflineHitsOfADoubledPathMarkTheFirstItem) {
  const fs::path root = home.Path() / "offline";
  TvSearch::SetOfflineRoot(root.generic_string());
  GLB::modelData.URL = "pump";
  Write(root / "pump" / "data" / "Valve" / "info.xml",
        "<Model DisplayName=\"V\"><UDPs><UDP DisplayName=\"Material\" Value=\"Messing\"/>"
        "</UDPs></Model>");
  // Names the property before the search with field 2 uses it; "MESS" then matches the start of
  // "Messing".
  search->MenuChangedText("Material");
  SearchFor("MESS", 2);
  EXPECT_TRUE(GLB::searchData.udpSearch);
  EXPECT_EQ(GLB::searchData.field, "Material");
  Frames(6);
  EXPECT_TRUE(Item("/Valve/").Found());
  EXPECT_FALSE(SecondValve().Found());
  // Both "/Valve/" folder entries match; the one item they find counts once.
  EXPECT_EQ(GLB::searchData.count, 1);
}

}  // namespace
}  // namespace sparescope::search
