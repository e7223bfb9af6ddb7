// The menu's start-up, the online data, the login and the browsing state, over scripted
// server answers.

#include "MenuFixture.h"

#include "core/SettingsKeys.h"
#include "platform/http/FakeHttp.h"

#include <set>

namespace sparescope::catalogue::testing {
namespace {

namespace fs = std::filesystem;
using core::GLB;
using platform::FakeHttp;
using platform::FakeResponse;

const std::string SERVER = config::BASE_SERVER;

// A folder Pumps with two models below it, joined by parent_id 1, and a flat entry that carries
// the administrator flag. By position, entry 0 has no image and entries 1 and 2 have one, which
// the image tests rely on.
std::string Catalogue() {
  return R"([{"description":"Pumps","image":"","path":"","node_id":"1","parent_id":"0","node_type":"struct"},
             {"description":"Gear pump","image":"gear.png","path":"company/Demo/gear-pump","node_id":"2","parent_id":"1","node_type":"model","admin":"0"},
             {"description":"Belt","image":"belt.png","path":"company/Demo/belt","node_id":"3","parent_id":"1","node_type":"model"},
             {"description":"Flat","node_type":"flat","node_id":"-1","parent_id":"-1","admin":"1"}])";
}

class MenuStartup : public CatalogueTest {
 protected:
  // Runs frames until the manager is idle and its spinner hidden.
  void Settle() {
    // Fifty frames of 0.2 make ten seconds of frame time; nothing waits for real time.
    for (int i = 0; i < 50; ++i) {
      m.Frame(0.2);
    }
  }
  // All requests in the order they were started, finished ones included.
  std::vector<std::string> Urls() const {
    std::vector<std::string> urls;
    for (const auto& t : http.Started()) {
      urls.push_back(t->Url());
    }
    return urls;
  }
  // The red value tells the pictures apart, as it is the first byte of the decoded pixels.
  std::string Png(std::uint8_t red) const {
    auto bytes = PngBytes(8, 6, red);
    return std::string(bytes.begin(), bytes.end());
  }

  FakeHttp http;
  MenuHarness m{http};
};

TEST_F(MenuStartup, TilesComeAtOnceImagesOneByOneInputAtTheEnd) {
  const std::string catalogue = SERVER + "/Apps/qvlme.php?company=Demo&user=demo&password=demo";
  http.Respond(catalogue, FakeResponse::Ok(Catalogue()));
  MenuUI& menu = m.Make();
  menu.Start();
  // Input is locked and each tool is off from the start until the last image has been dealt with.
  EXPECT_FALSE(menu.inputAllowed);
  EXPECT_EQ(m.view.toolbar, ToolbarStates{});
  EXPECT_EQ(DataModule::offlinePath, net::DownloadManagerEx::DefaultOfflinePath());
  EXPECT_TRUE(fs::is_directory(DataModule::offlinePath));
  // Start itself sends no request; that happens in a frame, and the second frame gives the answer
  // time to be handled.
  m.Frame();
  m.Frame();
  // The tree is shown at once, with the home node (root: Cloud and Local).
  ASSERT_NE(m.view.shown, nullptr);
  ASSERT_EQ(m.view.tiles.size(), 2u);
  EXPECT_EQ(m.view.tiles[0].caption, "Cloud");
  EXPECT_EQ(m.view.tiles[1].caption, "Local");
  // Opens Cloud and then Pumps. Browsing by tile works even though input is still locked.
  menu.OnButtonClick(0);
  menu.OnButtonClick(0);
  ASSERT_EQ(m.view.tiles.size(), 2u);
  EXPECT_EQ(m.view.tiles[0].caption, "Gear pump");
  EXPECT_EQ(m.view.tiles[0].texture, m.empty);  // the placeholder until the image arrives
  EXPECT_EQ(DataModule::onlineItems[1].tex, m.empty);
  EXPECT_EQ(DataModule::onlineItems[0].tex, m.folder);  // no image: the folder picture
  // Positions in onlineItems, not ids: the folder at position 0 has no image and is left out.
  EXPECT_EQ(menu.itemsWithImages, (std::vector<int>{1, 2}));
  EXPECT_FALSE(menu.inputAllowed);

  // The images were asked for in the frame the catalogue arrived; they end now.
  for (const auto& transfer : http.Pending()) {
    // Only the gear pump gets a picture, with 200 as its red value; whatever else is open fails.
    http.Complete(transfer, transfer->Url().ends_with("gear.png") ? FakeResponse::Ok(Png(200))
                                                                  : FakeResponse::HttpError(404));
  }
  m.Frame();
  // Counts places in itemsWithImages. One frame has dealt with one image and refreshed the tiles
  // once, so results are taken one at a time.
  ASSERT_EQ(menu.curImg, 1);
  EXPECT_EQ(m.view.refreshes, 1);
  // Ends whatever is still open; the loop has nothing to do if the second image was answered
  // above.
  for (const auto& transfer : http.Pending()) {
    http.Complete(transfer, FakeResponse::HttpError(404));
  }
  Settle();
  EXPECT_EQ(Urls(),
            (std::vector<std::string>{catalogue, SERVER + "/company/Demo/gear-pump/gear.png",
                                      SERVER + "/company/Demo/belt/belt.png"}));
  // Equal to the number of images, so a failed image moves the count on too and cannot stop the
  // start-up.
  EXPECT_EQ(menu.curImg, 2);
  ASSERT_TRUE(m.view.tiles[0].texture);
  EXPECT_EQ(m.view.tiles[0].texture->Pixels()[0], 200);
  // The failed image leaves the placeholder. It is only logged, and the user sees no message.
  EXPECT_EQ(m.view.tiles[1].texture, m.empty);
  EXPECT_TRUE(log.HasPart("/company/Demo/belt/belt.png not found!"));
  EXPECT_TRUE(menu.inputAllowed);
  EXPECT_TRUE(DataModule::isAdmin);  // from the flat entry
  EXPECT_TRUE(m.view.messages.empty());
}

TEST_F(MenuStartup, EveryQueryValueIsEscapedThePasswordToo) {
  // Each value has characters that would break the query: "Acme & Co" must become Acme%20%26%20Co
  // and "clerk+1" clerk%2B1. The server ends in a slash, which must not be doubled before Apps.
  GLB::SaveLoginData("Acme & Co", "clerk+1", "p&+#% w", "http://other:9/");
  MenuUI& menu = m.Make();
  menu.Start();
  m.Frame();
  ASSERT_EQ(Urls().size(), 1u);
  EXPECT_EQ(Urls()[0],
            "http://other:9/Apps/qvlme.php?company=Acme%20%26%20Co&user=clerk%2B1"
            "&password=p%26%2B%23%25%20w");
  // The stored path keeps its slash, so the joining takes care of it and not the saving.
  EXPECT_EQ(DataModule::onlinePath, "http://other:9/");
}

TEST_F(MenuStartup, DataTestMessages) {
  struct Case {
    bool menuXml;
    FakeResponse answer;
    const char* message;
    float seconds;
  };
  // What counts is whether anything can be shown. With neither part the message stays 10 seconds;
  // with a local model and an empty answer 3 seconds are enough; with both there is none. An
  // answer that is not JSON counts like no answer at all.
  const Case cases[] = {
      {false, FakeResponse::NetworkError("no route"), "MNU_NO_DATA", 10},
      {false, FakeResponse::Ok("<html>"), "MNU_NO_DATA", 10},
      {true, FakeResponse::Ok("[]"), "MNU_NO_ONLINE_DATA", 3},
      {true, FakeResponse::Ok(Catalogue()), nullptr, 0},
  };
  for (const Case& c : cases) {
    FakeHttp caseHttp;
    // Each case gets its own client and harness, whose constructor clears the lists of the case
    // before.
    MenuHarness harness{caseHttp};
    if (c.menuXml) {
      // Must be there before Start, which reads the local part.
      WriteText(fs::path(net::DownloadManagerEx::DefaultOfflinePath()) / "menu.xml",
                "<O><I Name=\"Local pump\" Image=\"p.png\" URL=\"pump\"/></O>");
      auto png = PngBytes(2, 2, 1);
      WriteText(fs::path(net::DownloadManagerEx::DefaultOfflinePath()) / "p.png",
                std::string(png.begin(), png.end()));
    }
    harness.Make().Start();
    // The answer can be set after Start because the request goes out only with the first frame.
    caseHttp.Respond(SERVER + "/Apps/qvlme.php?company=Demo&user=demo&password=demo", c.answer);
    harness.Frame();
    harness.Frame();
    const MenuTree& tree = *DataModule::menuTree;
    // The local model is in the tree whatever the server said.
    EXPECT_EQ(tree.local->items.size(), c.menuXml ? 1u : 0u);
    if (c.message) {
      ASSERT_EQ(harness.view.messages.size(), 1u) << c.message;
      EXPECT_EQ(harness.view.messages[0].first, core::LNG::Get(c.message, "")) << c.message;
      EXPECT_EQ(harness.view.messages[0].second, c.seconds);
      EXPECT_TRUE(tree.cloud->items.empty());
    } else {
      EXPECT_TRUE(harness.view.messages.empty());
    }
    // Removes the menu file and picture, so the next case does not begin with a local model.
    fs::remove_all(net::DownloadManagerEx::DefaultOfflinePath());
  }
}

TEST_F(MenuStartup, UnreadableMenuXmlIsToldAndTheOnlinePartGoesOn) {
  // Cut off in its first tag, so it cannot be parsed.
  WriteText(fs::path(net::DownloadManagerEx::DefaultOfflinePath()) / "menu.xml", "<broken");
  MenuUI& menu = m.Make();
  menu.Start();
  // The message is there before any frame has run, as the local part is read within Start. The
  // online request follows in the first frame all the same.
  ASSERT_EQ(m.view.messages.size(), 1u);
  EXPECT_EQ(m.view.messages[0].second, 3.0f);
  EXPECT_EQ(Urls().size(), 0u);
  m.Frame();
  EXPECT_EQ(Urls().size(), 1u);
}

TEST_F(MenuStartup, StartUpRemovesOnlyWhatAKilledRunLeftUnlisted) {
  const fs::path offline = net::DownloadManagerEx::DefaultOfflinePath();
  auto png = PngBytes(2, 2, 1);
  const std::string image(png.begin(), png.end());
  WriteText(offline / "menu.xml", "<O><I Name=\"Kept\" Image=\"kept.png\" URL=\"kept\"/></O>");
  WriteText(offline / "kept.png", image);
  WriteText(offline / "kept" / "data" / "000.gz", "whole");
  // Neither listed nor marked, so it belongs to the user and has to stay, and so does the picture
  // beside it.
  WriteText(offline / "mine" / "notes.txt", "a folder the user put here");
  WriteText(offline / "mine.png", image);
  // Left by killed runs: a download not yet listed, whose marker names its preview; one whose
  // marker names the preview of a listed model; folders being made or removed; half a
  // menu.xml and half a preview.
  WriteText(offline / "cut" / MenuUI::INCOMPLETE_MARKER, "cut.png");
  WriteText(offline / "cut" / "data" / "info.xml", "<Model/>");
  WriteText(offline / "cut.png", image);
  // This folder goes as well, but the preview it names belongs to a listed model, so kept.png must
  // survive.
  WriteText(offline / "other" / MenuUI::INCOMPLETE_MARKER, "kept.png");
  // For these names the prefix is enough: one has a marker and the other has none, and both go.
  WriteText(offline / ".leftover-gone" / "data" / "000.gz", "half");
  WriteText(offline / ".leftover-made" / MenuUI::INCOMPLETE_MARKER, "made.png");
  WriteText(offline / "menu.xml.part", "<O><I Na");
  WriteText(offline / "cut.png.part", "\x89PN");

  MenuUI& menu = m.Make();
  menu.Start();
  std::set<std::string> left;
  // Looks at the top level only. The set makes the order of the directory listing irrelevant and
  // shows files left over as well as files lost.
  for (const auto& item : fs::directory_iterator(offline)) {
    left.insert(item.path().filename().string());
  }
  EXPECT_EQ(left, (std::set<std::string>{"menu.xml", "kept.png", "kept", "mine", "mine.png"}));
  EXPECT_EQ(ReadText(offline / "kept" / "data" / "000.gz"), "whole");
  EXPECT_EQ(ReadText(offline / "mine" / "notes.txt"), "a folder the user put here");
  ASSERT_EQ(DataModule::allOfflineItems.size(), 1u);
  EXPECT_TRUE(log.Has("Removed the unfinished download in " + (offline / "cut").string()));
}

TEST_F(MenuStartup, CredentialsOutcomes) {
  struct Case {
    FakeResponse answer;
    int reloads;
    bool timed;
    const char* window;
  };
  // A network error keeps the screen and shows its text in the message window. An empty list and
  // an answer that is not JSON are treated alike: reload, with the timed message. A matching
  // account reloads without a word.
  const Case cases[] = {
      {FakeResponse::NetworkError("Connection refused"), 0, false, "Connection refused"},
      {FakeResponse::Ok("[]"), 1, true, ""},
      {FakeResponse::Ok("Access denied"), 1, true, ""},
      {FakeResponse::Ok(R"([{"Company":"Acme","User":"u","Password":"p&+#%","isAdmin":"0"}])"), 1,
       false, ""},
  };
  for (const Case& c : cases) {
    FakeHttp caseHttp;
    MenuHarness harness{caseHttp};
    MenuUI& menu = harness.Make();
    menu.OpenLogin();
    EXPECT_EQ(harness.view.group, GROUP_LOGIN);
    ASSERT_TRUE(harness.view.loginFields);
    EXPECT_EQ(harness.view.loginFields->company, "Demo");
    // The login is stored at once, before the server has confirmed it, so it is also there after a
    // check that fails.
    menu.ChangeLogin("Acme", "u", "p&+#%", "http://srv");
    EXPECT_EQ(harness.view.group, GROUP_GRID);  // the group shown before the dialog
    // Stored as typed; the escaping belongs to the URL, where this password becomes p%26%2B%23%25.
    EXPECT_EQ(core::ReadString(core::keys::Password), "p&+#%");
    EXPECT_EQ(GLB::loginData.server, "http://srv");
    caseHttp.Respond(
        "http://srv/Apps/check_credentials.php?company=Acme&user=u&password=p%26%2B%23%25",
        c.answer);
    harness.Frame();
    harness.Frame();
    EXPECT_EQ(harness.view.reloads, c.reloads) << c.answer.body;
    EXPECT_EQ(harness.view.HasMessage("Could not verify current credentials (no data)!"), c.timed);
    EXPECT_EQ(harness.view.messageWindow, c.window);
    // The flag is cleared for each outcome, so a later answer cannot set off another reload.
    EXPECT_FALSE(menu.reloadIfCredentialsAreValid);
    if (c.timed) {
      // The reload makes the menu anew, which ends the message: the new menu shows it once
      // its catalogue answer (empty for the unknown login) has come, not "MNU_NO_DATA".
      harness.view.messages.clear();
      harness.Make().Start();
      caseHttp.Respond("http://srv/Apps/qvlme.php?company=Acme&user=u&password=p%26%2B%23%25",
                       FakeResponse::Ok("[]"));
      harness.Frame();
      harness.Frame();
      ASSERT_EQ(harness.view.messages.size(), 1u) << c.answer.body;
      EXPECT_EQ(harness.view.messages[0].first, "Could not verify current credentials (no data)!");
      EXPECT_EQ(harness.view.messages[0].second, 3.0f);
      // Used up once shown, so the next reload does not repeat it.
      EXPECT_TRUE(MenuUI::messageAfterReload.empty());
    }
  }
}

TEST_F(MenuStartup, DemoLoginStoresTheDemoAccountAndReloads) {
  // Starts from another account, so the demo values below can only come from UseDemoLogin.
  GLB::SaveLoginData("Acme", "u", "p", "http://srv");
  MenuUI& menu = m.Make();
  menu.UseDemoLogin();
  EXPECT_EQ(core::ReadString(core::keys::Company), config::DEMO_COMPANY);
  EXPECT_EQ(core::ReadString(core::keys::Server), config::BASE_SERVER);
  // Reloads at once: no frame has run, so no credentials check is waited for.
  EXPECT_EQ(m.view.reloads, 1);
}

TEST(MenuGrid, TileSizesAndPaddings) {
  struct Case {
    size_t n;
    float contentHeightRows;
    float paddingTiles;
  };
  // Four tiles fit in a row. The rows are n / 4 + 1 in whole numbers, so 3 tiles give 1 row, 4
  // give 2 and 5000 give 1251. Fewer than four are centred by half the free places: one tile
  // leaves three free, so the padding is 1.5 tiles or 381.
  const Case cases[] = {{0, 1, 2}, {1, 1, 1.5f}, {3, 1, 0.5f},   {4, 2, 0},
                        {7, 2, 0}, {8, 3, 0},    {5000, 1251, 0}};
  for (const Case& c : cases) {
    // A width of 1048 less 32 leaves 1016, a quarter of which is 254; the height is 0.75 * 254 - 8
    // = 182.5.
    GridLayout grid = CalculateGridFromNode(1048, c.n);
    EXPECT_FLOAT_EQ(grid.tileWidth, 254);
    EXPECT_FLOAT_EQ(grid.tileHeight, 0.75f * 254 - 8);
    EXPECT_FLOAT_EQ(grid.contentWidth, 4 * 254 + 32);
    EXPECT_FLOAT_EQ(grid.contentHeight, grid.tileHeight * c.contentHeightRows) << c.n;
    EXPECT_EQ(grid.leftPadding, static_cast<int>(254 * c.paddingTiles)) << c.n;
  }
}

TEST_F(MenuStartup, ToolbarStatesFollowTheSelectionAndTheGroups) {
  MenuUI& menu = m.Make();
  menu.Start();
  // Both previews are answered, so Settle gets to the end of the start-up and the toolbar is set.
  http.Respond(SERVER + "/Apps/qvlme.php?company=Demo&user=demo&password=demo",
               FakeResponse::Ok(Catalogue()));
  http.Respond(SERVER + "/company/Demo/gear-pump/gear.png", FakeResponse::Ok(Png(9)));
  http.Respond(SERVER + "/company/Demo/belt/belt.png", FakeResponse::Ok(Png(9)));
  Settle();
  ASSERT_TRUE(menu.inputAllowed);
  // At the root: no parent, no model.
  EXPECT_FALSE(m.view.Tool(Tool::Home));
  EXPECT_FALSE(m.view.Tool(Tool::Back));
  EXPECT_TRUE(m.view.Tool(Tool::Login));
  EXPECT_TRUE(m.view.Tool(Tool::Options));
  EXPECT_TRUE(m.view.Tool(Tool::Exit));
  EXPECT_FALSE(m.view.Tool(Tool::View));
  EXPECT_FALSE(m.view.Tool(Tool::Upload));
  menu.OnButtonClick(0);  // Cloud
  menu.OnButtonClick(0);  // Pumps
  EXPECT_TRUE(m.view.Tool(Tool::Back));
  menu.OnButtonClick(1);  // Belt
  EXPECT_EQ(m.view.group, GROUP_SELECTION);
  EXPECT_EQ(m.view.selection, "Belt");
  EXPECT_EQ(m.view.selectionPreview->Pixels()[0], 9);
  EXPECT_TRUE(m.view.copyLink);  // an administrator in an online folder
  // The link takes the company in lower case and only the last part of the path: company/Demo/belt
  // gives demo and belt.
  EXPECT_EQ(menu.loadPath, SERVER + "/threejs/native_qvl.html?company=demo&model=belt");
  EXPECT_TRUE(m.view.Tool(Tool::View));
  EXPECT_TRUE(m.view.Tool(Tool::Download));
  EXPECT_TRUE(m.view.Tool(Tool::Remove));
  EXPECT_FALSE(m.view.Tool(Tool::Login));  // a group above 0 is shown
  // A local model with the same description blocks the download, even if it is another one.
  ModelEntry local;
  local.description = "Belt";
  local.path = "other";
  DataModule::allOfflineItems.push_back(local);
  // The toolbar follows changes in the data only when it is worked out again, so a change made by
  // hand needs this call.
  menu.SetToolbarButtons();
  EXPECT_FALSE(m.view.Tool(Tool::Download));
  DataModule::isAdmin = false;
  menu.SetToolbarButtons();
  // An online model can be removed by an administrator only.
  EXPECT_FALSE(m.view.Tool(Tool::Remove));

  menu.CopyToClipboard();
  EXPECT_EQ(m.view.clipboard, menu.loadPath);
  // Back closes the panel first, then goes to the parent.
  menu.ToolbarButtonClick("Back1");
  EXPECT_EQ(m.view.group, GROUP_GRID);
  EXPECT_EQ(m.view.tiles[0].caption, "Gear pump");
  menu.ToolbarButtonClick("back1");
  EXPECT_EQ(m.view.tiles[0].caption, "Pumps");
  menu.ToolbarButtonClick("home0");
  EXPECT_EQ(m.view.tiles[0].caption, "Cloud");
  menu.ToolbarButtonClick("options2");  // does nothing
  EXPECT_EQ(m.view.group, GROUP_GRID);
  menu.ToolbarButtonClick("options3");
  EXPECT_EQ(m.view.group, GROUP_OPTIONS);
  // The back key quits directly, even with the options open, but does nothing while input is
  // locked.
  menu.BackKey();
  EXPECT_EQ(m.view.quits, 1);
  menu.AllowInput(false);
  EXPECT_EQ(m.view.toolbar, ToolbarStates{});
  menu.BackKey();
  EXPECT_EQ(m.view.quits, 1);
}

TEST_F(MenuStartup, ViewWritesTheModelKeysForOnlineAndLocalModels) {
  // The first entry sets the optional attributes, so they can be told from defaults, and has a
  // space in its folder name. The second climbs out of the offline folder.
  WriteText(fs::path(net::DownloadManagerEx::DefaultOfflinePath()) / "menu.xml",
            "<O><I Name=\"Local pump\" Image=\"p.png\" URL=\"my pump\" Version=\"3\" "
            "requiresMailAddresses=\"0\" order_script=\"o.php\"/>"
            "<I Name=\"Evil\" Image=\"p.png\" URL=\"../../x\"/></O>");
  auto png = PngBytes(2, 2, 1);
  WriteText(fs::path(net::DownloadManagerEx::DefaultOfflinePath()) / "p.png",
            std::string(png.begin(), png.end()));
  MenuUI& menu = m.Make();
  menu.Start();
  http.Respond(SERVER + "/Apps/qvlme.php?company=Demo&user=demo&password=demo",
               FakeResponse::Ok(Catalogue()));
  http.Respond(SERVER + "/company/Demo/gear-pump/gear.png", FakeResponse::Ok(Png(9)));
  http.Respond(SERVER + "/company/Demo/belt/belt.png", FakeResponse::Ok(Png(9)));
  Settle();
  menu.OnButtonClick(1);  // Local
  menu.OnButtonClick(0);
  menu.ToolbarButtonClick("view4");
  EXPECT_EQ(m.view.viewerOpened, 1);
  EXPECT_FALSE(menu.inputAllowed);
  const std::string offline = DataModule::offlinePath.substr(1);
  // The space becomes %20, since the viewer is handed a URL and not a file path.
  EXPECT_EQ(core::ReadString(core::keys::Path), "file:///" + offline + "/my%20pump/data");
  EXPECT_EQ(core::ReadString(core::keys::DocumentsPath),
            "file:///" + offline + "/my%20pump/documents");
  EXPECT_EQ(core::ReadString(core::keys::ModelVersion), "3");
  EXPECT_EQ(core::ReadInt(core::keys::ModelOnline), 0);
  EXPECT_EQ(core::ReadInt(core::keys::ModelAdressesRequired), 0);
  EXPECT_EQ(core::ReadString(core::keys::ModelOrderScript), "o.php");
  EXPECT_FALSE(GLB::isOnline);

  // A local entry whose path leaves the offline folder is not opened.
  menu.AllowInput(true);
  menu.OnButtonClick(1);
  menu.ToolbarButtonClick("view4");
  // Still one: the count did not move, so the viewer was not opened for this entry.
  EXPECT_EQ(m.view.viewerOpened, 1);

  menu.ToolbarButtonClick("home0");
  // The three clicks open Cloud, Pumps and Gear pump.
  menu.OnButtonClick(0);
  menu.OnButtonClick(0);
  menu.OnButtonClick(0);
  menu.ToolbarButtonClick("view4");
  EXPECT_EQ(m.view.viewerOpened, 2);
  // The settings are read back from the store, so the keys are known to be saved and not only held
  // in memory.
  platform::Settings::ResetInstance();
  // An online model is given by server address and path, where the local one had a file URL. Each
  // key has to be written anew, or values of the local model viewed before would remain.
  EXPECT_EQ(core::ReadString(core::keys::Path), SERVER + "/company/Demo/gear-pump/data");
  EXPECT_EQ(core::ReadString(core::keys::DocumentsPath),
            SERVER + "/company/Demo/gear-pump/documents");
  EXPECT_EQ(core::ReadString(core::keys::ModelName), "Gear pump");
  EXPECT_EQ(core::ReadString(core::keys::ModelCompany), "Demo");
  EXPECT_EQ(core::ReadString(core::keys::ModelUser), "demo");
  EXPECT_EQ(core::ReadString(core::keys::ModelURL), "company/Demo/gear-pump");
  EXPECT_EQ(core::ReadInt(core::keys::ModelOnline), 1);
  EXPECT_TRUE(GLB::isOnline);
}

}  // namespace
}  // namespace sparescope::catalogue::testing
