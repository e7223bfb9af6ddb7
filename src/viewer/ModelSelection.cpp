// Selection, highlighting, hiding, the property rows and the search-hit pulse.

#include "viewer/ModelManager.h"

#include "platform/frame/FrameLoop.h"
#include "platform/log/Log.h"
#include "platform/ui/Ui.h"
#include "screen/ScreenInfo.h"
#include "ui/VisualTipCanvas.h"

#include <glm/gtc/matrix_transform.hpp>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

namespace sparescope::viewer {

namespace {

// Keeps the look of the elements, the row marks, the status line and the property rows in step
// with selectedId and lastHilight. A pick in the view goes through ChangeSelection to the
// element's row button, so OnSelectClick does the work for both ways of selecting. HighLight first
// gives the previous element its normal look back, then colours the new one according to
// renderNormal. Materials and layers are changed in ApplyMaterials alone. An element id is a
// 0-based index shared by cadChildren, rendererNodes, selectedBtns and overlays, and since these
// lists can differ in length each is checked before use.
enum Variant { OWN = 0, TRANSPARENT = 1, GREENISH = 2 };

// GreenishForAll and SetSelection move nodes to the highlight layer; SetOpaque, SetTransparent and
// UnSelect bring them back to the ordinary one.
constexpr int ORDINARY_LAYER = 0;
constexpr int HIGHLIGHT_LAYER = 11;

// A template because CadRoot and CadChild share these field names. With the default labels the
// text reads like "Description: Bolt, Order Number: 4711, Dimension: 20mm, Weight: 5g".
template <class Record>
std::string Status(const ModelManager& manager, const Record& record) {
  return manager._description + ": " + record.description + ", " + manager._orderNumber + ": " +
         record.orderNumber + ", " + manager._dimension + ": " + record.dimension +
         record.dimensionUnit + ", " + manager._weight + ": " + record.weight + record.weightUnit;
}

// Searches depth first, the widget itself before its children, and returns null when there is no
// label.
platform::Label* FindLabel(platform::Widget& widget) {
  if (auto* label = dynamic_cast<platform::Label*>(&widget)) {
    return label;
  }
  for (std::size_t i = 0; i < widget.ChildCount(); ++i) {
    if (platform::Label* found = FindLabel(widget.Child(i))) {
      return found;
    }
  }
  return nullptr;
}

}  // namespace

glm::vec4 ModelManager::CalculateGreenish(const glm::vec4& color) {
  // The floor of 0.25 keeps dark parts visibly green: black gives (0.0625, 0.25, 0.0625), while
  // (0.9, 0.6, 0.3) has mean 0.6 and gives (0.15, 0.6, 0.15).
  const float m = std::max((color.r + color.g + color.b) / 3.0f, 0.25f);
  return {m * 0.25f, m, m * 0.25f, color.a};
}

std::string ModelManager::StatusText(const CadRoot& root) const {
  return Status(*this, root);
}
std::string ModelManager::StatusText(const CadChild& child) const {
  return Status(*this, child);
}

void ModelManager::ApplyMaterials(int id, int which, int layer, bool stopOnFailure) {
  ElementInfo* element = Element(id);
  if (!element) {
    return;
  }
  // Nodes run parallel to the renderers. Where the list is too short the material still changes
  // and the layer stays as it was.
  const std::vector<platform::Node*>* nodes = static_cast<std::size_t>(id) < rendererNodes.size()
                                                  ? &rendererNodes[static_cast<std::size_t>(id)]
                                                  : nullptr;
  for (std::size_t r = 0; r < element->renderers.size(); ++r) {
    platform::MeshRenderer* renderer = element->renderers[r];
    const formats::MaterialInfo* set =
        r < element->materials.size() ? &element->materials[r] : nullptr;
    platform::Node* node = nodes && r < nodes->size() ? (*nodes)[r] : nullptr;
    // A negative which changes the layer alone; UnSelect uses this.
    if (which >= 0) {
      const std::shared_ptr<platform::Material>* material = nullptr;
      if (set) {
        material = which == OWN           ? &set->materialORG
                   : which == TRANSPARENT ? &set->materialTransparent
                                          : &set->materialGreenish;
      }
      if (!renderer || !material || !*material) {
        // SetOpaque stops at the first renderer that lacks its material, leaving the later ones
        // untouched. The other callers skip just that renderer, including its layer change.
        if (stopOnFailure) {
          return;
        }
        continue;
      }
      renderer->material = *material;
    }
    if (node) {
      node->SetLayer(layer);
    }
  }
}

void ModelManager::GreenishForAll(int id) {
  ApplyMaterials(id, GREENISH, HIGHLIGHT_LAYER, false);
}
void ModelManager::SetOpaque(int id) {
  ApplyMaterials(id, OWN, ORDINARY_LAYER, true);
}
void ModelManager::SetTransparent(int id) {
  ApplyMaterials(id, TRANSPARENT, ORDINARY_LAYER, false);
}
void ModelManager::SetSelection(int id) {
  ApplyMaterials(id, TRANSPARENT, HIGHLIGHT_LAYER, false);
}

void ModelManager::UnSelect() {
  // Resets the layer but neither selectedId nor the row mark, so callers must run it before they
  // change selectedId.
  if (selectedId != -1) {
    ApplyMaterials(selectedId, -1, ORDINARY_LAYER, false);
  }
}

void ModelManager::SetMark(platform::Button* button, float alpha) {
  if (!button) {
    return;
  }
  // Only alpha changes, so the image keeps its tint. This alpha is also the stored state: MarkOf
  // reads it back, and OnSelectClick treats anything but 0 as selected.
  platform::Color color = button->ImageColor();
  color.a = alpha;
  button->SetImageColor(color);
}

float ModelManager::MarkOf(const platform::Button* button) {
  return button ? button->ImageColor().a : 0.0f;
}

int ModelManager::IdFromRow(const platform::Button& button) {
  const platform::Widget* row = button.Parent();
  const std::string& name = row ? row->Name() : button.Name();
  // The id is in the last six characters: a row name ending in "000012" gives 12. A shorter name
  // is parsed whole.
  const std::string digits = name.size() >= 6 ? name.substr(name.size() - 6) : name;
  try {
    std::size_t used = 0;
    const int id = std::stoi(digits, &used);
    // stoi stops at the first character that is no digit, so "12ab" would pass as 12 without this
    // test. Text with no number, or one too large, throws and also ends as -1.
    return used == digits.size() ? id : -1;
  } catch (const std::exception&) {
    return -1;
  }
}

void ModelManager::HighLight(int id) {
  // The previous element gets back the look of the current mode before the new one is coloured, so
  // a highlight does not stay behind.
  if (lastHilight != -1) {
    if (renderNormal) {
      SetOpaque(lastHilight);
    } else {
      SetTransparent(lastHilight);
    }
  }
  // The tip is placed only when the highlight moves to another element, not when the same one is
  // coloured again.
  if (id != -1 && id != lastHilight) {
    try {
      if (ElementInfo* element = Element(id)) {
        elementBounds = GetBoundingBox(*element->node);
        if (widgets.visualTip && widgets.mainCamera) {
          const platform::Input& input = Loop().GetInput();
          const platform::Camera& cam = *widgets.mainCamera;
          const glm::vec2 full(static_cast<float>(input.ViewWidth()),
                               static_cast<float>(input.ViewHeight()));
          // The camera's viewport is held as fractions of the whole view, so its size in pixels is
          // their product.
          const glm::vec2 size = full * glm::vec2(cam.viewport.z, cam.viewport.w);
          if (size.x > 0.0f && size.y > 0.0f) {
            const glm::vec4 clip = cam.ProjectionMatrix(size.x / size.y) * cam.ViewMatrix() *
                                   glm::vec4(elementBounds.Center(), 1.0f);
            // With a perspective camera, w is not positive for a point at or behind the eye;
            // dividing by it would put the tip at a mirrored place.
            if (clip.w > 0.0f) {
              const glm::vec2 ndc = glm::vec2(clip) / clip.w;
              const glm::vec2 corner = glm::vec2(cam.viewport.x, cam.viewport.y) * full;
              // Maps -1..1 to 0..1 and then to pixels: in a full 1000 x 800 viewport, ndc (0, 0.5)
              // lands at (500, 600).
              widgets.visualTip->ShowTipAt(corner + (ndc * 0.5f + 0.5f) * size);
            }
          }
        }
      }
    } catch (const std::exception&) {
      // The tip is a hint only; highlighting goes on without it.
    }
  }
  lastHilight = id;
  // Without an element the status line goes back to describing the whole model.
  if (id == -1 || static_cast<std::size_t>(id) >= ElementCount()) {
    if (widgets.sbText) {
      widgets.sbText->SetText(StatusText(structure.cadRoot));
    }
    return;
  }
  // The highlight must stand out from its surroundings: greenish among solid parts, solid among
  // transparent ones.
  if (renderNormal) {
    GreenishForAll(id);
  } else {
    SetOpaque(id);
  }
  if (widgets.sbText) {
    widgets.sbText->SetText(StatusText(structure.cadChildren[static_cast<std::size_t>(id)]));
  }
}

void ModelManager::OnSelectClick(platform::Button& button) {
  int id = IdFromRow(button);
  if (id < 0 || static_cast<std::size_t>(id) >= ElementCount()) {
    platform::Log::Error("OnSelectClick: no element for " + button.Name());
    return;
  }
  // Clears the mark of another row only. The mark of the clicked row must survive, because it
  // decides below between selecting and deselecting.
  if (selectedId != -1 && selectedId != id && prevSelectedImg) {
    SetMark(prevSelectedImg, 0.0f);
  }
  UnSelect();
  prevSelectedImg = &button;
  // A row already marked is toggled off: id becomes -1, and the steps below then work for an empty
  // selection.
  if (MarkOf(&button) != 0.0f) {
    id = -1;
    SetMark(&button, 0.0f);
  } else {
    HighLight(id);
    SetMark(&button, 1.0f);
  }
  // Changed only now, because UnSelect above still needed the old id.
  selectedId = id;
  HighLight(selectedId);
  // The documents are chosen before SetToolbarButtons, which asks them whether the DOCUMENTS
  // button is enabled.
  if (selectedId == -1) {
    documents.GetAllDocuments();
  } else {
    documents.GetDocuments(structure.cadChildren[static_cast<std::size_t>(selectedId)].orderNumber);
  }
  SetToolbarButtons();
  SetInfo();
  UpdateProperties();
  LogSelection();
}

void ModelManager::LogSelection() const {
  if (selectedId < 0 || static_cast<std::size_t>(selectedId) >= ElementCount()) {
    platform::Log::Info("Selection cleared");
    return;
  }
  const CadChild& child = structure.cadChildren[static_cast<std::size_t>(selectedId)];
  platform::Log::Info("Selected part " + std::to_string(selectedId) + ": " + child.description +
                      " (" + child.orderNumber + ")");
}

void ModelManager::ChangeSelection(platform::Node* node, bool /*externalCall*/) {
  try {
    UnSelect();
    if (structure.elements.empty()) {
      return;
    }
    const int a = structure.FindElement(node);
    const float n = static_cast<float>(ElementCount());
    if (a >= 0) {
      platform::Button* select = static_cast<std::size_t>(a) < selectedBtns.size()
                                     ? selectedBtns[static_cast<std::size_t>(a)]
                                     : nullptr;
      // A pick of the element already selected keeps it selected: the row click would
      // toggle it off, so it runs only for another element.
      if (select && a != selectedId) {
        OnSelectClick(*select);
      } else if (a == selectedId) {
        // UnSelect above has put the nodes on the ordinary layer, so the highlight is applied
        // again.
        HighLight(selectedId);
      }
    } else {
      if (selectedId != -1) {
        // A node that belongs to no element clears the selection: look, row mark, documents,
        // toolbar and property rows.
        if (renderNormal) {
          SetOpaque(selectedId);
        } else {
          SetTransparent(selectedId);
        }
        if (static_cast<std::size_t>(selectedId) < selectedBtns.size()) {
          SetMark(selectedBtns[static_cast<std::size_t>(selectedId)], 0.0f);
        }
      }
      // Remembered so that repeated picks beside the model do not log a cleared selection again.
      const bool hadSelection = selectedId != -1;
      selectedId = -1;
      lastHilight = -1;
      HighLight(-1);
      documents.GetAllDocuments();
      SetToolbarButtons();
      SetInfo();
      UpdateProperties();
      if (hadSelection) {
        LogSelection();
      }
    }
    if (widgets.listScroll && n > 0.0f) {
      // 1 is the top of the list: element 5 of 20 scrolls to 0.75. Without an element the list
      // returns to the top.
      widgets.listScroll->SetScrollBarValue(a >= 0 ? 1.0f - static_cast<float>(a) / n : 1.0f);
    }
  } catch (const std::exception& error) {
    platform::Log::Error(std::string("ChangeSelection: ") + error.what());
  }
}

void ModelManager::RemoveSelection() {
  try {
    SetInfo();
    // Leaves the row mark and lastHilight alone; MenuChanged, which calls this, deals with them
    // afterwards.
    if (!structure.elements.empty() && selectedId != -1) {
      if (renderNormal) {
        SetOpaque(selectedId);
      } else {
        SetTransparent(selectedId);
      }
      UnSelect();
      selectedId = -1;
    }
  } catch (const std::exception& error) {
    platform::Log::Error(std::string("RemoveSelection: ") + error.what());
  }
}

void ModelManager::ToggleShader() {
  for (int i = 0; i < static_cast<int>(ElementCount()); ++i) {
    if (renderNormal) {
      SetOpaque(i);
    } else {
      SetTransparent(i);
    }
  }
  // Recolouring the elements has wiped the highlight, so a selected one gets it back.
  if (selectedId != -1) {
    HighLight(selectedId);
  }
}

void ModelManager::MenuChanged(int value) {
  // Saved because RemoveSelection sets selectedId to -1. The mode changes before that call, since
  // it and ToggleShader choose the materials by renderNormal.
  const int previous = selectedId;
  renderNormal = value == 0;
  RemoveSelection();
  ToggleShader();
  if (previous != -1 && static_cast<std::size_t>(previous) < ElementCount()) {
    selectedId = previous;
    // ToggleShader has already given the elements their new look, so HighLight has nothing to
    // restore. It also takes the element as newly highlighted and places the tip again.
    lastHilight = -1;
    HighLight(selectedId);
    if (static_cast<std::size_t>(previous) < selectedBtns.size()) {
      SetMark(selectedBtns[static_cast<std::size_t>(previous)], 1.0f);
      prevSelectedImg = selectedBtns[static_cast<std::size_t>(previous)];
    }
    documents.GetDocuments(structure.cadChildren[static_cast<std::size_t>(previous)].orderNumber);
    SetToolbarButtons();
    SetInfo();
    UpdateProperties();
  } else if (lastHilight != -1) {
    // Nothing was selected: no element keeps a highlight from the previous mode.
    lastHilight = -1;
  }
}

void ModelManager::UpdateProperties() {
  if (widgets.glgProperty) {
    for (platform::Widget* row : propertyButtons) {
      // A row that no longer sits in this group is not removed from it.
      if (row && row->Parent() == widgets.glgProperty) {
        widgets.glgProperty->RemoveChild(*row);
      }
    }
  }
  // The list holds plain pointers to rows that have just been taken out, so it is emptied even
  // when no new rows can be made.
  propertyButtons.clear();
  if (!widgets.glgProperty || !widgets.propertyButton) {
    return;
  }
  // Shows the selected element's properties, or the model's own when nothing valid is selected.
  const auto& source = selectedId >= 0 && static_cast<std::size_t>(selectedId) < ElementCount()
                           ? structure.cadChildren[static_cast<std::size_t>(selectedId)].userDefined
                           : structure.cadRoot.userDefined;
  int number = 0;
  for (const auto& [key, value] : source) {
    std::shared_ptr<platform::Widget> made = widgets.propertyButton();
    if (!made) {
      return;
    }
    made->SetName("Button" + StructureDescription::NameFromId(number++));
    // The group takes over the widget; propertyButtons notes its address for the next clean-up.
    platform::Widget& row = widgets.glgProperty->AddChild(std::move(made));
    platform::Label* text = FindLabel(row);
    if (text) {
      text->SetText("<b>" + key + ": </b><i><color=grey>" + value + "</color></i>");
      text->SetFontSize(static_cast<float>(screen::ScreenInfo::GetFontSize()));
    }
    propertyButtons.push_back(&row);
  }
}

void ModelManager::OnToggleClick(platform::Button& button) {
  const int id = IdFromRow(button);
  if (id < 0 || static_cast<std::size_t>(id) >= ElementCount()) {
    platform::Log::Error("OnToggleClick: no element for " + button.Name());
    return;
  }
  platform::Image* overlay = static_cast<std::size_t>(id) < overlays.size()
                                 ? overlays[static_cast<std::size_t>(id)]
                                 : nullptr;
  // This is the state to reach: the overlay is the row's hidden mark, so an invisible one means
  // the element is shown and is now to be hidden.
  const bool hidden = overlay ? !overlay->Visible() : true;
  if (overlay) {
    overlay->SetVisible(hidden);
  }
  if (ElementInfo* element = Element(id)) {
    element->node->SetActive(!hidden);
  }
  // Toggling the selected element deselects it, as the click meets a row that is already marked.
  if (id == selectedId && static_cast<std::size_t>(id) < selectedBtns.size() &&
      selectedBtns[static_cast<std::size_t>(id)]) {
    OnSelectClick(*selectedBtns[static_cast<std::size_t>(id)]);
  }
  // A second click on the same toggle in quick succession isolates the element (its first
  // click hid it, this one showed it again), or shows all when it already stands alone.
  const double now = Loop().GetClock().Time();
  // With an interval of 0.4, clicks at 10.0 and 10.3 seconds form a pair, and clicks at 10.0 and
  // 10.5 do not.
  if (id == lastToggleId && now - lastToggleClick < isolateClickInterval) {
    // Forgets the row, so a third quick click starts a new pair instead of completing another.
    lastToggleId = -1;
    if (IsIsolated(id)) {
      ShowAll();
    } else {
      Isolate(id);
    }
    return;
  }
  lastToggleId = id;
  lastToggleClick = now;
}

void ModelManager::ToggleAll() {
  // The flag alone decides, not what is hidden now: with hideAll false, a model with a few hidden
  // elements is hidden completely first. The selection is left as it is.
  hideAll = !hideAll;
  for (std::size_t i = 0; i < ElementCount(); ++i) {
    if (i < overlays.size() && overlays[i]) {
      overlays[i]->SetVisible(hideAll);
    }
    if (ElementInfo* element = Element(static_cast<int>(i))) {
      element->node->SetActive(!hideAll);
    }
  }
  RefreshLayout();
}

void ModelManager::DoBlink() {
  const double time = Loop().GetClock().Time();
  // Ping-pong of time over 0.5: 0 -> 0.5 -> 0 once per second.
  const double phase = std::fmod(time, 1.0);
  const float t = static_cast<float>(phase <= 0.5 ? phase : 1.0 - phase);
  // The grey fades from white to half and back: at time 3.25 t is 0.25 and the grey 0.75, at 3.5
  // it is 0.5, at 3.75 it is 0.75 again. Alpha stays 1.
  const platform::Color color{1.0f - t, 1.0f - t, 1.0f - t, 1.0f};
  for (std::size_t i = 0; i < blink.size() && i < icons.size(); ++i) {
    if (blink[i] && icons[i]) {
      icons[i]->SetImageColor(color);
    }
  }
}

}  // namespace sparescope::viewer
