#pragma once
// The layout helpers' elements on the widgets of the UI toolkit. WidgetTargets hands out one
// adapter per widget (made on first use, kept as long as the WidgetTargets object), so a
// screen's set-up binds helpers to widgets with For(widget) or by name or path:
//   dialog.rtTitle = targets.For(ui.Root().FindPath("Order/Title"));
//   dialog.rtTitle = targets.Find(ui.Root(), "Order/Title");
// An adapter holds its widget weakly: once the widget is destroyed the adapter is an empty
// element that keeps nothing and answers empty, and a new widget at the same address gets an
// adapter of its own.
// Labels, input fields, drop-downs (their caption and option texts) and tree views hold a
// text style and count as text labels; a button's text is its "Text" label child. A hidden
// widget (Visible() false) counts as inactive. A drop-down's open list is reached through
// ListOf() (its height is the option height times the options) and ItemOf() (one option's
// height).

#include "screen/LayoutTarget.h"

#include "platform/ui/Dropdown.h"
#include "platform/ui/Widget.h"

#include <map>
#include <memory>
#include <string_view>
#include <vector>

namespace sparescope::screen {

class WidgetTargets {
 public:
  WidgetTargets();
  ~WidgetTargets();
  WidgetTargets(const WidgetTargets&) = delete;
  WidgetTargets& operator=(const WidgetTargets&) = delete;

  // The adapter of widget; null for a null widget.
  LayoutTarget* For(platform::Widget* widget);
  LayoutTarget* For(platform::Widget& widget) { return For(&widget); }
  // The adapter of the widget named nameOrPath at or below root (depth first), else of the
  // one at that path below root ("Window/Message"); null when neither finds one.
  LayoutTarget* Find(platform::Widget& root, std::string_view nameOrPath);
  LayoutTarget* ListOf(platform::Dropdown* dropdown);
  LayoutTarget* ItemOf(platform::Dropdown* dropdown);

  // Whether the widget holds a text style of its own (see above).
  static bool HoldsText(const platform::Widget& widget);

 private:
  using Registry = std::map<const platform::Widget*, LayoutTarget*>;
  template <class Target, class... Args>
  LayoutTarget* Adapter(Registry& registry, platform::Widget& widget, Args&&... args);

  Registry widgets;
  Registry lists;
  Registry items;
  // Every adapter handed out stays alive (a helper may still hold one of a destroyed widget).
  std::vector<std::unique_ptr<LayoutTarget>> owned;
};

}  // namespace sparescope::screen
