/*
 * Tests how named messages reach the handlers of receivers: sent directly, through a bus that
 * links receivers to scene nodes, or later through an invoker driven by a clock. Handlers write
 * into locals or fixture members that they capture, and the tests then compare those records, or
 * the captured log lines, with exact expectations. The delayed-call tests share a fixture whose
 * clock moves when a test steps it, so due times can be stated to the frame. Several tests destroy
 * receivers or nodes between or during deliveries, which makes object lifetime part of what is
 * checked.
 */
#include "platform/clock/Clock.h"
#include "platform/log/Log.h"
#include "platform/message/Invoker.h"
#include "platform/message/MessageBus.h"
#include "platform/message/Receiver.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

// Log lines of a test, kept off stderr.
class QuietCapture : public LogCapture {
 public:
  // The stderr switch is static and so outlives this object. The destructor sets it to true
  // instead of restoring an earlier value, so of two overlapping captures the first to end turns
  // stderr back on.
  QuietCapture() { Log::SetStderr(false); }
  ~QuietCapture() { Log::SetStderr(true); }
};

// Stands for a caller's own type carried as a payload. It also serves as the type that a plain int
// argument fails to match in the throwing-handler test.
struct Record {
  std::string text;
  int number = 0;
};

TEST(Message, HandlersReceiveEveryKindOfArgument) {
  Scene scene;
  Node* node = scene.CreateNode("picked");
  Receiver receiver;
  std::vector<std::string> seen;
  receiver.On("Any", [&](const MessageArg& arg) {
    // The generic lambda is compiled once per alternative of the argument, and if constexpr keeps
    // the one branch that fits. The last branch takes whatever the others leave and reads through
    // arg, because PayloadAs works on the whole argument.
    std::visit(
        [&](const auto& value) {
          using T = std::decay_t<decltype(value)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            seen.push_back("none");
          } else if constexpr (std::is_same_v<T, bool>) {
            seen.push_back(value ? "true" : "false");
          } else if constexpr (std::is_same_v<T, int> || std::is_same_v<T, float>) {
            // std::to_string writes a float with six decimals, hence "0.500000" for 0.5f but "3"
            // for the int 3.
            seen.push_back(std::to_string(value));
          } else if constexpr (std::is_same_v<T, std::string>) {
            seen.push_back("'" + value + "'");
          } else if constexpr (std::is_same_v<T, Node*>) {
            seen.push_back("node " + value->Name());
          } else {
            seen.push_back("record " + PayloadAs<Record>(arg).text);
          }
        },
        arg);
  });
  int plain = 0;
  // A handler without a parameter is accepted too; the 42 sent to it below is simply not passed
  // on.
  receiver.On("Plain", [&] { ++plain; });

  EXPECT_TRUE(Send(receiver, "Any"));
  EXPECT_TRUE(Send(receiver, "Any", false));
  EXPECT_TRUE(Send(receiver, "Any", 3));
  EXPECT_TRUE(Send(receiver, "Any", 0.5f));
  // The literal has to arrive as a std::string. A char pointer also converts to bool, which would
  // record "true" instead.
  EXPECT_TRUE(Send(receiver, "Any", "text"));
  EXPECT_TRUE(Send(receiver, "Any", node));
  EXPECT_TRUE(Send(receiver, "Any", Payload::Of(Record{"web", 7})));
  EXPECT_TRUE(Send(receiver, "Plain", 42));
  EXPECT_EQ(seen, (std::vector<std::string>{"none", "false", "3", "0.500000", "'text'",
                                            "node picked", "record web"}));
  EXPECT_EQ(plain, 1);
}

TEST(Message, MissingReceiverIsLoggedOnlyWhenRequired) {
  Scene scene;
  Node* camera = scene.CreateNode("camera");
  Receiver receiver;
  MessageBus bus;
  bus.Attach(*camera, receiver);
  // The camera has a receiver attached, but that receiver handles neither message, so it must
  // count as missing just like a null target. The log depends on required alone.
  const struct {
    bool required;
    const Node* target;
    bool logged;
  } cases[] = {
      {true, camera, true},
      {false, camera, false},
      {true, nullptr, true},
      {false, nullptr, false},
  };
  for (const auto& c : cases) {
    // Built anew for each case, so lines logged by an earlier case cannot reach this comparison.
    QuietCapture capture;
    const Delivery delivery = c.required ? Delivery::Required : Delivery::Optional;
    EXPECT_FALSE(bus.Send(c.target, "SetISO", {}, delivery));
    EXPECT_FALSE(Send(receiver, "CamDistance", 2.0f, delivery));
    if (c.logged) {
      EXPECT_EQ(capture.Lines(),
                (std::vector<std::string>{"SendMessage SetISO has no receiver!",
                                          "SendMessage CamDistance has no receiver!"}));
    } else {
      EXPECT_TRUE(capture.Lines().empty());
    }
  }
}

TEST(Message, ThrowingHandlerIsLoggedAndDoesNotStopOthers) {
  Scene scene;
  Node* node = scene.CreateNode("viewer");
  Receiver first, second;
  MessageBus bus;
  bus.Attach(*node, first);
  bus.Attach(*node, second);
  bus.Attach(*node, first);  // once only
  first.On("ExplodeModel", [](const MessageArg&) { throw std::runtime_error("no model"); });
  int calls = 0;
  // The comparison adds 1 only for the expected value; 0.5 is exact in binary, so == is reliable
  // here.
  second.On("ExplodeModel", [&](const MessageArg& arg) { calls += std::get<float>(arg) == 0.5f; });
  first.On("Wrong", [](const MessageArg& arg) { (void)PayloadAs<Record>(arg); });
  // An int is no std::exception and has no what() text, which is why the log can only say "unknown
  // error".
  first.On("Odd", [](const MessageArg&) { throw 5; });

  QuietCapture capture;
  // True means that a handler was found, not that it succeeded: "Wrong" and "Odd" have a single
  // handler each, and it throws.
  EXPECT_TRUE(bus.Send(node, "ExplodeModel", 0.5f));
  EXPECT_TRUE(bus.Send(node, "Wrong", 1));
  EXPECT_TRUE(bus.Send(node, "Odd"));
  EXPECT_EQ(calls, 1);
  // One line per message also proves the repeated Attach added nothing; a second entry for first
  // would log each failure twice.
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{
                                 "SendMessage ExplodeModel failed: no model",
                                 "SendMessage Wrong failed: argument of the wrong type",
                                 "SendMessage Odd failed: unknown error",
                             }));
}

TEST(Message, DestroyedReceiversAndNodesAreNotReached) {
  Scene scene;
  Node* root = scene.CreateNode("root");
  Node* child = scene.CreateNode("child");
  child->SetParent(root);
  MessageBus bus;
  std::vector<std::string> order;
  Receiver onRoot, onChild;
  // Held by pointer so that the receiver can end in the middle of the test while the bus lives on.
  auto dying = std::make_unique<Receiver>();
  onRoot.On("Delete", [&] { order.push_back("root"); });
  onChild.On("Delete", [&] { order.push_back("child"); });
  dying->On("Delete", [&] { order.push_back("dying"); });
  bus.Attach(*root, onRoot);
  bus.Attach(*child, onChild);
  bus.Attach(*child, *dying);
  EXPECT_EQ(bus.ReceiverCount(*child), 2u);

  // The parent comes before its child, and receivers on one node follow the order in which they
  // were attached.
  EXPECT_TRUE(bus.Broadcast(root, "Delete"));
  EXPECT_EQ(order, (std::vector<std::string>{"root", "child", "dying"}));

  order.clear();
  // No Detach is called: destroying the receiver must be enough to take it off the node.
  dying.reset();
  EXPECT_EQ(bus.ReceiverCount(*child), 1u);
  bus.Detach(*root, onRoot);
  EXPECT_TRUE(bus.Broadcast(root, "Delete"));
  EXPECT_EQ(order, (std::vector<std::string>{"child"}));

  // A handler destroying the rest of the subtree stops delivery there.
  order.clear();
  // Registering the same name again replaces the old handler; if both ran, "root" would be
  // recorded twice.
  onRoot.On("Delete", [&] {
    order.push_back("root");
    // onChild itself stays alive, so only the loss of its node can keep "child" out of the list.
    scene.Destroy(child);
  });
  bus.Attach(*root, onRoot);
  EXPECT_TRUE(bus.Broadcast(root, "Delete"));
  EXPECT_EQ(order, (std::vector<std::string>{"root"}));
}

TEST(Message, HandlerMayRemoveItselfWhileRunning) {
  auto receiver = std::make_unique<Receiver>();
  int calls = 0;
  receiver->On("Once", [&] {
    ++calls;
    // The handler removes its own entry while it runs, so the sender must keep the callable alive
    // until it returns.
    receiver->Off("Once");
  });
  EXPECT_TRUE(Send(*receiver, "Once"));
  // Optional keeps this expected miss out of the log.
  EXPECT_FALSE(Send(*receiver, "Once", Delivery::Optional));
  receiver->On("Die", [&] { receiver.reset(); });
  // Taken before the call because the handler empties the pointer. Once Send returns, ref dangles
  // and must not be used.
  Receiver& ref = *receiver;
  EXPECT_TRUE(Send(ref, "Die"));
  EXPECT_EQ(receiver, nullptr);
  EXPECT_EQ(calls, 1);
}

// Frames of 0.25 s are exact in binary, so due times are met without rounding. The clock must be
// declared before the invoker, which receives it during construction; members are built in
// declaration order.
class InvokerTest : public ::testing::Test {
 protected:
  InvokerTest() : clock(0.25), invoker(clock) {
    component.On("HideSpinner", [this] { calls.push_back("HideSpinner@" + Now()); });
    component.On("Blink", [this] { calls.push_back("Blink@" + Now()); });
  }
  // Cuts "0.500000" to "0.50". Four characters give two decimals only while the time is below 10.
  std::string Now() const { return std::to_string(clock.Time()).substr(0, 4); }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      // The clock moves first, so Update and the handlers it runs see the new frame's time.
      clock.StepFrame();
      invoker.Update();
    }
  }

  ManualClock clock;
  Invoker invoker;
  Receiver component;
  std::vector<std::string> calls;
};

TEST_F(InvokerTest, DelayedCallRunsOnceItsTimeHasCome) {
  invoker.Invoke(component, "HideSpinner", 0.5);
  EXPECT_TRUE(invoker.IsInvoking(component, "HideSpinner"));
  Frames(1);
  EXPECT_TRUE(calls.empty());
  // The call is due in the first of these frames; the other two show that it does not run again.
  Frames(3);
  EXPECT_EQ(calls, (std::vector<std::string>{"HideSpinner@0.50"}));
  EXPECT_FALSE(invoker.IsInvoking(component));

  // A delay of 0 waits for the next frame, not the Update of the frame that asked.
  calls.clear();
  invoker.Invoke(component, "HideSpinner", 0.0);
  invoker.Update();
  EXPECT_TRUE(calls.empty());
  Frames(1);
  EXPECT_EQ(calls.size(), 1u);
}

TEST_F(InvokerTest, TimeScaleZeroHoldsPendingCalls) {
  invoker.Invoke(component, "HideSpinner", 0.5);
  invoker.InvokeRepeating(component, "Blink", 0.25, 0.5);
  Frames(1);  // t = 0.25
  clock.SetTimeScale(0.0);
  // Update still runs twenty times, but scaled time stays at 0.25 and nothing more falls due.
  Frames(20);
  EXPECT_EQ(calls, (std::vector<std::string>{"Blink@0.25"}));
  clock.SetTimeScale(1.0);
  Frames(3);  // 0.5, 0.75, 1.0
  EXPECT_EQ(calls, (std::vector<std::string>{"Blink@0.25", "HideSpinner@0.50", "Blink@0.75"}));
  EXPECT_TRUE(invoker.IsInvoking(component, "Blink"));
}

TEST_F(InvokerTest, RepeatingCallKeepsItsRhythmAndCanBeCancelled) {
  invoker.InvokeRepeating(component, "Blink", 0.0, 0.5);
  Frames(4);  // 0.25 .. 1.0; due at 0, 0.5, 1.0
  EXPECT_EQ(calls, (std::vector<std::string>{"Blink@0.25", "Blink@0.50", "Blink@1.00"}));
  // Raised so that the 2-second step below counts in full.
  clock.SetMaximumDeltaTime(10.0);
  clock.StepFrame(2.0);  // t = 3.0: the calls due at 1.5 .. 3.0 give one call
  invoker.Update();
  EXPECT_EQ(calls.size(), 4u);
  Frames(1);
  EXPECT_EQ(calls.size(), 4u);  // next due at 3.5, on the old rhythm
  Frames(1);
  EXPECT_EQ(calls.back(), "Blink@3.50");

  invoker.CancelInvoke(component, "Blink");
  EXPECT_FALSE(invoker.IsInvoking(component));
  // Two seconds more, which would hold four calls at 4.0, 4.5, 5.0 and 5.5 had the cancel failed.
  Frames(8);
  EXPECT_EQ(calls.size(), 5u);
}

TEST_F(InvokerTest, HandlersMayCancelAndDestroyedReceiversAreDropped) {
  Receiver canceller;
  canceller.On("Stop", [&] { invoker.CancelInvoke(component); });
  // Calls due at the same time run in the order they were asked for, so "Stop" gets to cancel
  // "HideSpinner" before it runs.
  invoker.Invoke(canceller, "Stop", 0.5);
  invoker.Invoke(component, "HideSpinner", 0.5);  // same time, asked later: cancelled first
  auto shortLived = std::make_unique<Receiver>();
  shortLived->On("Blink", [&] { calls.push_back("dead"); });
  invoker.InvokeRepeating(*shortLived, "Blink", 0.25, 0.25);
  invoker.Invoke(component, "Unknown", 0.25);

  QuietCapture capture;
  EXPECT_EQ(invoker.PendingCount(), 4u);
  shortLived.reset();
  EXPECT_EQ(invoker.PendingCount(), 3u);
  // At 0.25 "Unknown" is sent and logged; at 0.50 "Stop" runs and cancels "HideSpinner". That
  // accounts for the three calls still pending.
  Frames(2);
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(capture.Lines(), (std::vector<std::string>{"SendMessage Unknown has no receiver!"}));
  EXPECT_EQ(invoker.PendingCount(), 0u);
}

}  // namespace
}  // namespace sparescope::platform
