#pragma once
// The root of a retained UI tree and its per-frame work:
//   HandleInput(input, dt)  lays the tree out, hit-tests the pointer, runs presses, drags,
//                           clicks, wheel scrolling and focus, and fades the buttons' tints;
//   BuildFrame()            paints the tree with Dear ImGui into draw lists and runs the text
//                           editing of the focused input field (typing, selection, clipboard).
// A UiPainter (UiPainter.h) draws the result into the current GL context; with no painter the
// tree works just the same without a window or GL (tests drive it with UiTestDriver).
//
// Pointer input is the mouse of the window layer's Input (touches arrive there as the left
// button); widgets that use several fingers (PanZoomView) read the touches themselves. A press goes
// to the topmost widget under the pointer that catches input, and then to the nearest widget at or
// above it that reacts to the pointer and is interactable; the release over that same widget is a
// click. A press that moves more than DragThreshold() inside a scroll view scrolls it instead and
// clicks nothing; let go while moving, it flings. A press on the strip along a scroll view's bar
// drags the bar.
//
// This header brings every widget kind with it, so a screen's set-up includes only this one.

#include "platform/frame/Component.h"
#include "platform/frame/Input.h"
#include "platform/ui/Button.h"
#include "platform/ui/Containers.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Image.h"
#include "platform/ui/Inputs.h"
#include "platform/ui/Label.h"
#include "platform/ui/PanZoomView.h"
#include "platform/ui/RadioGroup.h"
#include "platform/ui/Table.h"
#include "platform/ui/TreeView.h"
#include "platform/ui/UiFonts.h"
#include "platform/ui/UiPlatform.h"
#include "platform/ui/VirtualList.h"
#include "platform/ui/Widget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

struct ImGuiContext;
struct ImDrawData;

namespace sparescope::platform {

class Ui {
 public:
  explicit Ui(UiFontFiles fontFiles = UiFontFiles::Default());
  ~Ui();
  Ui(const Ui&) = delete;
  Ui& operator=(const Ui&) = delete;

  // The root group; it covers the whole view.
  Widget& Root() { return *root; }
  void SetViewSize(int width, int height);
  int ViewWidth() const { return viewWidth; }
  int ViewHeight() const { return viewHeight; }

  // First widget of that name in the tree (the root included), depth first; null if none.
  Widget* Find(std::string_view name) { return root->Find(name); }
  template <class T>
  T* Find(std::string_view name) {
    Widget* found = root->Find(name);
    return found ? found->As<T>() : nullptr;
  }
  // By path of names below the root ("Window/Message"); null if any part is missing.
  Widget* FindPath(std::string_view path) { return root->FindPath(path); }
  // The first shown widget with that automation name, depth first, else the first hidden one;
  // null if none. The open drop-down's options are not widgets and have none.
  Widget* FindAutomation(std::string_view automationName) const;
  // The nearest widget at or above widget that has an automation name (null when none).
  static Widget* NamedAncestor(Widget* widget);

  // Computes every rectangle now (also done at the start of HandleInput and BuildFrame).
  void RefreshLayout();
  // The topmost widget that catches the pointer at point (after the last layout pass), or
  // null when the point is over no UI. An open drop-down list is topmost.
  Widget* HitTest(glm::vec2 point) const;
  // The "is the pointer over the UI" test: a widget catches the point, or a small control's
  // touch target holds it (see SetDensity).
  bool IsOverUi(glm::vec2 point) const;

  void HandleInput(const Input& input, double deltaTime);
  void BuildFrame();
  // The draw lists of the last BuildFrame (for the painter); null before the first.
  ImDrawData* DrawData() const;

  // Keyboard focus: one input field at a time. Moving the focus away ends the edit of the
  // field that had it (its OnEndEdit). Null: no field. selectAll selects the field's whole
  // text, as tabbing into a field does (a click places the caret instead). The platform's
  // text input starts with the field's keyboard kind and stops when no field has the focus.
  void Focus(InputField* field, bool selectAll = true);
  InputField* FocusedField() const;
  // The control chosen last (a click selects it); shown with the selected tint.
  Widget* Selected() const;
  void SetSelected(Widget* widget);
  void ClearSelection() { SetSelected(nullptr); }
  // The widget under the pointer that reacts to it (null when none). With touch input only
  // (Input::TouchOnly) there is no pointer while no finger is down: nothing is hovered then.
  Widget* Hovered() const;
  // The widget whose tooltip is shown (under the pointer for half a second), or null.
  Widget* TooltipShown() const;
  void OpenDropdown(Dropdown& dropdown);
  void CloseDropdown();
  Dropdown* OpenedDropdown() const;

  // Where the editor's cut, copy and paste go: these handlers, else the platform's
  // clipboard, else a clipboard inside the UI.
  void SetClipboard(std::function<std::string()> get, std::function<void(const std::string&)> set);
  // The platform's text input and clipboard (null: none); it must outlive the Ui or be reset.
  void SetPlatform(UiPlatform* value) { platform = value; }
  UiPlatform* Platform() const { return platform; }
  // The width of a text at a font size in pixels as a label draws it (one line).
  float TextWidth(std::string_view text, float fontSize, bool richText = true);
  UiFonts& Fonts() { return *fonts; }

  // Pixels a press must move before it drags a scroll view.
  float DragThreshold() const { return dragThreshold; }
  // The screen's density in pixels per inch (96 at start): the drag threshold becomes
  // DRAG_MM, and a press that hits no control goes to a control drawn smaller than
  // TOUCH_TARGET_MM whose rectangle, grown to that size about its centre, holds the point
  // (the nearest such control).
  void SetDensity(float pixelsPerInch);
  static constexpr float DRAG_MM = 2.5f;
  static constexpr float TOUCH_TARGET_MM = 7.0f;
  float PixelsPerMillimetre() const { return pixelsPerMm; }
  // The control whose grown touch target holds point (see SetDensity); null when none.
  Widget* NearbyTarget(glm::vec2 point) const;
  // Pixel size of tooltip texts (16 at start).
  void SetTooltipFontSize(float pixels) { tooltipFontSize = pixels; }
  // Seconds since the Ui was made, as counted by HandleInput.
  double Time() const { return time; }

 private:
  // cull: the part of the screen, with a margin, that the scroll views around widget show;
  // a widget wholly outside it is culled.
  void LayoutTree(Widget& widget, const UiRect& parentRect, const UiRect& cull);
  Widget* HitTestIn(Widget& widget, glm::vec2 point, const UiRect& clip) const;
  Widget* PointerHandlerFor(Widget* hit) const;
  // The widget a press at point goes to through a small control's touch target: null when
  // none holds it or something covers that control.
  Widget* TouchTargetAt(glm::vec2 point) const;
  void TickTree(Widget& widget, const struct FrameState& frame);
  void PrepareFontsIn(Widget& widget);
  void PaintTree(Widget& widget, struct PaintContext& context);
  void EditFocused(const Input& input);
  TextClipboard Clipboard();
  void FeedImGui(const Input& input);
  void PaintTooltip(struct PaintContext& context);

  std::unique_ptr<UiFonts> fonts;
  ImGuiContext* context = nullptr;
  std::shared_ptr<Widget> root;
  int viewWidth = 1;
  int viewHeight = 1;
  double time = 0.0;
  double frameDelta = 1.0 / 60.0;
  float dragThreshold = 12.0f;
  float pixelsPerMm = 96.0f / 25.4f;
  glm::vec2 pointer{-1e9f, -1e9f};
  glm::vec2 pressStart{0.0f};
  glm::vec2 lastDrag{0.0f};
  bool dragging = false;
  std::weak_ptr<Widget> pressed;
  std::weak_ptr<Widget> dragScroll;
  std::weak_ptr<Widget> barDrag;      // the scroll view whose bar a press took
  float dragVelocity = 0.0f;          // of a scroll drag, pixels per second
  bool listPress = false;             // the left button went down in the open drop-down list
  bool listDragging = false;          // and has moved far enough to scroll it
  double lastDragMove = 0.0;          // when a scroll drag last moved
  std::weak_ptr<Widget> wheelScroll;  // the scroll view a trackpad's gesture scrolls
  float wheelVelocity = 0.0f;         // of that gesture, pixels per second
  double lastWheel = 0.0;             // when it last scrolled
  std::weak_ptr<Widget> hovered;
  std::weak_ptr<Widget> tooltipOwner;
  double hoverSince = 0.0;
  std::weak_ptr<Widget> selected;
  std::weak_ptr<Widget> focused;
  std::weak_ptr<Widget> dropdown;
  std::function<std::string()> clipboardGet;
  std::function<void(const std::string&)> clipboardSet;
  std::string clipboard;
  UiPlatform* platform = nullptr;
  Key repeatKey = Key::Unknown;  // the editing key held, repeated after a delay
  double repeatAt = 0.0;
  std::uint64_t inputFrame = 0;                  // HandleInput calls finished
  std::uint64_t focusFrame = ~std::uint64_t{0};  // inputFrame when the focus last moved
  float tooltipFontSize = 16.0f;
  bool frameBuilt = false;
  bool inFrame = false;
};

// Scales everything below widget (not widget itself) by factor: layouts (positions, sizes,
// insets), corner radii, text sizes and icon sizes, as when a part made for one control height
// is shown at another. A factor that is not positive and finite changes nothing.
void ScaleLayouts(Widget& widget, float factor);

// Runs a Ui in a frame loop: HandleInput in Update, BuildFrame in LateUpdate (after every
// other component changed the tree). The render callback paints it.
class UiComponent : public Component {
 public:
  explicit UiComponent(Ui& ui) : ui(ui) {}
  void Update() override;
  void LateUpdate() override;
  std::string_view Name() const override { return "UiComponent"; }

 private:
  Ui& ui;
};

}  // namespace sparescope::platform
