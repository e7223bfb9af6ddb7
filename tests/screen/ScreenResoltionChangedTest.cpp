/*
 * Checks that a watcher run by the frame loop notices a changed size or full-screen mode and tells
 * a list of receivers once per change. The fixture attaches two receivers that write their names
 * to a journal, so a test alters the headless screen, runs one frame and reads from the journal
 * who was told and in which order. The watcher compares each frame with the state it last saw, so
 * the steps of a test build on one another.
 */
#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "platform/clock/Clock.h"
#include "platform/frame/FrameLoop.h"
#include "platform/log/Log.h"
#include "platform/message/MessageBus.h"
#include "platform/message/Receiver.h"
#include "platform/scene/Scene.h"
#include "screen/ScreenResoltionChanged.h"

namespace sparescope::screen {
namespace {

using platform::Node;
using platform::Receiver;

class WatcherTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    UseScreen(1280, 720);
    for (const char* name : {"Menu", "Dialog"}) {
      Node* node = scene.CreateNode(name);
      // Held by pointer so that a receiver keeps its address when the vector grows; the bus was
      // given a reference to it.
      auto& receiver = receivers.emplace_back(std::make_unique<Receiver>());
      receiver->On("ScreenResolutionChanged", [this, name] { journal.push_back(name); });
      bus.Attach(*node, *receiver);
      ids.push_back(node->Id());
    }
  }
  // Called by each test rather than in SetUp, because the stored mode and the list of ids have to
  // be final before the watcher exists.
  ScreenResoltionChanged& AddWatcher() {
    return loop.Add<ScreenResoltionChanged>(MessageServices{bus, scene}, ids);
  }

  platform::ManualClock clock;
  // Must come after the clock, since members are built in the order of their declaration.
  platform::FrameLoop loop{clock};
  platform::Scene scene;
  platform::MessageBus bus;
  std::vector<std::unique_ptr<Receiver>> receivers;
  std::vector<platform::NodeId> ids;
  std::vector<std::string> journal;
};

TEST_F(WatcherTest, NotifiesOncePerChangeInReceiverOrder) {
  ScreenResoltionChanged& watcher = AddWatcher();
  // The starting size is taken when the watcher is added, which is why a first frame without a
  // change stays silent.
  EXPECT_EQ(watcher.curWidth, 1280);
  EXPECT_EQ(watcher.curHeight, 720);
  EXPECT_FALSE(watcher.fullscreen);
  EXPECT_NEAR(ScreenInfo::GetCtlHeight(), 32.126f, 1e-3);

  struct Step {
    glm::ivec2 size;
    bool fullscreen;
    std::vector<std::string> expected;  // notifications of that frame
  };
  const Step steps[] = {
      {{1280, 720}, false, {}},
      {{1280, 720}, false, {}},
      // Rotating swaps the sides: one notification per receiver.
      {{720, 1280}, false, {"Menu", "Dialog"}},
      {{720, 1280}, false, {}},
      {{720, 1280}, true, {"Menu", "Dialog"}},
      {{3840, 2160}, true, {"Menu", "Dialog"}},
      {{3840, 2160}, true, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(std::to_string(step.size.x) + "x" + std::to_string(step.size.y));
    screen->size = step.size;
    screen->fullscreen = step.fullscreen;
    journal.clear();
    loop.Step();
    // Comparing the whole list checks order and count together: a receiver told twice fails here.
    EXPECT_EQ(journal, step.expected);
    EXPECT_EQ(watcher.curWidth, step.size.x);
    EXPECT_EQ(watcher.curHeight, step.size.y);
    EXPECT_EQ(watcher.fullscreen, step.fullscreen);
  }
  // The metrics were recomputed for the last size before the receivers ran.
  EXPECT_EQ(ScreenInfo::GetMaxWidth(), 3840);
  EXPECT_NEAR(ScreenInfo::GetCtlHeight(), 86.4f, 1e-3);
}

TEST_F(WatcherTest, StoredFullScreenModeDifferingFromTheWindowCountsAsAChange) {
  // Stored before the watcher is added, which takes its starting mode from this key. The first
  // frame then finds a window that is not full screen, notifies, and adopts the window's mode, so
  // the second frame is silent.
  core::WriteInt(core::keys::Windowed, 0);
  ScreenResoltionChanged& watcher = AddWatcher();
  EXPECT_TRUE(watcher.fullscreen);
  loop.Step();
  EXPECT_EQ(journal, (std::vector<std::string>{"Menu", "Dialog"}));
  journal.clear();
  loop.Step();
  EXPECT_TRUE(journal.empty());
}

TEST_F(WatcherTest, ReceiversThatAreGoneOrDoNotHandleItAreSkippedQuietly) {
  // The id stays in the list although its node is gone, while "Other" exists but has no receiver
  // attached.
  scene.Destroy(scene.Get(ids[0]));
  Node* other = scene.CreateNode("Other");
  ids.push_back(other->Id());
  AddWatcher();
  platform::LogCapture log;
  screen->size = {1024, 768};
  loop.Step();
  EXPECT_EQ(journal, (std::vector<std::string>{"Dialog"}));
  EXPECT_TRUE(log.Lines().empty());
}

}  // namespace
}  // namespace sparescope::screen
