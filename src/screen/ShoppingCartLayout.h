#pragma once
// Lays out the shopping cart once when it is created: every active label in the cart gets the
// font size f, then header, column heads, footer and its buttons, the rows' scroll view and
// grid and the part preview, across the screen's width X and height Y as it is held.
//
// Every element is optional; footer buttons past the third only get their size.

#include "screen/LayoutTarget.h"

#include "platform/frame/Component.h"

#include <vector>

namespace sparescope::screen {

class ShoppingCartLayout : public platform::Component {
 public:
  // The cart's own element, whose labels all get the font size.
  LayoutTarget* rtCart = nullptr;
  LayoutTarget* rtHeader = nullptr;
  std::vector<LayoutTarget*> rtHead;
  LayoutTarget* rtFooter = nullptr;
  std::vector<LayoutTarget*> tbButtons;
  LayoutTarget* rtScrollView = nullptr;
  LayoutTarget* glg = nullptr;
  LayoutTarget* rtPreview = nullptr;

  void Awake() override { Layout(); }
  std::string_view Name() const override { return "ShoppingCartLayout"; }

  void Layout();
};

}  // namespace sparescope::screen
