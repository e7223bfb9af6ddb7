/*
 * Shows the owner's rows through a pool of row widgets that the body list reuses. MakeRow builds a
 * row's cells from the column kinds without any content, and BindRow fills them for the index the
 * row shows now. Because a widget changes its row over time, the handlers capture no index: they
 * climb from the clicked control to its row widget and read the index there. The table keeps no
 * amounts or texts itself; both are read from the source callbacks, and edits go back through
 * them.
 */
#include "platform/ui/Table.h"

#include "platform/ui/Icons.h"
#include "platform/ui/Label.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace sparescope::platform {

namespace {

// A row widget knows the row it shows now.
class TableRow : public Widget {
 public:
  TableRow(std::string name, std::function<void(std::size_t)>* select)
      : Widget(std::move(name)), select(select) {}
  std::size_t row = 0;

  bool HandlesPointer() const override { return select && *select; }
  void Click(const PointerEvent&) override {
    if (select && *select) {
      (*select)(row);
    }
  }

 private:
  // Points at the table's own source.select, not at a copy, so a source set later also serves rows
  // already made.
  std::function<void(std::size_t)>* select;
};

// Climbs from a control, itself included, to the row holding it; null when there is none above.
TableRow* RowOf(Widget& widget) {
  for (Widget* w = &widget; w; w = w->Parent()) {
    if (auto* row = dynamic_cast<TableRow*>(w)) {
      return row;
    }
  }
  return nullptr;
}

std::string CellName(std::size_t column) {
  return "Cell" + std::to_string(column);
}

}  // namespace

Table::Table(std::string name) : Widget(std::move(name)) {
  header = &Add<Widget>("Header");
  header->SetBackground(Color(0.90f, 0.92f, 0.95f, 1.0f));
  body = &Add<VirtualList>("Body");
  body->SetMarginLines(1);
  body->SetCellFactory([this] { return MakeRow(); });
  body->SetCellBinder([this](Widget& row, std::size_t index) { BindRow(row, index); });
}

void Table::SetColumns(std::vector<TableColumn> value) {
  columns = std::move(value);
  BuildHeader();
  // Rows were made for the old columns: start the pool afresh.
  body->ResetCells();
  Refresh();
}

void Table::SetSource(TableSource value) {
  source = std::move(value);
  Refresh();
}

void Table::Refresh() {
  body->SetItemCount(source.rowCount ? source.rowCount() : 0);
}

void Table::SetHighlightedRow(int row) {
  highlighted = row;
  body->Rebind();
}

void Table::SetAmountRange(int minimum, int maximum) {
  // Sorting the bounds accepts them in either order and keeps minimum <= maximum, which std::clamp
  // in ChangeAmount requires.
  minAmount = std::min(minimum, maximum);
  maxAmount = std::max(minimum, maximum);
}

void Table::SetRowHeight(float pixels) {
  rowHeight = std::max(8.0f, pixels);
  body->SetCellHeight(rowHeight);
}

void Table::SetFontSize(float pixels) {
  fontSize = pixels;
  // Titles get their size only when built, so they are made anew; row labels get theirs in
  // BindRow, so binding again is enough.
  BuildHeader();
  body->Rebind();
}

void Table::SetRowColors(const Color& even, const Color& odd, const Color& highlight) {
  evenColor = even;
  oddColor = odd;
  highlightColor = highlight;
  body->Rebind();
}

std::optional<int> Table::ParseAmount(const std::string& text) const {
  // Nine digits at most keep the value within a 32-bit int, so from_chars cannot overflow and its
  // result needs no check. A sign or a space refuses the text; leading zeros pass, so "0042" gives
  // 42.
  if (text.empty() || text.size() > 9 ||
      !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return std::nullopt;
  }
  int value = 0;
  std::from_chars(text.data(), text.data() + text.size(), value);
  if (value < minAmount || value > maxAmount) {
    return std::nullopt;
  }
  return value;
}

// Fixed columns take their width first and the rest is shared by weight. At width 500, columns of
// weight 1, fixed 100 and weight 3 share 400 and give (0, 100), (100, 100), (200, 300). When the
// fixed widths use up the table, weighted columns get 0.
std::vector<std::pair<float, float>> Table::ColumnSpans() const {
  const float width = Rect().width;
  float fixed = 0.0f;
  float weights = 0.0f;
  for (const TableColumn& column : columns) {
    if (column.width > 0.0f) {
      fixed += column.width;
    } else {
      weights += std::max(0.0f, column.weight);
    }
  }
  const float share = std::max(0.0f, width - fixed);
  std::vector<std::pair<float, float>> spans;
  float x = 0.0f;
  for (const TableColumn& column : columns) {
    // The weights > 0 test also prevents a division by zero when every weighted column has weight
    // 0.
    const float w = column.width > 0.0f ? column.width
                    : weights > 0.0f    ? share * std::max(0.0f, column.weight) / weights
                                        : 0.0f;
    spans.emplace_back(x, w);
    x += w;
  }
  return spans;
}

void Table::BuildHeader() {
  header->RemoveChildren();
  // One title per column, in column order: ArrangeChildren pairs child c with span c.
  for (std::size_t c = 0; c < columns.size(); ++c) {
    auto& title = header->Add<Label>("Title" + std::to_string(c), columns[c].title);
    title.SetFontSize(fontSize);
    title.Style().ellipsis = true;
    title.Style().richText = false;
    title.SetAlignment(columns[c].align, VerticalAlign::Middle);
  }
}

void Table::ArrangeChildren() {
  header->SetLayout(RectLayout::Fixed({0.0f, 1.0f}, {0.0f, 0.0f}, {Rect().width, rowHeight}));
  body->SetLayout(RectLayout::Stretch(0.0f, 0.0f, 0.0f, rowHeight));
  body->SetCellHeight(rowHeight);
  const auto spans = ColumnSpans();
  // Text keeps this gap at both sides, while amount and remove cells fill their span. At font size
  // 16 the gap is 6, so a text column at x 100 and 200 wide gets a label at 106, 188 wide.
  const float pad = std::round(0.4f * fontSize);
  for (std::size_t c = 0; c < header->ChildCount() && c < spans.size(); ++c) {
    header->Child(c).SetLayout(
        RectLayout::Fixed({0.0f, 1.0f}, {spans[c].first + pad, 0.0f},
                          {std::max(0.0f, spans[c].second - 2 * pad), rowHeight}));
  }
  // Rows are as wide as the body; their cells follow the columns.
  for (std::size_t r = 0; r < body->Content().ChildCount(); ++r) {
    Widget& row = body->Content().Child(r);
    for (std::size_t c = 0; c < row.ChildCount() && c < spans.size(); ++c) {
      const bool text = columns[c].kind == TableCellKind::Text;
      row.Child(c).SetLayout(RectLayout::Fixed(
          {0.0f, 0.5f}, {spans[c].first + (text ? pad : 0.0f), 0.0f},
          {std::max(0.0f, spans[c].second - (text ? 2 * pad : 0.0f)), rowHeight}));
    }
  }
}

// Adds exactly one child per column, in column order, since BindRow and ArrangeChildren find a
// cell by its column index.
std::shared_ptr<Widget> Table::MakeRow() {
  auto row = std::make_shared<TableRow>("Row", &source.select);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    switch (columns[c].kind) {
      case TableCellKind::Text: {
        auto& label = row->Add<Label>(CellName(c));
        label.Style().ellipsis = true;
        label.Style().richText = false;
        label.SetAlignment(columns[c].align, VerticalAlign::Middle);
        break;
      }
      case TableCellKind::Amount: {
        auto& cell = row->Add<Widget>(CellName(c));
        // At row height 40 a button is 32 and the inset 4, so the field leaves 32 + 2 * 4 = 40
        // pixels free on either side for its button.
        const float button = 0.8f * rowHeight;
        const float inset = 0.1f * rowHeight;
        auto& minus = cell.Add<Button>("Minus");
        minus.SetIcon(icons::MINUS);
        minus.SetImageColor(Color(0.12f, 0.14f, 0.19f, 1.0f));
        minus.SetLayout(RectLayout::Fixed({0.0f, 0.5f}, {inset, 0.0f}, {button, button}));
        minus.SetBackground(Color(0.88f, 0.90f, 0.93f, 1.0f));
        minus.SetCornerRadius(0.15f * button);
        minus.SetClickHandler([this](Button& b) { ChangeAmount(b, -1); });
        auto& plus = cell.Add<Button>("Plus");
        plus.SetIcon(icons::PLUS);
        plus.SetImageColor(Color(0.12f, 0.14f, 0.19f, 1.0f));
        plus.SetLayout(RectLayout::Fixed({1.0f, 0.5f}, {-inset, 0.0f}, {button, button}));
        plus.SetBackground(Color(0.88f, 0.90f, 0.93f, 1.0f));
        plus.SetCornerRadius(0.15f * button);
        plus.SetClickHandler([this](Button& b) { ChangeAmount(b, +1); });
        auto& field = cell.Add<InputField>("Amount");
        field.SetLayout(RectLayout::Stretch(button + 2 * inset, inset, button + 2 * inset, inset));
        field.Style().horizontal = HorizontalAlign::Center;
        field.OnEndEdit().Add([this, &field](const std::string& text) {
          TableRow* owner = RowOf(field);
          if (!owner) {
            return;
          }
          const std::size_t r = owner->row;
          const int current = source.amount ? source.amount(r) : 0;
          const auto typed = ParseAmount(text);
          // An unchanged amount is not reported to the owner. The text is rewritten in either
          // case, so "007" becomes "7" and a refused entry returns to the current amount.
          if (typed && *typed != current && source.setAmount) {
            source.setAmount(r, *typed);
          }
          field.SetText(std::to_string(typed ? *typed : current));
        });
        break;
      }
      case TableCellKind::Remove: {
        auto& remove = row->Add<Button>(CellName(c));
        remove.SetIcon(icons::TRASH);
        remove.SetBackground(Color(1.0f, 1.0f, 1.0f, 0.0f));
        remove.SetImageColor(Color(0.72f, 0.16f, 0.14f, 1.0f));
        remove.SetClickHandler([this](Button& b) {
          // The row is looked up at the click, as this widget may have been bound to another row
          // since it was made.
          TableRow* owner = RowOf(b);
          if (owner && source.remove) {
            source.remove(owner->row);
          }
        });
        break;
      }
    }
  }
  return row;
}

void Table::BindRow(Widget& widget, std::size_t index) {
  auto* row = dynamic_cast<TableRow*>(&widget);
  if (!row) {
    return;
  }
  row->row = index;
  char name[16];
  // Six digits is the minimum width: row 42 is "Row000042", and a larger index simply gets longer.
  // snprintf cuts the name at the buffer's end if need be.
  std::snprintf(name, sizeof name, "Row%06zu", index);
  row->SetName(name);
  const bool lit = static_cast<int>(index) == highlighted;
  row->SetBackground(lit ? highlightColor : index % 2 == 0 ? evenColor : oddColor);
  // Reads each cell by its column's kind, so the row must have been made for the current columns;
  // SetColumns resets the pool for that reason.
  for (std::size_t c = 0; c < columns.size() && c < row->ChildCount(); ++c) {
    Widget& cell = row->Child(c);
    switch (columns[c].kind) {
      case TableCellKind::Text:
        if (auto* label = cell.As<Label>()) {
          label->SetFontSize(fontSize);
          label->SetText(source.text ? source.text(index, c) : std::string());
        }
        break;
      case TableCellKind::Amount:
        if (auto* field = cell.Find("Amount")->As<InputField>()) {
          field->SetFontSize(fontSize);
          field->SetText(std::to_string(source.amount ? source.amount(index) : 0));
        }
        break;
      case TableCellKind::Remove:
        break;
    }
  }
  // Runs last, so the owner's callback finds the row's name, colour and cell contents already set.
  if (source.bound) {
    source.bound(*row, index);
  }
}

// Steps the amount by delta and clamps it to the range. With the range 1 to 9999, + at 9999 gives
// 9999 again and setAmount is not called, while + at 12000 brings the amount down to 9999.
void Table::ChangeAmount(Widget& button, int delta) {
  TableRow* owner = RowOf(button);
  if (!owner || !source.amount) {
    return;
  }
  const int current = source.amount(owner->row);
  const int next = std::clamp(current + delta, minAmount, maxAmount);
  if (next != current && source.setAmount) {
    source.setAmount(owner->row, next);
  }
  // Reads the amount from the source again rather than showing next, so the field shows what the
  // owner really holds after setAmount.
  if (Widget* field = owner->Find("Amount")) {
    field->As<InputField>()->SetText(std::to_string(source.amount(owner->row)));
  }
}

}  // namespace sparescope::platform
