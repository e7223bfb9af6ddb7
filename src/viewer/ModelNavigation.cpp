// The toolbar, the panels and overlays, the cart's confirmations and navigation between the
// top model and its sub-models.

#include "viewer/ModelManager.h"

#include "camera/MultiTouchCameraEx.h"
#include "core/Format.h"
#include "core/GLB.h"
#include "core/LNG.h"
#include "core/UserDefinedProperties.h"
#include "platform/frame/FrameLoop.h"
#include "platform/log/Log.h"
#include "platform/ui/Ui.h"
#include "screen/ScreenInfo.h"
#include "ui/TimedMessage.h"
#include "viewer/ViewerToolbar.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <exception>
#include <string>

namespace sparescope::viewer {

namespace {

// Turns toolbar clicks, tree choices and cart questions into panel changes, cart changes and model
// loads. ToolbarButtonUsable holds the rule for when a button may act: SetToolbarButtons greys the
// buttons by it, and OnToolbarClick asks it again before acting. For navigation, folders is the
// chain from the top model down to the shown one and path is its last entry; both are set, and
// input is turned off, before RemoveBundleAndLoad starts the load. ShowCanvasGroup switches
// between panels, while the message and the dialog are laid over the current one with
// ToggleCanvasGroup. A cart question waits in okAction until DialogOk carries it out.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

// The button's number: the last three characters of its name; -1 when they are no number.
int ButtonNumber(const platform::Button& button) {
  const std::string& name = button.Name();
  if (name.size() < 3) {
    return -1;
  }
  int number = 0;
  for (std::size_t i = name.size() - 3; i < name.size(); ++i) {
    // The cast matters because isdigit is undefined for negative values, which a plain char
    // outside ASCII can have.
    if (!std::isdigit(static_cast<unsigned char>(name[i]))) {
      return -1;
    }
    // For a name ending in "012" the number grows 0, 1, 12.
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

}  // namespace

void ModelManager::CalcLayout() {
  const std::size_t count = widgets.toolbarButtons.size();
  // Written as i + 2 < count because count is unsigned: count - 2 would wrap round to a huge value
  // for fewer than two buttons. With five buttons, 0 to 2 get the handler.
  for (std::size_t i = 0; i + 2 < count; ++i) {
    if (platform::Button* button = widgets.toolbarButtons[i]) {
      button->SetClickHandler([this](platform::Button& clicked) { OnToolbarClick(clicked); });
    }
  }
}

bool ModelManager::ToolbarButtonUsable(int k) const {
  // The -1 that ButtonNumber returns for a foreign name ends here, before any cast to an unsigned
  // index.
  if (k < 0 || static_cast<std::size_t>(k) >= widgets.toolbarButtons.size() ||
      !widgets.toolbarButtons[static_cast<std::size_t>(k)]) {
    return false;
  }
  // An id past the end of the element list counts as no selection, so child is either null or a
  // real element.
  const bool selected = selectedId >= 0 && static_cast<std::size_t>(selectedId) < ElementCount();
  const CadChild* child =
      selected ? &structure.cadChildren[static_cast<std::size_t>(selectedId)] : nullptr;
  switch (k) {
    case toolbar::TOP_MODEL:
    case toolbar::PARENT_MODEL:
      // More than one folder means a sub-model is shown. OnToolbarClick relies on this: front()
      // exists, and popping one entry for the parent still leaves one.
      return inputAllowed && folders.size() > 1;
    case toolbar::DETAIL_MODEL:
      // Requiring child here and for ADD_TO_CART is what lets OnToolbarClick use selectedId as an
      // index without a check of its own.
      return inputAllowed && child && child->dataType == "Assembly";
    case toolbar::MODEL_TREE:
      return inputAllowed && structure.hasNavigationData;
    case toolbar::DOCUMENTS:
      return documents.DocumentsButtonEnabled(inputAllowed, PDFAllowed);
    case toolbar::PART_LIST:
    case toolbar::ZOOM_ALL:
    case toolbar::ZOOM_SELECTED:
    case toolbar::MAIN_MENU:
    case toolbar::TOGGLE_ALL:
    case toolbar::EXPLODE:
      return inputAllowed;
    case toolbar::PROPERTIES:
      return inputAllowed && !core::UserDefinedProperties::items.empty();
    case toolbar::ADD_TO_CART:
      return inputAllowed && child && EqualsIgnoreCase(child->isBuyPart, "yes");
    case toolbar::SHOW_CART:
      return inputAllowed && !shoppingCart.Empty();
    default:
      return false;
  }
}

void ModelManager::SetButtonUsable(int k, bool usable) {
  if (k < 0 || static_cast<std::size_t>(k) >= widgets.toolbarButtons.size()) {
    return;
  }
  if (platform::Button* button = widgets.toolbarButtons[static_cast<std::size_t>(k)]) {
    button->SetInteractable(usable);
  }
}

void ModelManager::SetToolbarButtons() {
  const int count = static_cast<int>(widgets.toolbarButtons.size());
  // Bounded by both the widget list and the known button numbers, since a screen may supply fewer
  // or more buttons.
  for (int k = 0; k < count && k < static_cast<int>(toolbar::COUNT); ++k) {
    if (k == toolbar::RESERVED_4 || k == toolbar::RESERVED_10 || k == toolbar::RESERVED_13 ||
        k == toolbar::RESERVED_14) {
      continue;  // the screen's set-up owns these
    }
    SetButtonUsable(k, ToolbarButtonUsable(k));
  }
}

// The caller must have set path and folders already, because the load started here works from the
// current path.
void ModelManager::Reload() {
  AllowInput(false);
  if (widgets.theList) {
    widgets.theList->SetVisible(false);
  }
  RemoveBundleAndLoad();
}

void ModelManager::OnToolbarClick(platform::Button& button) {
  const int k = ButtonNumber(button);
  if (!ToolbarButtonUsable(k)) {
    return;  // a click that slipped past a disabled button, or one not handled here
  }
  switch (k) {
    case toolbar::TOP_MODEL:
      // Cleared before SetToolbarButtons, which reads it, so the navigation buttons are grey
      // before the path changes and a second click is refused.
      inputAllowed = false;
      SetToolbarButtons();
      path = folders.front();
      folders.resize(1);
      Reload();
      break;
    case toolbar::PARENT_MODEL:
      inputAllowed = false;
      SetToolbarButtons();
      // The last entry is the shown model, so after the pop back() is its parent: from {"m/",
      // "m/000006/"} path becomes "m/".
      folders.pop_back();
      path = folders.back();
      Reload();
      break;
    case toolbar::DETAIL_MODEL:
      inputAllowed = false;
      SetToolbarButtons();
      // Element ids are 0-based and folder numbers one higher, so element 5 asks for number 6. The
      // new path goes on the chain so that PARENT_MODEL can return from it.
      path += StructureDescription::PathFromId(selectedId + 1);
      folders.push_back(path);
      Reload();
      break;
    case toolbar::MODEL_TREE:
      // OK stays disabled until ChangeNodePath reports a choice that is not empty.
      if (widgets.tvOK) {
        widgets.tvOK->SetInteractable(false);
      }
      ShowCanvasGroup(ViewerWidgets::TREE_GROUP);
      break;
    case toolbar::DOCUMENTS: {
      if (widgets.showDocuments) {
        widgets.showDocuments(documents.availDocuments, docPath);
      }
      ShowCanvasGroup(ViewerWidgets::DOCUMENTS_GROUP);
      break;
    }
    case toolbar::PART_LIST:
      if (widgets.theList) {
        const bool shown = !widgets.theList->Visible();
        widgets.theList->SetVisible(shown);
        button.SetIcon(widgets.listIcons[shown ? 1 : 0]);
        RefreshLayout();
      }
      break;
    case toolbar::PROPERTIES:
      if (widgets.propertyView) {
        widgets.propertyView->SetVisible(!widgets.propertyView->Visible());
        RefreshLayout();
      }
      break;
    case toolbar::ADD_TO_CART: {
      // Kept in a local because the first OnSelectClick below toggles the selected row off and
      // leaves selectedId at -1.
      const int id = selectedId;
      platform::Button* select = static_cast<std::size_t>(id) < selectedBtns.size()
                                     ? selectedBtns[static_cast<std::size_t>(id)]
                                     : nullptr;
      if (const ElementInfo* element = Element(id); element && widgets.cartAdded) {
        widgets.cartAdded(*element,
                          structure.cadChildren[static_cast<std::size_t>(id)].orderNumber);
      }
      // The row is clicked once before and once after the add: the first click deselects the
      // element, the second finds its mark cleared and selects it again.
      if (select) {
        OnSelectClick(*select);
      }
      // Indexed by the saved id; selectedId may be -1 at this point.
      const CadChild child = structure.cadChildren[static_cast<std::size_t>(id)];
      AddItem(child);
      if (select) {
        OnSelectClick(*select);
      }
      if (widgets.timedMessage) {
        widgets.timedMessage->Show(
            core::Format(core::LNG::Get("GUI_ADDED_TO_BASKET", "{0} added to shopping cart!"),
                         child.description),
            MESSAGE_SECONDS);
      }
      // The first item makes the cart non-empty, which enables SHOW_CART. Without a row button no
      // OnSelectClick has refreshed the toolbar after the add.
      SetToolbarButtons();
      break;
    }
    case toolbar::SHOW_CART:
      ShowCanvasGroup(ViewerWidgets::CART_GROUP);
      break;
    case toolbar::ZOOM_ALL:
      CenterModel(true);
      break;
    case toolbar::ZOOM_SELECTED:
      CenterElement();
      break;
    case toolbar::MAIN_MENU:
      if (widgets.goMenu) {
        widgets.goMenu();
      } else {
        platform::Log::Warning("OnToolbarClick: no catalogue menu to go back to");
      }
      break;
    default:
      break;
  }
}

void ModelManager::AddItem(const CadChild& child) {
  // Value and unit are joined without a space ("20" and "mm" give "20mm"), and the last field is
  // the quantity. The cart panel is refreshed after the add so that it shows the new row.
  shoppingCart.Add({child.displayName, child.orderNumber, child.description,
                    child.dimension + child.dimensionUnit, child.weight + child.weightUnit, "1"});
  if (cart) {
    cart->Refresh();
  }
}

void ModelManager::ToggleCanvasGroup(int group, bool enabled) {
  if (group < 0 || group >= static_cast<int>(widgets.canvasGroups.size())) {
    return;
  }
  if (platform::Widget* widget = widgets.canvasGroups[static_cast<std::size_t>(group)]) {
    // Alpha alone would leave an invisible panel catching input, so the two input flags change
    // with it. An index out of range is ignored.
    widget->SetAlpha(enabled ? 1.0f : 0.0f);
    widget->SetInteractable(enabled);
    widget->SetBlocksInput(enabled);
  }
}

void ModelManager::ShowCanvasGroup(int idx) {
  // Hides the message and dialog groups too, so changing the panel also closes whatever lay over
  // it.
  for (int group = 0; group < static_cast<int>(widgets.canvasGroups.size()); ++group) {
    ToggleCanvasGroup(group, false);
  }
  ToggleCanvasGroup(idx, true);
  currentGroup = idx;
  if (widgets.camScript) {
    // The camera script runs only while the main group is shown, so gestures on another panel do
    // not move the view.
    widgets.camScript->SetEnabled(idx == ViewerWidgets::MAIN_GROUP);
  }
  RefreshLayout();
}

void ModelManager::ShowMessage(const std::string& msg) {
  platform::Label* text = widgets.messageText;
  // Without a label of its own the text goes to the one inside the message group. If neither is
  // found, the group is still shown, with its text unchanged.
  if (!text && widgets.canvasGroups[ViewerWidgets::MESSAGE_GROUP]) {
    text = dynamic_cast<platform::Label*>(
        widgets.canvasGroups[ViewerWidgets::MESSAGE_GROUP]->FindPath("Window/Message"));
  }
  if (text) {
    text->SetText(msg);
  }
  ToggleCanvasGroup(ViewerWidgets::MESSAGE_GROUP, true);
}

void ModelManager::MessageOK() {
  ToggleCanvasGroup(ViewerWidgets::MESSAGE_GROUP, false);
}

void ModelManager::ChangeNodePath(const std::string& newPath) {
  // Tree events that arrive while a model loads are dropped, so nodePath keeps the last choice
  // made with input on.
  if (!inputAllowed) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", Loop().GetClock().Time());
    platform::Log::Info(std::string("OnSelectionChanged() skipped at ") + seconds);
    return;
  }
  nodePath = newPath;
  if (widgets.tvOK) {
    widgets.tvOK->SetInteractable(!newPath.empty());
  }
}

void ModelManager::OnTvOK() {
  ShowCanvasGroup(ViewerWidgets::MAIN_GROUP);
  Navigate();
}

void ModelManager::OnTvCancel() {
  // Cancel drops the search result as well; OnTvOK leaves it in place.
  core::GLB::searchData.success = false;
  if (widgets.clearTreeSearch) {
    widgets.clearTreeSearch();
  }
  ShowCanvasGroup(ViewerWidgets::MAIN_GROUP);
}

void ModelManager::Navigate() {
  if (folders.empty()) {
    return;
  }
  // A copy, because folders is overwritten below while base is still needed.
  const std::string base = folders.front();
  std::string relative = nodePath;
  // One slash is cut at either end: "/000006/000002/" becomes "000006/000002". An empty path stays
  // empty and leads to the top model.
  if (!relative.empty() && relative.front() == '/') {
    relative.erase(0, 1);
  }
  if (!relative.empty() && relative.back() == '/') {
    relative.pop_back();
  }
  folders.assign(1, base);
  if (!relative.empty()) {
    // Rebuilds the whole chain, one entry per level, so that PARENT_MODEL works after a jump. With
    // base "m/" and "000006/000002" the entries added are "m/000006/" and "m/000006/000002/".
    std::string entry = base;
    std::size_t start = 0;
    while (start <= relative.size()) {
      // For the last piece find returns npos, which min turns into the length; start then becomes
      // length + 1 and ends the loop.
      const std::size_t end = std::min(relative.find('/', start), relative.size());
      entry += relative.substr(start, end - start) + "/";
      if (entry.size() >= 2 && entry.compare(entry.size() - 2, 2, "//") == 0) {
        entry.pop_back();
      }
      folders.push_back(entry);
      start = end + 1;
    }
  }
  path = folders.back();
  inputAllowed = false;
  SetToolbarButtons();
  Loop().GetInput().Reset();
  RemoveBundleAndLoad();
}

void ModelManager::OnAttachmentClose() {
  ShowCanvasGroup(ViewerWidgets::MAIN_GROUP);
}

void ModelManager::ShoppingCartDelete(platform::Button& button) {
  // The row's name is the order number to remove; a button without a parent gives an empty one.
  const platform::Widget* row = button.Parent();
  removeItemNumber = row ? row->Name() : std::string();
  okAction = 1;
  ToggleCanvasGroup(ViewerWidgets::DIALOG_GROUP, true);
}

void ModelManager::ShoppingCartDeleteNumber(const std::string& number) {
  removeItemNumber = number;
  okAction = 1;
  ToggleCanvasGroup(ViewerWidgets::DIALOG_GROUP, true);
}

void ModelManager::ShoppingCartDeleteAll() {
  okAction = 2;
  ToggleCanvasGroup(ViewerWidgets::DIALOG_GROUP, true);
}

void ModelManager::DialogOk() {
  // 1 removes the row removeItemNumber names, 2 empties the cart. With a cart panel the change
  // goes through it, otherwise straight to shoppingCart.
  const int action = okAction;
  ToggleCanvasGroup(ViewerWidgets::DIALOG_GROUP, false);
  if (action == 2) {
    if (cart) {
      cart->RemoveAll();
    } else {
      shoppingCart.Clear();
    }
  } else if (action == 1) {
    if (cart) {
      cart->RemoveItem(removeItemNumber);
    } else {
      shoppingCart.Remove(removeItemNumber);
    }
  }
}

void ModelManager::DialogCancel() {
  // okAction keeps its value; the next question sets it again before the dialog opens.
  ToggleCanvasGroup(ViewerWidgets::DIALOG_GROUP, false);
}

void ModelManager::ShoppingCartClose() {
  ShowCanvasGroup(ViewerWidgets::MAIN_GROUP);
  // Rows may have been removed while the panel was open, so SHOW_CART must be judged again.
  SetToolbarButtons();
}

void ModelManager::ShoppingCartOrder() {
  if (cart) {
    cart->Order();
  }
}

}  // namespace sparescope::viewer
