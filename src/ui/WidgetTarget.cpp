/*
 * Lets the screen layout helpers read and change UI widgets through one adapter class for all
 * widget kinds. Calls fetch the widget anew through Get(), whose plain pointer does not keep it
 * alive, so the pointer is used within the call and not stored. Once the widget is gone, reads
 * give default values and writes do nothing. The registry creates adapters on request and owns
 * them as long as it lives, while adapters call back into it to wrap text descendants and to learn
 * the view size.
 */
#include "ui/WidgetTarget.h"

namespace sparescope::ui {

using platform::Widget;
using platform::WidgetKind;

namespace {

screen::LayoutRect ToScreen(const platform::RectLayout& layout) {
  return {layout.anchorMin, layout.anchorMax, layout.pivot, layout.anchoredPosition,
          layout.sizeDelta};
}

// Starts from a default layout, so a RectLayout field that is not copied here would be reset by
// SetLayout().
platform::RectLayout ToUi(const screen::LayoutRect& layout) {
  platform::RectLayout result;
  result.anchorMin = layout.anchorMin;
  result.anchorMax = layout.anchorMax;
  result.pivot = layout.pivot;
  result.anchoredPosition = layout.anchoredPosition;
  result.sizeDelta = layout.sizeDelta;
  return result;
}

// The result points into the widget: writing through it changes the widget's own style, and it
// must not outlive the widget. A kind without a branch here gives null, which turns the font and
// colour setters into no-ops.
platform::TextStyle* StyleOf(Widget& widget) {
  if (auto* label = widget.As<platform::Label>()) {
    return &label->Style();
  }
  if (auto* input = widget.As<platform::InputField>()) {
    return &input->Style();
  }
  if (auto* dropdown = widget.As<platform::Dropdown>()) {
    return &dropdown->Style();
  }
  if (auto* tree = widget.As<platform::TreeView>()) {
    return &tree->Style();
  }
  return nullptr;
}

}  // namespace

// The kinds must match the branches of StyleOf(); a kind listed only here would be collected by
// Texts() but ignore font changes.
bool HoldsText(const Widget& widget) {
  switch (widget.Kind()) {
    case WidgetKind::Label:
    case WidgetKind::InputField:
    case WidgetKind::Dropdown:
    case WidgetKind::TreeView:
      return true;
    default:
      return false;
  }
}

// weak_from_this() needs a widget already owned by a shared_ptr; otherwise the reference is empty
// from the start and Get() gives null.
WidgetTarget::WidgetTarget(WidgetTargets& owner, Widget& widget)
    : owner(owner), widget(widget.weak_from_this()) {}

std::string WidgetTarget::Name() const {
  const Widget* w = Get();
  return w ? w->Name() : std::string();
}

screen::LayoutRect WidgetTarget::GetLayout() const {
  const Widget* w = Get();
  return w ? ToScreen(w->Layout()) : screen::LayoutRect{};
}

void WidgetTarget::SetLayout(const screen::LayoutRect& layout) {
  if (Widget* w = Get()) {
    w->SetLayout(ToUi(layout));
  }
}

glm::vec2 WidgetTarget::RectSize() const {
  const Widget* w = Get();
  if (!w) {
    return {0.0f, 0.0f};
  }
  const platform::RectLayout& layout = w->Layout();
  glm::vec2 parentSize(0.0f);
  if (const Widget* parent = w->Parent()) {
    parentSize = {parent->Rect().width, parent->Rect().height};
  } else {
    parentSize = {static_cast<float>(owner.GetUi().ViewWidth()),
                  static_cast<float>(owner.GetUi().ViewHeight())};
  }
  // The anchors take a share of the parent and sizeDelta is added. With a parent 800 wide, anchors
  // 0 and 1 and a sizeDelta of -20 give 800 - 20 = 780; equal anchors leave sizeDelta alone.
  return (layout.anchorMax - layout.anchorMin) * parentSize + layout.sizeDelta;
}

bool WidgetTarget::Active() const {
  const Widget* w = Get();
  return w && w->Visible();
}

void WidgetTarget::SetActive(bool active) {
  if (Widget* w = Get()) {
    w->SetVisible(active);
  }
}

std::vector<screen::LayoutTarget*> WidgetTarget::Texts(bool activeOnly) {
  std::vector<screen::LayoutTarget*> out;
  if (Widget* w = Get()) {
    CollectTexts(*w, activeOnly, out);
  }
  return out;
}

void WidgetTarget::CollectTexts(Widget& at, bool activeOnly,
                                std::vector<screen::LayoutTarget*>& out) {
  // A hidden widget ends the walk for its whole subtree, so visible labels below it are left out
  // too.
  if (activeOnly && !at.Visible()) {
    return;
  }
  if (HoldsText(at)) {
    // Goes through the registry, so the walk may create adapters, and a widget yields the same
    // adapter on later calls while it lives.
    out.push_back(owner.Of(&at));
  }
  for (std::size_t i = 0; i < at.ChildCount(); ++i) {
    CollectTexts(at.Child(i), activeOnly, out);
  }
}

std::string WidgetTarget::Text() const {
  Widget* w = Get();
  if (!w) {
    return {};
  }
  if (auto* label = w->As<platform::Label>()) {
    return label->Text();
  }
  if (auto* input = w->As<platform::InputField>()) {
    return input->Text();
  }
  if (auto* button = w->As<platform::Button>()) {
    return button->Text();
  }
  return {};
}

void WidgetTarget::SetText(std::string text) {
  Widget* w = Get();
  if (!w) {
    return;
  }
  if (auto* label = w->As<platform::Label>()) {
    label->SetText(std::move(text));
  } else if (auto* input = w->As<platform::InputField>()) {
    input->SetText(std::move(text));
  } else if (auto* button = w->As<platform::Button>()) {
    button->SetText(std::move(text));
  }
}

screen::TextFont WidgetTarget::Font() const {
  Widget* w = Get();
  const platform::TextStyle* style = w ? StyleOf(*w) : nullptr;
  if (!style) {
    return {};
  }
  // The face is reported as Regular whatever the style holds; only the size comes from the widget.
  return {screen::FontFace::Regular, style->fontSize};
}

void WidgetTarget::SetFontSize(float size) {
  Widget* w = Get();
  if (platform::TextStyle* style = w ? StyleOf(*w) : nullptr) {
    style->fontSize = size;
  }
}

void WidgetTarget::SetTextColor(const glm::vec4& color) {
  Widget* w = Get();
  if (platform::TextStyle* style = w ? StyleOf(*w) : nullptr) {
    style->color = platform::Color(color.r, color.g, color.b, color.a);
  }
}

bool WidgetTarget::Interactable() const {
  const Widget* w = Get();
  return w && w->Interactable();
}

void WidgetTarget::SetInteractable(bool value) {
  if (Widget* w = Get()) {
    w->SetInteractable(value);
  }
}

void WidgetTarget::SetCellSize(glm::vec2 size) {
  Widget* w = Get();
  if (auto* grid = w ? w->As<platform::GridLayout>() : nullptr) {
    grid->SetCellSize(size);
  }
}

void WidgetTarget::SetIndent(float pixels) {
  Widget* w = Get();
  if (auto* tree = w ? w->As<platform::TreeView>() : nullptr) {
    tree->SetIndent(pixels);
  }
}

int WidgetTarget::OptionCount() const {
  Widget* w = Get();
  auto* dropdown = w ? w->As<platform::Dropdown>() : nullptr;
  return dropdown ? static_cast<int>(dropdown->Options().size()) : 0;
}

void WidgetTarget::SetPlaceholder(std::string text) {
  Widget* w = Get();
  if (auto* input = w ? w->As<platform::InputField>() : nullptr) {
    input->SetPlaceholder(std::move(text));
  }
}

screen::LayoutTarget* WidgetTargets::Of(Widget* widget) {
  if (!widget) {
    return nullptr;
  }
  auto found = targets.find(widget);
  // The address alone is not enough: an expired adapter's Get() gives null, which never equals the
  // non-null widget asked for, so a stale entry fails here.
  if (found != targets.end() && found->second->Get() == widget) {
    return found->second;
  }
  // A new widget at the address of a destroyed one gets a fresh adapter; the old one stays
  // alive (empty), since a layout helper may still hold it.
  owned.push_back(std::make_unique<WidgetTarget>(*this, *widget));
  // Replaces a stale entry under the same address. The map holds plain pointers, which stay valid
  // when the owned vector grows because each adapter is allocated separately.
  targets[widget] = owned.back().get();
  return owned.back().get();
}

screen::LayoutTarget* WidgetTargets::Of(std::string_view nameOrPath) {
  Widget* widget = ui.Find(nameOrPath);
  if (!widget) {
    widget = ui.FindPath(nameOrPath);
  }
  return Of(widget);
}

}  // namespace sparescope::ui
