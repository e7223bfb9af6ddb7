#pragma once
// What the layout helpers place: an element of a screen with an anchored rectangle, and, by
// kind, a text label, a control, a grid, a tree, a drop-down or an input field. The helpers
// only talk to this interface, so their numbers can be computed and checked on plain in-memory
// elements (LayoutNode) as well as on the widgets of the UI toolkit.
//
// Rectangles work the way the widget tree's do: anchors are fractions of the parent's
// rectangle, the pivot is the fraction of the element's own rectangle that anchoredPosition
// places, and sizeDelta is the size when both anchors coincide (added to the anchors' span
// when they are apart). Pixels, y up.

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::screen {

struct LayoutRect {
  glm::vec2 anchorMin{0.5f, 0.5f};
  glm::vec2 anchorMax{0.5f, 0.5f};
  glm::vec2 pivot{0.5f, 0.5f};
  glm::vec2 anchoredPosition{0.0f, 0.0f};
  glm::vec2 sizeDelta{100.0f, 100.0f};

  // The lower-left and upper-right corners relative to the anchor corners.
  glm::vec2 OffsetMin() const { return anchoredPosition - sizeDelta * pivot; }
  glm::vec2 OffsetMax() const { return anchoredPosition + sizeDelta * (glm::vec2(1.0f) - pivot); }
  // Moves one corner relative to its anchor corner; the other corner and the pivot stay.
  void SetOffsetMin(glm::vec2 offsetMin);
  void SetOffsetMax(glm::vec2 offsetMax);

  bool operator==(const LayoutRect&) const = default;
};

enum class FontFace { Regular, Bold, Italic, BoldItalic };

// The font a text is drawn in.
struct TextFont {
  FontFace face = FontFace::Regular;
  float size = 0.0f;  // pixels
};

class LayoutTarget {
 public:
  LayoutTarget() = default;
  virtual ~LayoutTarget() = default;
  LayoutTarget(const LayoutTarget&) = delete;
  LayoutTarget& operator=(const LayoutTarget&) = delete;

  virtual std::string Name() const = 0;
  virtual LayoutRect GetLayout() const = 0;
  virtual void SetLayout(const LayoutRect& layout) = 0;
  // The size of the element's rectangle now: the anchors' span inside the parent plus
  // sizeDelta.
  virtual glm::vec2 RectSize() const = 0;
  virtual bool Active() const = 0;
  virtual void SetActive(bool active) = 0;

  // Every text label at this element or below it, depth first in child order; with
  // activeOnly, labels that are inactive themselves or below an inactive element are left out.
  virtual std::vector<LayoutTarget*> Texts(bool activeOnly) = 0;

  // Text labels and input fields. Other kinds have no text: they keep nothing and answer
  // empty.
  virtual std::string Text() const { return {}; }
  virtual void SetText(std::string) {}
  virtual TextFont Font() const { return {}; }
  virtual void SetFontSize(float) {}
  virtual void SetTextColor(const glm::vec4&) {}

  // Controls (buttons, input fields, drop-downs).
  virtual bool Interactable() const { return true; }
  virtual void SetInteractable(bool) {}

  // Grids: the size of every cell.
  virtual void SetCellSize(glm::vec2) {}
  // Trees: the indentation of each level in pixels.
  virtual void SetIndent(float) {}
  // Drop-downs: how many options the list holds.
  virtual int OptionCount() const { return 0; }
  // Input fields: the text shown while the field is empty.
  virtual void SetPlaceholder(std::string) {}
};

// Small edits of an element's layout; a null target is left alone, so optional elements need
// no checks at the call site.
void SetSize(LayoutTarget* target, glm::vec2 size);
void SetWidth(LayoutTarget* target, float width);
void SetHeight(LayoutTarget* target, float height);
void SetPosition(LayoutTarget* target, glm::vec2 position);
void SetSizeAndPosition(LayoutTarget* target, glm::vec2 size, glm::vec2 position);
// Insets of a stretched element from its parent's edges (the corner offsets).
void SetTopInset(LayoutTarget* target, float inset);
void SetBottomInset(LayoutTarget* target, float inset);
// The lower-left corner's offset from its anchor.
void SetLowerLeft(LayoutTarget* target, glm::vec2 offset);
void SetFontSize(LayoutTarget* target, float size);
// Every label at or below target gets the font size (the active ones only, unless told).
void SetFontSizeBelow(LayoutTarget* target, float size, bool activeOnly = true);

// A plain in-memory element: keeps every value it is given. Used where there is no widget
// (tests, computing a layout without a window) and as the model of what a binding must keep.
class LayoutNode : public LayoutTarget {
 public:
  enum class Kind { Group, Text, Button, Grid, Tree, Dropdown, Input };

  explicit LayoutNode(std::string name, Kind kind = Kind::Group, LayoutRect layout = {});

  // Adds a child at the end; the parent owns it.
  LayoutNode& Add(std::string name, Kind kind = Kind::Group, LayoutRect layout = {});
  LayoutNode* Parent() const { return parent; }
  std::size_t ChildCount() const { return children.size(); }
  LayoutNode& Child(std::size_t index) const;
  Kind GetKind() const { return kind; }

  std::string Name() const override { return name; }
  LayoutRect GetLayout() const override { return layout; }
  void SetLayout(const LayoutRect& value) override { layout = value; }
  glm::vec2 RectSize() const override;
  bool Active() const override { return active; }
  void SetActive(bool value) override { active = value; }
  std::vector<LayoutTarget*> Texts(bool activeOnly) override;

  std::string Text() const override { return text; }
  void SetText(std::string value) override;
  TextFont Font() const override { return font; }
  void SetFontSize(float size) override;
  void SetFontFace(FontFace face) { font.face = face; }
  void SetTextColor(const glm::vec4& color) override;
  const glm::vec4& TextColor() const { return textColor; }

  bool Interactable() const override { return interactable; }
  void SetInteractable(bool value) override { interactable = value; }

  void SetCellSize(glm::vec2 size) override { cellSize = size; }
  glm::vec2 CellSize() const { return cellSize; }
  void SetIndent(float pixels) override { indent = pixels; }
  float Indent() const { return indent; }
  int OptionCount() const override { return optionCount; }
  void SetOptionCount(int count) { optionCount = count; }
  void SetPlaceholder(std::string value) override { placeholder = std::move(value); }
  const std::string& Placeholder() const { return placeholder; }

 private:
  bool HoldsText() const { return kind == Kind::Text || kind == Kind::Input; }
  void CollectTexts(std::vector<LayoutTarget*>& out, bool activeOnly);

  std::string name;
  Kind kind;
  LayoutRect layout;
  LayoutNode* parent = nullptr;
  std::vector<std::unique_ptr<LayoutNode>> children;
  bool active = true;
  std::string text;
  TextFont font;
  glm::vec4 textColor{0.0f, 0.0f, 0.0f, 1.0f};
  bool interactable = true;
  glm::vec2 cellSize{0.0f, 0.0f};
  float indent = 0.0f;
  int optionCount = 0;
  std::string placeholder;
};

}  // namespace sparescope::screen
