// The cart panel's behaviour in a frame loop with a scripted HTTP client: what an order posts,
// that only a stored order empties the cart, the mail prompt, and a large cart.

#include "cart/ShoppingCart.h"

#include "net/DownloadManagerEx.h"
#include "platform/clock/Clock.h"
#include "platform/frame/FrameLoop.h"
#include "platform/http/FakeHttp.h"
#include "platform/log/Log.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Ui.h"

#include <gtest/gtest.h>

namespace sparescope::cart {
namespace {

// Must equal what OrderUrl makes of the fixture's data. The scripted answers are registered under
// it and Orders filters by it, so a different server in the data would make both miss.
constexpr const char* ORDER_URL = "http://127.0.0.1:8470/Apps/order.php";

// Moves the transfers along from inside the frame loop. The client is polled before the manager
// updates, so the manager works on whatever that poll delivered. It holds references and owns
// neither object.
class DownloadDriver : public platform::Component {
 public:
  DownloadDriver(platform::HttpClient& http, net::DownloadManagerEx& manager)
      : http(http), manager(manager) {}
  void Update() override {
    http.Poll();
    manager.Update();
  }

 private:
  platform::HttpClient& http;
  net::DownloadManagerEx& manager;
};

// Wires a cart panel to real widgets, a real download manager and a scripted HTTP client. What the
// panel reports through its callbacks ends up in messages, stored and closed, where the tests read
// it.
class ShoppingCartTest : public ::testing::Test {
 protected:
  ShoppingCartTest() : clock(0.05), loop(clock) {
    // Keeps the failures provoked here out of the test output. The setting is global to the log,
    // so the destructor turns it back on.
    platform::Log::SetStderr(false);
    downloads = std::make_unique<net::DownloadManagerEx>(
        net::DownloadServices{http, bus, scene, loop.GetInvoker(), clock});
    loop.Add<DownloadDriver>(http, *downloads);
    table = &ui.Root().Add<platform::Table>("Table");
    table->SetLayout(platform::RectLayout::Stretch());
    table->SetColumns({{"", platform::TableCellKind::Remove, 0.0f, 40.0f},
                       {"Count", platform::TableCellKind::Amount, 0.0f, 120.0f},
                       {"Number", platform::TableCellKind::Text, 1.0f},
                       {"Description", platform::TableCellKind::Text, 2.0f},
                       {"Dimension", platform::TableCellKind::Text, 1.0f},
                       {"Weight", platform::TableCellKind::Text, 1.0f}});
    ui.SetViewSize(800, 600);
    node = scene.CreateNode("ShoppingCart");
    auto component =
        std::make_unique<ShoppingCart>(ShoppingCartServices{bus, *downloads, *node, items});
    component->table = table;
    component->orderBtn = &orderButton;
    component->cgPrompt = &prompt;
    component->mailField = &mail;
    component->promptText = &promptText;
    component->showMessage = [this](const std::string& text) { messages.push_back(text); };
    component->onClose = [this] { ++closed; };
    // Reads data each time it is called, so a test can still change the order data after the panel
    // has been created.
    component->orderData = [this] { return data; };
    component->storeSenderMail = [this](const std::string& address) { stored = address; };
    // The loop owns the panel from here on, and cart is a borrowed pointer. The cast holds because
    // the component was created as a ShoppingCart just above.
    cart = &static_cast<ShoppingCart&>(loop.Add(std::move(component)));
    data.server = "http://127.0.0.1:8470";
    data.company = "Demo";
    data.user = "demo";
    data.password = "secret";
    data.orderMail = "orders@example.com";
    data.requiresMailAddresses = false;
  }
  ~ShoppingCartTest() override { platform::Log::SetStderr(true); }

  // Advances the clock before each step, so each frame sees its own new time.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      clock.Advance(clock.SecondsPerFrame());
      loop.Step();
    }
  }
  // Fills the items directly, past the panel, so the panel has to be refreshed afterwards. The
  // numbers start at P-0 on each call: a second call in one test would raise the counts instead of
  // adding rows.
  void AddParts(int count) {
    for (int i = 0; i < count; ++i) {
      items.Add({"Part", "P-" + std::to_string(i), "Part " + std::to_string(i), "", "", "1"});
    }
    cart->Refresh();
  }
  // Lists the order transfers started so far, finished ones included, so its size tells how many
  // orders were sent in the whole test.
  std::vector<std::shared_ptr<platform::HttpTransfer>> Orders() const {
    std::vector<std::shared_ptr<platform::HttpTransfer>> orders;
    for (const auto& transfer : http.Started()) {
      if (transfer->Url() == ORDER_URL) {
        orders.push_back(transfer);
      }
    }
    return orders;
  }

  platform::Button orderButton{"Order"};
  platform::Widget prompt{"Prompt"};
  platform::InputField mail{"Mail"};
  platform::Label promptText{"Question", "Your mail address:"};
  platform::Ui ui;
  platform::ManualClock clock;
  platform::FrameLoop loop;
  platform::MessageBus bus;
  platform::Scene scene;
  platform::FakeHttp http;
  std::unique_ptr<net::DownloadManagerEx> downloads;
  platform::Node* node = nullptr;
  platform::Table* table = nullptr;
  CartItems items;
  ShoppingCart* cart = nullptr;
  OrderData data;
  std::vector<std::string> messages;
  std::string stored;
  int closed = 0;
};

// The cases run one after another on the same cart and panel, so each failure must also leave them
// ready for the next attempt.
TEST_F(ShoppingCartTest, AFailedOrderKeepsTheCartAndTellsWhy) {
  struct Case {
    const char* name;
    platform::FakeResponse response;
    const char* reason;
  };
  // For the refused and limited orders the body is the reason, not the status code. The last case
  // succeeds as a transfer, but its page is no answer of the script and so counts as a failure.
  const Case cases[] = {
      {"network", platform::FakeResponse::NetworkError("Connection refused"), "Connection refused"},
      {"refused", platform::FakeResponse::HttpError(403, "Login failed"), "Login failed"},
      {"limit", platform::FakeResponse::HttpError(429, "Too many orders; try again later"),
       "Too many orders; try again later"},
      {"no script", platform::FakeResponse::Ok("<html><body>It works</body></html>"),
       "<html><body>It works</body></html>"},
  };
  AddParts(2);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    messages.clear();
    http.Respond(ORDER_URL, c.response);
    cart->Order();
    // Checked before a frame has run: the panel must lock itself inside Order, not when the
    // transfer starts.
    EXPECT_TRUE(cart->Sending());
    EXPECT_FALSE(orderButton.Interactable());
    Frames(4);
    EXPECT_FALSE(cart->Sending());
    EXPECT_EQ(items.Size(), 2u);
    EXPECT_EQ(closed, 0);
    ASSERT_EQ(messages.size(), 1u);
    // Searches for the reason as a part of the message, so the panel may add words around it.
    EXPECT_NE(messages[0].find(c.reason), std::string::npos) << messages[0];
    EXPECT_TRUE(orderButton.Interactable());
  }
}

// No answer is scripted, so the transfer stays open until Complete is called. That leaves time to
// press again and to see that the cart stays full while the answer is awaited.
TEST_F(ShoppingCartTest, AStoredOrderEmptiesTheCartAndASecondPressMeanwhileSendsNothing) {
  AddParts(3);
  ASSERT_TRUE(items.SetCount("P-1", "2"));
  cart->Order();
  cart->Order();
  Frames(2);
  const auto orders = Orders();
  ASSERT_EQ(orders.size(), 1u);
  const platform::FormFields& form = orders[0]->Request().form;
  // Has to be compared before the transfer completes, since a stored order empties the items the
  // expected form is built from.
  EXPECT_EQ(form, OrderForm(data, items.Items()));
  EXPECT_EQ(orders[0]->Request().method, platform::HttpMethod::Post);
  EXPECT_EQ(items.Size(), 3u);
  http.Complete(orders[0], platform::FakeResponse::Ok("OK 41"));
  Frames(3);
  EXPECT_TRUE(items.Empty());
  EXPECT_EQ(closed, 1);
  EXPECT_TRUE(messages.empty());
  // The order is over, but the button stays off because the cart is now empty.
  EXPECT_FALSE(orderButton.Interactable());
  cart->Order();  // an empty cart sends nothing
  Frames(2);
  EXPECT_EQ(Orders().size(), 1u);
}

// Goes through three rounds: cancel, a bad address, then a good one. Order opens the prompt
// instead of sending, and only DialogOk with a valid address goes on to the transfer.
TEST_F(ShoppingCartTest, ThePromptSendsOnlyAMailAddressAndCancelSendsNothing) {
  data.requiresMailAddresses = true;
  data.orderMail = "[sender]";
  AddParts(1);
  cart->Order();
  EXPECT_TRUE(cart->PromptShown());
  EXPECT_EQ(prompt.Alpha(), 1.0f);
  cart->DialogCancel();
  EXPECT_FALSE(cart->PromptShown());
  Frames(2);
  EXPECT_TRUE(Orders().empty());
  EXPECT_EQ(items.Size(), 1u);

  cart->Order();
  mail.SetText("not an address");
  cart->DialogOk();
  EXPECT_TRUE(cart->PromptShown());
  // After a bad address the prompt stays open with another text in place of its question, and
  // nothing is stored or sent.
  EXPECT_NE(promptText.Text(), "Your mail address:");
  Frames(2);
  EXPECT_TRUE(Orders().empty());
  EXPECT_TRUE(stored.empty());
  // Cancelled and opened again, the prompt asks its question again.
  cart->DialogCancel();
  cart->Order();
  EXPECT_EQ(promptText.Text(), "Your mail address:");

  mail.SetText("buyer@example.org");
  cart->DialogOk();
  EXPECT_FALSE(cart->PromptShown());
  EXPECT_EQ(stored, "buyer@example.org");
  Frames(2);
  ASSERT_EQ(Orders().size(), 1u);
  const platform::FormFields& form = Orders()[0]->Request().form;
  // The test's storeSenderMail does not write back to data, so the panel itself must put the typed
  // address into this order. It appears in both fields because the order address is "[sender]".
  EXPECT_EQ(form[8], (platform::FormField{"to", "buyer@example.org"}));
  EXPECT_EQ(form[9], (platform::FormField{"cc", "buyer@example.org"}));
}

TEST_F(ShoppingCartTest, TwoHundredItemsAreOneOrderAndTheTableBindsOnlyWhatItShows) {
  AddParts(200);
  ui.RefreshLayout();
  cart->Refresh();
  ui.RefreshLayout();
  // Far fewer widgets than the 200 rows: the table makes them for the rows in view. Row 199
  // therefore has to be scrolled to and laid out before RowWidget can return it.
  EXPECT_LT(table->Body().Content().ChildCount(), 60u);
  table->ScrollToRow(199);
  ui.RefreshLayout();
  ASSERT_NE(table->RowWidget(199), nullptr);
  EXPECT_EQ(table->RowWidget(199)->AutomationName(), "cart/row/199");
  EXPECT_NE(table->RowWidget(199)->Find("Amount"), nullptr);
  EXPECT_EQ(table->RowWidget(199)->Find("Amount")->AutomationName(), "cart/row/199/amount");
  cart->Order();
  Frames(2);
  ASSERT_EQ(Orders().size(), 1u);
  const platform::FormFields& form = Orders()[0]->Request().form;
  // Eleven fixed fields and four for each item make 811. The last item's four begin with its
  // number at size - 4 and end with its position, 199.
  ASSERT_EQ(form.size(), 11u + 4u * 200u);
  EXPECT_EQ(form.back(), (platform::FormField{"position[]", "199"}));
  EXPECT_EQ(form[form.size() - 4], (platform::FormField{"number[]", "P-199"}));
}

TEST_F(ShoppingCartTest, TheHighlightedRowIsGreenAndTheOthersAlternateFromGrey) {
  AddParts(3);
  items.Select("P-1");
  cart->Refresh();
  ui.RefreshLayout();
  EXPECT_EQ(table->HighlightedRow(), 1);
  // Fetches the row's widget anew on each call, because removing a row changes which item a widget
  // shows.
  const auto color = [this](std::size_t row) { return table->RowWidget(row)->Background(); };
  EXPECT_EQ(color(0), platform::Color(0.5f, 0.5f, 0.5f, 1.0f));
  EXPECT_EQ(color(1), platform::Color(0.0f, 1.0f, 0.0f, 1.0f));
  EXPECT_EQ(color(2), platform::Color(0.5f, 0.5f, 0.5f, 1.0f));
  // Removing the highlighted P-1 moves the highlight to row 0, now green. P-2 moves up from row 2
  // to row 1 and so turns from grey to white. RemoveItem updates the table itself; the test adds
  // just the layout pass.
  cart->RemoveItem("P-1");
  ui.RefreshLayout();
  EXPECT_EQ(table->HighlightedRow(), 0);
  EXPECT_EQ(color(0), platform::Color(0.0f, 1.0f, 0.0f, 1.0f));
  EXPECT_EQ(color(1), platform::Color(1.0f, 1.0f, 1.0f, 1.0f));
}

}  // namespace
}  // namespace sparescope::cart
