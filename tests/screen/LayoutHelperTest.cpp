/*
 * Checks the pixel results of the viewer and shopping cart layouts against values worked out by
 * hand. ViewerScreen and CartScreen build trees of plain LayoutNode elements, Bind hands their
 * addresses to the layout object, and Layout() writes sizes, positions, fonts and texts into those
 * nodes, where the tests read them back. UseControlHeight has to come before Layout(), since it
 * fixes the screen size and a control height of 40 that keeps the expected numbers round. Metrics,
 * list width and language are static state, which the fixture resets around each test.
 */
#include <string>
#include <vector>

#include "ScreenFixture.h"
#include "screen/LayoutHelper.h"
#include "screen/ShoppingCartLayout.h"

namespace sparescope::screen {
namespace {

using Kind = LayoutNode::Kind;

// With anchors at 0 and 1 on both axes the element fills its parent, so its offsets act as insets
// from the parent's edges.
LayoutRect Stretched() {
  LayoutRect rect;
  rect.anchorMin = {0.0f, 0.0f};
  rect.anchorMax = {1.0f, 1.0f};
  rect.sizeDelta = {0.0f, 0.0f};
  return rect;
}

// An element's expected size and position.
struct Placed {
  const char* name;
  LayoutTarget* target;
  glm::vec2 size;
  glm::vec2 position;
};

// Compares without tolerance, so the tables need values that a float holds exactly. A null target
// ends the whole table, because ASSERT_NE returns from this function, but the calling test runs
// on.
void ExpectPlaced(const std::vector<Placed>& table) {
  for (const Placed& p : table) {
    SCOPED_TRACE(p.name);
    ASSERT_NE(p.target, nullptr);
    EXPECT_EQ(p.target->GetLayout().sizeDelta, p.size);
    EXPECT_EQ(p.target->GetLayout().anchoredPosition, p.position);
  }
}

// The viewer screen and its model-tree dialog as plain elements.
struct ViewerScreen {
  // References are initialised in the order of declaration, so a parent has to stand above its
  // children, as toolbar does above menu. They stay valid only while Add keeps earlier nodes in
  // place as siblings join them.
  LayoutNode root{"Viewer"};
  LayoutNode& toolbar = root.Add("Toolbar");
  LayoutNode& statusbar = root.Add("Statusbar");
  LayoutNode& statusText = statusbar.Add("Text", Kind::Text);
  LayoutNode& list = root.Add("List");
  LayoutNode& modelName = list.Add("Modelname");
  LayoutNode& modelText = modelName.Add("Text", Kind::Text);
  LayoutNode& scroll = list.Add("ScrollView", Kind::Group, Stretched());
  LayoutNode& listContent = scroll.Add("Content");
  LayoutNode& listGrid = listContent.Add("Grid", Kind::Grid);
  LayoutNode& menu = toolbar.Add("Menu");
  LayoutNode& menuText = menu.Add("Text", Kind::Text);
  std::vector<LayoutNode*> buttons;
  LayoutNode& info = root.Add("InfoPanel");
  LayoutNode& infoText = info.Add("Info", Kind::Text);
  LayoutNode& propertyScroll = root.Add("PropertyList", Kind::Group, Stretched());
  LayoutNode& propertyContent = propertyScroll.Add("Content");
  LayoutNode& propertyGrid = propertyContent.Add("Grid", Kind::Grid);

  LayoutNode tree{"Tree"};
  LayoutNode& searchbar = tree.Add("Searchbar");
  LayoutNode& treeToolbar = tree.Add("Toolbar");
  LayoutNode& treeScroll = tree.Add("ScrollView", Kind::Group, Stretched());
  LayoutNode& treeView = treeScroll.Add("TreeView", Kind::Tree);
  LayoutNode& item = tree.Add("Item");
  LayoutNode& clickButton = item.Add("Click", Kind::Button);
  LayoutNode& selectImage = item.Add("Select");
  LayoutNode& expandButton = item.Add("Expand", Kind::Button);
  LayoutNode& expandImage = expandButton.Add("Image");
  LayoutNode& icon = item.Add("Icon");
  LayoutNode& iconText = item.Add("IconText");
  LayoutNode& iconLabel = iconText.Add("Text", Kind::Text);
  LayoutNode& ok = treeToolbar.Add("Load", Kind::Button);
  LayoutNode& okText = ok.Add("Text", Kind::Text);
  LayoutNode& cancel = treeToolbar.Add("Back", Kind::Button);
  LayoutNode& cancelText = cancel.Add("Text", Kind::Text);
  LayoutNode& hide = treeToolbar.Add("Hide", Kind::Button);
  LayoutNode& hideText = hide.Add("Text", Kind::Text);
  LayoutNode& show = treeToolbar.Add("Show", Kind::Button);
  LayoutNode& showText = show.Add("Text", Kind::Text);
  LayoutNode& selector = searchbar.Add("Selector");
  LayoutNode& searchInput = searchbar.Add("SearchInput", Kind::Input);
  LayoutNode& searchInputText = searchInput.Add("Text", Kind::Text);
  LayoutNode& searchPrompt = searchInput.Add("Placeholder", Kind::Text);
  LayoutNode& search = searchbar.Add("Search", Kind::Button);
  LayoutNode& searchText = search.Add("Text", Kind::Text);

  explicit ViewerScreen(int buttonCount) {
    for (int i = 0; i < buttonCount; ++i) {
      buttons.push_back(&toolbar.Add("Button" + std::to_string(i), Kind::Button));
    }
    // The fourth pair is the position and the fifth the size. ModelTreeDialogLayout relies on the
    // height of 33: Layout() widens the selector from 100 to 320 but leaves its height alone.
    selector.SetLayout({{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.0f, 0.0f}, {100.0f, 33.0f}});
  }

  // Stores addresses only, so the screen has to outlive each use of the helper, and Bind has to
  // run before Layout().
  void Bind(LayoutHelper& helper) {
    helper.rtToolbar = &toolbar;
    helper.rtStatusbar = &statusbar;
    helper.txtStatusbar = &statusText;
    helper.rtList = &list;
    helper.rtModelname = &modelName;
    helper.txtModelname = &modelText;
    helper.glgList = &listGrid;
    helper.rtListContent = &listContent;
    helper.rtScrollView = &scroll;
    helper.rtMenu = &menu;
    helper.txtMainmenu = &menuText;
    helper.rtButtons.assign(buttons.begin(), buttons.end());
    helper.txtInfo = &infoText;
    helper.rtInfoPanel = &info;
    helper.rtPropertyListScrollView = &propertyScroll;
    helper.rtPropertyListContent = &propertyContent;
    helper.glgProperty = &propertyGrid;
    helper.rtTvSearchbar = &searchbar;
    helper.rtTvToolbar = &treeToolbar;
    helper.rtTvScrollView = &treeScroll;
    helper.rtTvTemplate = &item;
    helper.rtTvClickButton = &clickButton;
    helper.rtTvSelectImage = &selectImage;
    helper.rtTvExpandButton = &expandButton;
    helper.rtTvExpandButtonImage = &expandImage;
    helper.rtTvIconText = &iconText;
    helper.rtTvIcon = &icon;
    helper.txtTvIconText = &iconLabel;
    helper.superTv = &treeView;
    helper.rtTvOK = &ok;
    helper.rtTvCancel = &cancel;
    helper.rtTvSearch = &search;
    helper.rtTvHide = &hide;
    helper.rtTvShow = &show;
    helper.txtOk = &okText;
    helper.txtCancel = &cancelText;
    helper.txtSearch = &searchText;
    helper.txtHide = &hideText;
    helper.txtShow = &showText;
    helper.rtTvMenu = &selector;
    helper.rtSearchInput = &searchInput;
    helper.rtSearchInputText = &searchInputText;
    helper.rtSearchPromptText = &searchPrompt;
  }
};

TEST_F(ScreenTest, ViewerLayoutOnFullHd) {
  UseControlHeight(1920, 1080, 40.0f);
  ViewerScreen viewer(5);
  LayoutHelper helper;
  viewer.Bind(helper);
  helper.Layout();

  EXPECT_EQ(helper.ctlHeight, 40.0f);
  EXPECT_EQ(helper.fontSize, 18.0f);
  EXPECT_EQ(core::GLB::listSize, 400.0f);
  // The list is 1080 - 2 * 40 = 1000 high, between the two bars, and the info panel takes the
  // remaining 1920 - 400 = 1520. Buttons start at 40 / 2 = 20 and step by 40; the menu takes the
  // slot after button 3, 140 + 40 = 180. The last button is 3 * 40 = 120 wide and ends at the
  // right edge, so its x is 1920 - 60 = 1860.
  ExpectPlaced({
      {"toolbar", &viewer.toolbar, {1920, 40}, {0, -20}},
      {"status bar", &viewer.statusbar, {1920, 40}, {0, 20}},
      {"part list", &viewer.list, {400, 1000}, {200, 0}},
      {"model name", &viewer.modelName, {400, 40}, {0, -20}},
      {"info panel", &viewer.info, {1520, 1000}, {-760, -540}},
      {"button 0", viewer.buttons[0], {40, 40}, {20, -20}},
      {"button 1", viewer.buttons[1], {40, 40}, {60, -20}},
      {"button 3", viewer.buttons[3], {40, 40}, {140, -20}},
      {"main menu", &viewer.menu, {200, 40}, {180, -20}},
      {"last button", viewer.buttons[4], {120, 40}, {1860, -20}},
  });
  EXPECT_EQ(viewer.listContent.GetLayout().sizeDelta, glm::vec2(400, 400));
  EXPECT_EQ(viewer.propertyContent.GetLayout().sizeDelta, glm::vec2(400, 400));
  EXPECT_EQ(viewer.listGrid.CellSize(), glm::vec2(400, 40));
  EXPECT_EQ(viewer.propertyGrid.CellSize(), glm::vec2(400, 27));
  // Insets: the list's scroll view leaves the model name's row free; the property list sits
  // right of the part list, above the status bar.
  EXPECT_EQ(viewer.scroll.GetLayout().OffsetMin(), glm::vec2(0, 0));
  EXPECT_EQ(viewer.scroll.GetLayout().OffsetMax(), glm::vec2(0, -40));
  // RectSize resolves the anchors against the parent: the list is 400 by 1000 and the top inset
  // takes 40, which leaves 960.
  EXPECT_EQ(viewer.scroll.RectSize(), glm::vec2(400, 960));
  EXPECT_EQ(viewer.propertyScroll.GetLayout().OffsetMin(), glm::vec2(1520, 40));
  EXPECT_EQ(viewer.propertyScroll.GetLayout().OffsetMax(), glm::vec2(0, -40));

  EXPECT_EQ(viewer.statusText.Font().size, 18.0f);
  EXPECT_EQ(viewer.modelText.Font().size, 36.0f);
  // 0.6 * 18 = 10.8, which truncation turns into 10 where rounding would give 11.
  EXPECT_EQ(viewer.infoText.Font().size, 10.0f);  // trunc(0.6 f)
  EXPECT_EQ(viewer.menuText.Font().size, 18.0f);
  EXPECT_EQ(viewer.menuText.Text(), "Main menu ");
  EXPECT_TRUE(viewer.buttons[4]->Active());
}

TEST_F(ScreenTest, ViewerListWidthIsAThirdOnNarrowScreens) {
  // At this control height the list takes a third of the width, but at most 400: 1920 / 3 = 640
  // gives 400, and 600 / 3 gives 200. Width 1200 meets the limit exactly and 1199 falls just short
  // of it.
  const struct {
    int width;
    int height;
    float h;
    float list;
  } cases[] = {{1920, 1080, 40, 400},
               {600, 1000, 40, 200},
               {1200, 800, 40, 400},
               {1199, 800, 40, 399.66666f}};
  for (const auto& c : cases) {
    UseControlHeight(c.width, c.height, c.h);
    // Nodes and helper are new for each row, but listSize is static, so Layout() has to replace
    // the value of the row before, as from 200 back to 400 in the third row.
    ViewerScreen viewer(3);
    LayoutHelper helper;
    viewer.Bind(helper);
    helper.Layout();
    EXPECT_FLOAT_EQ(core::GLB::listSize, c.list) << c.width;
    EXPECT_FLOAT_EQ(viewer.list.GetLayout().sizeDelta.x, c.list);
    EXPECT_FLOAT_EQ(viewer.info.GetLayout().sizeDelta.x, static_cast<float>(c.width) - c.list);
  }
}

TEST_F(ScreenTest, SingleModelHidesTheLastToolbarButton) {
  UseControlHeight(1920, 1080, 40.0f);
  ViewerScreen viewer(4);
  LayoutHelper helper;
  viewer.Bind(helper);
  helper.singleModel = true;
  helper.Layout();
  EXPECT_FALSE(viewer.buttons[3]->Active());
  EXPECT_TRUE(viewer.buttons[2]->Active());
  // Slot 3 counted from 0: 20 + 3 * 40 = 140. The five buttons of the full HD test give 20 + 4 *
  // 40 = 180 by the same rule.
  EXPECT_EQ(viewer.menu.GetLayout().anchoredPosition, glm::vec2(140, -20));
}

TEST_F(ScreenTest, ModelTreeDialogLayout) {
  UseControlHeight(1920, 1080, 40.0f);
  ViewerScreen viewer(2);
  LayoutHelper helper;
  viewer.Bind(helper);
  helper.Layout();
  // The four toolbar buttons are 3 * 40 = 120 wide and stand side by side, so their x steps by 120
  // from 60. The selector's 320 is a sixth of 1920 and the input's 240 an eighth. The icon text
  // starts at 40, the width of the icon.
  ExpectPlaced({
      {"search bar", &viewer.searchbar, {1920, 40}, {0, -20}},
      {"tree toolbar", &viewer.treeToolbar, {1920, 40}, {0, 20}},
      {"item icon text", &viewer.iconText, {960, 40}, {40, 0}},
      {"load", &viewer.ok, {120, 40}, {60, -20}},
      {"back", &viewer.cancel, {120, 40}, {180, -20}},
      {"hide", &viewer.hide, {120, 40}, {300, -20}},
      {"show", &viewer.show, {120, 40}, {420, -20}},
      {"search selector", &viewer.selector, {320, 33}, {160, -20}},
      {"search input", &viewer.searchInput, {240, 40}, {512, -20}},
      {"search button", &viewer.search, {120, 40}, {752, -20}},
  });
  // The click area and the selection image take half the width, 1920 / 2 = 960, and the expand
  // image is half the size of its button.
  const std::pair<LayoutNode*, glm::vec2> sizes[] = {
      {&viewer.item, {1920, 40}},       {&viewer.clickButton, {960, 40}},
      {&viewer.selectImage, {960, 40}}, {&viewer.expandButton, {40, 40}},
      {&viewer.expandImage, {20, 20}},  {&viewer.icon, {40, 40}},
  };
  for (const auto& [node, size] : sizes) {
    EXPECT_EQ(node->GetLayout().sizeDelta, size) << node->Name();
  }
  EXPECT_EQ(viewer.treeScroll.GetLayout().OffsetMin(), glm::vec2(0, 40));
  EXPECT_EQ(viewer.treeScroll.GetLayout().OffsetMax(), glm::vec2(0, -40));
  EXPECT_EQ(viewer.treeView.Indent(), 40.0f);

  const std::pair<LayoutNode*, const char*> labels[] = {
      {&viewer.okText, "Load"},       {&viewer.cancelText, "Back"},
      {&viewer.hideText, "Hide"},     {&viewer.showText, "Show"},
      {&viewer.searchText, "Search"}, {&viewer.searchPrompt, "(Search value)"},
      {&viewer.searchInputText, ""},  {&viewer.iconLabel, ""},
  };
  for (const auto& [label, text] : labels) {
    EXPECT_EQ(label->Text(), text) << label->Name();
    EXPECT_EQ(label->Font().size, 18.0f) << label->Name();
  }
}

TEST_F(ScreenTest, ViewerTextsFollowTheSystemLanguage) {
  // Replaces the English provider from SetUp and has to precede Layout(), which writes the texts.
  // TearDown resets LNG, so German doesn't reach the next test.
  core::LNG::SetSystemLanguageProvider([] { return std::string("German"); });
  UseControlHeight(1920, 1080, 40.0f);
  ViewerScreen viewer(2);
  LayoutHelper helper;
  viewer.Bind(helper);
  helper.Layout();
  // The escapes are the two UTF-8 bytes of the u umlaut. The blank after them is part of the text
  // and also ends the hex escape, which would otherwise take in any hex digits that follow.
  EXPECT_EQ(viewer.menuText.Text(), "Hauptmen\xc3\xbc ");
  EXPECT_EQ(viewer.okText.Text(), "Laden");
  EXPECT_EQ(viewer.searchPrompt.Text(), "(Suchwert)");
}

// Every glyph is 20 pixels wide, so a name of n characters needs 20 n.
class EvenFont : public FontMetrics {
 public:
  // Ignoring font and character makes the width depend on the length alone, whatever font size
  // Layout() has set.
  std::optional<int> GlyphMaxX(const TextFont&, char32_t) override { return 20; }
};

TEST_F(ScreenTest, ResizeListKeepsTheModelNameReadable) {
  EvenFont font;
  ScreenInfo::SetFontMetrics(&font);
  UseControlHeight(1920, 1080, 40.0f);
  ViewerScreen viewer(2);
  LayoutHelper helper;
  viewer.Bind(helper);
  helper.Layout();
  // The name changes only after Layout(), so ResizeList() has to measure it at the time of the
  // call.
  viewer.modelText.SetText("Gearbox");  // 140 pixels

  // The rows share one helper, so each starts from the width that the row before has left. A
  // request narrows the list no further than the name: 100 gives max(100, 140) = 140, and the 200
  // after it is ignored because the list is already narrower.
  const struct {
    float request;
    float width;  // of list and model name afterwards
  } steps[] = {
      {500, 400},              // wider than the list: nothing happens
      {400, 400},              // as wide: stays
      {300, 300}, {100, 140},  // not below the name
      {200, 140},              // now narrower than the request: nothing happens
      {140, 140},
  };
  for (const auto& step : steps) {
    SCOPED_TRACE(step.request);
    helper.ResizeList(step.request);
    EXPECT_EQ(viewer.list.GetLayout().sizeDelta, glm::vec2(step.width, 1000));
    EXPECT_EQ(viewer.list.GetLayout().anchoredPosition, glm::vec2(0.5f * step.width, 0));
    EXPECT_EQ(viewer.modelName.GetLayout().sizeDelta, glm::vec2(step.width, 40));
  }
}

struct CartScreen {
  LayoutNode root{"Cart"};
  LayoutNode& header = root.Add("Header");
  LayoutNode& title = header.Add("Title", Kind::Text);
  std::vector<LayoutNode*> heads;
  LayoutNode& footer = root.Add("Footer");
  std::vector<LayoutNode*> buttons;
  LayoutNode& scroll = root.Add("ScrollView");
  LayoutNode& grid = scroll.Add("Grid", Kind::Grid);
  LayoutNode& preview = root.Add("Preview");
  LayoutNode& hiddenRow = grid.Add("Template");
  LayoutNode& hiddenLabel = hiddenRow.Add("Text", Kind::Text);

  CartScreen() {
    for (int i = 0; i < 5; ++i) {
      LayoutNode& head = header.Add("Head" + std::to_string(i), Kind::Text);
      // The y of -3 is there to be kept: the layout replaces x and size, and the expected head
      // positions across the width still contain it.
      head.SetLayout({{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.0f, -3.0f}, {10.0f, 10.0f}});
      heads.push_back(&head);
    }
    for (int i = 0; i < 4; ++i) {
      LayoutNode& button = footer.Add("Button" + std::to_string(i), Kind::Button);
      button.Add("Text", Kind::Text);
      buttons.push_back(&button);
    }
    // Only the row is switched off, not the label in it, so the label's untouched font shows that
    // the layout skips the whole branch below an inactive node.
    hiddenRow.SetActive(false);
  }
  // The title and the button labels are not handed over, so their fonts show that the layout
  // reaches text nodes by walking down the tree.
  void Bind(ShoppingCartLayout& layout) {
    layout.rtCart = &root;
    layout.rtHeader = &header;
    layout.rtHead.assign(heads.begin(), heads.end());
    layout.rtFooter = &footer;
    layout.tbButtons.assign(buttons.begin(), buttons.end());
    layout.rtScrollView = &scroll;
    layout.glg = &grid;
    layout.rtPreview = &preview;
  }
};

TEST_F(ScreenTest, ShoppingCartLayoutFitsAPhoneHeldUpright) {
  // Held upright, the cart is as wide as the screen, not as its longer side.
  UseControlHeight(1080, 2340, 40.0f);
  CartScreen cart;
  ShoppingCartLayout layout;
  cart.Bind(layout);
  layout.Layout();
  // Positions count from the centre of the screen: the header lies at 2340 / 2 - 20 = 1150, and
  // the scroll view keeps 2340 - 2 * 40 = 2260.
  EXPECT_EQ(cart.header.GetLayout().sizeDelta, glm::vec2(1080, 40));
  EXPECT_EQ(cart.header.GetLayout().anchoredPosition, glm::vec2(0, 1150));
  EXPECT_EQ(cart.scroll.GetLayout().sizeDelta, glm::vec2(1080, 2260));
  EXPECT_EQ(cart.grid.CellSize(), glm::vec2(1080, 40));
  const LayoutRect last = cart.heads[4]->GetLayout();
  // Position plus half the width is the right edge, 1080 / 2 = 540. A column is (1080 - 80) / 5 =
  // 200 wide, which puts the last head at 440.
  EXPECT_EQ(last.anchoredPosition.x + 0.5f * last.sizeDelta.x, 540.0f);
  EXPECT_EQ(cart.buttons[2]->GetLayout().anchoredPosition, glm::vec2(440, 0));
}

TEST_F(ScreenTest, ShoppingCartLayoutAcrossTheWidth) {
  {
    // The preview's side of 270 is a quarter of 1080. Its x is half of that, 135, to the left, and
    // its y is 135 + 40 = 175, one control height more.
    const glm::ivec2 size(1920, 1080);
    UseControlHeight(size.x, size.y, 40.0f);
    CartScreen cart;
    ShoppingCartLayout layout;
    cart.Bind(layout);
    layout.Layout();
    // c = (1920 - 80) / 5 = 368; the first head also spans 2h.
    ExpectPlaced({
        {"header", &cart.header, {1920, 40}, {0, 520}},
        {"footer", &cart.footer, {1920, 40}, {0, -520}},
        {"head 0", cart.heads[0], {448, 40}, {-736, -3}},
        {"head 1", cart.heads[1], {368, 40}, {-328, -3}},
        {"head 2", cart.heads[2], {368, 40}, {40, -3}},
        {"head 3", cart.heads[3], {368, 40}, {408, -3}},
        {"head 4", cart.heads[4], {368, 40}, {776, -3}},
        {"button 0", cart.buttons[0], {200, 40}, {-860, 0}},
        {"button 1", cart.buttons[1], {200, 40}, {-660, 0}},
        {"button 2", cart.buttons[2], {200, 40}, {860, 0}},
        {"preview", &cart.preview, {270, 270}, {-135, 175}},
    });
    // The heads fill the width exactly.
    const LayoutRect last = cart.heads[4]->GetLayout();
    // Head 0 runs from -960 to -960 + 448 = -512, so head 1 lies at -512 + 184 = -328. Steps of
    // 368 lead to 776 for head 4, which ends at 776 + 184 = 960.
    EXPECT_EQ(last.anchoredPosition.x + 0.5f * last.sizeDelta.x, 960.0f);
    EXPECT_EQ(cart.buttons[3]->GetLayout().sizeDelta, glm::vec2(200, 40));
    EXPECT_EQ(cart.buttons[3]->GetLayout().anchoredPosition, glm::vec2(0, 0));
    EXPECT_EQ(cart.scroll.GetLayout().sizeDelta, glm::vec2(1920, 1000));
    EXPECT_EQ(cart.grid.CellSize(), glm::vec2(1920, 40));
    EXPECT_EQ(cart.title.Font().size, 18.0f);
    EXPECT_EQ(cart.heads[2]->Font().size, 18.0f);
    EXPECT_EQ(cart.buttons[1]->Child(0).Font().size, 18.0f);
    EXPECT_EQ(cart.hiddenLabel.Font().size, 0.0f);  // inactive: untouched
  }
}

}  // namespace
}  // namespace sparescope::screen
