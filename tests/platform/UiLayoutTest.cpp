// The UI tree without input: anchored layout, rich text, flags, hit-testing and lookup.

#include "platform/ui/RichText.h"
#include "platform/ui/Ui.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

TEST(UiLayout, AnchorsPivotsAndSizes) {
  // Parent: 1000 x 500 with its lower-left corner at (100, 50).
  const UiRect parent{100, 50, 1000, 500};
  struct Case {
    const char* what;
    RectLayout layout;
    UiRect expected;
  };
  auto fixed = [](glm::vec2 anchor, glm::vec2 pivot, glm::vec2 position, glm::vec2 size) {
    RectLayout l;
    l.anchorMin = l.anchorMax = anchor;
    l.pivot = pivot;
    l.anchoredPosition = position;
    l.sizeDelta = size;
    return l;
  };
  RectLayout stretchX;  // full width, fixed height, top edge
  stretchX.anchorMin = {0, 1};
  stretchX.anchorMax = {1, 1};
  stretchX.pivot = {0.5f, 0.5f};
  stretchX.anchoredPosition = {0, -20};
  stretchX.sizeDelta = {0, 40};
  const Case cases[] = {
      {"centre anchor, centre pivot",
       fixed({0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}),
       {500, 250, 200, 100}},
      {"centre anchor, moved",
       fixed({0.5f, 0.5f}, {0.5f, 0.5f}, {30, -40}, {200, 100}),
       {530, 210, 200, 100}},
      {"top-left anchor, top-left pivot",
       fixed({0, 1}, {0, 1}, {10, -10}, {50, 20}),
       {110, 520, 50, 20}},
      {"bottom-right anchor, centre pivot",
       fixed({1, 0}, {0.5f, 0.5f}, {-25, 25}, {50, 50}),
       {1050, 50, 50, 50}},
      {"left-middle anchor, pivot 0.5 (a list panel at (0.5 L, 0))",
       fixed({0, 0.5f}, {0.5f, 0.5f}, {200, 0}, {400, 300}),
       {100, 150, 400, 300}},
      {"top anchor, toolbar at (0, -0.5 h)", stretchX, {100, 510, 1000, 40}},
      {"stretch with insets", RectLayout::Stretch(10, 20, 30, 40), {110, 70, 960, 440}},
      {"stretch, inset top only", RectLayout::Stretch(0, 0, 0, 40), {100, 50, 1000, 460}},
      {"Fixed() helper, upper right",
       RectLayout::Fixed({1, 1}, {-5, -5}, {20, 10}),
       {1075, 535, 20, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ComputeRect(c.layout, parent), c.expected) << c.what;
  }
}

TEST(UiLayout, OffsetsRoundTripAndCoordinateHelpers) {
  RectLayout layout;
  layout.anchorMin = {0, 0};
  layout.anchorMax = {1, 1};
  layout.pivot = {0.25f, 0.75f};
  layout.SetOffsets({5, 6}, {-7, -8});
  EXPECT_EQ(layout.OffsetMin(), glm::vec2(5, 6));
  EXPECT_EQ(layout.OffsetMax(), glm::vec2(-7, -8));
  EXPECT_EQ(ComputeRect(layout, {0, 0, 100, 100}), (UiRect{5, 6, 88, 86}));
  // Pixel row 0 of a 100-pixel view is y 99; the conversion is its own inverse.
  EXPECT_EQ(TopLeftToUi({3, 0}, 100), glm::vec2(3, 99));
  EXPECT_EQ(UiToTopLeft(TopLeftToUi({3, 42}, 100), 100), glm::vec2(3, 42));
}

TEST(UiRichText, Parsing) {
  const Color base{0.1f, 0.2f, 0.3f, 1.0f};
  const Color red{1, 0, 0, 1};
  const Color half{1, 0, 0, 128.0f / 255.0f};
  const Color navy{0, 0, 128.0f / 255.0f, 1};
  struct Case {
    const char* text;
    std::vector<TextRun> runs;
  };
  const Case cases[] = {
      {"", {}},
      {"plain ä ö ü ß", {{"plain ä ö ü ß", false, false, base}}},
      {"a <b>bold</b> z",
       {{"a ", false, false, base}, {"bold", true, false, base}, {" z", false, false, base}}},
      {"<i>it</i>", {{"it", false, true, base}}},
      {"<b><i>both</i></b>", {{"both", true, true, base}}},
      {"<color=#FF0000>r</color>", {{"r", false, false, red}}},
      {"<color=#ff000080>h</color>", {{"h", false, false, half}}},
      {"<color=navy>n</color><color=\"red\">q</color>",
       {{"n", false, false, navy}, {"q", false, false, red}}},
      {"<b>x<color=red>y</color>z</b>",
       {{"x", true, false, base}, {"y", true, false, red}, {"z", true, false, base}}},
      // Unknown tags, bad colours and stray closing tags stay as text.
      {"<u>u</u>", {{"<u>u</u>", false, false, base}}},
      {"<color=#12>c</color>", {{"<color=#12>c</color>", false, false, base}}},
      {"a</b>", {{"a</b>", false, false, base}}},
      {"<b>a</i>", {{"a</i>", true, false, base}}},
      // An open tag reaches the end; an unterminated '<' is text.
      {"<b>open", {{"open", true, false, base}}},
      {"1 < 2", {{"1 < 2", false, false, base}}},
      {"<b>a<", {{"a<", true, false, base}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseRichText(c.text, base), c.runs) << c.text;
  }
  EXPECT_EQ(PlainText("<b>x</b>", base), (std::vector<TextRun>{{"<b>x</b>", false, false, base}}));
}

// A screen: a panel group with a button, and over it an overlay group with a message window.
struct Screen {
  Ui ui;
  Widget* panel;
  Button* below;
  Widget* overlay;
  Widget* window;
  Label* message;

  Screen() {
    ui.SetViewSize(800, 600);
    panel = &ui.Root().Add<Widget>("Panel");
    panel->SetLayout(RectLayout::Stretch());
    below = &panel->Add<Button>("Below", "Below");
    below->SetSize({200, 100});
    overlay = &ui.Root().Add<Widget>("Overlay");
    overlay->SetLayout(RectLayout::Stretch());
    window = &overlay->Add<Widget>("Window");
    window->SetSize({400, 300});
    window->SetBackground(Color(1, 1, 1, 1));
    message = &window->Add<Label>("Message", "Hello");
    message->SetLayout(RectLayout::Stretch(10, 10, 10, 10));
    ui.RefreshLayout();
  }
};

TEST(UiGroups, ShownAndHiddenFlagsApplyBelow) {
  Screen s;
  const glm::vec2 centre{400, 300};
  // Shown: the window catches the pointer over the button.
  EXPECT_EQ(s.ui.HitTest(centre), s.window);
  EXPECT_TRUE(s.message->EffectiveInteractable());
  EXPECT_FLOAT_EQ(s.message->EffectiveAlpha(), 1.0f);

  s.overlay->ShowGroup(false);
  EXPECT_FLOAT_EQ(s.overlay->Alpha(), 0.0f);
  EXPECT_FALSE(s.overlay->Interactable());
  EXPECT_FALSE(s.overlay->BlocksInput());
  // Everything below the hidden group: invisible, not interactable, letting input through.
  EXPECT_FLOAT_EQ(s.message->EffectiveAlpha(), 0.0f);
  EXPECT_FALSE(s.message->EffectiveInteractable());
  EXPECT_FALSE(s.window->EffectiveBlocksInput());
  EXPECT_EQ(s.ui.HitTest(centre), s.below);

  s.overlay->ShowGroup(true);
  EXPECT_EQ(s.ui.HitTest(centre), s.window);
  // Half alpha multiplies down the tree.
  s.overlay->SetAlpha(0.5f);
  s.window->SetAlpha(0.5f);
  EXPECT_FLOAT_EQ(s.message->EffectiveAlpha(), 0.25f);
}

TEST(UiHitTest, TopmostFirstAndBlocking) {
  Screen s;
  const glm::vec2 centre{400, 300};
  const glm::vec2 corner{20, 20};
  // Nothing at the corner: the pointer is over no UI (groups without background catch none).
  EXPECT_EQ(s.ui.HitTest(corner), nullptr);
  EXPECT_FALSE(s.ui.IsOverUi(corner));
  EXPECT_TRUE(s.ui.IsOverUi(centre));
  // The label lets the pointer through to its window.
  EXPECT_EQ(s.ui.HitTest({400 - 190, 300}), s.window);
  // The later sibling is on top; moving the panel last puts the button on top.
  s.panel->SetAsLastSibling();
  EXPECT_EQ(s.ui.HitTest(centre), s.below);
  // A widget that does not block lets the one below be hit; invisible ones are not hit.
  s.below->SetBlocksInput(false);
  EXPECT_EQ(s.ui.HitTest(centre), s.window);
  s.window->SetVisible(false);
  EXPECT_EQ(s.ui.HitTest(centre), nullptr);
  // Half-open rectangles: the right edge belongs to the neighbour.
  s.window->SetVisible(true);
  EXPECT_EQ(s.ui.HitTest({200, 150}), s.window);  // lower-left corner
  EXPECT_EQ(s.ui.HitTest({600, 300}), nullptr);   // right edge
  EXPECT_EQ(s.ui.HitTest({599.5f, 449.5f}), s.window);
}

TEST(UiFind, ByNameAndPath) {
  Screen s;
  EXPECT_EQ(s.ui.Find("Message"), s.message);
  EXPECT_EQ(s.ui.Find<Label>("Message"), s.message);
  EXPECT_EQ(s.ui.Find<Button>("Message"), nullptr);
  EXPECT_EQ(s.ui.Find("Nothing"), nullptr);
  EXPECT_EQ(s.ui.FindPath("Overlay/Window/Message"), s.message);
  EXPECT_EQ(s.overlay->FindPath("Window/Message"), s.message);
  EXPECT_EQ(s.overlay->FindPath("/Window//Message/"), s.message);
  EXPECT_EQ(s.overlay->FindPath("Message"), nullptr);  // not a direct child
  EXPECT_EQ(s.overlay->FindPath("Window/Missing"), nullptr);
  EXPECT_EQ(s.message->Path(), "Root/Overlay/Window/Message");
  // The first in depth-first child order wins.
  s.panel->Add<Label>("Message");
  EXPECT_EQ(s.ui.Find("Message")->Parent(), s.panel);
}

TEST(UiGrid, CellPlacementAndHeight) {
  Ui ui;
  ui.SetViewSize(1000, 800);
  auto& grid = ui.Root().Add<GridLayout>("Grid");
  grid.SetLayout(RectLayout::Stretch());
  grid.SetCellSize({242, 173.5f});
  grid.SetColumnCount(4);
  grid.SetSpacing({8, 8});
  grid.SetPadding({121, 0, 0, 0});
  for (int i = 0; i < 6; ++i) {
    grid.Add<Button>("Button" + std::to_string(i));
  }
  grid.Child(2).SetVisible(false);  // hidden cells take no place
  ui.RefreshLayout();
  struct Case {
    std::size_t child;
    UiRect rect;
  };
  const Case cases[] = {
      {0, {121, 800 - 173.5f, 242, 173.5f}},         {1, {121 + 250, 800 - 173.5f, 242, 173.5f}},
      {3, {121 + 500, 800 - 173.5f, 242, 173.5f}},   {4, {121 + 750, 800 - 173.5f, 242, 173.5f}},
      {5, {121, 800 - 2 * 173.5f - 8, 242, 173.5f}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(grid.Child(c.child).Rect(), c.rect) << "child " << c.child;
  }
  EXPECT_EQ(grid.RowCount(), 2);
  EXPECT_FLOAT_EQ(grid.PreferredHeight(), 2 * 173.5f + 8);
  grid.SetPadding({0, 0, 5, 7});
  EXPECT_FLOAT_EQ(grid.PreferredHeight(), 5 + 2 * 173.5f + 8 + 7);
  grid.SetColumnCount(0);
  EXPECT_EQ(grid.ColumnCount(), 1);
}

TEST(UiScrollView, ValueOneIsTheTop) {
  Ui ui;
  ui.SetViewSize(400, 400);
  auto& view = ui.Root().Add<ScrollView>("Scroll");
  view.SetSize({200, 100});  // lower-left (100, 150), top 250
  view.SetContentHeight(500);
  auto& first = view.Content().Add<Button>("First");
  first.SetLayout(RectLayout::Fixed({0, 1}, {0, 0}, {200, 50}));
  auto& last = view.Content().Add<Button>("Last");
  last.SetLayout(RectLayout::Fixed({0, 0}, {0, 0}, {200, 50}));
  ui.RefreshLayout();
  EXPECT_FLOAT_EQ(view.ScrollBarValue(), 1.0f);
  EXPECT_FLOAT_EQ(view.Content().Rect().Top(), 250.0f);
  EXPECT_EQ(ui.HitTest({200, 225}), &first);
  EXPECT_EQ(ui.HitTest({200, 100}), nullptr);  // content below the view is clipped

  view.SetScrollBarValue(0.0f);
  ui.RefreshLayout();
  EXPECT_FLOAT_EQ(view.ScrollOffset(), 400.0f);
  EXPECT_FLOAT_EQ(view.Content().Rect().y, 150.0f);
  EXPECT_EQ(ui.HitTest({200, 175}), &last);

  view.SetScrollBarValue(0.5f);
  ui.RefreshLayout();
  EXPECT_FLOAT_EQ(view.Content().Rect().Top(), 450.0f);
  view.ScrollBy(100);  // further down: the value falls by 100 / 400
  EXPECT_FLOAT_EQ(view.ScrollBarValue(), 0.25f);
  view.SetScrollBarValue(7.0f);
  EXPECT_FLOAT_EQ(view.ScrollBarValue(), 1.0f);
  view.ScrollBy(-50);  // already at the top
  EXPECT_FLOAT_EQ(view.ScrollBarValue(), 1.0f);
}

TEST(UiScrollView, FitsContentToAGrid) {
  Ui ui;
  ui.SetViewSize(400, 400);
  auto& view = ui.Root().Add<ScrollView>("Scroll");
  view.SetLayout(RectLayout::Stretch());
  view.SetFitContent(true);
  auto& grid = view.Content().Add<GridLayout>("Grid");
  grid.SetLayout(RectLayout::Stretch());
  grid.SetCellSize({100, 100});
  grid.SetColumnCount(4);
  for (int i = 0; i < 20; ++i) {
    grid.Add<Button>("Tile" + std::to_string(i));
  }
  ui.RefreshLayout();
  EXPECT_FLOAT_EQ(view.ContentHeight(), 500.0f);
  view.SetScrollBarValue(0.0f);
  ui.RefreshLayout();
  EXPECT_EQ(ui.HitTest({50, 50}), ui.Find("Tile16"));
}

}  // namespace
}  // namespace sparescope::platform
