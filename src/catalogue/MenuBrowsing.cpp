// Browsing the menu tree: the toolbar, the tiles, the selection panel and opening a model.

#include "catalogue/MenuUI.h"

#include "catalogue/OfflinePaths.h"
#include "core/LNG.h"
#include "core/SettingsKeys.h"
#include "platform/log/Log.h"
#include "platform/settings/Settings.h"

#include <algorithm>
#include <cctype>

namespace sparescope::catalogue {

using core::GLB;
using platform::Log;

namespace {

// Each char goes through unsigned char because std::tolower is undefined for negative values,
// which a plain char can hold for non-ASCII bytes.
std::string Lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// The n-th (from 0) "/"-separated piece of text; "" when there are fewer.
std::string Piece(const std::string& text, size_t n) {
  // For "a/b/c" and n = 2, start moves from 0 to 2 and then to 4, which gives "c".
  size_t start = 0;
  for (size_t i = 0; i < n; ++i) {
    start = text.find('/', start);
    if (start == std::string::npos) {
      return "";
    }
    ++start;
  }
  // For the last piece find returns npos; the length is then larger than what is left, and substr
  // stops at the end of the text.
  return text.substr(start, text.find('/', start) - start);
}

// A "file:///" URL for an absolute local path.
std::string FileUrl(const std::string& path) {
  std::string url = "file:///";
  for (char c : std::string_view(path).substr(path.starts_with("/") ? 1 : 0)) {
    if (c == '%') {
      url += "%25";
    } else if (c == ' ') {
      url += "%20";
    } else {
      url += c;
    }
  }
  return url;
}

}  // namespace

// Lays out n tiles in four columns. A width of 832 gives tiles of 200 by 142 and a content width
// of 832 again. Fewer than four tiles are centred by padding half the width of the empty columns:
// with n = 2 that is 200 * 2 / 2 = 200.
GridLayout CalculateGridFromNode(float screenWidth, size_t n) {
  GridLayout grid;
  grid.tileWidth = screenWidth / 4 - 8;
  grid.tileHeight = 0.75f * grid.tileWidth - 8;
  grid.contentWidth = 4 * grid.tileWidth + 32;
  grid.contentHeight = grid.tileHeight * static_cast<float>(n / 4 + 1);
  grid.leftPadding = n < 4 ? static_cast<int>(grid.tileWidth * static_cast<float>(4 - n) / 2) : 0;
  return grid;
}

void MenuUI::AllowInput(bool state) {
  inputAllowed = state;
  SetToolbarButtons();
}

// Works out the whole toolbar from the current state, so callers change their fields first and
// refresh afterwards. While input is not allowed, the value-initialised array is returned with
// every button off.
ToolbarStates MenuUI::ToolbarButtonStates() const {
  ToolbarStates states{};
  if (!inputAllowed) {
    return states;
  }
  auto set = [&](Tool tool, bool value) { states[static_cast<size_t>(tool)] = value; };
  const MenuTree* tree = DataModule::menuTree.get();
  const MenuNode* selected = tree ? tree->selected : nullptr;
  // A remembered entry counts only while the selected node has items; without a tree or a selected
  // node nothing is chosen.
  const bool chosen = curModelEntry.has_value() && selected && !selected->items.empty();
  const bool online = chosen && selected->isOnline;
  set(Tool::Home, selected && selected->parent);
  set(Tool::Back, selected && selected->parent);
  set(Tool::Login, currentGroup <= 0);
  set(Tool::Options, true);
  set(Tool::Exit, true);
  set(Tool::View, chosen);
  // The test of chosen comes first because the lambda dereferences curModelEntry, which may be
  // empty. An online model whose description matches an offline item counts as stored, so Download
  // stays off for it.
  const bool stored =
      chosen && std::any_of(DataModule::allOfflineItems.begin(), DataModule::allOfflineItems.end(),
                            [&](const ModelEntry& entry) {
                              return entry.description == curModelEntry->description;
                            });
  set(Tool::Download, online && !stored);
  set(Tool::Remove, chosen && (!online || DataModule::isAdmin));
  set(Tool::Upload, false);
  return states;
}

void MenuUI::SetToolbarButtons() {
  services.view.SetToolbar(ToolbarButtonStates());
}

// With a single item under the root, that item is the home node, which spares the user a level
// with one tile. Returns null when there is no tree.
MenuNode* MenuUI::GetHomeNode() const {
  MenuTree* tree = DataModule::menuTree.get();
  if (!tree) {
    return nullptr;
  }
  return tree->root->items.size() == 1 ? tree->root->items[0].get() : tree->root;
}

void MenuUI::ShowNodeItems(MenuNode* node) {
  if (node) {
    services.view.ShowNodeItems(*node);
  }
}

// The old group is kept before it is overwritten, since ClearCache, ChangeLogin and CloseMessage
// return to it. The toolbar comes last because the Login button depends on currentGroup.
void MenuUI::ShowCanvasGroup(int idx) {
  services.view.ShowCanvasGroup(idx);
  previousCanvasGroup = currentGroup;
  currentGroup = idx;
  SetToolbarButtons();
}

void MenuUI::OnButtonClick(int index) {
  MenuTree* tree = DataModule::menuTree.get();
  // The sign is tested before the cast to size_t, where -1 would turn into a huge index.
  if (index < 0 || !tree || !tree->selected) {
    return;
  }
  MenuNode* child = tree->selected->Child(static_cast<size_t>(index));
  if (!child) {
    return;
  }
  // A structure node becomes the selected node and its children are shown. The previous model
  // choice is dropped first, so the toolbar no longer offers actions for it.
  if (child->nodeType == MenuNodeType::structure) {
    curModelEntry.reset();
    curTexture.reset();
    tree->selected = child;
    ShowNodeItems(child);
    SetToolbarButtons();
    return;
  }
  if (!child->modelEntry) {
    return;
  }
  // For a model the selected node stays the parent, so isOnline is read from the parent here, as
  // it is in Load and ToolbarButtonStates.
  curModelEntry = child->modelEntry;
  curTexture = child->texture;
  const bool online = tree->selected->isOnline;
  if (online) {
    // The model parameter is the third piece of the entry's path: "a/b/c" gives "c". A path with
    // fewer pieces gives an empty parameter.
    loadPath =
        GLB::CombinePath(core::ReadString(core::keys::Server),
                         "threejs/native_qvl.html?company=" + Lower(Text(curModelEntry->company)) +
                             "&model=" + Piece(Text(curModelEntry->path), 2));
  }
  services.view.ShowSelection(Text(curModelEntry->description), curTexture,
                              DataModule::isAdmin && online);
  ShowCanvasGroup(GROUP_SELECTION);
}

// Names are compared in lower case, digit included. An unknown name does nothing but refresh the
// toolbar.
void MenuUI::ToolbarButtonClick(const std::string& name) {
  const std::string button = Lower(name);
  MenuTree* tree = DataModule::menuTree.get();
  if (button == "home0") {
    if (tree) {
      tree->selected = GetHomeNode();
      ShowNodeItems(tree->selected);
    }
    curModelEntry.reset();
    ShowCanvasGroup(GROUP_GRID);
  } else if (button == "back1") {
    curModelEntry.reset();
    // Back has two stages: from another group it returns to the grid, and only within the grid
    // does it climb to the parent node. At the top of the tree it changes no node.
    if (currentGroup != GROUP_GRID) {
      ShowCanvasGroup(GROUP_GRID);
    } else if (tree && tree->selected && tree->selected->parent) {
      tree->selected = tree->selected->parent;
      ShowNodeItems(tree->selected);
    }
  } else if (button == "login2") {
    OpenLogin();
  } else if (button == "options3") {
    ShowCanvasGroup(GROUP_OPTIONS);
  } else if (button == "view4") {
    if (curModelEntry) {
      Load();
    }
  } else if (button == "download5") {
    Download();
  } else if (button == "delete6") {
    AskDelete();
  } else if (button == "quit8") {
    services.view.Quit();
  }
  // Needed for the branches that do not pass through ShowCanvasGroup, such as climbing to the
  // parent node.
  SetToolbarButtons();
}

// Hands the chosen model to the viewer through the settings. Nothing is written unless input is
// allowed and both a model and a selected node exist.
void MenuUI::Load() {
  MenuTree* tree = DataModule::menuTree.get();
  if (!inputAllowed || !curModelEntry || !tree || !tree->selected) {
    return;
  }
  const ModelEntry& entry = *curModelEntry;
  const bool online = tree->selected->isOnline;
  std::string model;
  if (online) {
    model = GLB::CombinePath(DataModule::onlinePath, Text(entry.path));
  } else {
    // An offline path has to pass ConfinedPath; without a result the load ends before any setting
    // is changed.
    auto folder = ConfinedPath(DataModule::offlinePath, Text(entry.path), "model folder");
    if (!folder) {
      return;
    }
    model = folder->generic_string();
  }
  const std::string data = GLB::CombinePath(model, "data");
  const std::string documents = GLB::CombinePath(model, "documents");
  // Online paths are stored as they are, while local folders are turned into file URLs.
  core::WriteString(core::keys::Path, online ? data : FileUrl(data));
  core::WriteString(core::keys::DocumentsPath, online ? documents : FileUrl(documents));
  core::WriteString(core::keys::ModelName, Text(entry.description));
  core::WriteString(core::keys::ModelServer, Text(entry.server));
  core::WriteString(core::keys::ModelCompany, Text(entry.company));
  core::WriteString(core::keys::ModelUser, GLB::loginData.user);
  core::WriteString(core::keys::ModelURL, Text(entry.path));
  core::WriteString(core::keys::ModelVersion, Text(entry.version));
  core::WriteInt(core::keys::ModelOnline, online ? 1 : 0);
  core::WriteString(core::keys::ModelOrderScript, Text(entry.order_script));
  core::WriteString(core::keys::ModelOrderMail, Text(entry.order_mail));
  core::WriteInt(core::keys::ModelAdressesRequired, entry.requiresMailAddresses == "1" ? 1 : 0);
  // The settings are saved and input is switched off before the viewer opens, so a second click on
  // View ends at the first test of this method.
  platform::Settings::Instance().Save();
  GLB::isOnline = online;
  AllowInput(false);
  services.view.OpenViewer();
}

void MenuUI::CopyToClipboard() {
  // Only spaces are replaced, and loadPath itself keeps its form.
  std::string link;
  for (char c : loadPath) {
    link += c == ' ' ? std::string("%20") : std::string(1, c);
  }
  services.view.SetClipboard(link);
  services.view.ShowTimedMessage(Msg("MSG_COPY_TO_CLIPBOARD", "Url copied to clipboard"), 1.0f);
}

void MenuUI::BackKey() {
  if (inputAllowed) {
    services.view.Quit();
  }
}

}  // namespace sparescope::catalogue
