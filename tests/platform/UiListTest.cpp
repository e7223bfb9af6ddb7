// Virtualised lists and grids, fling and the scroll bar, the table and radio groups, driven by
// name with injected input and no window.

#include "platform/ui/Ui.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <string_view>
#include <vector>

namespace sparescope::platform {
namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;

struct Fixture {
  Ui ui;
  UiTestDriver driver{ui, WIDTH, HEIGHT};
};

// A list of `count` button rows named "Item<index>"; clicks are recorded by item.
struct ListFixture : Fixture {
  VirtualList* list = nullptr;
  std::vector<std::size_t> clicked;
  int made = 0;

  explicit ListFixture(std::size_t count, int columns = 1) {
    list = &ui.Root().Add<VirtualList>("List");
    list->SetSize({400, 400});  // 10 rows of 40 in view
    list->SetCellHeight(40);
    list->SetColumnCount(columns);
    list->SetCellFactory([this] {
      ++made;
      auto row = std::make_shared<Button>("Item");
      row->SetClickHandler([this](Button& b) { clicked.push_back(std::stoul(b.Text())); });
      return row;
    });
    list->SetCellBinder([](Widget& cell, std::size_t index) {
      cell.SetName("Item" + std::to_string(index));
      cell.As<Button>()->SetText(std::to_string(index));
    });
    list->SetItemCount(count);
    driver.Step();
  }
};

TEST(UiVirtualList, MakesOnlyTheRowsInViewAndMarginWhateverTheCount) {
  ListFixture f(10000);
  const std::size_t bound = 10 + 1 + 2 * static_cast<std::size_t>(f.list->MarginLines());
  EXPECT_LE(f.list->CellWidgetCount(), bound);
  EXPECT_EQ(f.list->Content().ChildCount(), f.list->CellWidgetCount());
  EXPECT_FLOAT_EQ(f.list->ContentHeight(), 400000.0f);

  // Scrolling through the whole list makes no further widgets, and every row shown is bound
  // to the item at its place.
  for (float value : {0.5f, 1.0f, 0.77f, 0.0f}) {
    f.list->SetScrollBarValue(value);
    f.driver.Step();
    EXPECT_LE(f.list->CellWidgetCount(), bound) << value;
    const float offset = f.list->ScrollOffset();
    const auto firstInView = static_cast<std::size_t>(offset / 40.0f);
    for (std::size_t i = firstInView; i < firstInView + 10 && i < 10000; ++i) {
      Widget* cell = f.list->CellFor(i);
      ASSERT_NE(cell, nullptr) << i;
      EXPECT_EQ(cell->Name(), "Item" + std::to_string(i));
      EXPECT_NEAR(cell->Rect().Top(), f.list->Rect().Top() - (40.0f * i - offset), 0.01f);
    }
  }
  EXPECT_EQ(f.made, static_cast<int>(f.list->CellWidgetCount()));

  // The last item sits at the bottom edge and a click on it reaches that item.
  ASSERT_NE(f.list->CellFor(9999), nullptr);
  EXPECT_NEAR(f.list->CellFor(9999)->Rect().y, f.list->Rect().y, 0.01f);
  ASSERT_TRUE(f.driver.Click("Item9999"));
  EXPECT_EQ(f.clicked, std::vector<std::size_t>{9999});

  // Fewer items than fit: no scrolling and only as many cells as items are shown.
  f.list->SetItemCount(3);
  f.driver.Step();
  EXPECT_NE(f.list->CellFor(2), nullptr);
  EXPECT_EQ(f.list->CellFor(3), nullptr);
  EXPECT_EQ(f.ui.Find("Item5"), nullptr);
  EXPECT_FLOAT_EQ(f.list->ScrollOffset(), 0.0f);
}

TEST(UiVirtualList, GridPlacesTilesInColumnsAndScrollsToAnItem) {
  ListFixture f(2000, 4);  // 500 lines of 4 tiles of 100 x 40
  EXPECT_LE(f.list->CellWidgetCount(), 4u * (10 + 1 + 2 * 2));
  Widget* tile = f.list->CellFor(6);
  ASSERT_NE(tile, nullptr);
  EXPECT_FLOAT_EQ(tile->Rect().x, f.list->Rect().x + 200.0f);
  EXPECT_FLOAT_EQ(tile->Rect().width, 100.0f);
  EXPECT_FLOAT_EQ(tile->Rect().Top(), f.list->Rect().Top() - 40.0f);

  // Down to an item far below: it ends at the bottom edge; back up to one above: at the top.
  f.list->ScrollToItem(1203);  // line 300
  f.driver.Step();
  ASSERT_NE(f.list->CellFor(1203), nullptr);
  EXPECT_NEAR(f.list->CellFor(1203)->Rect().y, f.list->Rect().y, 0.01f);
  f.list->ScrollToItem(1000);  // line 250, above the view
  f.driver.Step();
  EXPECT_NEAR(f.list->CellFor(1000)->Rect().Top(), f.list->Rect().Top(), 0.01f);
  // An item already in view does not move the list; an index past the end means the last.
  const float offset = f.list->ScrollOffset();
  f.list->ScrollToItem(1010);
  EXPECT_FLOAT_EQ(f.list->ScrollOffset(), offset);
  f.list->ScrollToItem(99999);
  f.driver.Step();
  EXPECT_NE(f.list->CellFor(1999), nullptr);
  EXPECT_FLOAT_EQ(f.list->ScrollBarValue(), 0.0f);
  ASSERT_TRUE(f.driver.Click("Item1998"));
  EXPECT_EQ(f.clicked, std::vector<std::size_t>{1998});
}

TEST(UiScrollView, FlingGoesOnSlowsDownAndAPressStopsIt) {
  ListFixture f(1000);
  const glm::vec2 centre = f.list->Rect().Center();
  f.driver.Fling(centre, centre + glm::vec2(0, 150));
  const float released = f.list->ScrollOffset();
  EXPECT_GT(f.list->FlingVelocity(), 0.0f);
  f.driver.Wait(0.2);
  const float later = f.list->ScrollOffset();
  EXPECT_GT(later, released + 20.0f);
  // It slows down to a stop within a few seconds.
  f.driver.Wait(5.0);
  EXPECT_EQ(f.list->FlingVelocity(), 0.0f);
  const float stopped = f.list->ScrollOffset();
  f.driver.Wait(0.2);
  EXPECT_FLOAT_EQ(f.list->ScrollOffset(), stopped);
  EXPECT_TRUE(f.clicked.empty());

  // A press while flinging stops the content where it is, and clicks nothing.
  f.driver.Fling(centre, centre + glm::vec2(0, 150));
  const glm::vec2 raw = TopLeftToUi(centre, HEIGHT);
  f.driver.Step({MouseButtonEvent{MouseButton::Left, true, raw.x, raw.y}});
  EXPECT_EQ(f.list->FlingVelocity(), 0.0f);
  const float held = f.list->ScrollOffset();
  f.driver.Wait(0.2);
  EXPECT_FLOAT_EQ(f.list->ScrollOffset(), held);

  // A drag held still before the release does not fling.
  f.driver.Step({MouseButtonEvent{MouseButton::Left, false, raw.x, raw.y}});
  f.driver.Drag(centre, centre + glm::vec2(0, 150));
  EXPECT_EQ(f.list->FlingVelocity(), 0.0f);
}

// A trackpad sends many small fractional wheel values: when they stop, the content goes on
// and slows down; a mouse wheel's whole notches, or a press, end the scroll where it is.
TEST(UiScrollView, ATrackpadScrollFlingsOnAndAWheelNotchDoesNot) {
  struct Case {
    float steps;  // per frame, for 12 frames (negative: further down the content)
    bool pressAfter;
    bool flings;
  };
  const Case cases[] = {{-0.25f, false, true},
                        {0.25f, false, true},
                        {-1.0f, false, false},
                        {-2.0f, false, false},
                        {-0.25f, true, false}};
  for (const Case& c : cases) {
    ListFixture f(1000);
    f.list->SetScrollBarValue(0.5f);
    const glm::vec2 raw = TopLeftToUi(f.list->Rect().Center(), HEIGHT);
    f.driver.Step({MouseMoveEvent{raw.x, raw.y}});
    const float start = f.list->ScrollOffset();
    for (int i = 0; i < 12; ++i) {
      f.driver.Step({MouseWheelEvent{0.0f, c.steps}});
    }
    const float stopped = f.list->ScrollOffset();
    EXPECT_NEAR(stopped - start, -12.0f * c.steps * f.list->ScrollSensitivity(), 0.5f) << c.steps;
    if (c.pressAfter) {
      f.driver.Step({MouseButtonEvent{MouseButton::Left, true, raw.x, raw.y}});
      f.driver.Step({MouseButtonEvent{MouseButton::Left, false, raw.x, raw.y}});
    }
    f.driver.Wait(0.3);
    const float moved = f.list->ScrollOffset() - stopped;
    if (!c.flings) {
      EXPECT_FLOAT_EQ(moved, 0.0f) << c.steps;
      continue;
    }
    // On in the same direction, slowing down to a stop.
    EXPECT_GT(c.steps < 0.0f ? moved : -moved, 20.0f) << c.steps;
    f.driver.Wait(5.0);
    EXPECT_EQ(f.list->FlingVelocity(), 0.0f) << c.steps;
    const float end = f.list->ScrollOffset();
    f.driver.Wait(0.2);
    EXPECT_FLOAT_EQ(f.list->ScrollOffset(), end) << c.steps;
  }
}

TEST(UiScrollView, TheBarsThumbDragsAndItsTrackPages) {
  ListFixture f(1000);  // 40,000 pixels of content in 400
  const UiRect thumb = f.list->ScrollBarThumb();
  ASSERT_GT(thumb.height, 0.0f);
  const UiRect track = f.list->ScrollBarTrack();
  // The thumb dragged to the bottom of the track shows the end of the list; no row is clicked
  // even though the rows lie under the bar.
  f.driver.Drag(thumb.Center(), {thumb.Center().x, track.y - 50.0f});
  EXPECT_FLOAT_EQ(f.list->ScrollBarValue(), 0.0f);
  const glm::vec2 middle{thumb.Center().x, track.Center().y};
  f.driver.Drag({thumb.Center().x, f.list->ScrollBarThumb().Center().y}, middle);
  EXPECT_NEAR(f.list->ScrollBarValue(), 0.5f, 0.01f);
  EXPECT_TRUE(f.clicked.empty());
  // A press on the track above the thumb pages up by one view height.
  const float before = f.list->ScrollOffset();
  f.driver.ClickAt({middle.x, track.Top() - 2.0f});
  EXPECT_NEAR(f.list->ScrollOffset(), before - 400.0f, 0.5f);
  EXPECT_TRUE(f.clicked.empty());
}

// The bars of a scroll view and of an open drop-down list keep their size in millimetres.
TEST(UiScrollView, BarSizesFollowTheDensity) {
  for (const float dpi : {96.0f, 384.0f}) {
    ListFixture f(1000);
    f.ui.SetDensity(dpi);
    f.driver.Step();
    const float mm = dpi / 25.4f;
    const UiRect view = f.list->Rect();
    const UiRect track = f.list->ScrollBarTrack();
    EXPECT_NEAR(track.width, ScrollView::BAR_WIDTH_MM * mm, 0.01f) << dpi;
    EXPECT_NEAR(view.Right() - track.Right(), 0.5f * track.width, 0.01f) << dpi;
    // A press a finger's width left of the thumb still takes the bar; further left it does not.
    const float y = f.list->ScrollBarThumb().Center().y;
    EXPECT_TRUE(f.list->TakesBarPress({view.Right() - 3.8f * mm, y})) << dpi;
    EXPECT_FALSE(f.list->TakesBarPress({view.Right() - 5.0f * mm, y})) << dpi;

    auto& box = f.ui.Root().Add<Dropdown>("Long");
    box.SetLayout(RectLayout::Fixed({0, 0}, {450, 300}, {240, 40}));
    std::vector<std::string> options(40, "Option");
    box.SetOptions(options);
    ASSERT_TRUE(f.driver.Click("Long"));
    const UiRect list = box.ListRect();
    const UiRect thumb = box.ListScrollBarThumb();
    EXPECT_NEAR(thumb.width, Dropdown::LIST_BAR_WIDTH_MM * mm, 0.01f) << dpi;
    EXPECT_NEAR(list.Right() - thumb.Right(), thumb.width, 0.01f) << dpi;
    EXPECT_GE(thumb.y, list.y) << dpi;
    EXPECT_LE(thumb.Top(), list.Top()) << dpi;
  }
}

// A cart-like table: order number, amount, remove.
struct TableFixture : Fixture {
  struct Line {
    std::string number;
    int amount;
  };
  std::vector<Line> lines;
  Table* table = nullptr;

  explicit TableFixture(std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
      lines.push_back({"A-" + std::to_string(i), 1});
    }
    table = &ui.Root().Add<Table>("Cart");
    table->SetSize({600, 440});  // header and 10 rows of 40
    table->SetColumns({{"Number", TableCellKind::Text, 1.0f},
                       {"Amount", TableCellKind::Amount, 0.0f, 160.0f},
                       {"", TableCellKind::Remove, 0.0f, 40.0f}});
    table->SetAmountRange(1, 99);
    TableSource source;
    source.rowCount = [this] { return lines.size(); };
    source.text = [this](std::size_t row, std::size_t) { return lines[row].number; };
    source.amount = [this](std::size_t row) { return lines[row].amount; };
    source.setAmount = [this](std::size_t row, int amount) { lines[row].amount = amount; };
    source.remove = [this](std::size_t row) {
      lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(row));
      table->Refresh();
    };
    table->SetSource(source);
    driver.Step();
  }
  // Clicks a part of a row's cells ("Cell1/Plus").
  bool ClickIn(std::size_t row, std::string_view path) {
    Widget* rowWidget = table->RowWidget(row);
    Widget* target = rowWidget ? rowWidget->FindPath(path) : nullptr;
    return target && driver.ClickAt(target->Rect().Center(), target);
  }
  std::string AmountText(std::size_t row) {
    return table->RowWidget(row)->Find("Amount")->As<InputField>()->Text();
  }
};

TEST(UiTable, AmountsChangeByButtonsAndTypedDigitsWithinTheRange) {
  TableFixture f(3);
  ASSERT_TRUE(f.ClickIn(1, "Cell1/Plus"));
  ASSERT_TRUE(f.ClickIn(1, "Cell1/Plus"));
  EXPECT_EQ(f.lines[1].amount, 3);
  EXPECT_EQ(f.AmountText(1), "3");
  ASSERT_TRUE(f.ClickIn(1, "Cell1/Minus"));
  EXPECT_EQ(f.lines[1].amount, 2);
  // − at the minimum changes nothing.
  ASSERT_TRUE(f.ClickIn(0, "Cell1/Minus"));
  EXPECT_EQ(f.lines[0].amount, 1);
  EXPECT_EQ(f.AmountText(0), "1");

  // Typed texts, taken when the edit ends (Return): digits within the range, else put back.
  struct Case {
    const char* typed;
    int expected;
  };
  const Case cases[] = {{"12", 12}, {"0", 12}, {"100", 12}, {"7x", 12}, {"", 12}, {"99", 99}};
  for (const Case& c : cases) {
    auto* field = f.table->RowWidget(2)->Find("Amount")->As<InputField>();
    f.ui.Focus(field);
    f.driver.Step();
    f.driver.Step();
    // Focus given in code selects the whole text, so typing replaces it.
    if (*c.typed) {
      f.driver.Step({TextEvent{c.typed}});
    } else {
      f.driver.PressKey(Key::Backspace);
    }
    f.driver.PressKey(Key::Return);
    f.driver.Step();
    EXPECT_EQ(f.lines[2].amount, c.expected) << c.typed;
    EXPECT_EQ(f.AmountText(2), std::to_string(c.expected)) << c.typed;
  }
  // + at the maximum changes nothing.
  ASSERT_TRUE(f.ClickIn(2, "Cell1/Plus"));
  EXPECT_EQ(f.lines[2].amount, 99);
}

TEST(UiTable, RowsAreVirtualAlternateAndARowCanBeRemoved) {
  TableFixture f(5000);
  EXPECT_LE(f.table->Body().CellWidgetCount(), 10u + 1 + 2);
  const Color even = f.table->RowWidget(0)->Background();
  const Color odd = f.table->RowWidget(1)->Background();
  EXPECT_NE(even, odd);
  EXPECT_EQ(f.table->RowWidget(2)->Background(), even);
  f.table->SetHighlightedRow(1);
  f.driver.Step();
  const Color lit = f.table->RowWidget(1)->Background();
  EXPECT_NE(lit, odd);
  EXPECT_NE(lit, even);
  EXPECT_EQ(f.ui.Find<Label>("Title0")->Text(), "Number");

  // Far down the list the buttons act on the row they show.
  f.table->ScrollToRow(4321);
  f.driver.Step();
  ASSERT_TRUE(f.ClickIn(4321, "Cell1/Plus"));
  EXPECT_EQ(f.lines[4321].amount, 2);
  ASSERT_TRUE(f.ClickIn(4321, "Cell2"));
  ASSERT_EQ(f.lines.size(), 4999u);
  EXPECT_EQ(f.lines[4321].number, "A-4322");
  f.driver.Step();
  EXPECT_EQ(f.table->RowWidget(4321)->Find("Cell0")->As<Label>()->Text(), "A-4322");
  EXPECT_EQ(f.AmountText(4321), "1");
}

TEST(UiDropdown, ALongListStaysOnTheScreenAndScrolls) {
  Fixture f;
  std::vector<std::string> options;
  for (int i = 0; i < 40; ++i) {
    options.push_back("Option " + std::to_string(i));
  }
  // Near the bottom edge: upwards; near the top: downwards; in the middle: the larger side.
  struct Case {
    float y;  // of the control's bottom edge
    bool upwards;
  };
  const Case cases[] = {{20, true}, {HEIGHT - 60, false}, {250, true}, {310, false}};
  for (const Case& c : cases) {
    auto& box = f.ui.Root().Add<Dropdown>("Long");
    box.SetLayout(RectLayout::Fixed({0, 0}, {100, c.y}, {240, 40}));
    box.SetPivot({0, 0});
    box.SetOptions(options);
    box.SetValue(30);
    ASSERT_TRUE(f.driver.Click("Long"));
    ASSERT_TRUE(box.IsOpen());
    const UiRect list = box.ListRect();
    EXPECT_EQ(list.y >= box.Rect().Top(), c.upwards) << c.y;
    EXPECT_GE(list.y, 0.0f) << c.y;
    EXPECT_LE(list.Top(), static_cast<float>(HEIGHT)) << c.y;
    EXPECT_LT(list.height, 40.0f * 40.0f);
    // Opened with the chosen option in view.
    EXPECT_EQ(list.Intersect(box.ItemRect(30)), box.ItemRect(30)) << c.y;

    // The wheel scrolls the list, not what lies under it; the first option comes into view.
    const float scrolled = box.ListScroll();
    ASSERT_TRUE(f.driver.Scroll("Long", 0));  // the pointer onto the control
    f.driver.Step(
        {MouseMoveEvent{list.Center().x, HEIGHT - 1 - list.Center().y}, MouseWheelEvent{0, 100}});
    EXPECT_LT(box.ListScroll(), scrolled);
    EXPECT_EQ(box.ListScroll(), 0.0f);
    EXPECT_TRUE(box.IsOpen());
    EXPECT_EQ(box.OptionAt({list.Center().x, list.Top() - 1}), 0);

    // A drag inside the list scrolls it and chooses nothing; a click then chooses.
    f.driver.Drag({list.Center().x, list.y + 30}, {list.Center().x, list.Top() - 10});
    EXPECT_TRUE(box.IsOpen());
    EXPECT_GT(box.ListScroll(), 0.0f);
    EXPECT_EQ(box.Value(), 30);
    f.driver.ClickAt({5, 5});  // beside the list: it closes
    EXPECT_FALSE(box.IsOpen());
    ASSERT_TRUE(f.driver.PickOption("Long", 39));
    EXPECT_EQ(box.Value(), 39);
    EXPECT_FALSE(box.IsOpen());
    f.ui.Root().RemoveChild(box);
  }
}

// A 400 x 300 view onto a 1000 x 1400 page.
struct PageFixture : Fixture {
  PanZoomView* view = nullptr;
  PageFixture() {
    view = &ui.Root().Add<PanZoomView>("Page");
    view->SetLayout(RectLayout::Fixed({0, 0}, {100, 100}, {400, 300}));
    view->SetPivot({0, 0});
    view->SetContentSize({1000, 1400});
    driver.Step();
  }
  // The content point (pixels of the page at zoom 1) under a point of the UI.
  glm::vec2 PageAt(glm::vec2 point) const {
    const UiRect& c = view->Content().Rect();
    return {(point.x - c.x) / view->Zoom(), (c.Top() - point.y) / view->Zoom()};
  }
};

TEST(UiPanZoomView, WheelDragAndDoubleClick) {
  PageFixture f;
  // Fit-width at first: the page's top at the view's top.
  EXPECT_FLOAT_EQ(f.view->Zoom(), 0.4f);
  EXPECT_FLOAT_EQ(f.view->Content().Rect().Top(), f.view->Rect().Top());
  EXPECT_FLOAT_EQ(f.view->Content().Rect().width, 400.0f);

  // Wheel up zooms in about the pointer: the page point under it stays there.
  const glm::vec2 at{220, 300};
  const glm::vec2 before = f.PageAt(at);
  const glm::vec2 raw = UiToTopLeft(at, HEIGHT);
  f.driver.Step({MouseMoveEvent{raw.x, raw.y}, MouseWheelEvent{0, 3}});
  f.driver.Step();
  EXPECT_NEAR(f.view->Zoom(), 0.4f * std::pow(1.15f, 3.0f), 1e-4f);
  EXPECT_NEAR(f.PageAt(at).x, before.x, 0.01f);
  EXPECT_NEAR(f.PageAt(at).y, before.y, 0.01f);

  // A drag moves the page with the pointer, and not past its edges.
  const glm::vec2 moved = f.PageAt(at);
  f.driver.Drag(at, at + glm::vec2(-50, 40));
  EXPECT_NEAR(f.PageAt(at + glm::vec2(-50, 40)).x, moved.x, 0.01f);
  EXPECT_NEAR(f.PageAt(at + glm::vec2(-50, 40)).y, moved.y, 0.01f);
  f.driver.Drag(at, at + glm::vec2(2000, -2000));
  EXPECT_FLOAT_EQ(f.view->Content().Rect().x, f.view->Rect().x);
  EXPECT_FLOAT_EQ(f.view->Content().Rect().Top(), f.view->Rect().Top());
  // Two quick drags are no double click: the zoom stayed.
  EXPECT_NEAR(f.view->Zoom(), 0.4f * std::pow(1.15f, 3.0f), 1e-4f);

  // A double click goes to fit-width from any other zoom, and toggles between it and 1:1
  // about the pointer.
  for (float expected : {0.4f, 1.0f, 0.4f, 1.0f}) {
    f.driver.Wait(0.5);  // a pair of its own, not the third click of a run
    const glm::vec2 page = f.PageAt(at);
    f.driver.ClickAt(at);
    f.driver.ClickAt(at);
    EXPECT_FLOAT_EQ(f.view->Zoom(), expected);
    if (expected == 1.0f) {
      EXPECT_NEAR(f.PageAt(at).x, page.x, 0.01f);
    }
  }

  // A zoom set in code (a slider) is clamped and reported.
  std::vector<float> reported;
  f.view->OnZoomChanged().Add([&](float z) { reported.push_back(z); });
  f.view->SetZoomRange(0.25f, 4.0f);
  f.view->SetZoom(100.0f);
  EXPECT_EQ(reported, std::vector<float>{4.0f});
}

TEST(UiPanZoomView, TwoFingersZoomAboutTheirCentre) {
  PageFixture f;
  f.view->SetZoom(1.0f);
  f.driver.Step();
  const glm::vec2 centre{300, 250};
  const glm::vec2 page = f.PageAt(centre);
  auto raw = [](glm::vec2 p) { return UiToTopLeft(p, HEIGHT); };
  const glm::vec2 a0 = raw(centre - glm::vec2(50, 0));
  const glm::vec2 b0 = raw(centre + glm::vec2(50, 0));
  f.driver.Step({TouchEvent{1, TouchPhase::Began, a0.x, a0.y}});
  f.driver.Step({TouchEvent{2, TouchPhase::Began, b0.x, b0.y}});
  // The fingers spread to twice their distance in steps, about the same centre.
  for (int i = 1; i <= 5; ++i) {
    const float half = 50.0f + 10.0f * i;
    const glm::vec2 a = raw(centre - glm::vec2(half, 0));
    const glm::vec2 b = raw(centre + glm::vec2(half, 0));
    f.driver.Step(
        {TouchEvent{1, TouchPhase::Moved, a.x, a.y}, TouchEvent{2, TouchPhase::Moved, b.x, b.y}});
    EXPECT_TRUE(f.view->Pinching());
  }
  f.driver.Step();
  EXPECT_NEAR(f.view->Zoom(), 2.0f, 1e-3f);
  EXPECT_NEAR(f.PageAt(centre).x, page.x, 0.05f);
  EXPECT_NEAR(f.PageAt(centre).y, page.y, 0.05f);
  const glm::vec2 a = raw(centre - glm::vec2(100, 0));
  const glm::vec2 b = raw(centre + glm::vec2(100, 0));
  f.driver.Step(
      {TouchEvent{1, TouchPhase::Ended, a.x, a.y}, TouchEvent{2, TouchPhase::Ended, b.x, b.y}});
  f.driver.Step();
  EXPECT_FALSE(f.view->Pinching());
  EXPECT_NEAR(f.view->Zoom(), 2.0f, 1e-3f);
}

TEST(UiRadioGroup, OneOptionAtATime) {
  Fixture f;
  auto& group = f.ui.Root().Add<RadioGroup>("Quality");
  group.SetSize({300, 120});
  group.SetOptions({"Low", "Medium", "High"});
  std::vector<int> changes;
  group.OnValueChanged().Add([&](int value) { changes.push_back(value); });
  EXPECT_EQ(group.Value(), -1);
  ASSERT_TRUE(f.driver.Click("Option2"));
  ASSERT_TRUE(f.driver.Click("Option0"));
  ASSERT_TRUE(f.driver.Click("Option0"));  // already chosen: no change
  EXPECT_EQ(changes, (std::vector<int>{2, 0}));
  EXPECT_TRUE(f.ui.Find<RadioButton>("Option0")->IsOn());
  EXPECT_FALSE(f.ui.Find<RadioButton>("Option2")->IsOn());
  // Fewer options drop a value that no longer exists.
  group.SetValue(2);
  group.SetOptions({"Low", "High"});
  EXPECT_EQ(group.Value(), -1);
}

}  // namespace
}  // namespace sparescope::platform
