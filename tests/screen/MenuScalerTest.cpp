/*
 * Drives the two option selectors, MenuScaler and ScaleDropdown, through starting, stepping,
 * stored settings and layout. MenuTest holds a panel of plain nodes and a receiver; Make creates a
 * MenuScaler bound to both, and a step travels over the message bus to the receiver, which appends
 * name and index to sent. Init() has to run once the fields are set, since it picks the start
 * entry and writes text and arrow sizes. ScaleDropdown is tested without a bus, on its texts, log
 * and sizes.
 */
#include <optional>
#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "platform/log/Log.h"
#include "platform/message/MessageBus.h"
#include "platform/message/Receiver.h"
#include "platform/scene/Scene.h"
#include "screen/MenuScaler.h"
#include "screen/ScaleDropdown.h"

namespace sparescope::screen {
namespace {

using Kind = LayoutNode::Kind;

// A selector's panel with its arrows and text, and a node that records what it is sent.
class MenuTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    UseControlHeight(1920, 1080, 40.0f);
    platform::Node* node = scene.CreateNode("Options");
    receiverNode = node->Id();
    bus.Attach(*node, options);
    // Menu3Changed has no handler here, which NoReceiverAndBadIndices counts on.
    for (const char* name : {"MenuChanged", "Menu4Changed"}) {
      options.On(name, [this, name](const platform::MessageArg& arg) {
        sent.push_back(name + std::string(" ") + std::to_string(std::get<int>(arg)));
      });
    }
    panel.SetLayout({{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 50}});
  }
  // Destroys the selector of an earlier call, so a reference from that call must not be used
  // again. Init() is left to the test, which may first set the index, the settings key or the
  // receiver.
  MenuScaler& Make(std::vector<std::string> keys, std::string prefix = "MenuChanged") {
    scaler = std::make_unique<MenuScaler>(MessageServices{bus, scene});
    scaler->rtMenuPanel = &panel;
    scaler->rtMenuPrev = &prev;
    scaler->rtMenuNext = &next;
    scaler->txtMenuText = &text;
    scaler->messageReceiver = receiverNode;
    scaler->methodPrefix = std::move(prefix);
    scaler->menuKeys = std::move(keys);
    return *scaler;
  }

  platform::Scene scene;
  platform::MessageBus bus;
  platform::Receiver options;
  platform::NodeId receiverNode = 0;
  std::vector<std::string> sent;
  LayoutNode panel{"Panel"};
  LayoutNode& prev = panel.Add("Prev", Kind::Button);
  LayoutNode& next = panel.Add("Next", Kind::Button);
  LayoutNode& text = panel.Add("Text", Kind::Text);
  // Declared last and so destroyed first, while the bus, the scene and the nodes it was given
  // still exist.
  std::unique_ptr<MenuScaler> scaler;
};

TEST_F(MenuTest, DefaultsAtCreation) {
  MenuScaler menu(MessageServices{bus, scene});
  EXPECT_EQ(menu.methodPrefix, "MenuChanged");
  EXPECT_EQ(menu.menuKeys,
            (std::vector<std::string>{"MNU_QUALITY1", "MNU_QUALITY2", "MNU_QUALITY3"}));
  ScaleDropdown dropdown;
  EXPECT_EQ(dropdown.menuItems, (std::vector<std::string>{"MatCap", "Legacy", "Physical Based"}));
}

TEST_F(MenuTest, CyclesBothWaysWithWrapAndSendsEachIndex) {
  MenuScaler& menu = Make({"MNU_QUALITY1", "MNU_QUALITY2", "MNU_QUALITY3"});
  // No settings key is bound, so Init() keeps this index.
  menu.menuItemIdx = 2;
  menu.Init();
  EXPECT_EQ(text.Text(), "Graphics: Physical Based");
  EXPECT_TRUE(sent.empty());  // starting shows the entry but reports nothing

  // The rows form one walk, each starting at the index the row before has reached. With three
  // entries Next leads from 2 to 0 and Prev from 0 to 2, and a step sends exactly one message even
  // when it wraps.
  const struct {
    void (MenuScaler::*step)();
    int index;
    const char* text;
  } steps[] = {
      {&MenuScaler::Next, 0, "Graphics: Simulated (MatCap)"},
      {&MenuScaler::Prev, 2, "Graphics: Physical Based"},
      {&MenuScaler::Prev, 1, "Graphics: Simple"},
      {&MenuScaler::Prev, 0, "Graphics: Simulated (MatCap)"},
      {&MenuScaler::Prev, 2, "Graphics: Physical Based"},
      {&MenuScaler::Next, 0, "Graphics: Simulated (MatCap)"},
      {&MenuScaler::Next, 1, "Graphics: Simple"},
  };
  for (const auto& step : steps) {
    sent.clear();
    (menu.*step.step)();
    EXPECT_EQ(menu.menuItemIdx, step.index);
    EXPECT_EQ(text.Text(), step.text);
    EXPECT_EQ(sent, (std::vector<std::string>{"MenuChanged " + std::to_string(step.index)}));
  }

  sent.clear();
  menu.SetIndex(2);
  EXPECT_EQ(sent, (std::vector<std::string>{"MenuChanged 2"}));
  EXPECT_EQ(text.Text(), "Graphics: Physical Based");
}

TEST_F(MenuTest, StartIndexFromTheSettingsKey) {
  // A stored value counts only from 0 up to the number of keys less one: 4 of 5 is taken, while 3
  // of 3, 5 of 5 and -1 fall back to 0. With nothing stored, MenuChanged starts at 2 with three
  // keys but at 0 with two, where 2 would be out of range; Menu4Changed starts at 0.
  const struct {
    const char* prefix;
    std::optional<int> stored;
    int keys;
    int start;
  } cases[] = {
      {"MenuChanged", std::nullopt, 3, 2},
      {"MenuChanged", 5, 3, 0},
      {"MenuChanged", 3, 3, 0},
      {"MenuChanged", 1, 3, 1},
      {"MenuChanged", -1, 3, 0},
      {"Menu4Changed", std::nullopt, 5, 0},
      {"Menu4Changed", 4, 5, 4},
      {"Menu4Changed", 5, 5, 0},
      {"MenuChanged", std::nullopt, 2, 0},
  };
  for (const auto& c : cases) {
    // The -99 marks a row with nothing stored and can't be confused with the stored -1.
    SCOPED_TRACE(std::string(c.prefix) + " " + std::to_string(c.stored.value_or(-99)));
    // Without this, the rows with nothing stored would still find the value of an earlier row.
    platform::Settings::Instance().DeleteAll();
    if (c.stored) {
      core::WriteInt(core::keys::QualitySettings, *c.stored);
    }
    std::vector<std::string> keys;
    for (int i = 0; i < c.keys; ++i) {
      keys.push_back("MNU_QUALITYLEVEL" + std::to_string(i + 1));
    }
    MenuScaler& menu = Make(keys, c.prefix);
    menu.settingsKey = &core::keys::QualitySettings;
    menu.menuItemIdx = 1;  // the designed index gives way to the stored one
    menu.Init();
    EXPECT_EQ(menu.menuItemIdx, c.start);
    EXPECT_EQ(text.Text(), core::LNG::Get(keys[static_cast<std::size_t>(c.start)], ""));
  }
  // Without a key the designed index stays, and the selector never writes the store.
  platform::Settings::Instance().DeleteAll();
  MenuScaler& menu = Make({"A", "B", "C"});
  menu.menuItemIdx = 1;
  menu.Init();
  menu.Next();
  EXPECT_EQ(menu.menuItemIdx, 2);
  // The store was emptied before this selector was made, so an entry could only come from its
  // Init() or Next().
  EXPECT_FALSE(platform::Settings::Instance().HasKey("QualitySettings"));
}

TEST_F(MenuTest, UnknownKeysShowAsThemselves) {
  // The first two have no translation and come back unchanged, while GUI_SEARCH is a known key and
  // gives its English text.
  MenuScaler& menu = Make({"Description", "Weight", "GUI_SEARCH"}, "Menu4Changed");
  menu.Init();
  EXPECT_EQ(text.Text(), "Description");
  menu.Next();
  EXPECT_EQ(text.Text(), "Weight");
  menu.Next();
  EXPECT_EQ(text.Text(), "Search");
  EXPECT_EQ(sent, (std::vector<std::string>{"Menu4Changed 1", "Menu4Changed 2"}));
}

TEST_F(MenuTest, NoReceiverAndBadIndices) {
  MenuScaler& menu = Make({"A", "B"}, "Menu3Changed");
  // With 0 as receiver the step still moves the index, but sends and logs nothing.
  menu.messageReceiver = 0;
  menu.Init();
  platform::LogCapture log;
  menu.Next();
  EXPECT_EQ(menu.menuItemIdx, 1);
  // A receiver without a handler for the name is fine too.
  menu.messageReceiver = receiverNode;
  menu.Prev();
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_TRUE(sent.empty());

  // Two entries allow 0 and 1. Another index is refused, not clamped: entry and text stay as they
  // are, and the log line names the prefix, the index and the count.
  menu.SetIndex(2);
  EXPECT_EQ(menu.menuItemIdx, 0);
  EXPECT_EQ(text.Text(), "A");
  EXPECT_TRUE(log.Has("MenuScaler Menu3Changed: index 2 is out of range (2 entries)"));

  // The default prefix has a handler, so a message from a selector without entries would show up
  // in sent.
  MenuScaler& empty = Make({});
  empty.Init();
  empty.Next();
  empty.Prev();
  EXPECT_EQ(text.Text(), "");
  EXPECT_TRUE(sent.empty());
}

TEST_F(MenuTest, ArrowsTakeThePanelHeight) {
  MenuScaler& menu = Make({"A"});
  menu.Init();
  // The arrows are squares with the panel's height of 50 as their side, moved inwards by half of
  // it: 25 from the left edge and -25 from the right.
  EXPECT_EQ(prev.GetLayout().sizeDelta, glm::vec2(50, 50));
  EXPECT_EQ(prev.GetLayout().anchoredPosition, glm::vec2(25, 0));
  EXPECT_EQ(next.GetLayout().sizeDelta, glm::vec2(50, 50));
  EXPECT_EQ(next.GetLayout().anchoredPosition, glm::vec2(-25, 0));
  EXPECT_EQ(text.Font().size, 18.0f);

  // After a resolution change it lays itself out again, from the panel's new height.
  panel.SetLayout({{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {300, 64}});
  UseControlHeight(1920, 1080, 45.0f);
  EXPECT_TRUE(platform::Send(menu.receiver, "ScreenResolutionChanged"));
  // The arrows follow the panel's 64 and not the new control height of 45, which shows in the font
  // instead.
  EXPECT_EQ(prev.GetLayout().sizeDelta, glm::vec2(64, 64));
  EXPECT_EQ(next.GetLayout().anchoredPosition, glm::vec2(-32, 0));
  EXPECT_EQ(text.Font().size, 20.0f);
}

TEST_F(MenuTest, ArrowsOfAStretchedPanel) {
  LayoutNode row("Row");
  row.SetLayout({{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 60}});
  LayoutNode& stretched = row.Add("Panel");
  // The size of a stretched panel is relative to its parent, so its height is 60 - 16 = 44. Taking
  // sizeDelta as the height would give the arrow -16.
  stretched.SetLayout({{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -16}});
  LayoutNode& left = stretched.Add("Prev");
  MenuScaler& menu = Make({"A"});
  menu.rtMenuPanel = &stretched;
  menu.rtMenuPrev = &left;
  menu.Init();
  EXPECT_EQ(left.GetLayout().sizeDelta, glm::vec2(44, 44));
}

TEST_F(ScreenTest, ScaleDropdownScalesTheDesignedSizes) {
  UseControlHeight(1920, 1080, 45.0f);  // s = 1.5
  LayoutNode panel("Panel");
  panel.SetLayout({{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {10, -6}, {200, 30}});
  LayoutNode& prev = panel.Add("Prev", Kind::Button);
  prev.SetLayout({{0, 0.5f}, {0, 0.5f}, {0.5f, 0.5f}, {15, 0}, {30, 30}});
  LayoutNode& next = panel.Add("Next", Kind::Button);
  next.SetLayout({{1, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {-15, 2}, {30, 30}});
  LayoutNode& text = panel.Add("Text", Kind::Text);
  ScaleDropdown dropdown;
  dropdown.rtMenuPanel = &panel;
  dropdown.rtMenuPrev = &prev;
  dropdown.rtMenuNext = &next;
  dropdown.txtMenuText = &text;
  platform::LogCapture log;
  dropdown.Init();

  // Designed sizes grow by 1.5, from 200 by 30 to 300 by 45. The arrows' offsets grow too, (-15,
  // 2) to (-22.5, 3), but the panel keeps its own position.
  EXPECT_EQ(panel.GetLayout().sizeDelta, glm::vec2(300, 45));
  EXPECT_EQ(panel.GetLayout().anchoredPosition, glm::vec2(10, -6));
  EXPECT_EQ(prev.GetLayout().sizeDelta, glm::vec2(45, 45));
  EXPECT_EQ(prev.GetLayout().anchoredPosition, glm::vec2(22.5f, 0));
  EXPECT_EQ(next.GetLayout().sizeDelta, glm::vec2(45, 45));
  EXPECT_EQ(next.GetLayout().anchoredPosition, glm::vec2(-22.5f, 3));
  EXPECT_EQ(text.Font().size, 20.0f);
  EXPECT_EQ(text.Text(), "MatCap");
  EXPECT_TRUE(log.Has("MatCap"));

  // Starting from MatCap, entry 0, three steps back wrap to the last entry and return to MatCap;
  // three steps forward then go round the other way.
  const std::pair<bool, const char*> steps[] = {{false, "Physical Based"}, {false, "Legacy"},
                                                {false, "MatCap"},         {true, "Legacy"},
                                                {true, "Physical Based"},  {true, "MatCap"}};
  for (const auto& [forward, expected] : steps) {
    forward ? dropdown.Next() : dropdown.Prev();
    EXPECT_EQ(text.Text(), expected);
  }
}

}  // namespace
}  // namespace sparescope::screen
