#pragma once
// A table of rows under column headers: text cells, an editable amount cell and a remove
// button per row, rows drawn by a VirtualList, so a table of thousands of rows costs what a
// screenful does.

#include "platform/ui/Button.h"
#include "platform/ui/Inputs.h"
#include "platform/ui/VirtualList.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sparescope::platform {

enum class TableCellKind {
  Text,    // the source's text, one line, cut with "…"
  Amount,  // "−" button, the amount as digits (typed in), "+" button
  Remove   // a button that removes the row
};

struct TableColumn {
  std::string title;
  TableCellKind kind = TableCellKind::Text;
  // Share of the width left after the fixed columns; a fixed width in pixels when > 0.
  float weight = 1.0f;
  float width = 0.0f;
  HorizontalAlign align = HorizontalAlign::Left;
};

// What the table shows and what it reports; the owner keeps the rows.
struct TableSource {
  std::function<std::size_t()> rowCount;
  std::function<std::string(std::size_t row, std::size_t column)> text;
  std::function<int(std::size_t row)> amount;
  // A new amount within the table's range (from −, + or typed digits).
  std::function<void(std::size_t row, int amount)> setAmount;
  std::function<void(std::size_t row)> remove;
  // A click on a row outside its buttons and field; may be empty.
  std::function<void(std::size_t row)> select;
  // After a row widget was bound to a row (to name its controls); may be empty.
  std::function<void(Widget& rowWidget, std::size_t row)> bound;
};

// The header "Header" (a label "Title<c>" per column) above the body "Body" (a VirtualList).
// Row widgets are named "Row" + six digits of the row; inside a row, cell c is "Cell<c>": a
// label, or a group with the buttons "Minus" and "Plus" and the field "Amount", or the button
// "Remove". Rows alternate between two colours; the highlighted row has its own.
//
// Amounts stay within AmountRange(): − at the minimum and + at the maximum change nothing; a
// typed text that is not a whole number within the range is put back to the row's amount when
// the edit ends. Call Refresh() after the rows changed.
class Table : public Widget {
 public:
  explicit Table(std::string name);

  void SetColumns(std::vector<TableColumn> value);
  const std::vector<TableColumn>& Columns() const { return columns; }
  void SetSource(TableSource value);
  // Reads the row count again and binds every shown row anew.
  void Refresh();

  // -1: none.
  int HighlightedRow() const { return highlighted; }
  void SetHighlightedRow(int row);
  void SetAmountRange(int minimum, int maximum);
  int MinAmount() const { return minAmount; }
  int MaxAmount() const { return maxAmount; }

  // Row and header height, and the text size.
  void SetRowHeight(float pixels);
  void SetFontSize(float pixels);
  // Alternating row colours and the highlighted row's.
  void SetRowColors(const Color& even, const Color& odd, const Color& highlight);

  VirtualList& Body() const { return *body; }
  Widget& Header() const { return *header; }
  // The row widget of row (null when it is out of view).
  Widget* RowWidget(std::size_t row) const { return body->CellFor(row); }
  void ScrollToRow(std::size_t row) { body->ScrollToItem(row); }
  // Parses an amount typed into a cell: digits only, within the range.
  std::optional<int> ParseAmount(const std::string& text) const;

 protected:
  void ArrangeChildren() override;

 private:
  std::shared_ptr<Widget> MakeRow();
  void BindRow(Widget& row, std::size_t index);
  // The x and width of column c at the table's width.
  std::vector<std::pair<float, float>> ColumnSpans() const;
  void ChangeAmount(Widget& row, int delta);
  void BuildHeader();

  std::vector<TableColumn> columns;
  TableSource source;
  Widget* header = nullptr;
  VirtualList* body = nullptr;
  int highlighted = -1;
  int minAmount = 1;
  int maxAmount = 9999;
  float rowHeight = 40.0f;
  float fontSize = 16.0f;
  Color evenColor{1.0f, 1.0f, 1.0f, 1.0f};
  Color oddColor{0.95f, 0.96f, 0.98f, 1.0f};
  Color highlightColor{0.82f, 0.89f, 0.99f, 1.0f};
};

}  // namespace sparescope::platform
