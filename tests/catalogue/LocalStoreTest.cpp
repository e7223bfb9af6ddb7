// The local model store and the login against a catalogue server on 127.0.0.1: the exact
// files of a download, delete, removal from the server, failed and cut-off downloads, and
// paths from outside that would leave the offline folder.

#include "MenuFixture.h"

#include "core/SettingsKeys.h"
#include "platform/http/CurlHttp.h"
#include "platform/http/FakeHttp.h"
#include "server/ServerFixture.h"

#include <chrono>
#include <thread>

namespace sparescope::catalogue::testing {
namespace {

namespace fs = std::filesystem;
using core::GLB;

// Runs the menu over a real curl client against the server that ServerFixture starts, so files go
// through HTTP and end up on disk. A test adds accounts and models first, then calls StartMenu,
// and Settle after each step that starts transfers.
class LocalStore : public server::testing::ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    platform::Settings::ResetInstance();
    GLB::ResetForTests();
    platform::Log::SetStderr(false);
  }
  void TearDown() override {
    // The harness works on a reference to the client, so it must go before the client does; both
    // go before the server is taken down.
    m.reset();
    http.reset();
    ServerFixture::TearDown();
    DataModule::ResetForTests();
    GLB::ResetForTests();
    platform::Settings::ResetInstance();
    platform::Log::SetStderr(true);
  }

  // A menu logged in to company/user/password on the test server, started and settled.
  MenuUI& StartMenu(const std::string& company, const std::string& user,
                    const std::string& password) {
    GLB::SaveLoginData(company, user, password, Base());
    // A second call in one test keeps the harness, and with it the recorded view. The harness
    // constructor, which clears DataModule, therefore does not run again, and a test that plays a
    // restart has to clear DataModule itself.
    if (!m) {
      m = std::make_unique<MenuHarness>(*http);
    }
    MenuUI& menu = m->Make();
    menu.Start();
    Settle();
    return menu;
  }
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port); }

  // Frames until the queue is empty and the spinner's delay has passed.
  void Settle() {
    // Frame time is only simulated, but curl needs real time, hence the sleep. The limit of 20000
    // rounds turns a transfer that never ends into a failed assertion instead of a hanging test.
    for (int i = 0; i < 20000 && m->h.manager->GetRemainingFiles() > 0; ++i) {
      m->Frame(0.01);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // In a helper, ASSERT leaves only the helper: the test is marked as failed but goes on after
    // the call.
    ASSERT_EQ(m->h.manager->GetRemainingFiles(), 0);
    for (int i = 0; i < 10; ++i) {
      m->Frame(0.1);
    }
  }

  // Opens the tiles by caption from the home node down.
  void Open(MenuUI& menu, std::initializer_list<const char*> captions) {
    // Starting from the home node makes the path independent of what was selected before.
    menu.ToolbarButtonClick("home0");
    for (const char* caption : captions) {
      // Read anew for each caption, since the click at the end of the round moves the selection.
      const MenuNode* folder = DataModule::menuTree->selected;
      int index = -1;
      // The search does not stop at the first hit, so of two tiles with the same caption the last
      // one is clicked.
      for (size_t i = 0; i < folder->items.size(); ++i) {
        if (folder->items[i]->caption == caption) {
          index = static_cast<int>(i);
        }
      }
      ASSERT_GE(index, 0) << caption;
      menu.OnButtonClick(index);
    }
  }

  fs::path Offline() const { return DataModule::offlinePath; }

  std::unique_ptr<platform::CurlHttp> http = std::make_unique<platform::CurlHttp>();
  std::unique_ptr<MenuHarness> m;
  platform::LogCapture log;
};

TEST_F(LocalStore, DownloadStoresEveryFileAndDeleteRemovesThem) {
  // The password holds characters with a meaning of their own in a URL; unescaped, the & would end
  // the value and the # would cut off the query.
  AddAccount("Acme", "clerk", "p&+#%w", false);
  Publish("Acme", "pump", "Gear pump", "Pumps");
  MenuUI& menu = StartMenu("Acme", "clerk", "p&+#%w");
  ASSERT_TRUE(menu.inputAllowed);
  // Two entries: the folder Pumps and the model in it.
  ASSERT_EQ(DataModule::onlineItems.size(), 2u) << "the password with &+#% logs in";
  Open(menu, {"Cloud", "Pumps", "Gear pump"});
  ASSERT_TRUE(m->view.Tool(Tool::Download));
  menu.ToolbarButtonClick("download5");
  // Input is locked by the click itself, before any frame has run, so a second click cannot start
  // another download meanwhile.
  EXPECT_FALSE(menu.inputAllowed);
  Settle();

  const fs::path model = Root() / "company" / "Acme" / "pump";
  for (const char* file :
       {"data/info.xml", "data/000.gz", "data/Motor/info.xml", "data/Motor/000.gz",
        "documents/documents.xml", "documents/housing.pdf"}) {
    ASSERT_TRUE(fs::exists(Offline() / "pump" / file)) << file;
    // Compared with the files the server serves from, so a shortened or altered body fails and not
    // just a missing file.
    EXPECT_EQ(ReadText(Offline() / "pump" / file), ReadText(model / file)) << file;
  }
  // The folder list only steers the download and is not stored. The marker stands for an
  // unfinished download, so it must be gone from a complete one.
  EXPECT_FALSE(fs::exists(Offline() / "pump" / "folders.txt"));
  EXPECT_FALSE(fs::exists(Offline() / "pump" / MenuUI::INCOMPLETE_MARKER));
  ASSERT_EQ(DataModule::allOfflineItems.size(), 1u);
  // A copy, not a reference: the delete below empties the list, and the name of the preview is
  // still needed after that to check its removal.
  const ModelEntry local = DataModule::allOfflineItems[0];
  EXPECT_EQ(local.path, "pump");
  EXPECT_EQ(local.server, Base());
  EXPECT_TRUE(platform::ReadImage(Offline() / Text(local.image)));  // the preview as PNG
  // The file on disk must say the same as the list in memory, or the next start would show other
  // models than this one did.
  EXPECT_EQ(ReadText(Offline() / "menu.xml"), DataModule::OfflineXMLText({local}));
  EXPECT_TRUE(m->view.HasMessage("Download complete!"));
  EXPECT_TRUE(menu.inputAllowed);
  // A finished download takes the user from the cloud folder to Local, where the new model is the
  // only tile.
  EXPECT_EQ(DataModule::menuTree->selected, DataModule::menuTree->local);
  ASSERT_EQ(m->view.tiles.size(), 1u);
  EXPECT_EQ(m->view.tiles[0].caption, "Gear pump");
  // The same model cannot be downloaded twice.
  Open(menu, {"Cloud", "Pumps", "Gear pump"});
  EXPECT_FALSE(m->view.Tool(Tool::Download));
  EXPECT_FALSE(m->view.Tool(Tool::Remove));  // online, and no administrator

  Open(menu, {"Local", "Gear pump"});
  ASSERT_TRUE(m->view.Tool(Tool::Remove));
  menu.ToolbarButtonClick("delete6");
  // The button only notes the pending action, 3 for a local model, and asks; DialogOk is what
  // carries it out.
  EXPECT_EQ(menu.okAction, 3);
  EXPECT_TRUE(m->view.dialogs[GROUP_CONFIRM]);
  menu.DialogOk();
  EXPECT_FALSE(m->view.dialogs[GROUP_CONFIRM]);
  EXPECT_FALSE(fs::exists(Offline() / "pump"));
  EXPECT_FALSE(fs::exists(Offline() / Text(local.image)));
  EXPECT_TRUE(DataModule::allOfflineItems.empty());
  // The menu file stays and is written again with an empty list.
  EXPECT_EQ(ReadText(Offline() / "menu.xml"), DataModule::OfflineXMLText({}));
  EXPECT_TRUE(m->view.HasMessage("Model Gear pump has been removed!"));
  EXPECT_TRUE(m->view.tiles.empty());
  // The pending action is used up. With 2 a later message leads back to the grid, so a further OK
  // does not stand for a delete.
  EXPECT_EQ(menu.okAction, 2);
}

TEST_F(LocalStore, AFailedDownloadLeavesNoLocalModel) {
  AddAccount("Acme", "clerk", "pw", false);
  Publish("Acme", "pump", "Gear pump", "Pumps");
  // The model is published whole and then loses one file, so the download begins as usual and
  // fails on the way.
  fs::remove(Root() / "company" / "Acme" / "pump" / "data" / "Motor" / "000.gz");
  MenuUI& menu = StartMenu("Acme", "clerk", "pw");
  Open(menu, {"Cloud", "Pumps", "Gear pump"});
  menu.ToolbarButtonClick("download5");
  Settle();
  // One missing file undoes all of it: both lists, the folder, the menu file and the tile under
  // Local. The user gets a message and can work on.
  EXPECT_TRUE(DataModule::allOfflineItems.empty());
  EXPECT_TRUE(DataModule::offlineItems.empty());
  EXPECT_FALSE(fs::exists(Offline() / "pump"));
  EXPECT_EQ(ReadText(Offline() / "menu.xml"), DataModule::OfflineXMLText({}));
  EXPECT_TRUE(DataModule::menuTree->local->items.empty());
  EXPECT_TRUE(m->view.HasMessage("Download failed!"));
  EXPECT_TRUE(menu.inputAllowed);
  EXPECT_TRUE(log.HasPart("Download abandoned"));
}

TEST_F(LocalStore, ADownloadCutOffIsRemovedAtTheNextStart) {
  AddAccount("Acme", "clerk", "pw", false);
  Publish("Acme", "pump", "Gear pump", "Pumps");
  MenuUI& menu = StartMenu("Acme", "clerk", "pw");
  Open(menu, {"Cloud", "Pumps", "Gear pump"});
  menu.ToolbarButtonClick("download5");
  // The folders answer arrives and the entry is listed; then the program ends.
  for (int i = 0; i < 20000 && DataModule::allOfflineItems.empty(); ++i) {
    m->Frame(0.01);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_EQ(DataModule::allOfflineItems.size(), 1u);
  // The entry is on disk before the download is complete, so the next start cannot take a listed
  // model for a whole one.
  EXPECT_NE(ReadText(Offline() / "menu.xml").find("URL=\"pump\""), std::string::npos);
  // The next start, with the same data folder.
  m->menu.reset();
  DataModule::ResetForTests();
  MenuUI& again = StartMenu("Acme", "clerk", "pw");
  (void)again;
  EXPECT_TRUE(DataModule::allOfflineItems.empty());
  EXPECT_EQ(ReadText(Offline() / "menu.xml"), DataModule::OfflineXMLText({}));
  EXPECT_FALSE(fs::exists(Offline() / "pump"));
  EXPECT_TRUE(DataModule::menuTree->local->items.empty());
}

TEST_F(LocalStore, AnAdministratorRemovesAModelFromTheServer) {
  AddAccount("Acme", "boss", "pw#1", true);
  Publish("Acme", "pump", "Gear pump", "Pumps");
  // A second model in the same folder shows that the removal takes one model and not its
  // neighbours.
  Publish("Acme", "belt", "Belt", "Pumps");
  // Administrators are told by the flat entries of the answer.
  Publish("Acme", "arm", "Arm");
  MenuUI& menu = StartMenu("Acme", "boss", "pw#1");
  ASSERT_TRUE(DataModule::isAdmin);
  Open(menu, {"Cloud", "Pumps", "Gear pump"});
  ASSERT_TRUE(m->view.Tool(Tool::Remove));
  menu.ToolbarButtonClick("delete6");
  // The same button as for a local model, but an online entry gives action 4 where a local one
  // gives 3.
  EXPECT_EQ(menu.okAction, 4);
  menu.DialogOk();
  Settle();
  EXPECT_FALSE(fs::exists(Root() / "company" / "Acme" / "pump"));
  EXPECT_TRUE(fs::exists(Root() / "company" / "Acme" / "belt"));
  // -1 means that no online entry has this path any more.
  EXPECT_EQ(DataModule::FindOnline("company/Acme/pump"), -1);
  EXPECT_TRUE(m->view.HasMessage("Successfully removed model from server!"));
  EXPECT_EQ(menu.okAction, 2);
  // The selected model is gone, so the selection falls back to the Cloud node.
  EXPECT_EQ(DataModule::menuTree->selected, DataModule::menuTree->cloud);

  // Removing it again fails on the server: the error is shown in the message window.
  menu.curModelEntry = DataModule::onlineItems[0];
  menu.curModelEntry->path = "company/Acme/pump";
  menu.curModelEntry->image = "pump.png";
  menu.okAction = 4;
  menu.DialogOk();
  Settle();
  // Action 0 keeps the text in the message window until it is closed, unlike the timed message
  // after a success.
  EXPECT_EQ(menu.okAction, 0);
  EXPECT_EQ(m->view.group, GROUP_MESSAGE);
  EXPECT_FALSE(m->view.messageWindow.empty());
}

// Answers that name paths outside the offline folder, served by a scripted client.
TEST(LocalStoreHostile, PathsFromOutsideNeverLeaveTheOfflineFolder) {
  // A plain TEST has no fixture, so the shared state is reset by hand here and the log output is
  // turned back on at the end.
  platform::Settings::ResetInstance();
  GLB::ResetForTests();
  platform::FakeHttp http;
  MenuHarness m{http};
  platform::Log::SetStderr(false);
  const std::string base = config::BASE_SERVER;
  const std::string model = base + "/company/Demo/pump";
  const std::string catalogue =
      R"([{"description":"Pump","image":"../../escaped.png","path":"company/Demo/pump","node_id":"1","parent_id":"0","node_type":"model"},
          {"description":"Up","image":"up.png","path":"company/Demo/..","node_id":"2","parent_id":"0","node_type":"model"}])";
  http.Respond(base + "/Apps/qvlme.php?company=Demo&user=demo&password=demo",
               platform::FakeResponse::Ok(catalogue));
  // Each line is a folder below data: "/" leads to data/info.xml and data/000.gz, "/sub/" to
  // data/sub/info.xml and data/sub/000.gz. The middle line climbs out of the model folder.
  http.Respond(model + "/folders.txt",
               platform::FakeResponse::Ok("/\n/../../../outside/\n/sub/\n"));
  // The climbing paths get good answers too. If the menu asked for them they would arrive, so a
  // missing file later on is due to the refusal and not to a failed request.
  for (const char* file : {"data/info.xml", "data/000.gz", "data/sub/info.xml", "data/sub/000.gz",
                           "data/../../../outside/info.xml", "data/../../../outside/000.gz"}) {
    http.Respond(model + "/" + file, platform::FakeResponse::Ok(std::string("bytes of ") + file));
  }
  // Three cases: a name that climbs out, one inside a Group whose doubled ending is asked for as
  // ok.pdf, and one with an empty OrderNumber, which must leave no file.
  http.Respond(model + "/documents/documents.xml",
               platform::FakeResponse::Ok(
                   "<Documents><Document DrawingFile=\"../../../doc.pdf\" OrderNumber=\"1\"/>"
                   "<Group><Document DrawingFile=\"ok.pdf.pdf\" OrderNumber=\"2\"/></Group>"
                   "<Document DrawingFile=\"none.pdf\" OrderNumber=\"\"/></Documents>"));
  http.Respond(model + "/documents/ok.pdf", platform::FakeResponse::Ok("%PDF ok"));
  // Both previews end with 404, so the start-up comes to its end and input is allowed for the
  // clicks below.
  http.Respond(model + "/../../escaped.png", platform::FakeResponse::HttpError(404));
  http.Respond(base + "/company/Demo/../up.png", platform::FakeResponse::HttpError(404));
  MenuUI& menu = m.Make();
  menu.Start();
  for (int i = 0; i < 30; ++i) {
    m.Frame(0.2);
  }
  const fs::path home = m.h.home.Path();
  menu.OnButtonClick(0);
  menu.OnButtonClick(1);  // "Up": its folder would be the offline folder's parent
  menu.ToolbarButtonClick("download5");
  // The download is refused before it begins: input was not locked and no frame is needed to get
  // it back.
  EXPECT_TRUE(menu.inputAllowed);
  // Back only closes the selection panel here, so the next index still counts in the same folder.
  menu.ToolbarButtonClick("back1");
  menu.OnButtonClick(0);  // "Pump": its image name leaves the folder
  menu.ToolbarButtonClick("download5");
  for (int i = 0; i < 40; ++i) {
    m.Frame(0.2);
  }
  // The preview could not be stored, so the download was abandoned before any model file.
  EXPECT_TRUE(DataModule::allOfflineItems.empty());
  // From a folder two levels below Documents, ../../escaped.png would end up as
  // Documents/escaped.png.
  EXPECT_FALSE(fs::exists(home / "Documents" / "escaped.png"));
  EXPECT_FALSE(fs::exists(home / "escaped.png"));

  // With a sound image name the model comes, and the hostile folder and drawing are refused.
  DataModule::onlineItems[0].image = "pump.png";
  menu.curModelEntry->image = "pump.png";
  menu.ToolbarButtonClick("download5");
  for (int i = 0; i < 60; ++i) {
    m.Frame(0.2);
  }
  const fs::path offline = DataModule::offlinePath;
  EXPECT_TRUE(fs::exists(offline / "pump" / "data" / "info.xml"));
  EXPECT_TRUE(fs::exists(offline / "pump" / "data" / "sub" / "000.gz"));
  EXPECT_EQ(ReadText(offline / "pump" / "documents" / "ok.pdf"), "%PDF ok");
  EXPECT_FALSE(fs::exists(offline / "pump" / "documents" / "none.pdf"));
  std::vector<std::string> outside;
  // Walks the whole home and not just the offline folder, since a file that got out would lie
  // elsewhere.
  for (const auto& item : fs::recursive_directory_iterator(home)) {
    const std::string path = item.path().string();
    if (path.find("outside") != std::string::npos || path.find("doc.pdf") != std::string::npos) {
      outside.push_back(path);
    }
  }
  EXPECT_EQ(outside, std::vector<std::string>{});
  const net::BodyLimits limits = net::BodyLimits::FromSettings();
  bool modelAsked = false;
  // Looks at the requests as well as the files: the refused names must not even be asked for.
  for (const auto& transfer : http.Started()) {
    const std::string& url = transfer->Url();
    EXPECT_EQ(url.find("outside"), std::string::npos) << url;
    EXPECT_EQ(url.find("doc.pdf"), std::string::npos) << url;
    // Each file is asked for with the body limit of its kind.
    const std::uint64_t limit = url.ends_with("000.gz") ? limits.model
                                : url.ends_with(".pdf") ? limits.document
                                                        : limits.description;
    EXPECT_EQ(transfer->Request().maxBodyBytes, limit) << url;
    modelAsked = modelAsked || url.ends_with("000.gz");
  }
  // Makes sure that the loop met a model file at all; without one the model limit would have gone
  // unchecked.
  EXPECT_TRUE(modelAsked);
  EXPECT_TRUE(m.view.HasMessage("Download complete!"));
  ASSERT_EQ(DataModule::allOfflineItems.size(), 1u);
  platform::Log::SetStderr(true);
  DataModule::ResetForTests();
}

}  // namespace
}  // namespace sparescope::catalogue::testing
