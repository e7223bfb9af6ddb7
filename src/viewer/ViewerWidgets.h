#pragma once
// What the viewer screen's set-up hands to ModelManager: non-owning pointers to the widgets,
// scene nodes and components the controller drives. The set-up makes all of them before it
// adds ModelManager to the frame loop, and they outlive the controller. A null pointer is a
// part the screen does not have; the controller then skips what it would do with it.

#include "viewer/CadDocument.h"
#include "viewer/ElementInfo.h"
#include "viewer/ViewerToolbar.h"

#include "platform/render/Camera.h"
#include "platform/scene/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Image.h"
#include "platform/ui/Label.h"
#include "platform/ui/TreeView.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace sparescope::platform {
class Ui;
}
namespace sparescope::camera {
class MultiTouchCameraEx;
}
namespace sparescope::screen {
class MenuScaler;
}
namespace sparescope::ui {
class spinner;
class TimedMessage;
class VisualTipCanvas;
}  // namespace sparescope::ui

namespace sparescope::viewer {

// Makes a fresh copy of a row template (the UI toolkit has no widget cloning).
using RowFactory = std::function<std::shared_ptr<platform::Widget>()>;

struct ViewerWidgets {
  // Indices into canvasGroups.
  static constexpr int MAIN_GROUP = 0;
  static constexpr int TREE_GROUP = 1;
  static constexpr int CART_GROUP = 2;
  static constexpr int MESSAGE_GROUP = 3;
  static constexpr int DIALOG_GROUP = 4;
  static constexpr int DOCUMENTS_GROUP = 5;
  static constexpr int WHERE_USED_GROUP = 6;

  platform::Ui* ui = nullptr;

  // The toolbar, at least toolbar::COUNT buttons; button k has k as the last three characters
  // of its name ("Button000" .. "Button017", see ViewerToolbar.h). Every button but the last
  // two gets OnToolbarClick.
  std::vector<platform::Button*> toolbarButtons;
  // Toolbar icon of the list button (toolbar::PART_LIST): [0] while the list is hidden, [1] while
  // it is shown.
  std::array<std::string, 2> listIcons;

  // 0 main view, 1 model tree, 2 cart, 3 message window (its text at the child path
  // "Window/Message"), 4 confirmation dialog, 5 documents.
  std::array<platform::Widget*, 7> canvasGroups{};

  // The element list panel, its scroll view (scroll bar value 1 = top) and its grid of rows.
  platform::Widget* theList = nullptr;
  platform::ScrollView* listScroll = nullptr;
  platform::GridLayout* glgList = nullptr;
  // A list row: children "Toggle" (a Button holding the Images "OverlayVisible" and
  // "Attachment"), "Select" (a Button whose image colour's alpha is the selection mark) and a
  // Label for the description (the first Label found below the row that is not inside
  // "Toggle" or "Select").
  RowFactory listButton;
  // Kind icons (glyphs) of the row's toggle button: 0 assembly buy, 1 part buy, 2 assembly
  // make, 3 part make.
  std::array<std::string, 4> assemblyPartImage;

  // The property panel, its grid and its row (a widget holding a Label).
  platform::Widget* propertyView = nullptr;
  platform::GridLayout* glgProperty = nullptr;
  RowFactory propertyButton;

  // Bars and panels drawn over the 3D view (toolbar, status line, part list, property panel):
  // framing keeps the model inside what those shown leave free. A widget wider than high
  // takes its band off the top or the bottom, any other its strip off the left or the right,
  // by the side its centre is on.
  std::vector<platform::Widget*> viewCovers;

  platform::Label* sbText = nullptr;       // status line
  platform::Label* modelText = nullptr;    // model title
  platform::Label* infoText = nullptr;     // information overlay (primary button held 1 s)
  platform::Label* messageText = nullptr;  // the message window's text; found under
                                           // canvasGroups[3] at "Window/Message" when null

  // The model tree panel.
  platform::TreeView* tv = nullptr;
  platform::Button* tvOK = nullptr;
  platform::Button* tvCancel = nullptr;

  ui::spinner* spinner = nullptr;
  platform::Widget* spinnerGroup = nullptr;  // shown / hidden with the spinner; may be null
  ui::VisualTipCanvas* visualTip = nullptr;
  ui::TimedMessage* timedMessage = nullptr;
  // The selection-mode selector (0 Solid, 1 Transparent); its "MenuChanged" must reach the
  // viewer node.
  screen::MenuScaler* menuScaler = nullptr;
  // The search-field selector; may be null.
  screen::MenuScaler* searchMenu = nullptr;

  // Scene side.
  platform::Node* viewerNode = nullptr;  // the viewer's own node: receives the notifications,
                                         // and the built model is attached below it
  platform::Node* bb = nullptr;          // bounds marker, also the camera's target
  platform::Node* cameraNode = nullptr;  // the main camera's node, holding camScript's receiver
  platform::Camera* mainCamera = nullptr;
  camera::MultiTouchCameraEx* camScript = nullptr;

  // Actions of other screens and later panels; each may be empty.
  std::function<void()> goMenu;  // toolbar::MAIN_MENU: back to the catalogue menu
  // toolbar::DOCUMENTS: the documents panel lists these documents of the documents folder
  // (before the panel is shown).
  std::function<void(const std::vector<CadDocument>& documents, const std::string& docPath)>
      showDocuments;
  // The model tree's Cancel: the search refreshes its tree data and clears its icons.
  std::function<void()> clearTreeSearch;
  // toolbar::ADD_TO_CART: the element about to be added under its order number, as the view
  // shows it now (for the cart's preview copy).
  std::function<void(const ElementInfo& element, const std::string& number)> cartAdded;
};

}  // namespace sparescope::viewer
