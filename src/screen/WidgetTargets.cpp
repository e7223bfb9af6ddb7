/*
 * Lets layout helpers move, size and style widgets through LayoutTarget. WidgetTargets owns the
 * adapters and finds them again by widget address, so repeated requests for a living widget return
 * the same pointer. An adapter refers to its widget weakly: once the widget is gone, reads give
 * empty values and writes do nothing. A drop-down can have three adapters, one for itself, one for
 * its option list and one for a single option, and the last two both work on its option height.
 */
#include "screen/WidgetTargets.h"

#include "platform/log/Assert.h"
#include "platform/ui/Button.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Inputs.h"
#include "platform/ui/TreeView.h"

namespace sparescope::screen {

namespace {

using platform::Dropdown;
using platform::GridLayout;
using platform::InputField;
using platform::Label;
using platform::Widget;
using platform::WidgetKind;

LayoutRect FromWidget(const platform::RectLayout& layout) {
  return {layout.anchorMin, layout.anchorMax, layout.pivot, layout.anchoredPosition,
          layout.sizeDelta};
}

platform::RectLayout ToWidget(const LayoutRect& layout) {
  platform::RectLayout out;
  out.anchorMin = layout.anchorMin;
  out.anchorMax = layout.anchorMax;
  out.pivot = layout.pivot;
  out.anchoredPosition = layout.anchoredPosition;
  out.sizeDelta = layout.sizeDelta;
  return out;
}

// The size the widget gets at the next layout pass, from the layouts up the tree (the root
// keeps the rectangle of the last pass, the view).
glm::vec2 SizeOf(const Widget& widget) {
  const Widget* parent = widget.Parent();
  if (!parent) {
    return {widget.Rect().width, widget.Rect().height};
  }
  const platform::RectLayout& layout = widget.Layout();
  // The anchors take a share of the parent's size and sizeDelta is added: anchors 0 to 1 with a
  // sizeDelta of -20 in a parent 800 wide give 780, while equal anchors give sizeDelta alone.
  // Reading the layouts makes a SetLayout() count before the next pass.
  return SizeOf(*parent) * (layout.anchorMax - layout.anchorMin) + layout.sizeDelta;
}

// The pointer leads into the widget itself, so it must not be kept beyond the call that asked for
// it. Null means a kind without a style here, and the callers then skip the change.
platform::TextStyle* StyleOf(Widget& widget) {
  if (auto* label = widget.As<Label>()) {
    return &label->Style();
  }
  if (auto* input = widget.As<InputField>()) {
    return &input->Style();
  }
  if (auto* dropdown = widget.As<Dropdown>()) {
    return &dropdown->Style();
  }
  if (auto* tree = widget.As<platform::TreeView>()) {
    return &tree->Style();
  }
  return nullptr;
}

// An adapter bound to a widget it does not keep alive.
class BoundTarget : public LayoutTarget {
 public:
  // weak_from_this() is empty for a widget that no shared_ptr owns, such as one on the stack; its
  // adapter would look destroyed from the start, hence the assertion.
  explicit BoundTarget(Widget& widget) : widget(widget.weak_from_this()) {
    SPARESCOPE_ASSERT(!this->widget.expired(),
                      "WidgetTargets: the widget is not owned by a widget tree");
  }
  // The widget, or null once it has been destroyed.
  Widget* Get() const { return widget.lock().get(); }

 private:
  std::weak_ptr<Widget> widget;
};

class WidgetTarget final : public BoundTarget {
 public:
  WidgetTarget(Widget& widget, WidgetTargets& targets) : BoundTarget(widget), targets(targets) {}

  std::string Name() const override {
    const Widget* w = Get();
    return w ? w->Name() : std::string();
  }
  LayoutRect GetLayout() const override {
    const Widget* w = Get();
    return w ? FromWidget(w->Layout()) : LayoutRect{};
  }
  void SetLayout(const LayoutRect& layout) override {
    if (Widget* w = Get()) {
      w->SetLayout(ToWidget(layout));
    }
  }
  glm::vec2 RectSize() const override {
    const Widget* w = Get();
    return w ? SizeOf(*w) : glm::vec2(0.0f);
  }
  bool Active() const override {
    const Widget* w = Get();
    return w && w->Visible();
  }
  void SetActive(bool active) override {
    if (Widget* w = Get()) {
      w->SetVisible(active);
    }
  }

  std::vector<LayoutTarget*> Texts(bool activeOnly) override {
    std::vector<LayoutTarget*> out;
    if (Widget* w = Get()) {
      Collect(*w, activeOnly, out);
    }
    return out;
  }

  std::string Text() const override {
    Widget* w = Get();
    if (!w) {
      return {};
    }
    if (auto* label = w->As<Label>()) {
      return label->Text();
    }
    if (auto* input = w->As<InputField>()) {
      return input->Text();
    }
    if (auto* dropdown = w->As<Dropdown>()) {
      return dropdown->CaptionText();
    }
    if (auto* button = w->As<platform::Button>()) {
      return button->Text();
    }
    return {};
  }
  // A drop-down is left out: Text() reads its caption, but setting a text on it has no effect.
  void SetText(std::string text) override {
    Widget* w = Get();
    if (!w) {
      return;
    }
    if (auto* label = w->As<Label>()) {
      label->SetText(std::move(text));
    } else if (auto* input = w->As<InputField>()) {
      input->SetText(std::move(text));
    } else if (auto* button = w->As<platform::Button>()) {
      button->SetText(std::move(text));
    }
  }
  TextFont Font() const override {
    Widget* w = Get();
    const platform::TextStyle* style = w ? StyleOf(*w) : nullptr;
    // Only the size comes from the widget's style; the face is Regular for every widget that has
    // one.
    return style ? TextFont{FontFace::Regular, style->fontSize} : TextFont{};
  }
  void SetFontSize(float size) override {
    Widget* w = Get();
    if (platform::TextStyle* style = w ? StyleOf(*w) : nullptr) {
      style->fontSize = size;
    }
  }
  void SetTextColor(const glm::vec4& color) override {
    Widget* w = Get();
    if (platform::TextStyle* style = w ? StyleOf(*w) : nullptr) {
      style->color = platform::Color{color.r, color.g, color.b, color.a};
    }
  }

  bool Interactable() const override {
    const Widget* w = Get();
    return w && w->Interactable();
  }
  void SetInteractable(bool value) override {
    if (Widget* w = Get()) {
      w->SetInteractable(value);
    }
  }
  // This and the other setters for one kind of widget do nothing on another kind, so a helper need
  // not check what it was given.
  void SetCellSize(glm::vec2 size) override {
    Widget* w = Get();
    if (auto* grid = w ? w->As<GridLayout>() : nullptr) {
      grid->SetCellSize(size);
    }
  }
  void SetIndent(float pixels) override {
    Widget* w = Get();
    if (auto* tree = w ? w->As<platform::TreeView>() : nullptr) {
      tree->SetIndent(pixels);
    }
  }
  int OptionCount() const override {
    Widget* w = Get();
    auto* dropdown = w ? w->As<Dropdown>() : nullptr;
    return dropdown ? static_cast<int>(dropdown->Options().size()) : 0;
  }
  void SetPlaceholder(std::string text) override {
    Widget* w = Get();
    if (auto* input = w ? w->As<InputField>() : nullptr) {
      input->SetPlaceholder(std::move(text));
    }
  }

 private:
  // Walks depth first with a parent before its children, so the first entry is the first text
  // holder in tree order.
  void Collect(Widget& at, bool activeOnly, std::vector<LayoutTarget*>& out) {
    // An invisible widget ends the walk for its whole subtree, even if widgets below it are marked
    // visible.
    if (activeOnly && !at.Visible()) {
      return;
    }
    if (WidgetTargets::HoldsText(at)) {
      // Going through For() gives the same adapters a direct request would, and they remain owned
      // by targets after the list is discarded.
      out.push_back(targets.For(at));
    }
    for (std::size_t i = 0; i < at.ChildCount(); ++i) {
      Collect(at.Child(i), activeOnly, out);
    }
  }

  WidgetTargets& targets;
};

// A drop-down's option list (wholeList false: one option): its height is kept as the
// drop-down's option height; its width and position stay the drop-down's own.
class DropdownListTarget final : public BoundTarget {
 public:
  DropdownListTarget(Dropdown& dropdown, bool wholeList)
      : BoundTarget(dropdown), wholeList(wholeList) {}

  std::string Name() const override {
    const Dropdown* dropdown = Control();
    return dropdown ? dropdown->Name() + (wholeList ? "/List" : "/Item") : std::string();
  }
  LayoutRect GetLayout() const override {
    LayoutRect layout;
    layout.sizeDelta = {0.0f, 0.0f};
    if (const Dropdown* dropdown = Control()) {
      // Four options of 30 pixels make a list 120 high; for a single option Rows() is 1 and the
      // height is 30.
      layout.sizeDelta = {dropdown->Rect().width, Rows(*dropdown) * dropdown->ItemRect(0).height};
    }
    return layout;
  }
  void SetLayout(const LayoutRect& layout) override {
    Dropdown* dropdown = Control();
    const float rows = dropdown ? Rows(*dropdown) : 0.0f;
    // Reverses GetLayout(): a list height of 120 over 4 options sets 30 for each. An empty list
    // has 0 rows and is skipped, which also avoids dividing by zero.
    if (rows > 0.0f) {
      dropdown->SetItemHeight(layout.sizeDelta.y / rows);
    }
  }
  glm::vec2 RectSize() const override { return GetLayout().sizeDelta; }
  bool Active() const override {
    const Dropdown* dropdown = Control();
    return dropdown && dropdown->IsOpen();
  }
  // Active() reports whether the list is open, but a layout helper cannot open or close it from
  // here.
  void SetActive(bool) override {}
  std::vector<LayoutTarget*> Texts(bool) override { return {}; }
  void SetFontSize(float size) override {
    if (Dropdown* dropdown = Control()) {
      // This is the same style the drop-down's own adapter changes, so the later of two calls
      // decides the size.
      dropdown->Style().fontSize = size;
    }
  }

 private:
  Dropdown* Control() const {
    Widget* w = Get();
    return w ? w->As<Dropdown>() : nullptr;
  }
  float Rows(const Dropdown& dropdown) const {
    return wholeList ? static_cast<float>(dropdown.Options().size()) : 1.0f;
  }

  bool wholeList;
};

}  // namespace

WidgetTargets::WidgetTargets() = default;
WidgetTargets::~WidgetTargets() = default;

// These are the kinds StyleOf() has a style for, so whatever Texts() returns can take a font size
// and colour; keep the two in step. A button is not among them, but labels below it are still
// collected.
bool WidgetTargets::HoldsText(const Widget& widget) {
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

template <class Target, class... Args>
LayoutTarget* WidgetTargets::Adapter(Registry& registry, Widget& widget, Args&&... args) {
  auto found = registry.find(&widget);
  // The address alone is not enough, since memory can be reused. An adapter whose widget is gone
  // returns null from Get(), fails the comparison and is replaced. The cast holds because the
  // registries are filled only here, with types derived from BoundTarget.
  if (found != registry.end() && static_cast<BoundTarget*>(found->second)->Get() == &widget) {
    return found->second;
  }
  // A new widget at the address of a destroyed one gets a fresh adapter; the old one stays
  // (empty), since a layout helper may still hold it.
  owned.push_back(std::make_unique<Target>(args...));
  // The adapter sits on the heap, so pointers handed out earlier stay valid when owned grows.
  registry[&widget] = owned.back().get();
  return owned.back().get();
}

LayoutTarget* WidgetTargets::For(Widget* widget) {
  // The first *widget is the registry key; what follows goes to the adapter's constructor.
  return widget ? Adapter<WidgetTarget>(widgets, *widget, *widget, *this) : nullptr;
}

LayoutTarget* WidgetTargets::Find(Widget& root, std::string_view nameOrPath) {
  // A match from Find() wins, and FindPath() is tried only without one. If both fail, For() turns
  // the null into a null adapter.
  Widget* widget = root.Find(nameOrPath);
  if (!widget) {
    widget = root.FindPath(nameOrPath);
  }
  return For(widget);
}

LayoutTarget* WidgetTargets::ListOf(Dropdown* dropdown) {
  // Lists and items have registries of their own because the same drop-down is the key in each; in
  // a shared one, the list, the option and the widget itself would get each other's adapters.
  return dropdown ? Adapter<DropdownListTarget>(lists, *dropdown, *dropdown, true) : nullptr;
}

LayoutTarget* WidgetTargets::ItemOf(Dropdown* dropdown) {
  return dropdown ? Adapter<DropdownListTarget>(items, *dropdown, *dropdown, false) : nullptr;
}

}  // namespace sparescope::screen
