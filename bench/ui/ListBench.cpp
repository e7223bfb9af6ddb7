// The UI's own frame time (input, layout, ticks and the draw lists; no GL) of a screen with a
// long list or grid that scrolls by one wheel step every frame. The virtualised list and grid
// make only the rows in view, so 10,000 rows and 2,000 tiles should cost what 100 rows cost;
// a plain scroll view that holds every row is measured beside them for contrast.
//   bench_ui_list [--benchmark_filter=...]

#include "platform/ui/Ui.h"
#include "platform/ui/UiTestDriver.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace sparescope::platform;

namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
constexpr float ROW_HEIGHT = 40.0f;

// One row of six widgets: a select button (with its text) and four labels over the row group.
void FillRow(Widget& row) {
  row.SetBackground(Color(1, 1, 1, 1));
  auto& select = row.Add<Button>("Select", "Select");
  select.SetLayout(RectLayout::Fixed({0, 0.5f}, {0, 0}, {120, 36}));
  select.SetBackground(Color(0.9f, 0.92f, 0.95f, 1));
  const char* names[] = {"Number", "Name", "Amount", "Price"};
  for (int i = 0; i < 4; ++i) {
    auto& label = row.Add<Label>(names[i]);
    label.SetLayout(RectLayout::Fixed({0, 0.5f}, {130.0f + 260.0f * i, 0}, {250, 36}));
    label.Style().ellipsis = true;
  }
}

void BindRow(Widget& row, std::size_t index) {
  const std::string n = std::to_string(index);
  row.Child(1).As<Label>()->SetText("A-" + n);
  row.Child(2).As<Label>()->SetText("Part number " + n);
  row.Child(3).As<Label>()->SetText(std::to_string(index % 9 + 1));
  row.Child(4).As<Label>()->SetText(std::to_string(index % 97) + ".50");
}

void Scroll(benchmark::State& state, Ui& ui, ScrollView& view) {
  UiTestDriver driver(ui, WIDTH, HEIGHT);
  const glm::vec2 at = UiToTopLeft(view.Rect().Center(), HEIGHT);
  driver.Step({MouseMoveEvent{at.x, at.y}});
  driver.Step();
  float direction = -1.0f;
  for (auto _ : state) {
    if (view.ScrollBarValue() <= 0.0f) {
      direction = 1.0f;
    } else if (view.ScrollBarValue() >= 1.0f) {
      direction = -1.0f;
    }
    driver.Step({MouseWheelEvent{0.0f, direction}});
  }
}

void BM_VirtualList(benchmark::State& state) {
  Ui ui;
  auto& list = ui.Root().Add<VirtualList>("List");
  list.SetLayout(RectLayout::Stretch());
  list.SetCellHeight(ROW_HEIGHT);
  list.SetCellFactory([] {
    auto row = std::make_shared<Widget>("Row");
    FillRow(*row);
    return row;
  });
  list.SetCellBinder(BindRow);
  list.SetItemCount(static_cast<std::size_t>(state.range(0)));
  Scroll(state, ui, list);
  state.counters["widgets"] = static_cast<double>(list.CellWidgetCount() * 6);
}
BENCHMARK(BM_VirtualList)->Arg(100)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_VirtualGrid(benchmark::State& state) {
  Ui ui;
  auto& grid = ui.Root().Add<VirtualList>("Tiles");
  grid.SetLayout(RectLayout::Stretch());
  grid.SetColumnCount(6);
  grid.SetCellHeight(200);
  grid.SetSpacing({10, 10});
  grid.SetCellFactory([] {
    auto tile = std::make_shared<Button>("Tile");
    tile->SetBackground(Color(0.9f, 0.92f, 0.95f, 1));
    auto& caption = tile->Add<Label>("Caption");
    caption.SetLayout(RectLayout::Stretch(8, 8, 8, 150));
    caption.Style().ellipsis = true;
    return tile;
  });
  grid.SetCellBinder([](Widget& tile, std::size_t index) {
    tile.Child(0).As<Label>()->SetText("Model " + std::to_string(index));
  });
  grid.SetItemCount(static_cast<std::size_t>(state.range(0)));
  Scroll(state, ui, grid);
}
BENCHMARK(BM_VirtualGrid)->Arg(2000)->Unit(benchmark::kMillisecond);

// Every row a child of the content: what the list costs without virtualisation.
void BM_PlainScrollView(benchmark::State& state) {
  Ui ui;
  auto& view = ui.Root().Add<ScrollView>("List");
  view.SetLayout(RectLayout::Stretch());
  const auto rows = static_cast<std::size_t>(state.range(0));
  view.SetContentHeight(ROW_HEIGHT * static_cast<float>(rows));
  for (std::size_t i = 0; i < rows; ++i) {
    auto& row = view.Content().Add<Widget>("Row");
    row.SetLayout(RectLayout::Fixed({0, 1}, {0, -ROW_HEIGHT * static_cast<float>(i)},
                                    {static_cast<float>(WIDTH), ROW_HEIGHT}));
    FillRow(row);
    BindRow(row, i);
  }
  Scroll(state, ui, view);
}
BENCHMARK(BM_PlainScrollView)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
