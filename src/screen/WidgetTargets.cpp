#include "screen/WidgetTargets.h"

#include "platform/ui/TreeView.h"

namespace sparescope::screen {

namespace {

using platform::Dropdown;
using platform::GridLayout;
using platform::InputField;
using platform::Label;
using platform::Widget;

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
  return SizeOf(*parent) * (layout.anchorMax - layout.anchorMin) + layout.sizeDelta;
}

bool HoldsText(Widget& widget) {
  return widget.As<Label>() || widget.As<InputField>() || widget.As<Dropdown>();
}

class WidgetTarget final : public LayoutTarget {
 public:
  WidgetTarget(Widget& widget, WidgetTargets& targets) : widget(widget), targets(targets) {}

  std::string Name() const override { return widget.Name(); }
  LayoutRect GetLayout() const override { return FromWidget(widget.Layout()); }
  void SetLayout(const LayoutRect& layout) override { widget.SetLayout(ToWidget(layout)); }
  glm::vec2 RectSize() const override { return SizeOf(widget); }
  bool Active() const override { return widget.Visible(); }
  void SetActive(bool active) override { widget.SetVisible(active); }

  std::vector<LayoutTarget*> Texts(bool activeOnly) override {
    std::vector<LayoutTarget*> out;
    Collect(widget, activeOnly, out);
    return out;
  }

  std::string Text() const override {
    if (auto* label = widget.As<Label>()) {
      return label->Text();
    }
    if (auto* input = widget.As<InputField>()) {
      return input->Text();
    }
    if (auto* dropdown = widget.As<Dropdown>()) {
      return dropdown->CaptionText();
    }
    if (auto* button = widget.As<platform::Button>()) {
      return button->Text();
    }
    return {};
  }
  void SetText(std::string text) override {
    if (auto* label = widget.As<Label>()) {
      label->SetText(std::move(text));
    } else if (auto* input = widget.As<InputField>()) {
      input->SetText(std::move(text));
    } else if (auto* button = widget.As<platform::Button>()) {
      button->SetText(std::move(text));
    }
  }
  TextFont Font() const override {
    if (auto* label = widget.As<Label>()) {
      return {FontFace::Regular, label->FontSize()};
    }
    if (auto* input = widget.As<InputField>()) {
      return {FontFace::Regular, input->Style().fontSize};
    }
    if (auto* dropdown = widget.As<Dropdown>()) {
      return {FontFace::Regular, dropdown->Style().fontSize};
    }
    return {};
  }
  void SetFontSize(float size) override {
    if (auto* label = widget.As<Label>()) {
      label->SetFontSize(size);
    } else if (auto* input = widget.As<InputField>()) {
      input->SetFontSize(size);
    } else if (auto* dropdown = widget.As<Dropdown>()) {
      dropdown->Style().fontSize = size;
    }
  }
  void SetTextColor(const glm::vec4& color) override {
    const platform::Color value{color.r, color.g, color.b, color.a};
    if (auto* label = widget.As<Label>()) {
      label->SetColor(value);
    } else if (auto* input = widget.As<InputField>()) {
      input->Style().color = value;
    } else if (auto* dropdown = widget.As<Dropdown>()) {
      dropdown->Style().color = value;
    }
  }

  bool Interactable() const override { return widget.Interactable(); }
  void SetInteractable(bool value) override { widget.SetInteractable(value); }
  void SetCellSize(glm::vec2 size) override {
    if (auto* grid = widget.As<GridLayout>()) {
      grid->SetCellSize(size);
    }
  }
  void SetIndent(float pixels) override {
    if (auto* tree = widget.As<platform::TreeView>()) {
      tree->SetIndent(pixels);
    }
  }
  int OptionCount() const override {
    auto* dropdown = widget.As<Dropdown>();
    return dropdown ? static_cast<int>(dropdown->Options().size()) : 0;
  }
  void SetPlaceholder(std::string text) override {
    if (auto* input = widget.As<InputField>()) {
      input->SetPlaceholder(std::move(text));
    }
  }

 private:
  void Collect(Widget& at, bool activeOnly, std::vector<LayoutTarget*>& out) {
    if (activeOnly && !at.Visible()) {
      return;
    }
    if (HoldsText(at)) {
      out.push_back(targets.For(at));
    }
    for (std::size_t i = 0; i < at.ChildCount(); ++i) {
      Collect(at.Child(i), activeOnly, out);
    }
  }

  Widget& widget;
  WidgetTargets& targets;
};

// A drop-down's option list (wholeList false: one option): its height is kept as the
// drop-down's option height; its width and position stay the drop-down's own.
class DropdownListTarget final : public LayoutTarget {
 public:
  DropdownListTarget(Dropdown& dropdown, bool wholeList)
      : dropdown(dropdown), wholeList(wholeList) {}

  std::string Name() const override { return dropdown.Name() + (wholeList ? "/List" : "/Item"); }
  LayoutRect GetLayout() const override {
    LayoutRect layout;
    layout.sizeDelta = {dropdown.Rect().width, Rows() * ItemHeight()};
    return layout;
  }
  void SetLayout(const LayoutRect& layout) override {
    const float rows = Rows();
    if (rows > 0.0f) {
      dropdown.SetItemHeight(layout.sizeDelta.y / rows);
    }
  }
  glm::vec2 RectSize() const override { return GetLayout().sizeDelta; }
  bool Active() const override { return dropdown.IsOpen(); }
  void SetActive(bool) override {}
  std::vector<LayoutTarget*> Texts(bool) override { return {}; }
  void SetFontSize(float size) override { dropdown.Style().fontSize = size; }

 private:
  float Rows() const { return wholeList ? static_cast<float>(dropdown.Options().size()) : 1.0f; }
  // The option height in use (the control's own height until one is set).
  float ItemHeight() const { return dropdown.ItemRect(0).height; }

  Dropdown& dropdown;
  bool wholeList;
};

}  // namespace

WidgetTargets::WidgetTargets() = default;
WidgetTargets::~WidgetTargets() = default;

LayoutTarget* WidgetTargets::For(Widget* widget) {
  if (!widget) {
    return nullptr;
  }
  auto& slot = widgets[widget];
  if (!slot) {
    slot = std::make_unique<WidgetTarget>(*widget, *this);
  }
  return slot.get();
}

LayoutTarget* WidgetTargets::ListOf(Dropdown* dropdown) {
  if (!dropdown) {
    return nullptr;
  }
  auto& slot = lists[dropdown];
  if (!slot) {
    slot = std::make_unique<DropdownListTarget>(*dropdown, true);
  }
  return slot.get();
}

LayoutTarget* WidgetTargets::ItemOf(Dropdown* dropdown) {
  if (!dropdown) {
    return nullptr;
  }
  auto& slot = items[dropdown];
  if (!slot) {
    slot = std::make_unique<DropdownListTarget>(*dropdown, false);
  }
  return slot.get();
}

}  // namespace sparescope::screen
