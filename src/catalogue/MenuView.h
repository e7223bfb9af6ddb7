#pragma once
// What the catalogue menu's controller needs of its screen: the tiles, the UI groups, the
// toolbar, the messages and the application services. The screen set-up in the application
// implements it over the widget tree; tests record the calls.

#include "catalogue/MenuTree.h"
#include "core/GLB.h"

#include <array>
#include <string>

namespace sparescope::catalogue {

// The UI groups of the menu screen, by index.
enum MenuGroup : int {
  GROUP_GRID = 0,
  GROUP_SELECTION = 1,
  GROUP_LOGIN = 2,
  GROUP_CONFIRM = 3,
  GROUP_MESSAGE = 4,
  GROUP_OPTIONS = 5,
  GROUP_COUNT = 6,
};

// The nine toolbar buttons, by index; names compared in lower case select the action.
enum class Tool : int { Home, Back, Login, Options, View, Download, Remove, Upload, Exit };
inline constexpr int TOOL_COUNT = 9;

struct ToolbarButtonInfo {
  const char* name;
  const char* key;
  const char* english;
  const char* automationName;
};
inline constexpr std::array<ToolbarButtonInfo, TOOL_COUNT> TOOLBAR_BUTTONS = {{
    {"home0", "MNU_HOME", "Home", "menu/toolbar/home"},
    {"back1", "MNU_BACK", "Back", "menu/toolbar/back"},
    {"login2", "MNU_LOGIN", "Login", "menu/toolbar/login"},
    {"options3", "MNU_CONFIG", "Options", "menu/toolbar/options"},
    {"view4", "MNU_VIEW", "View", "menu/toolbar/view"},
    {"download5", "MNU_DOWNLOAD", "Download", "menu/toolbar/download"},
    {"delete6", "MNU_REMOVE", "Remove", "menu/toolbar/remove"},
    {"upload7", "MNU_UPLOAD", "Upload", "menu/toolbar/upload"},
    {"quit8", "MNU_EXIT", "Exit", "menu/toolbar/exit"},
}};

using ToolbarStates = std::array<bool, TOOL_COUNT>;

class MenuView {
 public:
  virtual ~MenuView() = default;

  // Replaces the tiles by one per child of folder (tile i shows child i's texture and caption)
  // and lays out the grid for their number.
  virtual void ShowNodeItems(const MenuNode& folder) = 0;
  // Tile i takes the texture of the shown folder's child i again.
  virtual void RefreshTileImages(const MenuNode& folder) = 0;
  // Shows group idx alone.
  virtual void ShowCanvasGroup(int idx) = 0;
  // Shows or hides group i on top of the others.
  virtual void ShowDialog(int i, bool visible) = 0;
  // Interactable buttons (captions white) and the others (grey).
  virtual void SetToolbar(const ToolbarStates& interactable) = 0;
  // The selection panel: the large preview, the caption and the copy-link button.
  virtual void ShowSelection(const std::string& caption, const Texture& preview,
                             bool copyLinkVisible) = 0;
  // The login dialog's four fields, in the order company, user, password, server; the focus
  // goes to the company field.
  virtual void FillLoginFields(const core::LoginData& login) = 0;
  virtual void ShowTimedMessage(const std::string& text, float seconds) = 0;
  // The text of the message window (group 4).
  virtual void SetMessageText(const std::string& text) = 0;
  // Builds the menu screen anew (after this frame).
  virtual void ReloadScreen() = 0;
  // Switches to the viewer screen (after this frame).
  virtual void OpenViewer() = 0;
  virtual void Quit() = 0;
  virtual void SetClipboard(const std::string& text) = 0;
  // Lays the screen out again for the current screen size.
  virtual void Relayout() {}
  // Asks the platform for this window size and mode (the resolution rules have been applied);
  // false when the screen cannot change it.
  virtual bool SetResolution(int width, int height, bool fullscreen) {
    (void)width;
    (void)height;
    (void)fullscreen;
    return false;
  }
};

}  // namespace sparescope::catalogue
