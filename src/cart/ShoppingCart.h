#pragma once
// The cart panel's behaviour: the items' table (amount, remove, columns, alternating colours
// and the highlighted row), the order button, the mail prompt and the order's answer.
//
// Orders go out through the download manager as the notification "OrderSend" to the cart's
// node. The cart is emptied only when the server answers that the order was stored; any other
// answer keeps the items and tells the user why. While an order is on its way another press
// sends nothing.

#include "cart/CartItems.h"
#include "cart/Order.h"

#include "net/DownloadManagerEx.h"
#include "platform/frame/Component.h"
#include "platform/message/MessageBus.h"
#include "platform/message/Receiver.h"
#include "platform/scene/Node.h"
#include "platform/ui/Button.h"
#include "platform/ui/Inputs.h"
#include "platform/ui/Label.h"
#include "platform/ui/Table.h"

#include <functional>
#include <string>

namespace sparescope::cart {

struct ShoppingCartServices {
  platform::MessageBus& bus;
  net::DownloadManagerEx& downloadManager;
  // The cart's own node: the order's answer reaches it there.
  platform::Node& node;
  // The items; the viewer adds to them and reads them for its toolbar.
  CartItems& items;
};

class ShoppingCart : public platform::Component {
 public:
  explicit ShoppingCart(ShoppingCartServices services);

  // Set with the screen definition; a null one is a part the screen does not have.
  platform::Table* table = nullptr;
  platform::Button* orderBtn = nullptr;
  platform::Button* emptyBtn = nullptr;
  platform::Widget* cgPrompt = nullptr;  // the mail prompt's group
  platform::InputField* mailField = nullptr;
  platform::Label* promptText = nullptr;  // the prompt's question, or why an address is refused

  // What the cart asks of the viewer: a confirmation to remove one row (by order number) or
  // all, a message to show, and a report that the cart closed or changed.
  std::function<void(const std::string& number)> askRemove;
  std::function<void()> askEmpty;
  std::function<void(const std::string& text)> showMessage;
  std::function<void()> onClose;
  std::function<void()> onChanged;
  // The order's data at the moment of ordering (catalogue entry, login, stored address).
  std::function<OrderData()> orderData;
  // Stores the address the user entered ("ModelSenderMail"); may be empty.
  std::function<void(const std::string&)> storeSenderMail;

  void Awake() override;
  std::string_view Name() const override { return "ShoppingCart"; }

  // After items were added or changed outside: the table reads them again.
  void Refresh();
  void RemoveItem(const std::string& number);
  void RemoveAll();
  void Order();
  void DialogOk();
  void DialogCancel();
  void OrderSend(const net::WebData& data);
  bool Sending() const { return sending; }
  bool PromptShown() const { return promptShown; }

  platform::Receiver receiver;

 private:
  void ShowPrompt(bool shown);
  void PrepareOrder(const OrderData& order);
  void UpdateButtons();

  ShoppingCartServices services;
  bool sending = false;
  bool promptShown = false;
  std::string promptQuestion;
};

}  // namespace sparescope::cart
