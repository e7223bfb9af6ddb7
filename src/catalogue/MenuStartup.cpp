// The menu's start-up, the online catalogue and its preview images, the login and the
// messages.

#include "catalogue/MenuUI.h"

#include "catalogue/OfflinePaths.h"
#include "core/LNG.h"
#include "core/RenderModeRules.h"
#include "core/SettingsKeys.h"
#include "platform/fs/Fs.h"
#include "platform/image/Image.h"
#include "platform/log/Log.h"
#include "platform/message/Message.h"
#include "platform/ui/UiTexture.h"

#include <system_error>

namespace sparescope::catalogue {

namespace fs = std::filesystem;
using core::GLB;
using platform::Log;

namespace {

// Each login value is escaped, so a "&" or "=" inside a password does not split the query.
std::string ScriptUrl(const core::LoginData& login, const char* script) {
  return GLB::CombinePath(login.server, std::string("Apps/") + script) +
         "?company=" + GLB::EscapeURL(login.company) + "&user=" + GLB::EscapeURL(login.user) +
         "&password=" + GLB::EscapeURL(login.password);
}

// Wraps a handler so that an exception from unpacking the payload or from the handler is logged
// and does not reach the sender of the message. The name is kept as a bare pointer, so it must
// outlive the receiver, as string literals do.
template <typename Handler>
void OnWebData(platform::Receiver& receiver, const char* name, Handler handler) {
  receiver.On(name, [name, handler](const platform::MessageArg& arg) {
    try {
      handler(platform::PayloadAs<net::WebData>(arg));
    } catch (const std::exception& e) {
      Log::Error(std::string(name) + " failed: " + e.what());
    }
  });
}

}  // namespace

MenuUI::MenuUI(MenuServices services, Texture folderTexture, Texture emptyTexture)
    : services(services),
      folderTexture(std::move(folderTexture)),
      emptyTexture(std::move(emptyTexture)) {
  core::LNG::Init();
  // These names must match the ones given to DownloadFile, as with "GetOnlineData" in Start: they
  // tie a reply to its handler.
  OnWebData(receiver, "GetOnlineData", [this](const net::WebData& wd) { GetOnlineData(wd); });
  OnWebData(receiver, "GetOnlineImages", [this](const net::WebData& wd) { GetOnlineImages(wd); });
  OnWebData(receiver, "GetCredentials", [this](const net::WebData& wd) { GetCredentials(wd); });
  OnWebData(receiver, "GetFolders", [this](const net::WebData& wd) { GetFolders(wd); });
  OnWebData(receiver, "StoreDownloadedFiles",
            [this](const net::WebData& wd) { StoreDownloadedFiles(wd); });
  OnWebData(receiver, "GetDocumentsXML", [this](const net::WebData& wd) { GetDocumentsXML(wd); });
  OnWebData(receiver, "StoreDownloadedDocuments",
            [this](const net::WebData& wd) { StoreDownloadedDocuments(wd); });
  OnWebData(receiver, "DeleteModel", [this](const net::WebData& wd) { DeleteModel(wd); });
  receiver.On("DownloadsCompleted", [this] { DownloadsCompleted(); });
  RegisterOptionHandlers();
  // Attached last, once all handlers are registered, so no message can meet a half-filled
  // receiver.
  services.bus.Attach(services.node, receiver);
}

std::string MenuUI::Msg(const char* key, const char* english) const {
  return core::LNG::Get(key, english);
}

std::string MenuUI::CatalogueUrl(const core::LoginData& login) {
  return ScriptUrl(login, "qvlme.php");
}

std::string MenuUI::CredentialsUrl(const core::LoginData& login) {
  return ScriptUrl(login, "check_credentials.php");
}

// Prepares the login, the options and the offline catalogue, then asks for the online one. It ends
// with that request; the tree is built when the reply reaches GetOnlineData.
void MenuUI::Start() {
  core::LNG::Init();
  // Input stays off until DownloadsCompleted or ScreenResolutionChanged allows it again.
  AllowInput(false);
  GLB::loginData.company = core::ReadString(core::keys::Company);
  GLB::loginData.user = core::ReadString(core::keys::User);
  GLB::loginData.password = core::ReadString(core::keys::Password);
  core::ApplyStoredRenderMode(core::RenderModeReader::CatalogueStartUp);
  core::ApplyStoredColliderSettings();
  GLB::loginData.server = core::ReadString(core::keys::Server);
  // Copied only after company, user, password and server have all been read; an earlier copy would
  // lack some of them.
  DataModule::loginData = GLB::loginData;
  DataModule::onlinePath = GLB::loginData.server;

  DataModule::offlinePath = net::DownloadManagerEx::DefaultOfflinePath();
  std::error_code ec;
  // With an error code the call does not throw, and a folder that already exists is no error. A
  // failure is logged and the start goes on.
  fs::create_directories(DataModule::offlinePath, ec);
  if (ec) {
    Log::Error("Cannot make the offline folder " + DataModule::offlinePath + ": " + ec.message());
  }
  const fs::path menuXml = fs::path(DataModule::offlinePath) / "menu.xml";
  if (fs::exists(menuXml)) {
    Outcome read = DataModule::ReadOfflineXML(menuXml);
    if (!read.ok) {
      services.view.ShowTimedMessage(read.message, MESSAGE_SECONDS);
    }
    // Removing entries makes the filtered list out of date, so it is rebuilt from allOfflineItems
    // with the project names that equal GLB::filter.
    if (RemoveIncompleteDownloads() > 0) {
      DataModule::offlineItems.clear();
      for (const ModelEntry& entry : DataModule::allOfflineItems) {
        if (Text(entry.projectName) == GLB::filter) {
          DataModule::offlineItems.push_back(entry);
        }
      }
    }
  } else {
    DataModule::offlineXML.clear();
    // Provisional: DataTest sets the flag again from the items that were really read.
    DataModule::isOnline = true;
  }
  // Done before the first download of this start is requested.
  RemoveDownloadLeftovers();
  services.downloadManager.DownloadFile(&services.node, "GetOnlineData",
                                        CatalogueUrl(GLB::loginData), false);
}

// Builds a new tree from the current items, so the item lists must be up to date before the call.
// The selection starts again at the home node.
void MenuUI::ShowTree() {
  DataModule::BuildMenuTree(folderTexture);
  DataModule::menuTree->selected = GetHomeNode();
  ShowNodeItems(DataModule::menuTree->selected);
}

void MenuUI::GetOnlineData(const net::WebData& wd) {
  // The catalogue is a JSON array, so a reply that does not begin with "[", such as an error page
  // or an empty text, is handled like a failed request.
  if (!wd.Failed() && wd.Text().starts_with("[")) {
    DataModule::ParseJSON(wd.Text(), true);
    // Every entry gets a placeholder before the tree is built, since the previews arrive later.
    for (ModelEntry& entry : DataModule::onlineItems) {
      entry.tex = emptyTexture;
    }
    ShowTree();
    itemsWithImages.clear();
    if (DataModule::onlineItems.empty()) {
      DataTest();
      return;
    }
    // The counter and the list work as a pair: the n-th image reply belongs to the n-th index in
    // itemsWithImages. If item 1 of three has no image, the list is 0, 2, and the second reply
    // goes to item 2. Requests and push_back must therefore keep the same order.
    curImg = 0;
    for (size_t i = 0; i < DataModule::onlineItems.size(); ++i) {
      ModelEntry& entry = DataModule::onlineItems[i];
      if (Text(entry.image).empty()) {
        entry.tex = folderTexture;
        continue;
      }
      services.downloadManager.DownloadFile(
          &services.node, "GetOnlineImages",
          GLB::CombinePath(GLB::CombinePath(DataModule::onlinePath, Text(entry.path)),
                           Text(entry.image)),
          true);
      itemsWithImages.push_back(static_cast<int>(i));
    }
    DataTest();
    return;
  }
  Log::Info(wd.Failed() ? "Failed to read online data (" + wd.error + ")"
                        : std::string("Failed to read online data"));
  // Without online items the tree is still built, from what the offline catalogue holds, and
  // DataTest tells the user.
  DataModule::onlineItems.clear();
  ShowTree();
  DataTest();
}

// Sets both flags from the item lists and shows at most one message. A message left by
// GetCredentials goes first and is cleared, so it appears once. Missing offline items alone give
// no message.
void MenuUI::DataTest() {
  DataModule::isOnline = !DataModule::onlineItems.empty();
  DataModule::isOffline = !DataModule::offlineItems.empty();
  if (!messageAfterReload.empty()) {
    okAction = 0;
    services.view.ShowTimedMessage(messageAfterReload, MESSAGE_SECONDS);
    messageAfterReload.clear();
    return;
  }
  if (!DataModule::isOnline && !DataModule::isOffline) {
    okAction = 0;
    services.view.ShowTimedMessage(
        Msg("MNU_NO_DATA",
            "Failed to load offline and online data!\nPlease check your internet connection and "
            "restart the application!"),
        10.0f);
  } else if (!DataModule::isOnline) {
    okAction = 0;
    services.view.ShowTimedMessage(Msg("MNU_NO_ONLINE_DATA",
                                       "No online data available. Please check your online "
                                       "connection and the current credentials!"),
                                   MESSAGE_SECONDS);
  }
}

void MenuUI::GetOnlineImages(const net::WebData& wd) {
  // Counted before any test, so a failed or unreadable image still uses up its place and later
  // replies keep their items.
  const int answer = curImg++;
  if (answer < 0 || static_cast<size_t>(answer) >= itemsWithImages.size()) {
    return;
  }
  const size_t index = static_cast<size_t>(itemsWithImages[static_cast<size_t>(answer)]);
  // The item list may have changed since the request was made, so the stored index is checked
  // again.
  if (index >= DataModule::onlineItems.size()) {
    return;
  }
  if (wd.Failed()) {
    // The query is cut off so that its parameters do not end up in the log.
    Log::Info(platform::Log::StripQuery(wd.url) + " not found!");
    return;
  }
  auto image = platform::DecodeImage(wd.Bytes());
  if (!image) {
    Log::Info(platform::Log::StripQuery(wd.url) + " is no image");
    return;
  }
  Texture tex =
      platform::UiTexture::FromRgba(image->width, image->height, std::move(image->pixels));
  if (!tex) {
    return;
  }
  ModelEntry& entry = DataModule::onlineItems[index];
  // The tree was built before the images came, so the texture goes both to the entry and to the
  // tree nodes, which are looked up by image name. The tiles on screen are then refreshed.
  entry.tex = tex;
  if (DataModule::menuTree) {
    MenuTree::ApplyTextureOnNodes(DataModule::menuTree->cloud, tex, Text(entry.image));
    if (DataModule::menuTree->selected) {
      services.view.RefreshTileImages(*DataModule::menuTree->selected);
    }
  }
}

void MenuUI::DownloadsCompleted() {
  AllowInput(true);
}

void MenuUI::OpenLogin() {
  ShowCanvasGroup(GROUP_LOGIN);
  services.view.FillLoginFields(GLB::loginData);
}

// Leaves the login group, saves the new login and has it checked. The save must precede the
// request, whose URL is made from GLB::loginData, and the flag tells GetCredentials to reload once
// the login is accepted.
void MenuUI::ChangeLogin(const std::string& company, const std::string& user,
                         const std::string& password, const std::string& server) {
  ShowCanvasGroup(previousCanvasGroup);
  GLB::SaveLoginData(company, user, password, server);
  reloadIfCredentialsAreValid = true;
  services.downloadManager.DownloadFile(&services.node, "GetCredentials",
                                        CredentialsUrl(GLB::loginData), false);
}

// Goes to the grid whichever group was open before the login, unlike ChangeLogin, which returns to
// the previous one.
void MenuUI::CancelLogin() {
  ShowCanvasGroup(GROUP_GRID);
}

// Reloads straight away, without the credentials request that ChangeLogin makes.
void MenuUI::UseDemoLogin() {
  GLB::SaveLoginData(config::DEMO_COMPANY, config::DEMO_USER, config::DEMO_PASSWORD, demoServer);
  services.view.ReloadScreen();
}

// A failed request only shows its error and keeps the screen. An answer that is refused shows a
// message and reloads; an accepted one reloads only when ChangeLogin asked for it.
void MenuUI::GetCredentials(const net::WebData& wd) {
  if (wd.Failed()) {
    ShowMessage(wd.error);
    reloadIfCredentialsAreValid = false;
    return;
  }
  try {
    if (!wd.Text().starts_with("[") || !DataModule::ParseCredentials(wd.Text())) {
      const std::string message =
          Msg("MNU_CREDENTIALS", "Could not verify current credentials (no data)!");
      services.view.ShowTimedMessage(message, MESSAGE_SECONDS);
      reloadIfCredentialsAreValid = false;
      // Kept for DataTest, which shows the message again after the reload.
      messageAfterReload = message;
      services.view.ReloadScreen();
      return;
    }
    if (reloadIfCredentialsAreValid) {
      // Cleared before the reload, so a later reply does not cause another one.
      reloadIfCredentialsAreValid = false;
      services.view.ReloadScreen();
    }
  } catch (const std::exception& e) {
    ShowMessage(e.what());
  }
}

// What follows the message depends on okAction: 2 goes on to the grid, 1 reloads the screen, and
// with other values, such as the 0 set by DataTest, the message group stays until CloseMessage.
void MenuUI::ShowMessage(const std::string& msg) {
  services.view.SetMessageText(msg);
  ShowCanvasGroup(GROUP_MESSAGE);
  if (okAction == 2) {
    ShowCanvasGroup(GROUP_GRID);
  } else if (okAction == 1) {
    services.view.ReloadScreen();
  }
}

void MenuUI::CloseMessage() {
  ShowCanvasGroup(previousCanvasGroup);
  // Menu2Changed and Menu3Changed only store their choice; this call puts it on the screen.
  ApplyStoredResolution();
}

void MenuUI::ShowDialog(int i, bool visible) {
  services.view.ShowDialog(i, visible);
  SetToolbarButtons();
}

}  // namespace sparescope::catalogue
