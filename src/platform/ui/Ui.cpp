#include "platform/ui/Ui.h"

#include "platform/frame/FrameLoop.h"
#include "platform/log/Log.h"
#include "platform/ui/UiPaint.h"

#include <imgui.h>
#include <imgui_stdlib.h>

#include <algorithm>
#include <cmath>

namespace sparescope::platform {

namespace {

// Pixels per second below which a released drag just stops.
constexpr float MIN_FLING_VELOCITY = 60.0f;
// A drag held still this long before the release does not fling.
constexpr double FLING_STILL_SECONDS = 0.05;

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

void MapKeys(ImGuiIO& io) {
  auto index = [](Key key) { return static_cast<int>(key); };
  io.KeyMap[ImGuiKey_Tab] = index(Key::Tab);
  io.KeyMap[ImGuiKey_LeftArrow] = index(Key::Left);
  io.KeyMap[ImGuiKey_RightArrow] = index(Key::Right);
  io.KeyMap[ImGuiKey_UpArrow] = index(Key::Up);
  io.KeyMap[ImGuiKey_DownArrow] = index(Key::Down);
  io.KeyMap[ImGuiKey_PageUp] = index(Key::PageUp);
  io.KeyMap[ImGuiKey_PageDown] = index(Key::PageDown);
  io.KeyMap[ImGuiKey_Home] = index(Key::Home);
  io.KeyMap[ImGuiKey_End] = index(Key::End);
  io.KeyMap[ImGuiKey_Insert] = index(Key::Insert);
  io.KeyMap[ImGuiKey_Delete] = index(Key::Delete);
  io.KeyMap[ImGuiKey_Backspace] = index(Key::Backspace);
  io.KeyMap[ImGuiKey_Space] = index(Key::Space);
  io.KeyMap[ImGuiKey_Enter] = index(Key::Return);
  io.KeyMap[ImGuiKey_Escape] = index(Key::Escape);
  io.KeyMap[ImGuiKey_KeyPadEnter] = index(Key::KeypadEnter);
  io.KeyMap[ImGuiKey_A] = index(Key::A);
  io.KeyMap[ImGuiKey_C] = index(Key::C);
  io.KeyMap[ImGuiKey_V] = index(Key::V);
  io.KeyMap[ImGuiKey_X] = index(Key::X);
  io.KeyMap[ImGuiKey_Y] = index(Key::Y);
  io.KeyMap[ImGuiKey_Z] = index(Key::Z);
}

}  // namespace

namespace {

struct ClipboardState {
  std::function<std::string()>* get;
  std::function<void(const std::string&)>* set;
  std::string* store;
};

const char* GetClipboard(void* userData) {
  auto* state = static_cast<ClipboardState*>(userData);
  if (*state->get) {
    *state->store = (*state->get)();
  }
  return state->store->c_str();
}

void SetClipboardText(void* userData, const char* text) {
  auto* state = static_cast<ClipboardState*>(userData);
  const std::string value = text ? text : "";
  if (*state->set) {
    (*state->set)(value);
  } else {
    *state->store = value;
  }
}

}  // namespace

Ui::Ui(UiFontFiles fontFiles)
    : fonts(std::make_unique<UiFonts>(std::move(fontFiles))),
      root(std::make_shared<Widget>("Root")) {
  root->SetLayout(RectLayout::Stretch());
  ImGuiContext* previous = ImGui::GetCurrentContext();
  context = ImGui::CreateContext(&fonts->Atlas());
  ImGui::SetCurrentContext(context);
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  io.LogFilename = nullptr;
  io.ConfigFlags |= ImGuiConfigFlags_NoMouseCursorChange;
  io.ConfigInputTextCursorBlink = true;
  MapKeys(io);
  auto* state = new ClipboardState{&clipboardGet, &clipboardSet, &clipboard};
  io.ClipboardUserData = state;
  io.GetClipboardTextFn = GetClipboard;
  io.SetClipboardTextFn = SetClipboardText;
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
  delete static_cast<ClipboardState*>(ImGui::GetIO().ClipboardUserData);
  ImGui::DestroyContext(context);
  ImGui::SetCurrentContext(previous == context ? nullptr : previous);
}

void Ui::SetViewSize(int width, int height) {
  viewWidth = std::max(1, width);
  viewHeight = std::max(1, height);
}

void Ui::LayoutTree(Widget& widget, const UiRect& parentRect) {
  widget.rect = ComputeRect(widget.layout, parentRect);
  widget.ArrangeChildren();
  for (const auto& child : widget.children) {
    LayoutTree(*child, widget.rect);
  }
}

void Ui::RefreshLayout() {
  const UiRect view{0.0f, 0.0f, static_cast<float>(viewWidth), static_cast<float>(viewHeight)};
  LayoutTree(*root, view);
  // A scroll view that fits its content knows the content's height only after its children
  // were laid out once; a second pass places everything with the final heights.
  LayoutTree(*root, view);
  if (Dropdown* open = OpenedDropdown()) {
    open->PlaceList(view.height);
  }
}

Widget* Ui::HitTestIn(Widget& widget, glm::vec2 point, const UiRect& clip) const {
  if (!widget.visible || !widget.blocksInput) {
    return nullptr;
  }
  const UiRect inner = widget.ClipsChildren() ? clip.Intersect(widget.rect) : clip;
  for (auto it = widget.children.rbegin(); it != widget.children.rend(); ++it) {
    if (Widget* hit = HitTestIn(**it, point, inner)) {
      return hit;
    }
  }
  if (widget.IsHitTarget() && widget.rect.Contains(point) && clip.Contains(point)) {
    return &widget;
  }
  return nullptr;
}

Widget* Ui::HitTest(glm::vec2 point) const {
  if (Dropdown* open = OpenedDropdown()) {
    if (open->EffectiveVisible() && open->ListRect().Contains(point)) {
      return open;
    }
  }
  const UiRect everything{-1e9f, -1e9f, 2e9f, 2e9f};
  return HitTestIn(*root, point, everything);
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

Widget* Ui::PointerHandlerFor(Widget* hit) const {
  for (Widget* w = hit; w; w = w->Parent()) {
    if (w->HandlesPointer()) {
      return w->EffectiveInteractable() ? w : nullptr;
    }
  }
  return nullptr;
}

void Ui::Focus(InputField* field) {
  InputField* old = FocusedField();
  if (old == field) {
    return;
  }
  focused.reset();
  if (old) {
    old->focused = false;
    old->editActive = false;
    old->focusRequest = false;
    const auto keep = old->shared_from_this();
    old->onEndEdit.Invoke(old->text);
  }
  if (field) {
    focused = field->weak_from_this();
    field->focused = true;
    field->focusRequest = true;
    ++field->editSession;
  }
}

InputField* Ui::FocusedField() const {
  const auto widget = focused.lock();
  return widget ? widget->As<InputField>() : nullptr;
}

Widget* Ui::Selected() const {
  return selected.lock().get();
}

void Ui::SetSelected(Widget* widget) {
  selected = widget ? widget->weak_from_this() : std::weak_ptr<Widget>();
}

Widget* Ui::Hovered() const {
  return hovered.lock().get();
}

void Ui::OpenDropdown(Dropdown& box) {
  CloseDropdown();
  box.open = true;
  box.listScroll = 0.0f;
  dropdown = box.weak_from_this();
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

float Ui::TextWidth(std::string_view text, float fontSize, bool richText) {
  const Color color;
  const auto runs = richText ? ParseRichText(text, color) : PlainText(text, color);
  fonts->Layout(runs, fontSize, 0.0f, false);
  if (fonts->NeedsRebuild() && !inFrame) {
    fonts->Rebuild();
  }
  return fonts->Layout(runs, fontSize, 0.0f, false).Width();
}

void Ui::TickTree(Widget& widget, const FrameState& frame) {
  widget.Tick(frame);
  const auto children = widget.children;
  for (const auto& child : children) {
    TickTree(*child, frame);
  }
}

void Ui::HandleInput(const Input& input, double deltaTime) {
  ImGui::SetCurrentContext(context);
  deltaTime = std::isfinite(deltaTime) ? std::max(0.0, deltaTime) : 0.0;
  time += deltaTime;
  frameDelta = deltaTime;
  RefreshLayout();

  pointer = input.MousePosition();
  Widget* hit = HitTest(pointer);
  Widget* handler = PointerHandlerFor(hit);
  hovered = handler ? handler->weak_from_this() : std::weak_ptr<Widget>();
  const PointerEvent event{*this, pointer, std::max(1, input.MouseClickCount(MouseButton::Left))};

  Dropdown* openList = OpenedDropdown();
  if (openList && listPress) {
    // A press in the open list: a drag scrolls it, a release that did not drag chooses.
    const auto keep = openList->shared_from_this();
    if (input.MouseButtonHeld(MouseButton::Left)) {
      if (!listDragging &&
          std::hypot(pointer.x - pressStart.x, pointer.y - pressStart.y) > dragThreshold) {
        listDragging = true;
      }
      if (listDragging) {
        openList->ScrollList(pointer.y - lastDrag.y);
      }
      lastDrag = pointer;
    } else {
      const int index = listDragging ? -1 : openList->OptionAt(pointer);
      listPress = false;
      if (index >= 0 || !listDragging) {
        CloseDropdown();
        if (index >= 0) {
          openList->SetValue(index);
        }
      }
      listDragging = false;
    }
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
      pressed.reset();
      dragScroll.reset();
      hit = nullptr;
      handler = nullptr;
    } else {
      pressStart = pointer;
      lastDrag = pointer;
      dragging = false;
      dragVelocity = 0.0f;
      ScrollView* view = NearestScrollView(hit);
      if (view) {
        view->StopFling();
      }
      if (view && view->EffectiveInteractable() && view->TakesBarPress(pointer)) {
        // The scroll bar takes the press, whatever row lies under it.
        barDrag = view->weak_from_this();
        view->BeginBarDrag(pointer.y);
        handler = nullptr;
        view = nullptr;
      }
      pressed = handler ? handler->weak_from_this() : std::weak_ptr<Widget>();
      dragScroll = view ? view->weak_from_this() : std::weak_ptr<Widget>();
      InputField* field = FocusedField();
      if (field && handler != field) {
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
      const bool inside = hit && IsSelfOrAncestor(target.get(), hit);
      target->PointerUp(event, inside);
      if (inside && target->EffectiveInteractable() && target->EffectiveVisible()) {
        target->Click(event);
      }
    }
    if (const auto view = dragScroll.lock(); view && dragging &&
                                             time - lastDragMove < FLING_STILL_SECONDS &&
                                             std::abs(dragVelocity) > MIN_FLING_VELOCITY) {
      view->As<ScrollView>()->Fling(dragVelocity);
    }
    pressed.reset();
    dragScroll.reset();
    barDrag.reset();
    dragging = false;
  }

  if (Dropdown* open = OpenedDropdown();
      open && input.MouseWheel().y != 0.0f && open->ListRect().Contains(pointer)) {
    open->ScrollList(-input.MouseWheel().y * open->ItemHeight());
  } else if (input.MouseWheel().y != 0.0f) {
    Widget* over = HitTest(pointer);
    bool used = false;
    for (Widget* w = over; w && !used && !w->As<ScrollView>(); w = w->Parent()) {
      used = w->EffectiveInteractable() && w->Wheel(event, input.MouseWheel().y);
    }
    ScrollView* view = used ? nullptr : NearestScrollView(over);
    if (view) {
      view->StopFling();
      view->ScrollBy(-input.MouseWheel().y * view->ScrollSensitivity());
    }
  }

  // The tooltip belongs to the nearest widget under the pointer that has one.
  Widget* owner = nullptr;
  for (Widget* w = HitTest(pointer); w; w = w->Parent()) {
    if (!w->Tooltip().empty()) {
      owner = w;
      break;
    }
  }
  if (owner != tooltipOwner.lock().get()) {
    tooltipOwner = owner ? owner->weak_from_this() : std::weak_ptr<Widget>();
    hoverSince = time;
  }

  FrameState frame;
  frame.deltaTime = deltaTime;
  frame.input = &input;
  frame.hovered = Hovered();
  frame.pressed = input.MouseButtonHeld(MouseButton::Left) ? pressed.lock().get() : nullptr;
  frame.selected = Selected();
  TickTree(*root, frame);

  FeedImGui(input);
}

void Ui::FeedImGui(const Input& input) {
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {static_cast<float>(viewWidth), static_cast<float>(viewHeight)};
  const glm::vec2 mouse = UiToTopLeft(pointer, static_cast<float>(viewHeight));
  io.MousePos = {mouse.x, mouse.y};
  const MouseButton buttons[] = {MouseButton::Left, MouseButton::Right, MouseButton::Middle};
  for (int i = 0; i < 3; ++i) {
    // A press and release between two frames still reaches ImGui as one frame held.
    io.MouseDown[i] = input.MouseButtonHeld(buttons[i]) || input.MouseButtonPressed(buttons[i]);
  }
  io.MouseWheel = input.MouseWheel().y;
  for (int k = 0; k < KEY_COUNT; ++k) {
    const Key key = static_cast<Key>(k);
    io.KeysDown[k] = input.KeyHeld(key) || input.KeyPressed(key);
  }
  io.KeyCtrl = input.CtrlHeld();
  io.KeyShift = input.ShiftHeld();
  io.KeyAlt = input.AltHeld();
  io.KeySuper = false;
  if (!input.Text().empty()) {
    io.AddInputCharactersUTF8(input.Text().c_str());
  }
}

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
  if (!widget.visible) {
    return;
  }
  const float savedAlpha = paint.alpha;
  const bool savedInteractable = paint.interactable;
  paint.alpha *= widget.alpha;
  paint.interactable = paint.interactable && widget.interactable;
  if (paint.alpha > 0.0f) {
    widget.Paint(paint);
    if (InputField* field = widget.As<InputField>(); field && field->focused) {
      PaintEditor(*field, paint);
    }
    const bool clip = widget.ClipsChildren();
    if (clip) {
      ImGui::PushClipRect(paint.TopLeft(widget.rect), paint.BottomRight(widget.rect), true);
    }
    const auto children = widget.children;
    for (const auto& child : children) {
      PaintTree(*child, paint);
    }
    if (clip) {
      ImGui::PopClipRect();
    }
    widget.PaintAfterChildren(paint);
  }
  paint.alpha = savedAlpha;
  paint.interactable = savedInteractable;
}

void Ui::PaintEditor(InputField& field, PaintContext& paint) {
  const UiRect& r = field.rect;
  const TextStyle& style = field.style;
  ImFont* font = fonts->Get(FontStyle::Regular, style.fontSize);
  const float pad = std::round(0.45f * style.fontSize);
  const float fontSize = font ? font->FontSize : style.fontSize;
  const ImVec2 topLeft = paint.TopLeft(r);
  ImGui::SetCursorScreenPos({topLeft.x + pad, topLeft.y});
  if (font) {
    ImGui::PushFont(font);
  }
  ImGui::PushStyleVar(ImGuiStyleVar_FramePadding,
                      {0.0f, std::max(0.0f, 0.5f * (r.height - fontSize))});
  ImGui::PushStyleColor(ImGuiCol_FrameBg, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgHovered, 0u);
  ImGui::PushStyleColor(ImGuiCol_FrameBgActive, 0u);
  ImGui::PushStyleColor(ImGuiCol_Text, paint.Packed(style.color));
  ImGui::PushStyleColor(ImGuiCol_TextDisabled, paint.Packed(theme::MUTED_TEXT));
  ImGui::PushStyleColor(ImGuiCol_TextSelectedBg, paint.Packed(theme::ACCENT.WithAlpha(0.3f)));
  ImGui::SetNextItemWidth(std::max(1.0f, r.width - 2.0f * pad));
  if (field.focusRequest) {
    ImGui::SetKeyboardFocusHere();
    field.focusRequest = false;
  }
  ImGui::PushID(&field);
  ImGui::PushID(field.editSession);
  const ImGuiInputTextFlags flags = field.password ? ImGuiInputTextFlags_Password : 0;
  const bool changed =
      ImGui::InputTextWithHint("##text", field.placeholder.c_str(), &field.text, flags);
  const bool active = ImGui::IsItemActive();
  const bool deactivated = ImGui::IsItemDeactivated();
  ImGui::PopID();
  ImGui::PopID();
  ImGui::PopStyleColor(6);
  ImGui::PopStyleVar();
  if (font) {
    ImGui::PopFont();
  }
  const auto keep = field.shared_from_this();
  if (changed) {
    field.onValueChanged.Invoke(field.text);
  }
  if (active) {
    field.editActive = true;
  } else if (deactivated || field.editActive) {
    // Return, or ImGui took the editor away: the edit ends.
    Focus(nullptr);
  }
}

void Ui::PaintTooltip(PaintContext& paint) {
  const auto owner = tooltipOwner.lock();
  if (!owner || time - hoverSince < 0.5 || !pressed.expired() || !owner->EffectiveVisible()) {
    return;
  }
  const TextBlock block =
      fonts->Layout(PlainText(owner->Tooltip(), Color(1, 1, 1, 1)), tooltipFontSize, 0, false);
  const float pad = std::round(0.5f * tooltipFontSize);
  const float width = block.Width() + 2 * pad;
  const float height = block.Height() + pad;
  float x = std::clamp(pointer.x + 12.0f, 0.0f, std::max(0.0f, viewWidth - width));
  float y = pointer.y - 20.0f - height;
  if (y < 0.0f) {
    y = pointer.y + 20.0f;
  }
  const UiRect box{x, y, width, height};
  paint.alpha = 1.0f;
  paint.FillRect(box, Color(0.13f, 0.15f, 0.19f, 0.94f), 5.0f);
  paint.DrawBlock(block, {box.x + pad, box.y, block.Width(), box.height}, HorizontalAlign::Left,
                  VerticalAlign::Middle);
}

void Ui::BuildFrame() {
  ImGui::SetCurrentContext(context);
  RefreshLayout();
  PrepareFontsIn(*root);
  if (Dropdown* open = OpenedDropdown()) {
    fonts->Request(FontStyle::Regular, open->style.fontSize);
  }
  fonts->Request(FontStyle::Regular, tooltipFontSize);
  if (fonts->NeedsRebuild()) {
    fonts->Rebuild();
  }
  ImGuiIO& io = ImGui::GetIO();
  io.DisplaySize = {static_cast<float>(viewWidth), static_cast<float>(viewHeight)};
  io.DeltaTime = static_cast<float>(std::max(frameDelta, 1e-4));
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
  if (!frameBuilt) {
    return nullptr;
  }
  ImGui::SetCurrentContext(context);
  return ImGui::GetDrawData();
}

void UiComponent::Update() {
  ui.SetViewSize(Loop().GetInput().ViewWidth(), Loop().GetInput().ViewHeight());
  ui.HandleInput(Loop().GetInput(), Loop().GetClock().UnscaledDeltaTime());
}

void UiComponent::LateUpdate() {
  ui.BuildFrame();
}

}  // namespace sparescope::platform
