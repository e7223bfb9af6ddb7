/*
 * Connects the cart rows to a table, two buttons and a mail prompt, and sends the order. Awake
 * must run first: it attaches the receiver to the node and hands the table its callbacks. An order
 * goes from Order, through the prompt if an address is required, to PrepareOrder, which posts the
 * form; the reply enters at OrderSend, which empties the cart or reports the reason. The sending
 * flag spans that time and keeps a second order from starting.
 */
#include "cart/ShoppingCart.h"

#include "core/LNG.h"
#include "platform/log/Log.h"

#include <climits>

namespace sparescope::cart {

using platform::Log;

namespace {

std::string Lng(const char* key, const char* english) {
  return core::LNG::Get(key, english);
}

}  // namespace

ShoppingCart::ShoppingCart(ShoppingCartServices services) : services(services) {
  receiver.On("OrderSend", [this](const platform::MessageArg& arg) {
    OrderSend(platform::PayloadAs<net::WebData>(arg));
  });
}

void ShoppingCart::Awake() {
  services.bus.Attach(services.node, receiver);
  if (table) {
    platform::TableSource source;
    // These callbacks capture this, so the table must not call them after the cart is destroyed.
    // Those given a row to read or change check it against the current size, so a stale index does
    // nothing or yields an empty value.
    source.rowCount = [this] { return services.items.Size(); };
    source.text = [this](std::size_t row, std::size_t column) -> std::string {
      if (row >= services.items.Size()) {
        return {};
      }
      const CartItem& item = services.items.Items()[row];
      // Columns without a case give empty text; the amount has its own callback below.
      switch (column) {
        case 2:
          return item.number;
        case 3:
          return item.description;
        case 4:
          return item.volume;
        case 5:
          return item.weight;
        default:
          return {};
      }
    };
    source.amount = [this](std::size_t row) {
      return row < services.items.Size() ? ParseCount(services.items.Items()[row].count).value_or(0)
                                         : 0;
    };
    source.setAmount = [this](std::size_t row, int amount) {
      if (row < services.items.Size()) {
        // Text made from an int parses in ParseCount, so this replaces whatever was typed before
        // with plain digits.
        services.items.SetCount(services.items.Items()[row].number, std::to_string(amount));
        if (onChanged) {
          onChanged();
        }
      }
    };
    source.remove = [this](std::size_t row) {
      if (row < services.items.Size() && askRemove) {
        // Nothing is removed here. The question carries the order number, not the row index, so it
        // still names the same item if rows shift before RemoveItem is called.
        askRemove(services.items.Items()[row].number);
      }
    };
    source.select = [this](std::size_t row) {
      if (row < services.items.Size()) {
        services.items.Select(services.items.Items()[row].number);
        Refresh();
      }
    };
    source.bound = [](platform::Widget& rowWidget, std::size_t row) {
      // The names follow the row index: row 2 gets "cart/row/2/amount", "cart/row/2/less" and so
      // on.
      const std::string prefix = "cart/row/" + std::to_string(row) + "/";
      if (platform::Widget* amount = rowWidget.Find("Amount")) {
        amount->SetAutomationName(prefix + "amount");
      }
      if (platform::Widget* minus = rowWidget.Find("Minus")) {
        minus->SetAutomationName(prefix + "less");
      }
      if (platform::Widget* plus = rowWidget.Find("Plus")) {
        plus->SetAutomationName(prefix + "more");
      }
      if (platform::Widget* remove = rowWidget.Find("Cell0")) {
        remove->SetAutomationName(prefix + "remove");
      }
      rowWidget.SetAutomationName("cart/row/" + std::to_string(row));
    };
    table->SetAmountRange(1, INT_MAX);
    table->SetSource(std::move(source));
    table->SetAutomationName("cart/table");
  }
  if (orderBtn) {
    orderBtn->SetClickHandler([this](platform::Button&) { Order(); });
  }
  if (emptyBtn) {
    emptyBtn->SetClickHandler([this](platform::Button&) {
      if (!services.items.Empty() && askEmpty) {
        askEmpty();
      }
    });
  }
  if (promptText) {
    // Kept because DialogOk replaces this text with an error; Order puts the question back when
    // the prompt opens again.
    promptQuestion = promptText->Text();
  }
  ShowPrompt(false);
  Refresh();
}

void ShoppingCart::Refresh() {
  if (table) {
    // Indices 0 and 1 stand for even and odd rows, which takes the table's colours from the same
    // rule as RowColorFor.
    const auto& colors = RowColorFor(0, false);
    const auto& odd = RowColorFor(1, false);
    const auto& lit = RowColorFor(0, true);
    table->SetRowColors({colors.r, colors.g, colors.b, colors.a}, {odd.r, odd.g, odd.b, odd.a},
                        {lit.r, lit.g, lit.b, lit.a});
    table->SetHighlightedRow(services.items.SelectedIndex());
    table->Refresh();
  }
  UpdateButtons();
}

void ShoppingCart::UpdateButtons() {
  const bool any = !services.items.Empty();
  if (orderBtn) {
    // A pending order blocks this button alone; emptying the cart stays possible.
    orderBtn->SetInteractable(any && !sending);
  }
  if (emptyBtn) {
    emptyBtn->SetInteractable(any);
  }
}

void ShoppingCart::RemoveItem(const std::string& number) {
  if (!services.items.Remove(number)) {
    Log::Warning("Cart: no row " + number + " to remove");
  }
  // Runs for an unknown number too, which brings the table back in line with the rows.
  Refresh();
  if (onChanged) {
    onChanged();
  }
  if (services.items.Empty() && onClose) {
    onClose();
  }
}

void ShoppingCart::RemoveAll() {
  services.items.Clear();
  Refresh();
  if (onChanged) {
    onChanged();
  }
  if (onClose) {
    onClose();
  }
}

void ShoppingCart::Order() {
  if (sending) {
    Log::Info("Order: one is on its way already");
    return;
  }
  if (services.items.Empty()) {
    return;
  }
  // Fetched at each press, so the order uses the current data. Without a provider the defaults
  // apply, and they require no mail address.
  const OrderData order = orderData ? orderData() : OrderData{};
  if (order.requiresMailAddresses) {
    if (promptText) {
      promptText->SetText(promptQuestion);
    }
    ShowPrompt(true);
    return;
  }
  Log::Info("No mail address required");
  PrepareOrder(order);
}

void ShoppingCart::DialogOk() {
  const std::string mail = mailField ? mailField->Text() : std::string();
  if (!IsMailAddress(mail)) {
    // The prompt stays: the user corrects the address or cancels.
    if (promptText) {
      promptText->SetText(Lng("ERR_MAIL", "Please enter a valid mail address."));
    }
    Log::Info("Order: the mail address entered is not one");
    return;
  }
  ShowPrompt(false);
  if (storeSenderMail) {
    storeSenderMail(mail);
  }
  // Fetched after storeSenderMail so that the provider can already see the new address. It is set
  // again below, which makes the order right even when no store callback exists.
  OrderData order = orderData ? orderData() : OrderData{};
  order.senderMail = mail;
  PrepareOrder(order);
}

void ShoppingCart::DialogCancel() {
  ShowPrompt(false);
}

void ShoppingCart::ShowPrompt(bool shown) {
  promptShown = shown;
  if (cgPrompt) {
    // Alpha alone would leave an invisible prompt that still takes clicks, so the input flags
    // change with it.
    cgPrompt->SetAlpha(shown ? 1.0f : 0.0f);
    cgPrompt->SetBlocksInput(shown);
    cgPrompt->SetInteractable(shown);
  }
}

void ShoppingCart::PrepareOrder(const OrderData& order) {
  // Checked again because the cart can be emptied, or another order started, while the prompt is
  // open.
  if (services.items.Empty() || sending) {
    return;
  }
  // Set before the request starts. If the reply came within the call, setting it afterwards would
  // leave the flag on and block later orders.
  sending = true;
  UpdateButtons();
  Log::Info("Order: " + std::to_string(services.items.Size()) + " items to " + OrderUrl(order));
  // "OrderSend" has to match the name registered on the receiver in the constructor, and the node
  // has to be the one attached in Awake.
  services.downloadManager.DownloadFile(&services.node, "OrderSend", OrderUrl(order),
                                        OrderForm(order, services.items.Items()));
}

void ShoppingCart::OrderSend(const net::WebData& data) {
  // Cleared before either branch, since both end up in UpdateButtons, which would otherwise keep
  // the order button disabled.
  sending = false;
  const OrderAnswer answer = ReadOrderAnswer(data.Failed(), data.Text(), data.error);
  if (answer.stored) {
    Log::Info("Order " + answer.orderNumber + " stored");
    RemoveAll();
    return;
  }
  Log::Warning("Order failed: " + answer.reason);
  // The rows are kept after a failure, so the same order can be sent again.
  UpdateButtons();
  if (showMessage) {
    showMessage(Lng("ERR_ORDER", "The order could not be sent:") + " " + answer.reason);
  }
}

}  // namespace sparescope::cart
