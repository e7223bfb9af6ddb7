#pragma once
// The catalogue menu's controller: start-up and login, browsing the menu tree as tiles, the
// local model store and the messages. It talks to the catalogue server through the screen's
// download manager and to the screen through MenuView, so it runs headless in tests.
//
// Named notifications handled through `receiver` (attached to the menu node): "GetOnlineData",
// "GetOnlineImages", "GetCredentials", "GetFolders", "StoreDownloadedFiles",
// "GetDocumentsXML", "StoreDownloadedDocuments", "DeleteModel" (a net::WebData payload) and
// "DownloadsCompleted" (none). Each handler catches what its work throws and logs it.
//
// Every value in a query string is escaped (GLB::EscapeURL), the password too. Every path that
// comes from outside (an entry's path or image, a folders.txt line, a drawing file name) is
// confined to the offline folder (ConfinedPath); a refused one is logged and nothing is read,
// written or deleted there. A model being downloaded carries the marker file
// INCOMPLETE_MARKER in its folder, flushed to the disk before the model is listed, until its
// last file is stored and flushed; a download that fails, is stopped or is cut off (by the end
// of the program, or the process being killed) is removed again, at once or at the next
// start-up, so no half model stays listed as local. Removals unlist a model before its files
// go, for the same reason.

#include "catalogue/DataModule.h"
#include "catalogue/MenuView.h"

#include "net/DownloadManagerEx.h"
#include "net/WebData.h"
#include "platform/message/MessageBus.h"
#include "platform/message/Receiver.h"
#include "platform/scene/Node.h"

#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace sparescope::catalogue {

// What the controller works with; all of them must outlive it.
struct MenuServices {
  platform::MessageBus& bus;
  // The menu's own node: the requester of its downloads and the download manager's message
  // receiver.
  const platform::Node& node;
  net::DownloadManagerEx& downloadManager;
  MenuView& view;
};

// The grid of tiles for a folder of n children on a screen W pixels wide.
struct GridLayout {
  float tileWidth = 0;
  float tileHeight = 0;
  int columns = 4;
  float spacing = 8;
  float contentWidth = 0;
  float contentHeight = 0;
  int leftPadding = 0;
};
GridLayout CalculateGridFromNode(float screenWidth, size_t n);

class MenuUI {
 public:
  static constexpr const char* INCOMPLETE_MARKER = ".download-incomplete";
  // A model folder being made or removed has this prefix before its name; the next start
  // removes what a killed run left under it.
  static constexpr const char* LEFTOVER_PREFIX = ".leftover-";
  // What a file being written is called until it is whole (platform::Fs::WriteAllBytes).
  static constexpr const char* PART_SUFFIX = ".part";
  static constexpr float MESSAGE_SECONDS = 3.0f;
  // The server of the demo account (the build's default server; a command line may name
  // another one for the whole run).
  static inline std::string demoServer = config::BASE_SERVER;

  MenuUI(MenuServices services, Texture folderTexture, Texture emptyTexture);
  MenuUI(const MenuUI&) = delete;
  MenuUI& operator=(const MenuUI&) = delete;

  // ---- start-up and login
  // Input off, the stored login and modes, the offline folder, menu.xml (with half downloads
  // removed), then the catalogue request.
  void Start();
  void GetOnlineData(const net::WebData& wd);
  void GetOnlineImages(const net::WebData& wd);
  void GetCredentials(const net::WebData& wd);
  void DownloadsCompleted();
  // The login dialog: shown with the fields filled from the login.
  void OpenLogin();
  void ChangeLogin(const std::string& company, const std::string& user, const std::string& password,
                   const std::string& server);
  void CancelLogin();
  void UseDemoLogin();
  // The catalogue and credentials requests for the current login.
  static std::string CatalogueUrl(const core::LoginData& login);
  static std::string CredentialsUrl(const core::LoginData& login);

  // ---- browsing
  void AllowInput(bool state);
  ToolbarStates ToolbarButtonStates() const;
  void SetToolbarButtons();
  MenuNode* GetHomeNode() const;
  void ShowNodeItems(MenuNode* node);
  void ShowCanvasGroup(int idx);
  // A tile was touched: index is its place in the shown folder (from 0).
  void OnButtonClick(int index);
  // A toolbar button was touched, by its object name ("home0", ...).
  void ToolbarButtonClick(const std::string& name);
  void Load();
  void CopyToClipboard();
  // The platform's back key (Escape): quits when input is allowed.
  void BackKey();

  // ---- local model store
  void Download();
  void GetFolders(const net::WebData& wd);
  void StoreDownloadedFiles(const net::WebData& wd);
  void GetDocumentsXML(const net::WebData& wd);
  void StoreDownloadedDocuments(const net::WebData& wd);
  void AskDelete();
  void DialogOk();
  void DialogCancel();
  void Delete();
  void DeleteModel(const net::WebData& wd);
  bool IsOfflineAvailable() const;
  // Removes every entry of menu.xml whose model folder still holds the marker of an unfinished
  // download (unlisting it first, then its files); returns how many.
  static int RemoveIncompleteDownloads();
  // Removes what a killed run left in the offline folder and menu.xml does not list: folders
  // holding the marker (with the preview the marker names), folders being made or removed, a
  // half-written menu.xml. Returns how many folders went.
  static int RemoveDownloadLeftovers();

  // ---- messages and options
  void ShowMessage(const std::string& msg);
  // The group shown before comes back, and the stored resolution and window mode apply.
  void CloseMessage();
  void ShowDialog(int i, bool visible);
  // The option selectors' notifications, each with the chosen index; each stores its setting
  // and saves the store at once.
  void MenuChanged(int index);   // "ShaderLevel"; the render mode at once (0..4)
  void Menu2Changed(int index);  // "ScreenWidth", "ScreenHeight" of the index-th resolution
  void Menu3Changed(int index);  // "Windowed"
  void Menu4Changed(int index);  // "QualitySettings"; the quality level at once
  void Menu5Changed(int index);  // "ColliderSettings"; the collision mode at once
  // The render-mode drop-down: stored; only 0..3 change the mode at once.
  void ShaderChanged(int value);
  void ClearCache();
  // The largest resolution of the list replaces a larger request and is always full screen.
  void SetScreenResolution(int width, int height, bool fullscreen);
  void ScreenResolutionChanged();
  // When the screen is made: currentResolution is the last offered resolution of the current
  // screen size (the largest when none is), reported as a choice (Menu2Changed), asked for with
  // the stored window mode, and stored as "Resolution". -1 without resolutions.
  void InitResolution(int screenWidth, int screenHeight);
  int currentResolution = -1;
  int qualityLevel = -1;

  // State, readable for the screen and tests.
  bool inputAllowed = false;
  int okAction = 0;
  bool reloadIfCredentialsAreValid = false;
  // A message for the menu made by the next reload, shown in place of the data test's: the
  // reload after a failed credentials check would otherwise end the message at once, and the
  // data test would blame the connection for the wrong password.
  static inline std::string messageAfterReload;
  int currentGroup = 0;
  int previousCanvasGroup = 0;
  std::optional<ModelEntry> curModelEntry;
  // The chosen tile's image, the selection panel's preview.
  Texture curTexture;
  std::string loadPath;
  std::vector<int> itemsWithImages;
  int curImg = 0;
  std::vector<std::string> folders;
  platform::Receiver receiver;

 private:
  void RegisterOptionHandlers();
  void ApplyStoredResolution();
  void DataTest();
  void ShowTree();
  std::string Msg(const char* key, const char* english) const;
  // Download helpers.
  std::string ServerModelUrl() const;
  std::string GetDocumentsPath() const;
  void SaveModelImage();
  void AddLocal(const std::string& folder);
  void Queue(const std::string& method, const std::string& url, std::filesystem::path target,
             net::FileKind kind = net::FileKind::Description);
  bool StoreAnswer(const net::WebData& wd);
  void FinishDownload(bool announce);
  void AbandonDownload(const std::string& reason);
  static void RemoveLocalFiles(const ModelEntry& entry);
  // Writes the marker of an unfinished model, holding the preview's name, into the model
  // folder and flushes it to the disk; a missing folder appears with the marker in it. Throws
  // when it cannot be written.
  static void MarkIncomplete(const std::string& folder, const std::string& image);
  // Removes a preview image, and its temporary file if a write of it was cut off.
  static void RemovePreview(const std::filesystem::path& image);
  // Renames the folder aside, then removes it with everything in it.
  static void RemoveFolder(const std::filesystem::path& folder);

  MenuServices services;
  Texture folderTexture;
  Texture emptyTexture;
  // The model being downloaded, its local folder name and the files still to be stored, in
  // the order their answers arrive.
  std::optional<ModelEntry> downloadEntry;
  std::string downloadFolder;
  std::deque<std::filesystem::path> downloadTargets;
};

}  // namespace sparescope::catalogue
