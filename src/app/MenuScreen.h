#pragma once
// The catalogue menu screen's set-up: the toolbar of nine buttons, the grid of tiles (a
// virtualised list of four columns, so a folder of thousands of models scrolls smoothly), the
// selection panel with its large preview and copy-link button, the login dialog, the delete
// confirmation, the message window, the options, the timed message and the spinner, and the
// catalogue::MenuUI controller on top of them (it implements catalogue::MenuView over these
// widgets).
//
// Controls have automation names (README, "Automation names"); Control(name) finds them:
// "login/company", "login/user", "login/password", "login/server", "login/ok", "login/demo",
// "login/cancel", "menu/toolbar/home" ... "menu/toolbar/exit", "menu/tile/N" (the N-th tile
// of the folder shown, from 1), "menu/view" (the large preview, which opens the model as
// "View" does), "menu/copy-link", "confirm/ok", "confirm/cancel", "message/ok",
// "options/clear-cache", "options/close"; "menu/selection" finds the large preview.

#include "catalogue/MenuUI.h"
#include "catalogue/MenuView.h"
#include "net/DownloadManagerEx.h"
#include "platform/frame/FrameLoop.h"
#include "platform/http/HttpClient.h"
#include "platform/message/MessageBus.h"
#include "platform/render/Camera.h"
#include "platform/render/GlRenderer.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiPainter.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::platform {
class Button;
class Image;
class InputField;
class Label;
class VirtualList;
class Widget;
}  // namespace sparescope::platform

namespace sparescope::ui {
class TimedMessage;
}

namespace sparescope::screen {
class WidgetTargets;
}

namespace sparescope::app {

struct MenuScreenOptions {
  // Called after the frame in which the controller asked for them.
  std::function<void()> openViewer;
  std::function<void()> reload;
  std::function<void()> quit;
  // The system clipboard; empty: the link is only logged.
  std::function<void(const std::string&)> setClipboard;
  // Changes the window's size and mode; empty: the window keeps its size (the request is
  // logged).
  std::function<bool(int width, int height, bool fullscreen)> setResolution;
  // The download cache is emptied when the screen's manager is made (as on a real start).
  bool clearCacheOnStart = true;
};

class MenuScreen final : public catalogue::MenuView {
 public:
  // Builds the screen into ui's root and its components into loop, sized by the screen
  // metrics (ScreenInfo). http, ui and loop must outlive the screen.
  MenuScreen(platform::Ui& ui, platform::FrameLoop& loop, platform::HttpClient& http,
             MenuScreenOptions options = {});
  ~MenuScreen() override;
  MenuScreen(const MenuScreen&) = delete;
  MenuScreen& operator=(const MenuScreen&) = delete;

  catalogue::MenuUI& Menu() { return *menu; }
  net::DownloadManagerEx& Downloads() { return *downloads; }
  // The control of an automation name; null when there is none (a tile out of view too).
  platform::Widget* Control(std::string_view automationName);
  // The catalogue has arrived, the previews with it, and the user may act.
  bool Ready() const;
  // The screen's picture: the page colour and the UI.
  bool Capture(platform::GlRenderer& renderer, platform::UiPainter& painter, int width, int height,
               std::vector<std::uint8_t>& rgba) const;
  void Render(platform::GlRenderer& renderer, int width, int height) const;

  // catalogue::MenuView
  void ShowNodeItems(const catalogue::MenuNode& folder) override;
  void RefreshTileImages(const catalogue::MenuNode& folder) override;
  void ShowCanvasGroup(int idx) override;
  void ShowDialog(int i, bool visible) override;
  void SetToolbar(const catalogue::ToolbarStates& interactable) override;
  void ShowSelection(const std::string& caption, const catalogue::Texture& preview,
                     bool copyLinkVisible) override;
  void FillLoginFields(const core::LoginData& login) override;
  void ShowTimedMessage(const std::string& text, float seconds) override;
  void SetMessageText(const std::string& text) override;
  void ReloadScreen() override;
  void OpenViewer() override;
  void Quit() override;
  void SetClipboard(const std::string& text) override;
  void Relayout() override;
  bool SetResolution(int width, int height, bool fullscreen) override;

  // Runs what the controller asked for during the frame (reload, viewer, quit); called by the
  // screen's frame component after the frame's work.
  void RunPendingAction();
  // Enter in the login dialog logs in; Escape there cancels it.
  void ConfirmLogin();

 private:
  struct Parts;
  platform::Widget& AddGroup(const char* name);
  void BuildToolbar();
  void BuildGrid(platform::Widget& group);
  void BuildSelection(platform::Widget& group);
  void BuildLogin(platform::Widget& group);
  void BuildDialogs();
  void BuildOptions(platform::Widget& group);
  void BuildTimedMessage();
  void BuildComponents();
  void CalculateLayout();
  void BindTile(platform::Widget& cell, std::size_t index);

  platform::Ui& ui;
  platform::FrameLoop& loop;
  platform::HttpClient& http;
  MenuScreenOptions options;
  float h = 32.0f;
  float f = 16.0f;
  platform::Scene scene;
  platform::MessageBus bus;
  platform::Camera camera;
  std::unique_ptr<screen::WidgetTargets> targets;
  std::unique_ptr<Parts> parts;
  std::unique_ptr<net::DownloadManagerEx> downloads;
  std::unique_ptr<catalogue::MenuUI> menu;
  std::vector<platform::Component*> components;
  std::vector<platform::Widget*> groups;  // below ui's root, removed with the screen
};

}  // namespace sparescope::app
