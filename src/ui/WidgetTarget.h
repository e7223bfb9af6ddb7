#pragma once
// The screen layout helpers (screen/LayoutTarget.h) working on the widgets of the UI tree:
// one adapter per widget, made on first use and kept by a WidgetTargets registry. An adapter
// holds its widget weakly, so a widget removed from the tree turns its adapter into an empty
// element that keeps nothing.
//
// Texts: a Label, an InputField, a Dropdown and a TreeView each hold a text style and count as
// text labels; a Button's text is its "Text" label child.

#include "screen/LayoutTarget.h"

#include "platform/ui/Ui.h"

#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace sparescope::ui {

class WidgetTargets;

class WidgetTarget final : public screen::LayoutTarget {
 public:
  WidgetTarget(WidgetTargets& owner, platform::Widget& widget);

  // The widget, or null once it has been destroyed.
  platform::Widget* Get() const { return widget.lock().get(); }

  std::string Name() const override;
  screen::LayoutRect GetLayout() const override;
  void SetLayout(const screen::LayoutRect& layout) override;
  glm::vec2 RectSize() const override;
  bool Active() const override;
  void SetActive(bool active) override;
  std::vector<screen::LayoutTarget*> Texts(bool activeOnly) override;

  std::string Text() const override;
  void SetText(std::string text) override;
  screen::TextFont Font() const override;
  void SetFontSize(float size) override;
  void SetTextColor(const glm::vec4& color) override;
  bool Interactable() const override;
  void SetInteractable(bool value) override;
  void SetCellSize(glm::vec2 size) override;
  void SetIndent(float pixels) override;
  int OptionCount() const override;
  void SetPlaceholder(std::string text) override;

 private:
  void CollectTexts(platform::Widget& at, bool activeOnly, std::vector<screen::LayoutTarget*>& out);

  WidgetTargets& owner;
  std::weak_ptr<platform::Widget> widget;
};

class WidgetTargets {
 public:
  explicit WidgetTargets(platform::Ui& ui) : ui(ui) {}
  WidgetTargets(const WidgetTargets&) = delete;
  WidgetTargets& operator=(const WidgetTargets&) = delete;

  // The adapter of widget (null for null).
  screen::LayoutTarget* Of(platform::Widget* widget);
  // The adapter of the widget found by name, else by path; null when neither finds one.
  screen::LayoutTarget* Of(std::string_view nameOrPath);
  platform::Ui& GetUi() const { return ui; }

 private:
  platform::Ui& ui;
  std::map<const platform::Widget*, WidgetTarget*> targets;
  std::vector<std::unique_ptr<WidgetTarget>> owned;
};

// Whether a widget holds a text style of its own (see above).
bool HoldsText(const platform::Widget& widget);

}  // namespace sparescope::ui
