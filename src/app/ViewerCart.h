#pragma once
// The viewer's cart panel: a title bar, the items' table, a footer with Order, Empty and
// Close, and the mail prompt above them; laid out by screen::ShoppingCartLayout.

#include "app/DialogBuilder.h"
#include "cart/Order.h"

#include "platform/frame/Component.h"
#include "platform/ui/Button.h"
#include "platform/ui/Inputs.h"
#include "platform/ui/Label.h"
#include "platform/ui/Table.h"
#include "platform/ui/Widget.h"
#include "screen/WidgetTargets.h"

#include <memory>
#include <vector>

namespace sparescope::app {

struct CartPanel {
  platform::Widget* panel = nullptr;
  platform::Table* table = nullptr;
  platform::Button* order = nullptr;
  platform::Button* empty = nullptr;
  platform::Button* close = nullptr;
  platform::Widget* prompt = nullptr;
  platform::InputField* mail = nullptr;
  platform::Label* promptText = nullptr;
  platform::Button* mailOk = nullptr;
  platform::Button* mailCancel = nullptr;
  // Go into the frame loop (the screen keeps them).
  std::vector<std::unique_ptr<platform::Component>> layouts;
};

// Builds the panel into group (a full-screen group of the viewer) at control height h and font
// size f.
CartPanel BuildCartPanel(platform::Widget& group, screen::WidgetTargets& targets, float h, float f);

// The order's data now: the open model's catalogue entry (core::GLB::modelData), the stored
// mail address and the login's password.
cart::OrderData CurrentOrderData();

}  // namespace sparescope::app
