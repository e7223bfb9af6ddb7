#pragma once
// The layout helpers' elements on the widgets of the UI toolkit. WidgetTargets hands out one
// adapter per widget (made on first use, kept as long as the WidgetTargets object), so a
// screen's set-up binds helpers to widgets with For(widget):
//   dialog.rtTitle = targets.For(ui.Root().FindPath("Order/Title"));
// Labels, input fields and drop-downs (their caption and option texts) count as text labels;
// a hidden widget (Visible() false) counts as inactive. A drop-down's open list is reached
// through ListOf() (its height is the option height times the options) and ItemOf() (one
// option's height).

#include "screen/LayoutTarget.h"

#include "platform/ui/Widget.h"
#include "platform/ui/Widgets.h"

#include <map>
#include <memory>

namespace sparescope::screen {

class WidgetTargets {
 public:
  WidgetTargets();
  ~WidgetTargets();
  WidgetTargets(const WidgetTargets&) = delete;
  WidgetTargets& operator=(const WidgetTargets&) = delete;

  // The adapter of widget; null for a null widget. The widget must outlive the adapter's use.
  LayoutTarget* For(platform::Widget* widget);
  LayoutTarget* For(platform::Widget& widget) { return For(&widget); }
  LayoutTarget* ListOf(platform::Dropdown* dropdown);
  LayoutTarget* ItemOf(platform::Dropdown* dropdown);

 private:
  std::map<const platform::Widget*, std::unique_ptr<LayoutTarget>> widgets;
  std::map<const platform::Widget*, std::unique_ptr<LayoutTarget>> lists;
  std::map<const platform::Widget*, std::unique_ptr<LayoutTarget>> items;
};

}  // namespace sparescope::screen
