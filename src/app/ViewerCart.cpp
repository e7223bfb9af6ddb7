#include "app/ViewerCart.h"

#include "app/ScreenStyle.h"
#include "core/GLB.h"
#include "core/SettingsKeys.h"
#include "screen/ShoppingCartLayout.h"

namespace sparescope::app {

using platform::Button;
using platform::HorizontalAlign;
using platform::Label;
using platform::RectLayout;
using platform::Widget;

namespace {

const platform::Color BAR{0.13f, 0.17f, 0.24f, 0.96f};
const platform::Color BAR_TEXT{0.93f, 0.95f, 0.98f, 1.0f};

// Centred on its parent: the cart's layout places it by its centre.
template <class T, class... Args>
T& AtCentre(Widget& parent, Args&&... args) {
  T& widget = parent.Add<T>(std::forward<Args>(args)...);
  widget.SetLayout(RectLayout::Fixed({0.5f, 0.5f}, {0, 0}, {0, 0}));
  widget.SetPivot({0.5f, 0.5f});
  return widget;
}

}  // namespace

CartPanel BuildCartPanel(Widget& group, screen::WidgetTargets& targets, float h, float f) {
  CartPanel cart;
  cart.panel = &group;
  group.SetBackground(PAGE);
  auto layout = std::make_unique<screen::ShoppingCartLayout>();
  layout->rtCart = targets.For(group);

  Widget& header = AtCentre<Widget>(group, "Header");
  header.SetBackground(BAR);
  Label& title = AddText(header, "Title", Lng("BASKET_TITLE", "Shopping cart"), f, BAR_TEXT);
  title.SetLayout(RectLayout::Stretch(0.4f * h, 0, 0.4f * h, 0));
  layout->rtHeader = targets.For(header);

  auto& table = AtCentre<platform::Table>(group, "CartTable");
  table.SetBackground(CARD);
  table.SetRowHeight(h);
  table.SetFontSize(f);
  table.SetColumns({
      {"", platform::TableCellKind::Remove, 0.0f, h},
      {Lng("BASKET_CNT", "Count"), platform::TableCellKind::Amount, 0.0f, 3.0f * h},
      {Lng("BASKET_NUM", "Order Number"), platform::TableCellKind::Text, 1.0f},
      {Lng("BASKET_DESC", "Description"), platform::TableCellKind::Text, 2.0f},
      {Lng("BASKET_VOL", "Dimension"), platform::TableCellKind::Text, 1.0f},
      {Lng("BASKET_WGT", "Weight"), platform::TableCellKind::Text, 1.0f},
  });
  cart.table = &table;
  layout->rtScrollView = targets.For(table);

  Widget& footer = AtCentre<Widget>(group, "Footer");
  footer.SetBackground(BAR);
  layout->rtFooter = targets.For(footer);
  const auto addButton = [&](const char* name, const char* key, const char* english, bool primary,
                             const char* automation) -> Button& {
    Button& button = AtCentre<Button>(footer, name, Lng(key, english));
    StyleButton(button, primary, f, 0.15f * h);
    button.SetAutomationName(automation);
    layout->tbButtons.push_back(targets.For(button));
    return button;
  };
  cart.order = &addButton("Order", "BASKET_ORDER", "Order", true, "cart/order");
  cart.empty = &addButton("Empty", "BASKET_DELETE", "Delete", false, "cart/empty");
  cart.close = &addButton("Close", "GUI_BACK", "Back", false, "cart/close");
  cart.layouts.push_back(std::move(layout));

  // The mail prompt covers the panel while it is open.
  Widget& prompt = group.Add<Widget>("MailPrompt");
  prompt.SetLayout(RectLayout::Stretch());
  prompt.SetBackground(platform::Color(0.0f, 0.0f, 0.0f, 0.35f));
  Widget& window = prompt.Add<Widget>("Window");
  window.SetLayout(RectLayout::Fixed({0.5f, 0.5f}, {0, 0}, {0, 0}));
  window.SetPivot({0.5f, 0.5f});
  Dialog dialog =
      DialogBuilder(targets, h, f)
          .Build(window, DialogContent::Input(
                             "MailPrompt",
                             Lng("BASKET_MAIL_CC",
                                 "Please enter your mail address and confirm this "
                                 "order:"),
                             {DialogButton{"OK", Lng("BASKET_ORDER", "Order"), true, {}},
                              DialogButton{"Cancel", Lng("GUI_CANCEL", "Cancel"), false, {}}}));
  cart.prompt = &prompt;
  cart.mail = dialog.input;
  cart.promptText = dialog.title;
  cart.mailOk = dialog.buttons[0];
  cart.mailCancel = dialog.buttons[1];
  cart.mail->SetAutomationName("cart/mail");
  cart.mailOk->SetAutomationName("cart/mail-ok");
  cart.mailCancel->SetAutomationName("cart/mail-cancel");
  window.SetDefaultButton(cart.mailOk);
  window.SetCancelButton(cart.mailCancel);
  cart.layouts.push_back(std::move(dialog.layout));
  return cart;
}

cart::OrderData CurrentOrderData() {
  const core::ModelData& model = core::GLB::modelData;
  cart::OrderData order;
  order.server = model.server;
  order.company = model.company;
  order.user = model.user;
  order.password = core::ReadString(core::keys::Password);
  order.modelName = model.modelName;
  order.orderScript = model.order_script;
  order.orderMail = model.order_mail;
  order.requiresMailAddresses = model.requiresMailAddresses;
  order.senderMail = model.sender_mail;
  return order;
}

}  // namespace sparescope::app
