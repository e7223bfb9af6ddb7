#pragma once
// The retained UI tree: named widgets, each with an anchored layout (UiTypes.h) inside its
// parent's rectangle, flags, and children painted after (on top of) their parent in child
// order. Coordinates are pixels, origin bottom left, y up (see UiTypes.h).
//
// Flags: visible (false: neither painted nor hit, nor its children), alpha (0..1, multiplied
// down the tree), interactable (false: controls below ignore input and show their disabled
// look) and blocksInput (false: neither the widget nor anything below it is hit by the
// pointer, so input goes through to what lies under it). Each flag applies to everything
// below the widget: the effective value is combined over the widget and all its ancestors.
// A group is a plain Widget; ShowGroup() sets the three group flags together.
//
// Widgets are owned by their parent (shared pointers, so a handler that removes the widget it
// was called for is safe); the tree's root belongs to a Ui (Ui.h).

#include "platform/ui/UiTexture.h"
#include "platform/ui/UiTypes.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace sparescope::platform {

class Ui;
struct PaintContext;
struct FrameState;
class UiFonts;

// A list of handlers called in the order they were added.
template <class... Args>
class Event {
 public:
  using Handler = std::function<void(Args...)>;
  // Returns an id for Remove.
  int Add(Handler handler) {
    handlers.emplace(nextId, std::move(handler));
    return nextId++;
  }
  void Remove(int id) { handlers.erase(id); }
  void Clear() { handlers.clear(); }
  std::size_t Count() const { return handlers.size(); }
  // Calls a copy of the list, so a handler may add or remove handlers.
  void Invoke(Args... args) const {
    const auto copy = handlers;
    for (const auto& [id, handler] : copy) {
      if (handler) {
        handler(args...);
      }
    }
  }

 private:
  std::map<int, Handler> handlers;
  int nextId = 1;
};

enum class WidgetKind {
  Group,
  Button,
  Label,
  Image,
  ScrollView,
  GridLayout,
  InputField,
  Slider,
  Toggle,
  Dropdown,
  TreeView
};

// A pointer event as widgets receive it.
struct PointerEvent {
  Ui& ui;
  glm::vec2 position;      // UI coordinates
  int clicks = 1;          // 2 for the press of a double click, ...
  unsigned modifiers = 0;  // Modifier bits (Input.h) held
};

class Widget : public std::enable_shared_from_this<Widget> {
 public:
  explicit Widget(std::string name, WidgetKind kind = WidgetKind::Group);
  virtual ~Widget();
  Widget(const Widget&) = delete;
  Widget& operator=(const Widget&) = delete;

  const std::string& Name() const { return name; }
  void SetName(std::string value) { name = std::move(value); }
  // The stable name replays and recordings use for a control a user acts on,
  // "screen/part/control" in lower case with hyphens; empty for none.
  const std::string& AutomationName() const { return automationName; }
  void SetAutomationName(std::string value) { automationName = std::move(value); }
  WidgetKind Kind() const { return kind; }

  // Layout; changes take effect at the next layout pass (Ui::RefreshLayout, or every frame).
  const RectLayout& Layout() const { return layout; }
  void SetLayout(const RectLayout& value) { layout = value; }
  void SetAnchors(glm::vec2 anchorMin, glm::vec2 anchorMax);
  void SetPivot(glm::vec2 pivot) { layout.pivot = pivot; }
  void SetAnchoredPosition(glm::vec2 position) { layout.anchoredPosition = position; }
  // Sets sizeDelta: the size itself when the anchors coincide.
  void SetSize(glm::vec2 size) { layout.sizeDelta = size; }
  // The rectangle of the last layout pass.
  const UiRect& Rect() const { return rect; }

  bool Visible() const { return visible; }
  void SetVisible(bool value) { visible = value; }
  float Alpha() const { return alpha; }
  void SetAlpha(float value);
  bool Interactable() const { return interactable; }
  void SetInteractable(bool value) { interactable = value; }
  bool BlocksInput() const { return blocksInput; }
  void SetBlocksInput(bool value) { blocksInput = value; }
  // The group flags at once: shown = alpha 1, interactable, blocks input; hidden = alpha 0,
  // not interactable, lets input through.
  void ShowGroup(bool shown);

  // The flags combined over this widget and its ancestors.
  bool EffectiveVisible() const;
  float EffectiveAlpha() const;
  bool EffectiveInteractable() const;
  bool EffectiveBlocksInput() const;

  // A filled background behind the children (none when its alpha is 0, the default for
  // groups). A widget with a visible background catches the pointer over its rectangle.
  const Color& Background() const { return background; }
  void SetBackground(const Color& color) { background = color; }
  float CornerRadius() const { return cornerRadius; }
  void SetCornerRadius(float pixels) { cornerRadius = pixels; }
  // An outline drawn around the background (none when its alpha is 0, the default).
  const Color& Border() const { return border; }
  float BorderWidth() const { return borderWidth; }
  void SetBorder(const Color& color, float pixels = 1.0f) {
    border = color;
    borderWidth = pixels;
  }
  // Shown next to the pointer when it rests on the widget (or a widget below it that has no
  // tooltip of its own) for half a second.
  const std::string& Tooltip() const { return tooltip; }
  void SetTooltip(std::string text) { tooltip = std::move(text); }

  Widget* Parent() const { return parent; }
  std::size_t ChildCount() const { return children.size(); }
  // index < ChildCount(), else an assertion fails.
  Widget& Child(std::size_t index) const;
  // The position among the parent's children (0 when there is no parent).
  std::size_t SiblingIndex() const;
  // Moves the widget to the end of its parent's children (drawn last, hit first).
  void SetAsLastSibling();

  // Adds a child at the end.
  template <class T, class... Args>
  T& Add(std::string childName, Args&&... args) {
    auto child = std::make_shared<T>(std::move(childName), std::forward<Args>(args)...);
    T& added = *child;
    AddChild(std::move(child));
    return added;
  }
  Widget& AddChild(std::shared_ptr<Widget> child);
  // Takes a child out of the tree; the returned pointer keeps it alive (null when it is not
  // a child of this widget).
  std::shared_ptr<Widget> RemoveChild(Widget& child);
  void RemoveChildren();

  // This widget or the first descendant with that name, depth first in child order.
  Widget* Find(std::string_view name);
  // The descendant at a path of names separated by "/" below this widget ("Window/Message");
  // empty segments are skipped. Null when any segment is missing.
  Widget* FindPath(std::string_view path);
  // The names from the root down to this widget, joined by "/".
  std::string Path() const;
  // Whether the last layout pass left this widget out: it lies in a scroll view, outside the
  // view and a margin of a view's height above and below. Its children were not laid out, and
  // it is neither painted nor hit until it comes near the view again.
  bool Culled() const { return culled; }
  template <class T>
  T* As() {
    return dynamic_cast<T*>(this);
  }

  // A dialog: Return in it (in one of its fields, or with no field focused while it is the
  // last dialog shown) presses its default button, Escape its cancel button, and Tab and
  // Shift+Tab move the focus through its input fields in tree order, wrapping. The buttons are
  // pressed only when shown and interactable. A tab group has the Tab order alone.
  void SetDefaultButton(Widget* button);
  void SetCancelButton(Widget* button);
  Widget* DefaultButton() const { return defaultButton.lock().get(); }
  Widget* CancelButton() const { return cancelButton.lock().get(); }
  void SetTabGroup(bool value) { tabGroup = value; }
  bool TabGroup() const { return tabGroup; }

  // The height the widget's content wants (a grid's rows, a tree's rows), or a negative value
  // when it has no opinion. A scroll view that fits its content uses it.
  virtual float PreferredHeight() const { return -1.0f; }

 protected:
  friend class Ui;

  // Whether the widget's own rectangle catches the pointer (children aside).
  virtual bool IsHitTarget() const { return background.a > 0.0f; }
  // Whether the widget reacts to the pointer (a press starts on the nearest such widget).
  virtual bool HandlesPointer() const { return false; }
  // Children are clipped to the rectangle (painting and hits).
  virtual bool ClipsChildren() const { return false; }
  // Sets the layouts of children (grids, scroll content) before their rectangles are computed.
  virtual void ArrangeChildren() {}
  // Per-frame update with the UI's pointer state (colour fades, hover).
  virtual void Tick(const FrameState&) {}
  // Asks for the fonts the next paint needs (before the ImGui frame starts).
  virtual void PrepareFonts(UiFonts&) {}
  virtual void Paint(PaintContext& context);
  virtual void PaintAfterChildren(PaintContext&) {}
  virtual void PointerDown(const PointerEvent&) {}
  virtual void PointerDrag(const PointerEvent&) {}
  // inside: the pointer was released over the widget.
  virtual void PointerUp(const PointerEvent&, bool /*inside*/) {}
  virtual void Click(const PointerEvent&) {}
  // Wheel steps over the widget (positive: up); true when it used them, else they go to the
  // nearest scroll view.
  virtual bool Wheel(const PointerEvent&, float /*steps*/) { return false; }

  std::vector<std::shared_ptr<Widget>> children;

 private:
  std::string name;
  std::string automationName;
  WidgetKind kind;
  RectLayout layout;
  UiRect rect;
  Widget* parent = nullptr;
  bool visible = true;
  float alpha = 1.0f;
  bool interactable = true;
  bool blocksInput = true;
  Color background{0.0f, 0.0f, 0.0f, 0.0f};
  float cornerRadius = 0.0f;
  Color border{0.0f, 0.0f, 0.0f, 0.0f};
  float borderWidth = 1.0f;
  std::string tooltip;
  std::weak_ptr<Widget> defaultButton;
  std::weak_ptr<Widget> cancelButton;
  bool tabGroup = false;
  bool culled = false;  // outside its scroll view's view and margin at the last layout pass
};

using Group = Widget;

}  // namespace sparescope::platform
