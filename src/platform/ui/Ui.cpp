/*
 * Runs a tree of widgets for one view: it lays them out, routes the pointer, wheel and keys to
 * them, and paints them through one ImGui window that covers the view. A frame is HandleInput
 * followed by BuildFrame, and each lays the tree out again so that it works on current rectangles.
 * Widget coordinates have y growing upwards and are flipped where ImGui or the platform needs them
 * from the top left. Hovered, pressed, focused and scrolled widgets are remembered by weak
 * pointers, so one that is destroyed between steps simply drops out. An open dropdown list comes
 * before the tree in hit testing and is painted over it.
 */
#include "platform/ui/Ui.h"

#include "platform/frame/FrameLoop.h"
#include "platform/log/Log.h"
#include "platform/ui/UiPaint.h"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sparescope::platform {

namespace {

// Pixels per second below which a released drag just stops.
constexpr float MIN_FLING_VELOCITY = 60.0f;
// A drag held still this long before the release does not fling.
constexpr double FLING_STILL_SECONDS = 0.05;
// A trackpad's scroll (fractional wheel values) that pauses this long has ended and flings.
constexpr double WHEEL_STOP_SECONDS = 0.08;

// Mouse wheels send whole notches; trackpads send many small fractional values.
bool IsTrackpadWheel(float steps) {
  // A step of 1 or -2 counts as a wheel, 0.3 as a trackpad. A trackpad can also send a whole
  // value, which HandleInput covers by its running gesture.
  return steps != std::round(steps);
}

// A widget counts as its own ancestor here; a null widget gives false.
bool IsSelfOrAncestor(const Widget* candidate, const Widget* widget) {
  for (const Widget* w = widget; w; w = w->Parent()) {
    if (w == candidate) {
      return true;
    }
  }
  return false;
}

ScrollView* NearestScrollView(Widget* widget) {
  for (Widget* w = widget; w; w = w->Parent()) {
    if (ScrollView* view = w->As<ScrollView>()) {
      return view;
    }
  }
  return nullptr;
}

// The visible, interactable input fields below widget, in tree order.
std::vector<InputField*> FieldsIn(Widget& widget) {
  std::vector<InputField*> fields;
  std::vector<Widget*> stack{&widget};
  while (!stack.empty()) {
    Widget* w = stack.back();
    stack.pop_back();
    // Skips everything below as well, so the fields of a hidden or inert page are not reached by
    // Tab.
    if (!w->Visible() || !w->Interactable()) {
      continue;
    }
    if (InputField* field = w->As<InputField>()) {
      fields.push_back(field);
    }
    // Pushed last to first, so that the first child is popped first and the fields come out in
    // tree order.
    for (std::size_t i = w->ChildCount(); i > 0; --i) {
      stack.push_back(&w->Child(i - 1));
    }
  }
  return fields;
}

bool IsDialog(const Widget& widget) {
  return widget.DefaultButton() || widget.CancelButton() || widget.TabGroup();
}

// The dialog a key goes to: the focused field's nearest dialog, else the last shown dialog in
// tree order (drawn on top).
Widget* DialogFor(Widget& root, Widget* focused) {
  // The focused field decides even when another dialog is drawn above its own.
  for (Widget* w = focused; w; w = w->Parent()) {
    if (IsDialog(*w)) {
      return w;
    }
  }
  Widget* found = nullptr;
  std::vector<Widget*> stack{&root};
  while (!stack.empty()) {
    Widget* w = stack.back();
    stack.pop_back();
    if (!w->Visible() || !w->Interactable() || w->Alpha() <= 0.0f || !w->BlocksInput()) {
      continue;
    }
    if (IsDialog(*w)) {
      // Each later match replaces the earlier one. A parent is visited before its children, so a
      // dialog nested in another wins over the outer one.
      found = w;
    }
    for (std::size_t i = w->ChildCount(); i > 0; --i) {
      stack.push_back(&w->Child(i - 1));
    }
  }
  return found;
}

// Accepts null and widgets that are not buttons, and does nothing for them. A button that is
// hidden or inert, itself or through a parent, is not pressed by a key either.
void Press(Widget* widget) {
  Button* button = widget ? widget->As<Button>() : nullptr;
  if (button && button->EffectiveVisible() && button->EffectiveInteractable()) {
    // The click handler may take the button out of the tree; this holds it until the call returns.
    const auto keep = button->shared_from_this();
    button->InvokeClick();
  }
}

// Seconds: a held key acts at the press, again after 0.4, then every 0.05.
constexpr double KEY_REPEAT_DELAY = 0.4;
constexpr double KEY_REPEAT_INTERVAL = 0.05;

}  // namespace

Ui::Ui(UiFontFiles fontFiles)
    : fonts(std::make_unique<UiFonts>(std::move(fontFiles))),
      root(std::make_shared<Widget>("Root")) {
  root->SetLayout(RectLayout::Stretch());
  // The application may have an ImGui context of its own, so the current one is put back once this
  // one is set up.
  ImGuiContext* previous = ImGui::GetCurrentContext();
  // The context uses the atlas owned by fonts and does not own it, so the atlas must outlive the
  // context.
  context = ImGui::CreateContext(&fonts->Atlas());
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  // Null file names keep ImGui from writing its settings and log files.
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  ImGuiStyle& style = ImGui::GetStyle();
  style.WindowPadding = {0, 0};
  style.WindowBorderSize = 0;
  style.FrameBorderSize = 0;
  style.WindowRounding = 0;
  ImGui::SetCurrentContext(previous ? previous : context);
}

Ui::~Ui() {
  ImGuiContext* previous = ImGui::GetCurrentContext();
  ImGui::SetCurrentContext(context);
  ImGui::DestroyContext(context);
  // A context that was current before is restored, unless it is the one just destroyed, which must
  // not stay current.
  ImGui::SetCurrentContext(previous == context ? nullptr : previous);
}

void Ui::SetViewSize(int width, int height) {
  // A minimized window may report a size of 0; one pixel keeps the view's rectangle from being
  // empty.
  viewWidth = std::max(1, width);
  viewHeight = std::max(1, height);
}

// Places a widget from its parent's rectangle, then its children from its own. Below a culled
// widget nothing is updated, so rectangles and culled flags there are stale; hit testing and
// painting must stop at the culled widget, as they do.
void Ui::LayoutTree(Widget& widget, const UiRect& parentRect, const UiRect& cull) {
  widget.rect = ComputeRect(widget.layout, parentRect);
  const UiRect& r = widget.rect;
  widget.culled = r.x > cull.Right() || r.Right() < cull.x || r.y > cull.Top() || r.Top() < cull.y;
  if (widget.culled) {
    return;
  }
  UiRect inner = cull;
  if (auto* view = widget.As<ScrollView>()) {
    view->pixelsPerMm = pixelsPerMm;
    // Keeps one view height of content above and below laid out. A view at y 100 with height 200
    // covers 100 to 300, and its children are placed when they touch -100 to 500.
    const UiRect shown{r.x, r.y - r.height, r.width, 3.0f * r.height};
    inner = cull.Intersect(shown);
  }
  // Runs when the widget's own rectangle is known and before the children's are computed, so that
  // what it changes in their layouts counts in this pass.
  widget.ArrangeChildren();
  for (const auto& child : widget.children) {
    LayoutTree(*child, widget.rect, inner);
  }
}

void Ui::RefreshLayout() {
  const UiRect view{0.0f, 0.0f, static_cast<float>(viewWidth), static_cast<float>(viewHeight)};
  const UiRect everything{-1e9f, -1e9f, 2e9f, 2e9f};
  LayoutTree(*root, view, everything);
  // A scroll view that fits its content knows the content's height only after its children
  // were laid out once; a second pass places everything with the final heights.
  LayoutTree(*root, view, everything);
  // The list is placed after the passes, when the box it belongs to has its final rectangle.
  if (Dropdown* open = OpenedDropdown()) {
    open->PlaceList(view.height, pixelsPerMm);
  }
}

// Returns the topmost hit target at point. Inert widgets are still hit, so they cover what lies
// behind them; PointerHandlerFor then decides that they do not react.
Widget* Ui::HitTestIn(Widget& widget, glm::vec2 point, const UiRect& clip) const {
  if (!widget.visible || !widget.blocksInput || widget.culled) {
    return nullptr;
  }
  const UiRect inner = widget.ClipsChildren() ? clip.Intersect(widget.rect) : clip;
  // Later children are painted over earlier ones, so they are asked first, and children are asked
  // before their parent.
  for (auto it = widget.children.rbegin(); it != widget.children.rend(); ++it) {
    if (Widget* hit = HitTestIn(**it, point, inner)) {
      return hit;
    }
  }
  // The widget is tested against the clip it was given; its own clipping applies to its children.
  if (widget.IsHitTarget() && widget.rect.Contains(point) && clip.Contains(point)) {
    return &widget;
  }
  return nullptr;
}

Widget* Ui::HitTest(glm::vec2 point) const {
  if (Dropdown* open = OpenedDropdown()) {
    // The list lies outside the tree, so a point in it counts as the dropdown itself, whatever
    // widget is underneath.
    if (open->EffectiveVisible() && open->ListRect().Contains(point)) {
      return open;
    }
  }
  const UiRect everything{-1e9f, -1e9f, 2e9f, 2e9f};
  return HitTestIn(*root, point, everything);
}

void Ui::SetDensity(float pixelsPerInch) {
  // An unusable density leaves the last one in force.
  if (!std::isfinite(pixelsPerInch) || pixelsPerInch <= 0.0f) {
    return;
  }
  // An inch is 25.4 mm, so 254 pixels per inch give 10 pixels per mm. The drag threshold follows
  // the density but does not go below 4 pixels.
  pixelsPerMm = pixelsPerInch / 25.4f;
  dragThreshold = std::max(4.0f, DRAG_MM * pixelsPerMm);
}

// Finds the small control whose touch area, grown about its centre to the minimum side, holds
// point. Where several areas overlap, the one with the nearest centre wins. What may cover the
// control is not looked at here; TouchTargetAt does that.
Widget* Ui::NearbyTarget(glm::vec2 point) const {
  const float side = TOUCH_TARGET_MM * pixelsPerMm;
  Widget* best = nullptr;
  float bestDistance = 0.0f;
  struct Entry {
    Widget* widget;
    UiRect clip;
  };
  std::vector<Entry> stack{{root.get(), {-1e9f, -1e9f, 2e9f, 2e9f}}};
  while (!stack.empty()) {
    const Entry entry = stack.back();
    stack.pop_back();
    Widget& w = *entry.widget;
    if (!w.visible || !w.blocksInput || !w.interactable || w.alpha <= 0.0f || w.culled) {
      continue;
    }
    const UiRect& r = w.rect;
    // One short side is enough to qualify. The clip is tested with the point itself, so a control
    // scrolled out of its view cannot be reached from outside the view.
    if (w.HandlesPointer() && (r.width < side || r.height < side) && entry.clip.Contains(point)) {
      // With a side of 50, a control of 30 by 20 grows by 10 left and right and by 15 above and
      // below. A direction that is already long enough grows by 0.
      const float growX = std::max(0.0f, 0.5f * (side - r.width));
      const float growY = std::max(0.0f, 0.5f * (side - r.height));
      const UiRect grown{r.x - growX, r.y - growY, r.width + 2 * growX, r.height + 2 * growY};
      if (grown.Contains(point)) {
        const glm::vec2 c = r.Center();
        const float distance = std::hypot(point.x - c.x, point.y - c.y);
        if (!best || distance < bestDistance) {
          best = &w;
          bestDistance = distance;
        }
      }
    }
    const UiRect inner = w.ClipsChildren() ? entry.clip.Intersect(r) : entry.clip;
    for (const auto& child : w.children) {
      stack.push_back({child.get(), inner});
    }
  }
  return best;
}

// The nearby control counts only if a hit at its centre lands on it or on something inside it. A
// control covered there, by a panel for example, gives null.
Widget* Ui::TouchTargetAt(glm::vec2 point) const {
  Widget* nearby = NearbyTarget(point);
  Widget* atCentre = nearby ? HitTest(nearby->Rect().Center()) : nullptr;
  return nearby && atCentre && IsSelfOrAncestor(nearby, atCentre) ? atCentre : nullptr;
}

bool Ui::IsOverUi(glm::vec2 point) const {
  // While a list is open the grown touch areas do not count, matching HandleInput, which does not
  // use them then either.
  return HitTest(point) != nullptr || (!OpenedDropdown() && TouchTargetAt(point) != nullptr);
}

Widget* Ui::FindAutomation(std::string_view automationName) const {
  if (automationName.empty()) {
    return nullptr;
  }
  // Iterative: trees may be deep. A shown widget wins over hidden ones of the same name (a
  // control repeated on pages of which one is shown).
  Widget* hidden = nullptr;
  std::vector<Widget*> stack{root.get()};
  while (!stack.empty()) {
    Widget* widget = stack.back();
    stack.pop_back();
    if (widget->AutomationName() == automationName) {
      if (widget->EffectiveVisible()) {
        return widget;
      }
      // Keeps the first hidden match and goes on searching, since a shown one may still follow.
      hidden = hidden ? hidden : widget;
    }
    for (auto it = widget->children.rbegin(); it != widget->children.rend(); ++it) {
      stack.push_back(it->get());
    }
  }
  return hidden;
}

Widget* Ui::NamedAncestor(Widget* widget) {
  for (Widget* w = widget; w; w = w->Parent()) {
    if (!w->AutomationName().empty()) {
      return w;
    }
  }
  return nullptr;
}

// The nearest widget that handles the pointer decides. If it is inert the answer is null and the
// search does not go on to its parents, so a press on a disabled button does not act on the row or
// panel that holds it.
Widget* Ui::PointerHandlerFor(Widget* hit) const {
  for (Widget* w = hit; w; w = w->Parent()) {
    if (w->HandlesPointer()) {
      return w->EffectiveInteractable() ? w : nullptr;
    }
  }
  return nullptr;
}

// Moves the focus to field, or ends it for null. The old field is fully released and its end-edit
// handlers have run before the new one is set up, so the handlers see no focused field and may
// call Focus themselves.
void Ui::Focus(InputField* field, bool selectAll) {
  InputField* old = FocusedField();
  // Focusing the field that has the focus already does not end its edit.
  if (old == field) {
    if (field && selectAll) {
      field->editor.SelectAll();
    }
    return;
  }
  focused.reset();
  // A key still held down must not go on repeating in the next field.
  repeatKey = Key::Unknown;
  // Lets EditFocused recognise the frame of the move and ignore its keys.
  focusFrame = inputFrame;
  if (old) {
    old->focused = false;
    // An unfinished composition is dropped; it is not part of the text passed to the handlers.
    old->editor.SetComposition({}, 0);
    const auto keep = old->shared_from_this();
    old->onEndEdit.Invoke(old->Text());
  }
  if (field && FocusedField()) {
    return;  // an end-edit handler moved the focus itself
  }
  if (field) {
    focused = field->weak_from_this();
    field->focused = true;
    field->caretSince = time;
    if (selectAll) {
      field->editor.SelectAll();
    } else {
      field->editor.SetCaret(field->Text().size(), false);
    }
    // Going from one field to another starts text input anew without stopping it in between. The
    // rectangle is flipped to count from the top of the view.
    if (platform) {
      const UiRect& r = field->Rect();
      platform->StartTextInput(field->Keyboard(),
                               {r.x, static_cast<float>(viewHeight) - r.Top(), r.width, r.height});
    }
  } else if (platform && old) {
    platform->StopTextInput();
  }
}

InputField* Ui::FocusedField() const {
  const auto widget = focused.lock();
  return widget ? widget->As<InputField>() : nullptr;
}

Widget* Ui::Selected() const {
  return selected.lock().get();
}

// Keeps no ownership: once the widget is destroyed, Selected returns null.
void Ui::SetSelected(Widget* widget) {
  selected = widget ? widget->weak_from_this() : std::weak_ptr<Widget>();
}

Widget* Ui::Hovered() const {
  return hovered.lock().get();
}

Widget* Ui::TooltipShown() const {
  const auto owner = tooltipOwner.lock();
  // Half a second after the pointer came to the owner, and not while a control is pressed. An
  // owner hidden in the meantime shows nothing.
  if (!owner || time - hoverSince < 0.5 || !pressed.expired() || !owner->EffectiveVisible()) {
    return nullptr;
  }
  return owner.get();
}

void Ui::OpenDropdown(Dropdown& box) {
  // Only one list can be open, so the previous one is closed first.
  CloseDropdown();
  box.open = true;
  box.listScroll = 0.0f;
  dropdown = box.weak_from_this();
  // The list needs its place and size before it can be scrolled to the chosen option.
  RefreshLayout();
  if (box.value >= 0) {
    box.ScrollToOption(static_cast<std::size_t>(box.value));
  }
}

void Ui::CloseDropdown() {
  if (const auto box = dropdown.lock()) {
    box->As<Dropdown>()->open = false;
  }
  dropdown.reset();
}

Dropdown* Ui::OpenedDropdown() const {
  const auto box = dropdown.lock();
  return box ? box->As<Dropdown>() : nullptr;
}

void Ui::SetClipboard(std::function<std::string()> get,
                      std::function<void(const std::string&)> set) {
  clipboardGet = std::move(get);
  clipboardSet = std::move(set);
}

// Functions given to SetClipboard come first, then the platform's clipboard, then a string kept in
// this object. The returned functions hold a pointer to this Ui, so they must not be used after it
// is gone.
TextClipboard Ui::Clipboard() {
  TextClipboard access;
  access.get = [this] {
    if (clipboardGet) {
      return clipboardGet();
    }
    return platform ? platform->ClipboardText() : clipboard;
  };
  access.set = [this](const std::string& text) {
    if (clipboardSet) {
      clipboardSet(text);
    } else if (platform) {
      platform->SetClipboardText(text);
    } else {
      clipboard = text;
    }
  };
  return access;
}

// Gives the frame's keys, typed text and composition to the focused field, after Tab, Return and
// Escape have had their chance to move the focus or press a dialog's button. Runs without a
// focused field as well, because dialogs take those three keys anyway.
void Ui::EditFocused(const Input& input) {
  InputField* field = FocusedField();
  if (field) {
    // A field taken out of the tree, hidden or made inert loses the focus (and the keyboard
    // closes) instead of taking what is typed.
    const Widget* top = field;
    // A removed field can still be alive when someone else holds it, so its topmost parent is
    // compared with the root.
    while (top->Parent()) {
      top = top->Parent();
    }
    if (top != root.get() || !field->EffectiveVisible() || !field->EffectiveInteractable() ||
        field->EffectiveAlpha() <= 0.0f) {
      Focus(nullptr);
      field = nullptr;
    }
  }
  // The keys of the frame in which the focus moved belong to what moved it (a focus cycler
  // that moves on Tab or Return, a click).
  const bool keys = focusFrame != inputFrame;
  const bool enter = keys && (input.KeyPressed(Key::Return) || input.KeyPressed(Key::KeypadEnter));
  const bool escape = keys && input.KeyPressed(Key::Escape);
  const bool tab = keys && input.KeyPressed(Key::Tab);
  if (enter || escape || tab) {
    Widget* dialog = DialogFor(*root, field);
    if (tab && dialog && field) {
      const std::vector<InputField*> fields = FieldsIn(*dialog);
      const auto at = std::find(fields.begin(), fields.end(), field);
      // The only field of a dialog keeps the focus on Tab, and its edit does not end.
      if (at != fields.end() && fields.size() > 1) {
        const auto index = static_cast<std::size_t>(at - fields.begin());
        const std::size_t count = fields.size();
        // Wraps around: with 3 fields, Tab on index 2 goes to 0 and Shift+Tab on 0 goes to (0 + 3
        // - 1) % 3 = 2. Adding count first keeps the unsigned index from going below zero.
        Focus(fields[input.ShiftHeld() ? (index + count - 1) % count : (index + 1) % count]);
      }
      return;
    }
    if (tab && dialog && !field) {
      const std::vector<InputField*> fields = FieldsIn(*dialog);
      if (!fields.empty()) {
        Focus(input.ShiftHeld() ? fields.back() : fields.front());
      }
      return;
    }
    if (enter || escape) {
      // Ending the edit runs handlers that may remove the dialog, which is still needed for its
      // button below.
      const auto keep = dialog ? dialog->shared_from_this() : nullptr;
      // The edit ends before the button is pressed, so the end-edit handlers have run when the
      // click handler does.
      if (field) {
        Focus(nullptr);
      }
      if (dialog) {
        Press(enter ? dialog->DefaultButton() : dialog->CancelButton());
      }
      return;
    }
  }
  if (!field) {
    return;
  }
  // Value handlers at the end may remove the field; it has to last until they return.
  const auto keep = field->shared_from_this();
  TextEditor& editor = field->editor;
  bool changed = false;
  bool acted = false;
  const unsigned modifiers = input.Modifiers();
  const TextClipboard access = Clipboard();
  static constexpr Key EDIT_KEYS[] = {Key::Left,   Key::Right,  Key::Home, Key::End, Key::Backspace,
                                      Key::Delete, Key::Insert, Key::A,    Key::C,   Key::X,
                                      Key::V,      Key::Y,      Key::Z};
  for (const Key key : EDIT_KEYS) {
    if (!keys || !input.KeyPressed(key)) {
      continue;
    }
    bool handled = false;
    // The call stands before the "or", so it runs even when an earlier key already changed the
    // text.
    changed = editor.HandleKey(key, modifiers, access, &handled) || changed;
    acted = acted || handled;
    if (handled) {
      repeatKey = key;
      repeatAt = time + KEY_REPEAT_DELAY;
    }
  }
  // A held key repeats (moving and deleting keys; shortcuts act once per press).
  const bool repeats = repeatKey == Key::Left || repeatKey == Key::Right ||
                       repeatKey == Key::Backspace || repeatKey == Key::Delete;
  // The frame of the press is left out, because the key has acted above.
  if (repeats && input.KeyHeld(repeatKey) && !input.KeyPressed(repeatKey)) {
    // A slow frame catches up: 0.1 seconds past the due time gives three repeats, at 0, 0.05 and
    // 0.1.
    while (time >= repeatAt) {
      changed = editor.HandleKey(repeatKey, modifiers, access) || changed;
      acted = true;
      repeatAt += KEY_REPEAT_INTERVAL;
    }
  } else if (!input.KeyHeld(repeatKey)) {
    repeatKey = Key::Unknown;
  }
  // Typed text (shortcuts bring none; AltGr, which some systems report as Ctrl+Alt, does).
  if (!input.Text().empty()) {
    changed = editor.Insert(input.Text()) || changed;
    acted = true;
  }
  // Compared first, so that an unchanged composition does not count as activity in every frame.
  if (input.Composition() != editor.Composition() ||
      input.CompositionCursor() != editor.CompositionCursor()) {
    editor.SetComposition(input.Composition(), input.CompositionCursor());
    acted = true;
  }
  // Moving the caret counts as well as changing the text.
  if (acted) {
    field->caretSince = time;
  }
  // One event for the whole frame, however many keys and characters changed the text.
  if (changed) {
    field->onValueChanged.Invoke(field->Text());
  }
}

float Ui::TextWidth(std::string_view text, float fontSize, bool richText) {
  const Color color;
  const auto runs = richText ? ParseRichText(text, color) : PlainText(text, color);
  // This layout is made for its effect on the fonts, which may then need a rebuild; the second one
  // measures. During a frame the atlas must stay as it is, so the rebuild is left out and the
  // width comes from what is loaded.
  fonts->Layout(runs, fontSize, 0.0f, false);
  if (fonts->NeedsRebuild() && !inFrame) {
    fonts->Rebuild();
  }
  return fonts->Layout(runs, fontSize, 0.0f, false).Width();
}

void Ui::TickTree(Widget& widget, const FrameState& frame) {
  widget.Tick(frame);
  // A tick may add or remove widgets. The copy keeps the loop valid and the children alive; a
  // child added by a sibling's tick gets its first tick in the next frame.
  const auto children = widget.children;
  for (const auto& child : children) {
    TickTree(*child, frame);
  }
}

// Handles one frame of input in a fixed order: what is under the pointer, the open list or a new
// press, dragging, the release, the wheel, the tooltip, the keyboard, and last the widgets' ticks.
// A press and a release in the same frame both pass through, which still makes a click.
void Ui::HandleInput(const Input& input, double deltaTime) {
  ImGui::SetCurrentContext(context);
  // A negative or non-finite step counts as 0, so the clock that repeats, flings and tooltips are
  // measured by never runs backwards.
  deltaTime = std::isfinite(deltaTime) ? std::max(0.0, deltaTime) : 0.0;
  time += deltaTime;
  frameDelta = deltaTime;
  // The hit tests below need rectangles that match the present view size and tree.
  RefreshLayout();

  pointer = input.MousePosition();
  Widget* hit = HitTest(pointer);
  Widget* handler = PointerHandlerFor(hit);
  if (!handler && !(hit && hit->HandlesPointer()) && !OpenedDropdown()) {
    // Beside a small control, on nothing else that reacts: the control takes it.
    if (Widget* target = TouchTargetAt(pointer)) {
      hit = target;
      handler = PointerHandlerFor(target);
    }
  }
  hovered = handler ? handler->weak_from_this() : std::weak_ptr<Widget>();
  // Between touches a touch screen has no pointer: the last finger's place is not hovered and
  // shows no tooltip.
  const bool noPointer = input.TouchOnly() && input.TouchCount() == 0;
  if (noPointer) {
    hovered.reset();
  }
  const PointerEvent event{*this, pointer, std::max(1, input.MouseClickCount(MouseButton::Left)),
                           input.Modifiers()};

  Dropdown* openList = OpenedDropdown();
  if (openList && listPress) {
    // A press in the open list: a drag scrolls it, a release that did not drag chooses.
    const auto keep = openList->shared_from_this();
    if (input.MouseButtonHeld(MouseButton::Left)) {
      if (!listDragging &&
          std::hypot(pointer.x - pressStart.x, pointer.y - pressStart.y) > dragThreshold) {
        // Once a press has become a drag it stays one, so coming back to the starting point does
        // not choose an option.
        listDragging = true;
      }
      if (listDragging) {
        openList->ScrollList(pointer.y - lastDrag.y);
      }
      lastDrag = pointer;
    } else {
      const int index = listDragging ? -1 : openList->OptionAt(pointer);
      listPress = false;
      // A plain release closes the list even when it is on no option; the release of a drag leaves
      // the list open.
      if (index >= 0 || !listDragging) {
        // Closed before the value is set, so a handler of the change finds no open list and may
        // open another.
        CloseDropdown();
        if (index >= 0) {
          openList->SetValue(index);
        }
      }
      listDragging = false;
    }
    // The press belongs to the list, so the steps below must not find a widget under it.
    hit = nullptr;
    handler = nullptr;
  } else if (input.MouseButtonPressed(MouseButton::Left)) {
    if (Dropdown* open = OpenedDropdown()) {
      // A press with the list open only chooses an option (at its release) or closes the
      // list.
      const auto keep = open->shared_from_this();
      if (open->ListRect().Contains(pointer)) {
        listPress = true;
        listDragging = false;
        pressStart = pointer;
        lastDrag = pointer;
        if (input.MouseButtonReleased(MouseButton::Left)) {
          // Pressed and released between two frames: a click.
          listPress = false;
          CloseDropdown();
          open->SetValue(open->OptionAt(pointer));
        }
      } else {
        CloseDropdown();
      }
      // Nothing in the tree is pressed or scrolled by a press that dealt with the list.
      pressed.reset();
      dragScroll.reset();
      hit = nullptr;
      handler = nullptr;
    } else {
      pressStart = pointer;
      lastDrag = pointer;
      dragging = false;
      dragVelocity = 0.0f;
      wheelScroll.reset();  // a press ends a trackpad's gesture without a fling
      ScrollView* view = NearestScrollView(hit);
      // A press on a view that is still rolling stops it, even if the pointer then does not move.
      if (view) {
        view->StopFling();
      }
      if (view && view->EffectiveInteractable() &&
          view->TakesBarPress(pointer, handler != nullptr)) {
        // The scroll bar takes the press, whatever row lies under it.
        barDrag = view->weak_from_this();
        view->BeginBarDrag(pointer.y);
        // Without a handler and a view no widget is pressed and no content drag starts; only
        // barDrag follows the pointer.
        handler = nullptr;
        view = nullptr;
      }
      // Both are remembered: the control may get a click, or the view may take the press over once
      // the pointer has moved far enough.
      pressed = handler ? handler->weak_from_this() : std::weak_ptr<Widget>();
      dragScroll = view ? view->weak_from_this() : std::weak_ptr<Widget>();
      InputField* field = FocusedField();
      // A press on another field moves the focus there (text input stays on); anywhere
      // else it ends the edit.
      if (field && handler != field && !(handler && handler->As<InputField>())) {
        Focus(nullptr);
      }
      if (handler) {
        const auto keep = handler->shared_from_this();
        handler->PointerDown(event);
      }
    }
  }

  if (input.MouseButtonHeld(MouseButton::Left)) {
    const auto target = pressed.lock();
    const auto view = dragScroll.lock();
    const float moved = std::hypot(pointer.x - pressStart.x, pointer.y - pressStart.y);
    // The press turns into scrolling once it passes the threshold. The pressed control is let go
    // with inside false and forgotten, so it gets no click at the release. A slider keeps its
    // press, since dragging is how it is used.
    if (!dragging && view && moved > dragThreshold &&
        !(target && target->Kind() == WidgetKind::Slider)) {
      dragging = true;
      if (target) {
        target->PointerUp(event, false);
      }
      pressed.reset();
    }
    if (const auto bar = barDrag.lock()) {
      bar->As<ScrollView>()->DragBar(pointer.y);
    } else if (dragging && view) {
      view->As<ScrollView>()->ScrollBy(pointer.y - lastDrag.y);
      if (deltaTime > 0.0) {
        // Smoothed over a few frames; a pointer held still lets it fall towards zero.
        const float velocity = static_cast<float>((pointer.y - lastDrag.y) / deltaTime);
        // At a steady 600 pixels per second from rest this gives 300, 450, then 525, so one uneven
        // frame does not decide the fling.
        dragVelocity = 0.5f * dragVelocity + 0.5f * velocity;
      }
      if (pointer != lastDrag) {
        lastDragMove = time;
      }
    } else if (target && pointer != lastDrag) {
      target->PointerDrag(event);
    }
    lastDrag = pointer;
  }

  if (input.MouseButtonReleased(MouseButton::Left)) {
    if (const auto target = pressed.lock()) {
      // The release must be on the pressed widget or inside it; sliding off before letting go
      // cancels the click.
      const bool inside = hit && IsSelfOrAncestor(target.get(), hit);
      target->PointerUp(event, inside);
      // Checked after PointerUp, whose handlers may have hidden or disabled the widget.
      if (inside && target->EffectiveInteractable() && target->EffectiveVisible()) {
        target->Click(event);
      }
    }
    // Both the time since the last movement and the speed count: a drag that was stopped before
    // the release stays where it is.
    if (const auto view = dragScroll.lock(); view && dragging &&
                                             time - lastDragMove < FLING_STILL_SECONDS &&
                                             std::abs(dragVelocity) > MIN_FLING_VELOCITY) {
      view->As<ScrollView>()->Fling(dragVelocity);
    }
    // Cleared at each release, whatever it did, so nothing is carried into the next press.
    pressed.reset();
    dragScroll.reset();
    barDrag.reset();
    dragging = false;
  }

  if (Dropdown* open = OpenedDropdown();
      open && input.MouseWheel().y != 0.0f && open->ListRect().Contains(pointer)) {
    // One notch moves the list by one item.
    open->ScrollList(-input.MouseWheel().y * open->ItemHeight());
  } else if (input.MouseWheel().y != 0.0f) {
    // Tested anew, because the list handling above may have cleared hit.
    Widget* over = HitTest(pointer);
    bool used = false;
    // Controls between the pointer and the nearest scroll view are offered the wheel first,
    // innermost first. The first to use it keeps the view from scrolling.
    for (Widget* w = over; w && !used && !w->As<ScrollView>(); w = w->Parent()) {
      used = w->EffectiveInteractable() && w->Wheel(event, input.MouseWheel().y);
    }
    ScrollView* view = used ? nullptr : NearestScrollView(over);
    if (view) {
      view->StopFling();
      const float pixels = -input.MouseWheel().y * view->ScrollSensitivity();
      view->ScrollBy(pixels);
      // A trackpad's gesture goes on in the same view with values of any kind; it flings on
      // when it stops, at the speed it had. A mouse wheel's notch does not fling.
      const bool gesture =
          wheelScroll.lock().get() == view && time - lastWheel < WHEEL_STOP_SECONDS;
      if (IsTrackpadWheel(input.MouseWheel().y) || gesture) {
        // The time check avoids a division by zero. A scroll of 6 pixels after 0.02 seconds is 300
        // pixels per second, which adds 150 to half the old speed.
        if (gesture && time > lastWheel) {
          const auto velocity = static_cast<float>(pixels / (time - lastWheel));
          wheelVelocity = 0.5f * wheelVelocity + 0.5f * velocity;
        } else if (!gesture) {
          wheelVelocity = 0.0f;  // a single value has no speed yet
        }
        wheelScroll = view->weak_from_this();
        lastWheel = time;
      } else {
        // A whole notch outside a gesture scrolls once and leaves nothing that could fling later.
        wheelScroll.reset();
      }
    } else {
      wheelScroll.reset();
    }
  } else if (const auto view = wheelScroll.lock(); view && time - lastWheel >= WHEEL_STOP_SECONDS) {
    // Reached in a frame without wheel movement once the pause is long enough. The view is
    // forgotten afterwards, so a gesture flings at most once.
    if (std::abs(wheelVelocity) > MIN_FLING_VELOCITY) {
      view->As<ScrollView>()->Fling(wheelVelocity);
    }
    wheelScroll.reset();
  }

  // The tooltip belongs to the nearest widget under the pointer that has one.
  Widget* owner = nullptr;
  for (Widget* w = noPointer ? nullptr : HitTest(pointer); w; w = w->Parent()) {
    if (!w->Tooltip().empty()) {
      owner = w;
      break;
    }
  }
  // The delay starts again only when the owner changes; moving about within the same owner keeps
  // it running.
  if (owner != tooltipOwner.lock().get()) {
    tooltipOwner = owner ? owner->weak_from_this() : std::weak_ptr<Widget>();
    hoverSince = time;
  }

  // Comes after the pointer, so a press that moved the focus has done so before the keys are
  // looked at.
  EditFocused(input);
  ++inputFrame;

  FrameState frame;
  frame.deltaTime = deltaTime;
  frame.input = &input;
  frame.hovered = Hovered();
  // The pressed widget is reported only while the button is down.
  frame.pressed = input.MouseButtonHeld(MouseButton::Left) ? pressed.lock().get() : nullptr;
  frame.selected = Selected();
  TickTree(*root, frame);

  FeedImGui(input);
}

void Ui::FeedImGui(const Input& input) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {static_cast<float>(viewWidth), static_cast<float>(viewHeight)};
  // ImGui counts y from the top: a pointer at 100 in a view 600 high becomes 500.
  const glm::vec2 mouse = UiToTopLeft(pointer, static_cast<float>(viewHeight));
  io.MousePos = {mouse.x, mouse.y};
  const MouseButton buttons[] = {MouseButton::Left, MouseButton::Right, MouseButton::Middle};
  for (int i = 0; i < 3; ++i) {
    // A press and release between two frames still reaches ImGui as one frame held.
    io.MouseDown[i] = input.MouseButtonHeld(buttons[i]) || input.MouseButtonPressed(buttons[i]);
  }
  io.MouseWheel = input.MouseWheel().y;
}

// Hidden branches are skipped but culled widgets are not, so the fonts of rows about to scroll
// into view are requested beforehand.
void Ui::PrepareFontsIn(Widget& widget) {
  if (!widget.visible) {
    return;
  }
  widget.PrepareFonts(*fonts);
  for (const auto& child : widget.children) {
    PrepareFontsIn(*child);
  }
}

void Ui::PaintTree(Widget& widget, PaintContext& paint) {
  if (!widget.visible || widget.culled) {
    return;
  }
  const float savedAlpha = paint.alpha;
  const bool savedInteractable = paint.interactable;
  // Opacity multiplies down the tree: 0.5 inside 0.5 paints at 0.25. The saved values are put back
  // at the end, so siblings are not affected.
  paint.alpha *= widget.alpha;
  paint.interactable = paint.interactable && widget.interactable;
  if (paint.alpha > 0.0f) {
    widget.Paint(paint);
    const bool clip = widget.ClipsChildren();
    if (clip) {
      // The last argument intersects with the clip already in force, so a nested view cannot paint
      // outside the one around it.
      ImGui::PushClipRect(paint.TopLeft(widget.rect), paint.BottomRight(widget.rect), true);
    }
    const auto children = widget.children;
    for (const auto& child : children) {
      PaintTree(*child, paint);
    }
    if (clip) {
      ImGui::PopClipRect();
    }
    // Painted over the children and outside the widget's own clip.
    widget.PaintAfterChildren(paint);
  }
  paint.alpha = savedAlpha;
  paint.interactable = savedInteractable;
}

void Ui::PaintTooltip(PaintContext& paint) {
  Widget* owner = TooltipShown();
  if (!owner) {
    return;
  }
  const TextBlock block =
      fonts->Layout(PlainText(owner->Tooltip(), Color(1, 1, 1, 1)), tooltipFontSize, 0, false);
  const float pad = std::round(0.5f * tooltipFontSize);
  const float width = block.Width() + 2 * pad;
  const float height = block.Height() + pad;
  // Beside the pointer, clear of a finger or the cursor's arrow.
  const float mm = pixelsPerMm;
  // Kept within the view's width. For a tooltip wider than the view the inner maximum makes the
  // upper bound 0, so the box starts at the left edge.
  float x = std::clamp(pointer.x + 3.0f * mm, 0.0f, std::max(0.0f, viewWidth - width));
  // Placed below the pointer first, since y grows upwards; if that would leave the bottom of the
  // view, it goes above.
  float y = pointer.y - 5.0f * mm - height;
  if (y < 0.0f) {
    y = pointer.y + 5.0f * mm;
  }
  const UiRect box{x, y, width, height};
  paint.alpha = 1.0f;
  paint.FillRect(box, Color(0.13f, 0.15f, 0.19f, 0.94f), std::max(3.0f, 1.2f * mm));
  paint.DrawBlock(block, {box.x + pad, box.y, block.Width(), box.height}, HorizontalAlign::Left,
                  VerticalAlign::Middle);
}

// Paints the current state. Fonts come first, because ImGui's atlas must not change between
// NewFrame and Render; then the tree, the open list and the tooltip are drawn in that order, each
// over the one before.
void Ui::BuildFrame() {
  ImGui::SetCurrentContext(context);
  RefreshLayout();
  PrepareFontsIn(*root);
  // PrepareFontsIn skips a box on a hidden branch, so the list's font is requested here on its
  // own.
  if (Dropdown* open = OpenedDropdown()) {
    fonts->Request(FontStyle::Regular, open->style.fontSize);
  }
  fonts->Request(FontStyle::Regular, tooltipFontSize);
  if (fonts->NeedsRebuild()) {
    fonts->Rebuild();
  }
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {static_cast<float>(viewWidth), static_cast<float>(viewHeight)};
  // ImGui expects a time step above zero, while frameDelta may be 0.
  io.DeltaTime = static_cast<float>(std::max(frameDelta, 1e-4));
  // Until this is cleared, TextWidth measures without rebuilding the atlas.
  inFrame = true;
  ImGui::NewFrame();
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize(io.DisplaySize);
  ImGui::Begin("##ui", nullptr,
               ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoBackground |
                   ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                   ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse |
                   ImGuiWindowFlags_NoNav);
  PaintContext paint{*this, *fonts, ImGui::GetWindowDrawList(), static_cast<float>(viewHeight)};
  PaintTree(*root, paint);
  if (Dropdown* open = OpenedDropdown(); open && open->EffectiveVisible()) {
    paint.alpha = open->EffectiveAlpha();
    open->PaintList(paint, pointer);
  }
  PaintTooltip(paint);
  ImGui::End();
  ImGui::Render();
  inFrame = false;
  frameBuilt = true;
}

ImDrawData* Ui::DrawData() const {
  // Null until the first BuildFrame. Afterwards the data belongs to ImGui and is valid until its
  // next frame begins.
  if (!frameBuilt) {
    return nullptr;
  }
  ImGui::SetCurrentContext(context);
  return ImGui::GetDrawData();
}

// Scales everything below widget but not widget itself. The factor applies to the present values,
// so calling it twice with 2 gives 4. A factor that is not finite or not positive changes nothing.
void ScaleLayouts(Widget& widget, float factor) {
  if (!std::isfinite(factor) || factor <= 0.0f || factor == 1.0f) {
    return;
  }
  const auto scaledSize = [factor](float size) {
    // Whole font sizes, not below the fonts' minimum: 15 by 1.5 is 22.5 and becomes 23.
    return std::max(static_cast<float>(UiFonts::MIN_SIZE), std::round(size * factor));
  };
  std::vector<Widget*> stack;
  for (std::size_t i = 0; i < widget.ChildCount(); ++i) {
    stack.push_back(&widget.Child(i));
  }
  while (!stack.empty()) {
    Widget* w = stack.back();
    stack.pop_back();
    RectLayout layout = w->Layout();
    // Only the offset and the size in pixels are scaled; the rest of the layout is written back as
    // it was.
    layout.anchoredPosition *= factor;
    layout.sizeDelta *= factor;
    w->SetLayout(layout);
    w->SetCornerRadius(w->CornerRadius() * factor);
    if (Label* label = w->As<Label>()) {
      label->SetFontSize(scaledSize(label->FontSize()));
    } else if (InputField* field = w->As<InputField>()) {
      field->SetFontSize(scaledSize(field->Style().fontSize));
    } else if (Image* image = w->As<Image>(); image && image->IconSize() > 0.0f) {
      image->SetIcon(image->Icon(), image->IconSize() * factor);
    }
    for (std::size_t i = 0; i < w->ChildCount(); ++i) {
      stack.push_back(&w->Child(i));
    }
  }
}

void UiComponent::Update() {
  // Set before HandleInput, which lays the tree out for this size. The unscaled time keeps
  // repeats, flings and tooltips at their normal pace when the loop's own time is slowed or
  // stopped.
  ui.SetViewSize(Loop().GetInput().ViewWidth(), Loop().GetInput().ViewHeight());
  ui.HandleInput(Loop().GetInput(), Loop().GetClock().UnscaledDeltaTime());
}

void UiComponent::LateUpdate() {
  // Lays out again before painting, so changes made to the widgets since Update are in this frame.
  ui.BuildFrame();
}

}  // namespace sparescope::platform
