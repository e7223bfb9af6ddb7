#pragma once
// A tree of items drawn as rows: an expander arrow for items with children, an icon, and the
// label, indented by one step per level. Hidden items (and everything below them) get no
// row; collapsed items hide their children's rows. A click on the arrow expands or collapses
// the item; a click elsewhere on the row selects it (the selection mark) and raises
// OnItemClicked. An item can show an alternate "found" icon instead of its own.

#include "platform/ui/Label.h"

#include <memory>
#include <string>
#include <vector>

namespace sparescope::platform {

class TreeItem {
 public:
  TreeItem(std::string label, std::string data);
  TreeItem(const TreeItem&) = delete;
  TreeItem& operator=(const TreeItem&) = delete;

  const std::string& Label() const { return label; }
  void SetLabel(std::string value) { label = std::move(value); }
  // A string the owner keeps with the item (a node path, an id).
  const std::string& Data() const { return data; }
  void SetData(std::string value) { data = std::move(value); }
  // Icon glyphs (UTF-8, see icons::); empty: none. The found icon replaces the icon while
  // Found() is set.
  const std::string& Icon() const { return icon; }
  void SetIcon(std::string glyph) { icon = std::move(glyph); }
  const std::string& FoundIcon() const { return foundIcon; }
  void SetFoundIcon(std::string glyph) { foundIcon = std::move(glyph); }
  bool Found() const { return found; }
  void SetFound(bool value) { found = value; }
  // The glyph drawn now.
  const std::string& ShownIcon() const { return found && !foundIcon.empty() ? foundIcon : icon; }

  bool Expanded() const { return expanded; }
  void SetExpanded(bool value) { expanded = value; }
  bool Hidden() const { return hidden; }
  void SetHidden(bool value) { hidden = value; }
  bool Selected() const { return selected; }

  TreeItem& AddChild(std::string childLabel, std::string childData);
  std::size_t ChildCount() const { return children.size(); }
  TreeItem& Child(std::size_t index) const;
  TreeItem* Parent() const { return parent; }
  // 0 for a top-level item.
  int Level() const;
  // Whether any child is not hidden (then the item has an expander).
  bool HasVisibleChildren() const;

 private:
  friend class TreeView;
  std::string label;
  std::string data;
  std::string icon;
  std::string foundIcon;
  bool found = false;
  bool expanded = false;
  bool hidden = false;
  bool selected = false;
  TreeItem* parent = nullptr;
  std::vector<std::unique_ptr<TreeItem>> children;
};

class TreeView : public Widget {
 public:
  explicit TreeView(std::string name);

  TreeItem& AddItem(std::string label, std::string data);
  std::size_t ItemCount() const { return roots.size(); }
  TreeItem& Item(std::size_t index) const;
  void Clear();
  // The first item (depth first) whose data is data; null when none.
  TreeItem* FindByData(std::string_view data) const;

  void ExpandAll();
  void CollapseAll();
  // Expands or collapses one item.
  void SetExpanded(TreeItem& item, bool expanded);
  // Marks item as the one selected (null: none).
  void Select(TreeItem* item);
  TreeItem* SelectedItem() const { return selected; }

  // Pixels per row and per level of indentation.
  float RowHeight() const { return rowHeight; }
  void SetRowHeight(float pixels) { rowHeight = pixels; }
  float Indent() const { return indent; }
  void SetIndent(float pixels) { indent = pixels; }
  TextStyle& Style() { return style; }
  const TextStyle& Style() const { return style; }

  // The items that have a row now, top to bottom.
  std::vector<TreeItem*> VisibleRows() const;
  // The rectangle of a row, of its expander arrow (-1 when item has no row).
  int RowOf(const TreeItem& item) const;
  UiRect RowRect(int row) const;
  UiRect ExpanderRect(const TreeItem& item) const;
  // Left edge of the item's content (expander) from the view's left edge.
  float IndentOf(const TreeItem& item) const;
  float PreferredHeight() const override;

  Event<TreeItem&>& OnItemClicked() { return onItemClicked; }
  Event<TreeItem&, bool>& OnItemExpanded() { return onItemExpanded; }

 protected:
  bool IsHitTarget() const override { return true; }
  bool HandlesPointer() const override { return true; }
  void PrepareFonts(UiFonts& fonts) override;
  void Paint(PaintContext& context) override;
  void Click(const PointerEvent& event) override;

 private:
  void Collect(const TreeItem& item, std::vector<TreeItem*>& rows) const;
  std::vector<std::unique_ptr<TreeItem>> roots;
  TreeItem* selected = nullptr;
  float rowHeight = 32.0f;
  float indent = 24.0f;
  TextStyle style;
  Event<TreeItem&> onItemClicked;
  Event<TreeItem&, bool> onItemExpanded;
};

}  // namespace sparescope::platform
