// The catalogue server's search script and the search on the device give the same hits for
// the same data: the demo catalogue, served by the server over HTTP and read from its data
// folder, searched through the search bar's component both ways for a table of searches; and
// the server's reader against the device's on the table of descriptions.

#include "DescriptionCases.h"
#include "search/TvSearch.h"
#include "search/WhereUsedSearch.h"

#include "core/GLB.h"
#include "demo/DemoServerData.h"
#include "net/DownloadManagerEx.h"
#include "platform/clock/Clock.h"
#include "platform/frame/FrameLoop.h"
#include "platform/http/CurlHttp.h"
#include "platform/log/Log.h"
#include "platform/scene/Scene.h"
#include "server/ModelSearch.h"
#include "server/ServerFixture.h"
#include "support/ViewerStatics.h"
#include "viewer/StructureDescription.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace sparescope::search {
namespace {

namespace fs = std::filesystem;
using core::GLB;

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

class SearchAgreement : public server::testing::ServerFixture {
 protected:
  void Configure(server::ServerOptions& options) override {
    sparescope::testing::ResetStatics();
    platform::Log::SetStderr(false);
    tools::DemoServerOptions demo;
    demo.dataRoot = options.dataRoot;
    demo.adminPassword = "demo admin";
    demo.strength = server::PasswordStrength::Minimum();
    prepared = tools::WriteDemoServerData(demo);
  }
  void TearDown() override {
    ServerFixture::TearDown();
    sparescope::testing::ResetStatics();
    platform::Log::SetStderr(true);
  }

  // The tree of the model as the viewer builds it from its description.
  void LoadTree(const std::string& model, platform::TreeView& tree) {
    std::ifstream in(Root() / model / "data" / "info.xml", std::ios::binary);
    const std::string xml{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    viewer::StructureDescription description;
    ASSERT_TRUE(description.ReadDescription(xml, false, true)) << model;
    tree.Clear();
    std::vector<platform::TreeItem*> made;
    for (const viewer::ModelTreeItem& item : description.treeItems) {
      made.push_back(item.parent >= 0 ? &made[static_cast<std::size_t>(item.parent)]->AddChild(
                                            item.displayName, item.itemPath)
                                      : &tree.AddItem(item.displayName, item.itemPath));
    }
  }

  // The found items and the count of one search, run on the server or on the device.
  std::pair<std::vector<std::string>, int> Run(TvSearch& search, const std::string& model,
                                               const std::string& text, int field, bool online,
                                               platform::FrameLoop& loop,
                                               platform::ManualClock& clock) {
    GLB::isOnline = online;
    GLB::modelData.URL = model;
    GLB::searchData = {};
    search.inputField->SetText(text);
    search.MenuChanged(field);
    platform::LogCapture log;
    search.Search();
    // The answer comes over a real connection: frames in real time until the search ends.
    const auto ended = [&log] {
      const std::vector<std::string> lines = log.Lines();
      return std::any_of(lines.begin(), lines.end(), [](const std::string& line) {
        return line.starts_with("Search: ") && line.ends_with(" found");
      });
    };
    for (int i = 0; i < 3000 && !ended(); ++i) {
      clock.Advance(clock.SecondsPerFrame());
      loop.Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_TRUE(ended()) << (online ? "online" : "on the device");
    std::vector<std::string> found;
    for (const platform::TreeItem* item : search.scripts) {
      if (item->Found()) {
        found.push_back(item->Data());
      }
    }
    return {found, GLB::searchData.count};
  }

  tools::DemoServerResult prepared;
};

TEST_F(SearchAgreement, ServerAndDeviceFindTheSameAssembliesInTheDemoCatalogue) {
  ASSERT_TRUE(prepared.ok) << prepared.message;
  // The widgets outlive the loop, whose end removes the component that holds them.
  platform::TreeView tree("ModelTree");
  platform::InputField input("Input");
  platform::ManualClock clock(0.05);
  platform::FrameLoop loop(clock);
  platform::MessageBus bus;
  platform::Scene scene;
  platform::CurlHttp http;
  net::DownloadManagerEx downloads(
      net::DownloadServices{http, bus, scene, loop.GetInvoker(), clock});
  loop.Add<DownloadDriver>(http, downloads);
  platform::Node* node = scene.CreateNode("TvSearch");
  auto component = std::make_unique<TvSearch>(TvSearchServices{bus, downloads, *node});
  component->inputField = &input;
  component->tv = &tree;
  TvSearch& search = static_cast<TvSearch&>(loop.Add(std::move(component)));
  GLB::loginData.server = "http://127.0.0.1:" + std::to_string(port);
  // The device keeps its models as the server does, relative to its offline folder.
  TvSearch::SetOfflineRoot(Root().generic_string());

  struct Case {
    const char* model;
    const char* text;
    int field;  // 0 description, 1 order number, 2 the user-defined property below
    const char* property;
    std::vector<std::string> found;
  } cases[] = {
      {"company/Demo/gear-pump", "drive motor", 0, "", {"/", "/000006/"}},
      {"company/Demo/gear-pump", "END SHIELD", 0, "", {"/000006/"}},
      {"company/Demo/gear-pump", "dm4-0002", 1, "", {"/000006/"}},
      {"company/Demo/gear-pump", "STATORGEHÄUSE", 2, "German name", {"/000006/"}},
      {"company/Demo/gear-pump", "ip55", 2, "Protection class", {"/000006/"}},
      // A user-defined property's value is not a description.
      {"company/Demo/gear-pump", "ip55", 0, "", {}},
      {"company/Demo/belt-conveyor", "oil sight glass", 0, "", {"/000049/"}},
      {"company/Demo/belt-conveyor", "conveyor", 0, "", {"/"}},
      {"company/Demo/belt-conveyor", "turbine", 0, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.model) + ": " + c.text);
    LoadTree(c.model, tree);
    search.MenuChangedText(c.property);
    const auto online = Run(search, c.model, c.text, c.field, true, loop, clock);
    const auto device = Run(search, c.model, c.text, c.field, false, loop, clock);
    EXPECT_EQ(online.first, c.found);
    EXPECT_EQ(device.first, c.found);
    EXPECT_EQ(online.second, device.second);
  }
}

std::vector<std::string> PlaceRows(const std::vector<WhereUsedPlace>& places) {
  std::vector<std::string> rows;
  for (const WhereUsedPlace& p : places) {
    rows.push_back(p.path + "|" + p.folder + "|" + p.element + "|" + p.description + "|" +
                   std::to_string(p.index));
  }
  return rows;
}

// The server's where-used index, built from the demo catalogue as the server starts, and the
// device's reading of the same models give the same places in the same order.
TEST_F(SearchAgreement, ServerAndDeviceFindTheSamePlacesOfAnOrderNumber) {
  ASSERT_TRUE(prepared.ok) << prepared.message;
  const std::string server = "http://127.0.0.1:" + std::to_string(port);
  for (const char* number : {"BC500-0014", "RA6-0019", "DM4-0002", "GP200-0017", "GP200"}) {
    SCOPED_TRACE(number);
    const std::string url =
        WhereUsedSearch::RequestUrl(server, "Demo", "demo", "demo", number).substr(server.size());
    auto res = Client().Get(url.c_str());
    ASSERT_TRUE(res);
    ASSERT_EQ(res->status, 200) << res->body;
    const auto online = WhereUsedSearch::ParseAnswer(res->body);
    ASSERT_TRUE(online);
    const auto device = WhereUsedSearch::SearchOffline(Root(), "Demo", number);
    EXPECT_EQ(PlaceRows(*online), PlaceRows(device));
    EXPECT_EQ(device.empty(), std::string_view(number) == "GP200");  // whole numbers only
  }
  // A part of the drive motor's sub-model is found there.
  for (const WhereUsedPlace& place : WhereUsedSearch::SearchOffline(Root(), "Demo", "DM4-0002")) {
    EXPECT_EQ(place.path, "company/Demo/gear-pump");
    EXPECT_EQ(place.folder, "000006/");
  }
}

// The server's reader finds what the device finds in every description of the shared table (a
// file that is damaged before a match, or missing, is no match there either).
TEST(SearchAgreementFiles, ServerAndDeviceReadEveryDescriptionAlike) {
  platform::Log::SetStderr(false);
  sparescope::testing::TempDir dir;
  for (const testing::DescriptionCase& c : testing::DescriptionCases()) {
    const fs::path file = dir.Path() / "info.xml";
    testing::Write(file, c.xml);
    EXPECT_EQ(
        server::ModelSearch::FileMatches(file, c.query.field, c.query.value, c.query.udpSearch),
        c.expected == FileResult::Match)
        << c.what;
  }
  EXPECT_FALSE(
      server::ModelSearch::FileMatches(dir.Path() / "missing.xml", "Description", "x", false));
  platform::Log::SetStderr(true);
}

}  // namespace
}  // namespace sparescope::search
