/*
 * Runs a real MenuUI against a view that only records, so a test can click, let frames pass and
 * read back what the screen was told. MenuHarness owns the parts and Make joins them: the manager
 * sends its messages to the menu node, and the menu is built on the same bus and node. Make has to
 * come before any use of the menu, and Frame then lets transfers and messages go on.
 */
#pragma once
// The menu controller over a recording screen, with the download manager of
// tests/net/NetFixture.h: Frame() runs one frame as the frame loop does.

#include "CatalogueFixture.h"

#include "catalogue/MenuUI.h"
#include "screen/ScreenPlatform.h"

#include "net/NetFixture.h"

#include <memory>
#include <string>
#include <vector>

namespace sparescope::catalogue::testing {

// Calls that set a state keep the last value, calls that trigger something are counted, and timed
// messages and resolutions are kept in order.
class RecordingView : public MenuView {
 public:
  void ShowNodeItems(const MenuNode& folder) override {
    // Points into the menu tree without owning the node, so it is valid only as long as that tree
    // is.
    shown = &folder;
    tiles.clear();
    for (const auto& child : folder.items) {
      tiles.push_back({child->caption, child->texture});
    }
  }
  void RefreshTileImages(const MenuNode& folder) override {
    ++refreshes;
    // Stops at the shorter of the two lists, as the folder may no longer match the tiles shown.
    // Captions stay as they are.
    for (size_t i = 0; i < tiles.size() && i < folder.items.size(); ++i) {
      tiles[i].texture = folder.items[i]->texture;
    }
  }
  void ShowCanvasGroup(int idx) override { group = idx; }
  // The index is not checked, so it must lie from 0 to GROUP_COUNT - 1.
  void ShowDialog(int i, bool visible) override { dialogs[static_cast<size_t>(i)] = visible; }
  void SetToolbar(const ToolbarStates& interactable) override { toolbar = interactable; }
  void ShowSelection(const std::string& caption, const Texture& preview,
                     bool copyLinkVisible) override {
    selection = caption;
    selectionPreview = preview;
    copyLink = copyLinkVisible;
  }
  void FillLoginFields(const core::LoginData& login) override { loginFields = login; }
  void ShowTimedMessage(const std::string& text, float seconds) override {
    messages.push_back({text, seconds});
  }
  void SetMessageText(const std::string& text) override { messageWindow = text; }
  void ReloadScreen() override { ++reloads; }
  void OpenViewer() override { ++viewerOpened; }
  void Quit() override { ++quits; }
  void SetClipboard(const std::string& text) override { clipboard = text; }
  bool SetResolution(int width, int height, bool fullscreen) override {
    resolutions.push_back({width, height, fullscreen});
    return true;
  }

  bool Tool(catalogue::Tool tool) const { return toolbar[static_cast<size_t>(tool)]; }
  // Compares the whole text; a part of a message does not count.
  bool HasMessage(const std::string& text) const {
    for (const auto& m : messages) {
      if (m.first == text) {
        return true;
      }
    }
    return false;
  }

  struct Tile {
    std::string caption;
    Texture texture;
  };
  const MenuNode* shown = nullptr;
  std::vector<Tile> tiles;
  int refreshes = 0;
  // -1 tells that no group has been shown yet, as 0 may be a real one.
  int group = -1;
  std::array<bool, GROUP_COUNT> dialogs{};
  ToolbarStates toolbar{};
  std::string selection;
  Texture selectionPreview;
  bool copyLink = false;
  std::optional<core::LoginData> loginFields;
  std::vector<std::pair<std::string, float>> messages;
  std::string messageWindow;
  int reloads = 0;
  int viewerOpened = 0;
  int quits = 0;
  std::string clipboard;
  std::vector<screen::HeadlessScreen::Request> resolutions;
};

class MenuHarness {
 public:
  explicit MenuHarness(platform::HttpClient& http) : h(http) {
    // Static state outlives a harness, so a new harness clears it and stands for a fresh program.
    // Make does not, which lets a test make the menu again and see what a reload carries over.
    DataModule::ResetForTests();
    MenuUI::messageAfterReload.clear();
    menuNode = h.scene.CreateNode("Menu node");
  }

  MenuUI& Make() {
    net::DownloadSettings settings = h.Quiet();
    settings.messageReceiver = menuNode->Id();
    net::DownloadManagerEx& manager = h.Make(settings);
    // A second call replaces the manager and then the menu, so references to the earlier ones must
    // not be used after it.
    menu = std::make_unique<MenuUI>(MenuServices{h.bus, *menuNode, manager, view}, folder, empty);
    return *menu;
  }

  void Frame(double seconds = 0.1) { h.Frame(seconds); }

  std::filesystem::path Offline() const { return DataModule::offlinePath; }

  net::testing::ManagerHarness h;
  platform::Node* menuNode = nullptr;
  Texture folder = platform::UiTexture::Solid(4, 3, {1, 1, 0, 1});
  Texture empty = platform::UiTexture::Solid(4, 3, {0.5f, 0.5f, 0.5f, 1});
  RecordingView view;
  // Declared last and so destroyed first, while the bus, node and view it refers to still exist.
  std::unique_ptr<MenuUI> menu;
};

}  // namespace sparescope::catalogue::testing
