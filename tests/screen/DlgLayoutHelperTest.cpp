/*
 * Lays out dialogs built from a chosen mix of parts and checks the resulting sizes, positions and
 * font sizes against numbers worked out by hand. Dialog builds the node tree and points the helper
 * at its nodes; Layout() then writes the geometry into those nodes, where the tests read it back.
 * Expected values are multiples of the control height h and the font size f, both of which follow
 * from the screen set by the fixture. The screen therefore has to be set before Layout() runs.
 */
#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "platform/log/Log.h"
#include "platform/message/Receiver.h"
#include "screen/DlgLayoutHelper.h"

namespace sparescope::screen {
namespace {

using Kind = LayoutNode::Kind;

// A dialog with whichever parts a case asks for; every part carries a label.
struct Dialog {
  // Declared first, because members are initialised in order and title is created inside this
  // node. The helper and the pointers below hold addresses within this tree, so a Dialog must not
  // be copied or moved.
  LayoutNode window{"Window"};
  LayoutNode& title = window.Add("Title", Kind::Text);
  std::vector<LayoutNode*> captions;
  std::vector<LayoutNode*> rows;
  std::vector<LayoutNode*> buttons;
  std::vector<LayoutNode*> menus;
  LayoutNode* message = nullptr;
  LayoutNode* dropdown = nullptr;
  LayoutNode* dropdownTemplate = nullptr;
  LayoutNode* dropdownItem = nullptr;
  LayoutNode* itemLabel = nullptr;
  LayoutNode* input = nullptr;
  LayoutNode* placeholder = nullptr;
  LayoutNode* inputText = nullptr;
  DlgLayoutHelper helper{"OrderDialog"};

  // The cases name these fields in designated initialisers, which C++ accepts only in the order of
  // declaration.
  struct Parts {
    int rows = 0;
    int buttons = 0;
    int menus = 0;
    bool message = false;
    int dropdownOptions = -1;  // -1: no drop-down
    bool input = false;
  };

  // Parts that were not asked for leave their helper pointers unassigned and their lists empty,
  // which is how the helper learns a dialog's shape.
  explicit Dialog(const Parts& parts) {
    helper.rtWindow = &window;
    helper.rtTitle = &title;
    for (int i = 0; i < parts.rows; ++i) {
      captions.push_back(&window.Add("Caption" + std::to_string(i), Kind::Text));
      LayoutNode& row = window.Add("Row" + std::to_string(i));
      // A row is a container and its text is child 0; the font is checked on that child, not on
      // the row.
      row.Add("Value", Kind::Text);
      rows.push_back(&row);
    }
    helper.rtLabel.assign(captions.begin(), captions.end());
    helper.rtText.assign(rows.begin(), rows.end());
    if (parts.message) {
      message = &window.Add("Message", Kind::Text);
      helper.rtMessage = message;
    }
    if (parts.dropdownOptions >= 0) {
      // Zero options still create a drop-down, unlike -1. The label is added first because the
      // test reads it as child 0.
      dropdown = &window.Add("Dropdown", Kind::Dropdown);
      dropdown->SetOptionCount(parts.dropdownOptions);
      dropdown->Add("Label", Kind::Text);
      dropdownTemplate = &dropdown->Add("Template");
      // The last two pairs are position and size. Their odd values show what Layout() keeps: with
      // four options the height goes from 150 to 160, while the width 0 and the position (0, 2)
      // stay.
      dropdownTemplate->SetLayout({{0, 0}, {1, 0}, {0.5f, 1}, {0, 2}, {0, 150}});
      // The list starts inactive, so the drop-down test also shows that the helper lays out hidden
      // nodes.
      dropdownTemplate->SetActive(false);
      dropdownItem = &dropdownTemplate->Add("Item");
      dropdownItem->SetLayout({{0, 0.5f}, {1, 0.5f}, {0.5f, 0.5f}, {0, 0}, {-8, 20}});
      itemLabel = &dropdownItem->Add("Item Label", Kind::Text);
      helper.rtDropdown = dropdown;
      helper.rtDropdownTemplate = dropdownTemplate;
      helper.rtDropdownContentItem = dropdownItem;
    }
    // Addresses of the helper's five separate members, so that the loop can fill them by index. A
    // case must not ask for more than five selectors, or the write would run past this array.
    LayoutTarget** slots[] = {&helper.rtMenu, &helper.rtMenu2, &helper.rtMenu3, &helper.rtMenu4,
                              &helper.rtMenu5};
    for (int i = 0; i < parts.menus; ++i) {
      menus.push_back(&window.Add("Menu" + std::to_string(i + 1)));
      *slots[i] = menus.back();
    }
    if (parts.input) {
      input = &window.Add("Input", Kind::Input);
      placeholder = &input->Add("Placeholder", Kind::Text);
      // The text is not empty, so that a test can see Layout() clear it.
      placeholder->SetText("Your mail address");
      inputText = &input->Add("Text", Kind::Text);
      helper.rtInput = input;
      // The same node serves as the rectangle to place and as the field that receives the text.
      helper.inputField = input;
      helper.inputPlaceholder = placeholder;
      helper.inputText = inputText;
    }
    for (int i = 0; i < parts.buttons; ++i) {
      LayoutNode& button = window.Add("Button" + std::to_string(i), Kind::Button);
      button.Add("Text", Kind::Text);
      buttons.push_back(&button);
    }
    helper.rtButtons.assign(buttons.begin(), buttons.end());
  }
};

glm::vec2 Position(const LayoutNode* node) {
  return node->GetLayout().anchoredPosition;
}
glm::vec2 Size(const LayoutNode* node) {
  return node->GetLayout().sizeDelta;
}

std::vector<float> ButtonXs(const Dialog& dialog) {
  std::vector<float> xs;
  for (const LayoutNode* button : dialog.buttons) {
    xs.push_back(Position(button).x);
  }
  return xs;
}

// h = 40 and f = 18 on 1920 x 1080: the dialog is 50 f = 900 wide, its inner width 820.
class DialogTest : public ScreenTest {
 protected:
  void SetUp() override {
    ScreenTest::SetUp();
    // Runs after the base set-up, so this screen is the one a test starts with; tests that need
    // another call it again.
    UseControlHeight(1920, 1080, 40.0f);
  }
};

TEST_F(DialogTest, HeightInControlHeightsPerShape) {
  // Text rows take precedence over selectors, and selectors over the input: five selectors alone
  // make 13 control heights, but two text rows beside them bring it back to 8. The number of
  // buttons does not add to the height.
  const struct {
    const char* shape;
    Dialog::Parts parts;
    int controls;
  } cases[] = {
      {"title and buttons", {.buttons = 2}, 7},
      {"message", {.buttons = 1, .message = true}, 7},
      {"one text row", {.rows = 1, .buttons = 2}, 6},
      {"two text rows", {.rows = 2, .buttons = 2}, 8},
      {"two text rows win over selectors", {.rows = 2, .menus = 5}, 8},
      {"input", {.buttons = 2, .input = true}, 8},
      {"drop-down", {.buttons = 2, .dropdownOptions = 3}, 8},
      {"drop-down and input", {.dropdownOptions = 3, .input = true}, 9},
      {"one selector", {.menus = 1}, 7},
      {"two selectors", {.buttons = 1, .menus = 2}, 9},
      {"three selectors", {.menus = 3}, 9},
      {"two selectors ignore the input", {.menus = 2, .input = true}, 9},
      {"five selectors", {.buttons = 1, .menus = 5}, 13},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    Dialog dialog(c.parts);
    // Asked before Layout(), so the height must follow from the assigned parts alone.
    EXPECT_EQ(dialog.helper.HeightInControls(), c.controls);
    dialog.helper.Layout();
    EXPECT_EQ(Size(&dialog.window), glm::vec2(900, 40.0f * static_cast<float>(c.controls)));
    // The inner width leaves one control height free on either side: 900 - 2 * 40 = 820.
    EXPECT_EQ(dialog.helper.windowWidth, 820.0f);
    EXPECT_EQ(dialog.helper.height, 40.0f * static_cast<float>(c.controls));
  }
}

TEST_F(DialogTest, TitleAndButtons) {
  Dialog dialog({.buttons = 2});
  dialog.helper.Layout();
  // height 7h = 280: the title sits at 0.5 height - h.
  EXPECT_EQ(Size(&dialog.title), glm::vec2(820, 80));
  EXPECT_EQ(Position(&dialog.title), glm::vec2(0, 100));
  EXPECT_EQ(dialog.title.Font().size, 36.0f);
  // Two buttons take the first two of the three places -200, 0 and 200 and are not centred as a
  // pair.
  EXPECT_EQ(ButtonXs(dialog), (std::vector<float>{-200, 0}));
  for (const LayoutNode* button : dialog.buttons) {
    EXPECT_EQ(Size(button), glm::vec2(160, 40));
    // With nothing between title and buttons, the buttons get the title's own y.
    EXPECT_EQ(Position(button).y, 100.0f);
    EXPECT_EQ(button->Child(0).Font().size, 18.0f);
  }
}

TEST_F(DialogTest, ButtonRowsByCount) {
  // Up to three buttons 4h wide, 5h apart; a row that would leave the 900 wide dialog
  // shrinks into the 820 inner width with 10 between the buttons.
  const struct {
    int count;
    std::vector<float> xs;
    float width;
  } cases[] = {{1, {0}, 160},
               {2, {-200, 0}, 160},
               {3, {-200, 0, 200}, 160},
               {4, {-311.25f, -103.75f, 103.75f, 311.25f}, 197.5f},
               {5, {-332, -166, 0, 166, 332}, 156}};
  // A fourth button at the usual distance would be centred on 400 and reach 480, beyond the
  // dialog's edge at 450. Shrunk, four buttons are (820 - 3 * 10) / 4 = 197.5 wide with centres
  // 207.5 apart, and five are (820 - 4 * 10) / 5 = 156 wide with centres 166 apart.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    Dialog dialog({.buttons = c.count});
    dialog.helper.Layout();
    EXPECT_EQ(ButtonXs(dialog), c.xs);
    for (const LayoutNode* button : dialog.buttons) {
      EXPECT_EQ(Size(button), glm::vec2(c.width, 40));
    }
  }
}

TEST_F(DialogTest, ButtonRowFitsAnUprightPhone) {
  // 1080 x 2340 with h = 120: the dialog is the screen's width, its inner width 840; three
  // buttons 4h wide and 5h apart would span 1680.
  UseControlHeight(1080, 2340, 120.0f);
  Dialog dialog({.buttons = 3});
  dialog.helper.Layout();
  // The gap grows with the control height: it is a quarter of h, 30 here against 10 at h = 40.
  // That gives a width of (840 - 2 * 30) / 3 = 260 and centres 290 apart.
  EXPECT_EQ(ButtonXs(dialog), (std::vector<float>{-290, 0, 290}));
  for (const LayoutNode* button : dialog.buttons) {
    EXPECT_EQ(Size(button), glm::vec2(260, 120));
    // 130 is half a button and 420 half the inner width, so the outer button ends exactly at the
    // limit.
    EXPECT_LE(Position(button).x + 130.0f, 420.0f);
  }
}

TEST_F(DialogTest, TwoTextRows) {
  Dialog dialog({.rows = 2, .buttons = 2});
  dialog.helper.Layout();
  // height 8h = 320, title at 120; rows start one control height lower.
  EXPECT_EQ(Position(&dialog.title), glm::vec2(0, 120));
  // Captions follow each other at two control heights, and a row lies half a control height below
  // its caption. The buttons come 1.5 h after the last row: -20 - 60 = -80.
  const float captionY[] = {80, 0};
  for (std::size_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(Size(dialog.captions[i]), glm::vec2(820, 40));
    EXPECT_EQ(Position(dialog.captions[i]), glm::vec2(0, captionY[i]));
    EXPECT_EQ(Size(dialog.rows[i]), glm::vec2(820, 40));
    EXPECT_EQ(Position(dialog.rows[i]), glm::vec2(0, captionY[i] - 20));
    EXPECT_EQ(dialog.captions[i]->Font().size, 18.0f);
    EXPECT_EQ(dialog.rows[i]->Child(0).Font().size, 18.0f);
  }
  EXPECT_EQ(Position(dialog.buttons[0]), glm::vec2(-200, -80));
}

TEST_F(DialogTest, Message) {
  Dialog dialog({.buttons = 1, .message = true});
  dialog.helper.Layout();
  EXPECT_EQ(Size(dialog.message), glm::vec2(820, 120));
  // The message is three control heights tall and sits 1.5 h below the title, at 100 - 60 = 40;
  // the buttons follow another 1.5 h down, at -20.
  EXPECT_EQ(Position(dialog.message), glm::vec2(0, 40));
  EXPECT_EQ(dialog.message->Font().size, 36.0f);
  EXPECT_EQ(Position(dialog.buttons[0]), glm::vec2(0, -20));
}

TEST_F(DialogTest, InputTakesTheSenderAddress) {
  // Set before Layout(), which copies the address into the input and its text child and empties
  // the placeholder so that the two do not overlap.
  core::GLB::modelData.sender_mail = "buyer@example.com";
  Dialog dialog({.buttons = 2, .input = true});
  dialog.helper.Layout();
  EXPECT_EQ(Size(dialog.input), glm::vec2(820, 40));
  // The input takes the title's y, 0.5 * 320 - 40 = 120, and the buttons follow one control height
  // lower.
  EXPECT_EQ(Position(dialog.input), glm::vec2(0, 120));
  EXPECT_EQ(dialog.placeholder->Text(), "");
  EXPECT_EQ(dialog.inputText->Text(), "buyer@example.com");
  EXPECT_EQ(dialog.input->Text(), "buyer@example.com");
  for (const LayoutNode* text : {dialog.placeholder, dialog.inputText, dialog.input}) {
    EXPECT_EQ(text->Font().size, 18.0f) << text->Name();
  }
  EXPECT_EQ(ButtonXs(dialog), (std::vector<float>{-200, 0}));
  EXPECT_EQ(Position(dialog.buttons[0]).y, 80.0f);
}

TEST_F(DialogTest, InputWithoutItsPartsIsLoggedAndTheLayoutGoesOn) {
  Dialog dialog({.buttons = 1, .input = true});
  dialog.helper.inputPlaceholder = nullptr;
  // The capture has to exist before Layout() to see its message, which starts with the name given
  // to the helper. Only filling in the text depends on the missing part; the positions below equal
  // those of a complete input.
  platform::LogCapture log;
  dialog.helper.Layout();
  EXPECT_TRUE(log.Has("OrderDialog, the input needs its placeholder, text and field"));
  EXPECT_EQ(Position(dialog.input), glm::vec2(0, 120));
  EXPECT_EQ(Position(dialog.buttons[0]), glm::vec2(0, 80));
}

TEST_F(DialogTest, DropDown) {
  Dialog dialog({.buttons = 3, .dropdownOptions = 4});
  dialog.helper.Layout();
  EXPECT_EQ(Size(dialog.dropdown), glm::vec2(820, 40));
  EXPECT_EQ(Position(dialog.dropdown), glm::vec2(0, 120));
  // The list keeps its width and holds every option at one control height each.
  EXPECT_EQ(Size(dialog.dropdownTemplate), glm::vec2(0, 160));
  EXPECT_EQ(Position(dialog.dropdownTemplate), glm::vec2(0, 2));
  // The item keeps its width of -8 and grows from 20 to one control height, so four items fill the
  // 160 of the list.
  EXPECT_EQ(Size(dialog.dropdownItem), glm::vec2(-8, 40));
  EXPECT_EQ(dialog.dropdown->Child(0).Font().size, 18.0f);
  EXPECT_EQ(dialog.itemLabel->Font().size, 18.0f);
  EXPECT_EQ(ButtonXs(dialog), (std::vector<float>{-200, 0, 200}));
  EXPECT_EQ(Position(dialog.buttons[0]).y, 80.0f);
}

TEST_F(DialogTest, FiveSelectors) {
  Dialog dialog({.buttons = 1, .menus = 5});
  dialog.helper.Layout();
  // height 13h = 520, title at 220; selectors every 1.5 h from there.
  const float ys[] = {220, 160, 100, 40, -20};
  // The first selector shares the title's y. The buttons come one more step of 60 after the last
  // selector, at -20 - 60 = -80.
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_EQ(Size(dialog.menus[i]), glm::vec2(820, 40)) << i;
    EXPECT_EQ(Position(dialog.menus[i]), glm::vec2(0, ys[i])) << i;
  }
  EXPECT_EQ(Position(dialog.buttons[0]), glm::vec2(0, -80));
}

TEST_F(DialogTest, SmallScreensLimitBothSides) {
  const struct {
    int width;
    int height;
    glm::vec2 window;
    float inner;
  } cases[] = {{600, 1000, {600, 520}, 520}, {1920, 300, {900, 300}, 820}, {80, 60, {80, 60}, 0}};
  // Five selectors ask for 900 x 520, and each side is cut to the screen on its own. On 80 x 60
  // the margins use up the whole width, 80 - 2 * 40 = 0, and the title's y drops below the centre
  // to 30 - 40 = -10.
  for (const auto& c : cases) {
    UseControlHeight(c.width, c.height, 40.0f);
    Dialog dialog({.buttons = 1, .menus = 5});
    dialog.helper.Layout();
    EXPECT_EQ(Size(&dialog.window), c.window) << c.width;
    EXPECT_EQ(Size(dialog.menus[0]).x, c.inner);
    // The title stays one control height below the top edge.
    EXPECT_EQ(Position(&dialog.title).y, 0.5f * c.window.y - 40.0f);
  }
}

TEST_F(DialogTest, LaysItselfOutAgainAfterAResolutionChange) {
  Dialog dialog({.buttons = 2});
  dialog.helper.Layout();
  ASSERT_EQ(Size(&dialog.window), glm::vec2(900, 280));
  UseScreen(600, 1024, 400.0f);  // h = 39.37, f = 17
  // Layout() is not called again here, so the new sizes can come only from the helper handling
  // this message.
  EXPECT_TRUE(platform::Send(dialog.helper.receiver, "ScreenResolutionChanged"));
  EXPECT_NEAR(dialog.helper.ctlHeight, 39.370f, 1e-3);
  // 50 f would be 850, more than the screen's 600. The height is not a whole number at this h,
  // hence the tolerance, while the title font is exactly 2 f = 34.
  EXPECT_EQ(Size(&dialog.window).x, 600.0f);
  EXPECT_NEAR(Size(&dialog.window).y, 7.0f * 39.370f, 1e-2);
  EXPECT_EQ(dialog.title.Font().size, 34.0f);
}

}  // namespace
}  // namespace sparescope::screen
