/*
 * Implements three controls that turn pointer input into a value: a text field, a slider and a
 * toggle. The field leaves its text, caret and selection to a TextEditor and adds the geometry:
 * Boundaries measures where each character starts, Paint uses that to place the caret and the
 * selection, and OffsetAt uses it to turn a click into a byte offset. Paint also updates the
 * scroll, which the next pointer event relies on. The slider and the toggle pass user input
 * through the same setters as program code, and these call the listeners only when the value
 * changes.
 */
#include "platform/ui/Inputs.h"

#include "platform/ui/Icons.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiPaint.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace sparescope::platform {

namespace {

constexpr const char* DOT = "\xe2\x80\xa2";  // U+2022, one per character of a password

}  // namespace

// InputField

InputField::InputField(std::string name) : Widget(std::move(name), WidgetKind::InputField) {
  SetBackground(theme::FIELD);
  SetCornerRadius(5.0f);
}

// Keeps the editor's password flag and the keyboard kind in step. Switching off resets only a
// Password keyboard, so a Number keyboard stays.
void InputField::SetPassword(bool value) {
  editor.SetPassword(value);
  if (value) {
    keyboard = KeyboardKind::Password;
  } else if (keyboard == KeyboardKind::Password) {
    keyboard = KeyboardKind::Text;
  }
}

void InputField::SetKeyboard(KeyboardKind kind) {
  keyboard = kind;
  editor.SetPassword(kind == KeyboardKind::Password);
  if (kind == KeyboardKind::Number) {
    editor.SetFilter(TextEditor::DigitsOnly);
  }
}

std::string InputField::ShownText() const {
  if (!editor.Password()) {
    return editor.Text();
  }
  std::string dots;
  for (std::size_t i = TextEditor::CharacterCount(editor.Text()); i > 0; --i) {
    dots += DOT;
  }
  return dots;
}

void InputField::PrepareFonts(UiFonts& fonts) {
  fonts.Request(FontStyle::Regular, style.fontSize);
  fonts.Request(FontStyle::Italic, style.fontSize);
  // For a password only the dot is noted, since dots are what Paint draws in place of the text.
  fonts.NoteText(editor.Password() ? std::string(DOT) : editor.Text());
  fonts.NoteText(editor.Composition());
  fonts.NoteText(placeholder);
}

// Must give the same left edge as Paint, padding and scroll included, or clicks would land beside
// the character they hit.
float InputField::TextLeft() const {
  return Rect().x + TextPadding(style) - scroll;
}

// Walks the text character by character, adding up the advances. The list starts with offset 0 at
// x 0, so it is never empty, even for an empty text or a missing font. The composition's width is
// added after the caret's own boundary: with characters 10 wide, the caret after the first and a
// composition 15 wide, the boundaries are 0, 10, 35 and 45.
std::vector<InputField::Boundary> InputField::Boundaries(UiFonts& fonts) const {
  std::vector<Boundary> boundaries;
  ImFont* font = fonts.Get(FontStyle::Regular, style.fontSize);
  // The font may have been built at another size than the one asked for; its advances are scaled
  // to the wanted size.
  const float scale = font && font->FontSize > 0.0f ? style.fontSize / font->FontSize : 1.0f;
  const auto advance = [&](std::string_view part) {
    float width = 0.0f;
    const char* p = part.data();
    const char* end = p + part.size();
    while (font && p < end) {
      unsigned codepoint = 0;
      // Steps at least one byte, so the loop ends whatever the bytes are.
      p += std::max(1, ImTextCharFromUtf8(&codepoint, p, end));
      width +=
          font->GetCharAdvance(static_cast<ImWchar>(codepoint <= 0xffff ? codepoint : 0)) * scale;
    }
    return width;
  };
  const std::string& text = editor.Text();
  const float dot = advance(DOT);
  const float composed = advance(editor.Composition());
  float x = 0.0f;
  std::size_t offset = 0;
  boundaries.push_back({0, 0.0f});
  while (offset < text.size()) {
    const std::size_t next = TextEditor::NextCharacter(text, offset);
    if (offset == editor.Caret()) {
      x += composed;
    }
    x += editor.Password() ? dot : advance(std::string_view(text).substr(offset, next - offset));
    offset = next;
    boundaries.push_back({offset, x});
  }
  return boundaries;
}

// Picks the boundary nearest to x, so a click on the right half of a character puts the caret
// after it. With boundaries at 0, 10 and 20, a click at 14 gives the one at 10. On a tie the
// earlier one wins.
std::size_t InputField::OffsetAt(UiFonts& fonts, float x) const {
  const std::vector<Boundary> boundaries = Boundaries(fonts);
  const float local = x - TextLeft();
  std::size_t best = 0;
  float bestDistance = 1e30f;
  for (const Boundary& boundary : boundaries) {
    const float distance = std::abs(boundary.x - local);
    if (distance < bestDistance) {
      bestDistance = distance;
      best = boundary.offset;
    }
  }
  return best;
}

void InputField::Paint(PaintContext& context) {
  const UiRect& r = Rect();
  const float mm = context.ui.PixelsPerMillimetre();
  const float radius = std::max(CornerRadius(), std::round(0.12f * r.height));
  context.FillRect(r, Background(), radius);
  // The focused border is wider, and both widths have a floor in pixels: at 4 pixels per
  // millimetre they come to 2 and 1.
  context.StrokeRect(
      r, focused ? theme::ACCENT : theme::BORDER, radius,
      focused ? std::max(2.0f, std::round(0.35f * mm)) : std::max(1.0f, std::round(0.15f * mm)));
  const float pad = TextPadding(style);
  const UiRect area = Inset(r, pad, 0, pad, 0);
  // Returns before the clip rectangle is pushed, so pushes and pops stay balanced.
  if (area.width <= 0.0f || area.height <= 0.0f) {
    return;
  }
  // The text never runs past the field's border.
  context.drawList->PushClipRect(context.TopLeft(area), context.BottomRight(area), true);
  const std::string& text = editor.Text();
  if (text.empty() && editor.Composition().empty()) {
    scroll = 0.0f;
    TextStyle shown = style;
    shown.wrap = false;
    shown.vertical = VerticalAlign::Middle;
    if (!placeholder.empty()) {
      context.DrawRuns({TextRun{placeholder, false, true, theme::MUTED_TEXT}}, shown, area);
    }
  }
  ImFont* font = context.fonts.Get(FontStyle::Regular, style.fontSize);
  if (font && (!text.empty() || !editor.Composition().empty() || focused)) {
    const std::vector<Boundary> boundaries = Boundaries(context.fonts);
    // Expects an offset on a character boundary; any other gets the end of the text.
    const auto xOf = [&](std::size_t offset) {
      for (const Boundary& boundary : boundaries) {
        if (boundary.offset == offset) {
          return boundary.x;
        }
      }
      return boundaries.back().x;
    };
    const float size = style.fontSize;
    const float scale = font->FontSize > 0.0f ? size / font->FontSize : 1.0f;
    const std::string& composition = editor.Composition();
    // The composition's cursor counts characters, while the text measuring below needs a byte
    // offset.
    std::size_t composedCaret = 0;
    for (int i = 0; i < editor.CompositionCursor(); ++i) {
      composedCaret = TextEditor::NextCharacter(composition, composedCaret);
    }
    const char* composed = composition.c_str();
    const float composedWidth = font->CalcTextSizeA(size, 1e9f, 0.0f, composed).x;
    // Boundaries after the caret include the composition, the caret's own does not.
    const float beforeWidth = xOf(editor.Caret());
    const float caretX =
        beforeWidth + font->CalcTextSizeA(size, 1e9f, 0.0f, composed, composed + composedCaret).x;
    if (!focused) {
      scroll = 0.0f;
    } else {
      const float total = boundaries.back().x;
      // Scrolls only as far as needed and keeps 2 pixels for the caret line: with 100 pixels of
      // room and the caret at 130, scroll becomes 32 and the caret shows at 98.
      if (caretX - scroll > area.width - 2.0f) {
        scroll = caretX - area.width + 2.0f;
      } else if (caretX - scroll < 0.0f) {
        scroll = caretX;
      }
      // Pulls the text back when it has become shorter, so no empty space stays on the right while
      // text is hidden on the left.
      scroll = std::clamp(scroll, 0.0f, std::max(0.0f, total - area.width + 2.0f));
    }
    const float left = area.x - scroll;
    const float lineHeight = (font->Ascent - font->Descent) * scale;
    // UI y grows upwards, so the top edge is the larger value: a 20 pixel line in a field from 10
    // to 50 has its top at 40 and its bottom at 20.
    const float top = r.y + 0.5f * (r.height + lineHeight);  // UI coordinates
    const ImVec2 origin = context.Point({std::round(left), std::round(top)});
    // The selection behind the text.
    if (focused && editor.HasSelection()) {
      const float from = xOf(editor.SelectionStart());
      const float to = xOf(editor.SelectionEnd());
      context.FillRect({left + from, top - lineHeight, to - from, lineHeight},
                       theme::ACCENT.WithAlpha(0.3f));
    }
    const std::string shown = ShownText();
    const unsigned color = context.Packed(style.color);
    // The text before the caret, the composition, then the rest (shifted by it).
    std::size_t shownCaret = editor.Caret();
    if (editor.Password()) {
      shownCaret = TextEditor::CharacterCount(std::string_view(text).substr(0, editor.Caret())) *
                   std::char_traits<char>::length(DOT);
    }
    const char* begin = shown.c_str();
    context.drawList->AddText(font, size, origin, color, begin, begin + shownCaret);
    if (!editor.Composition().empty()) {
      const ImVec2 at{origin.x + beforeWidth, origin.y};
      context.drawList->AddText(font, size, at, color, editor.Composition().c_str());
      const float underline = std::round(top - lineHeight + 0.1f * size);
      context.drawList->AddLine(context.Point({left + beforeWidth, underline}),
                                context.Point({left + beforeWidth + composedWidth, underline}),
                                color, std::max(1.0f, std::round(size / 16.0f)));
    }
    // Starts where the composition ends, matching the shift that Boundaries adds after the caret.
    context.drawList->AddText(font, size, {origin.x + beforeWidth + composedWidth, origin.y}, color,
                              begin + shownCaret, begin + shown.size());
    // The caret, steady for half a second after each edit, then blinking.
    const double since = context.ui.Time() - caretSince;
    // With the two conditions together the caret shows for the first 0.6 seconds, is hidden until
    // 1.0, shows until 1.6 and so on.
    if (focused && (since < 0.5 || std::fmod(since, 1.0) < 0.6)) {
      const float x = std::round(left + caretX) + 0.5f;
      context.drawList->AddLine(context.Point({x, top}), context.Point({x, top - lineHeight}),
                                context.Packed(style.color), std::max(1.0f, std::round(0.3f * mm)));
    }
  }
  context.drawList->PopClipRect();
}

void InputField::PointerDown(const PointerEvent& event) {
  if (!focused) {
    event.ui.Focus(this, false);
  }
  // Uses the scroll of the last Paint, which is the text position the user saw when pressing.
  const std::size_t offset = OffsetAt(event.ui.Fonts(), event.position.x);
  if (event.clicks >= 3) {
    editor.SelectAll();
  } else if (event.clicks == 2) {
    editor.SelectWordAt(offset);
  } else {
    editor.SetCaret(offset, (event.modifiers & MODIFIER_SHIFT) != 0);
  }
  caretSince = event.ui.Time();
}

void InputField::PointerDrag(const PointerEvent& event) {
  // Extends the selection from where the press left it instead of starting a new one.
  editor.SetCaret(OffsetAt(event.ui.Fonts(), event.position.x), true);
  caretSince = event.ui.Time();
}

// Slider

Slider::Slider(std::string name) : Widget(std::move(name), WidgetKind::Slider) {}

// Takes the bounds in either order. The current value is then set again, so a range that no longer
// holds it moves it and calls the listeners: a value of 0 becomes 5 when the range becomes 5 to
// 10.
void Slider::SetRange(float minimum, float maximum) {
  minValue = std::min(minimum, maximum);
  maxValue = std::max(minimum, maximum);
  SetValue(value);
}

void Slider::SetValue(float newValue) {
  // NaN would pass through the clamp and differ from every value, itself included, so it must not
  // be stored.
  if (!std::isfinite(newValue)) {
    return;
  }
  newValue = std::clamp(newValue, minValue, maxValue);
  if (wholeNumbers) {
    newValue = std::round(newValue);
  }
  // The value is stored before the listeners run, so they read the new one, and a listener that
  // sets the same value again does not cause another call.
  if (newValue != value) {
    value = newValue;
    onValueChanged.Invoke(value);
  }
}

float Slider::NormalizedValue() const {
  // An empty range gives 0 instead of a division by zero. In a range from 2 to 6, the value 3
  // gives 0.25.
  return maxValue > minValue ? (value - minValue) / (maxValue - minValue) : 0.0f;
}

// The inverse of the handle placement in Paint, so both must use the same radius. At x 0, 240 wide
// and 50 high, the radius is 20 and the span 200: a pointer at 70 gives 0.25, and Paint puts the
// handle back at 20 + 0.25 * 200 = 70. A slider too narrow for its handle ignores the pointer.
void Slider::SetFromPointer(glm::vec2 position) {
  const UiRect& r = Rect();
  const float radius = 0.4f * r.height;
  const float span = r.width - 2.0f * radius;
  if (span <= 0.0f) {
    return;
  }
  const float t = std::clamp((position.x - r.x - radius) / span, 0.0f, 1.0f);
  SetValue(minValue + t * (maxValue - minValue));
}

void Slider::PointerDown(const PointerEvent& event) {
  SetFromPointer(event.position);
}
void Slider::PointerDrag(const PointerEvent& event) {
  SetFromPointer(event.position);
}

void Slider::Paint(PaintContext& context) {
  Widget::Paint(context);
  const UiRect& r = Rect();
  const float radius = 0.4f * r.height;
  const float trackHeight = std::max(4.0f, std::round(0.16f * r.height));
  const float cy = r.y + 0.5f * r.height;
  // The track is shortened by the handle's radius at both ends, so the handle's disc stays inside
  // the rectangle at the lowest and highest value.
  const UiRect track{r.x + radius, cy - 0.5f * trackHeight, r.width - 2 * radius, trackHeight};
  const float handleX = track.x + NormalizedValue() * track.width;
  const Color accent = context.interactable ? theme::ACCENT : theme::MUTED_TEXT;
  context.FillRect(track, theme::TRACK, 0.5f * trackHeight);
  context.FillRect({track.x, track.y, handleX - track.x, trackHeight}, accent, 0.5f * trackHeight);
  context.drawList->AddCircleFilled(context.Point({handleX, cy}), radius,
                                    context.Packed(Color(1, 1, 1, 1)), 32);
  context.drawList->AddCircle(context.Point({handleX, cy}), radius - 0.75f, context.Packed(accent),
                              32,
                              std::max(1.5f, std::round(0.3f * context.ui.PixelsPerMillimetre())));
}

// Toggle

Toggle::Toggle(std::string name, std::string text) : Widget(std::move(name), WidgetKind::Toggle) {
  if (!text.empty()) {
    TextLabel().SetText(std::move(text));
  }
}

// Creates the label on first use, so a toggle without text has none until this is called. A child
// named "Label" of another type is passed over.
Label& Toggle::TextLabel() {
  for (const auto& child : children) {
    if (child->Name() == "Label") {
      if (Label* label = child->As<Label>()) {
        return *label;
      }
    }
  }
  Label& label = Add<Label>("Label");
  label.Style().wrap = false;
  return label;
}

void Toggle::SetIsOn(bool value) {
  if (value != on) {
    on = value;
    onValueChanged.Invoke(on);
  }
}

void Toggle::PrepareFonts(UiFonts& fonts) {
  // Close to the size Paint draws the check mark at: for a height of 40 this is 20, and there 0.62
  // * 32 = 19.84.
  fonts.Request(FontStyle::Icons, 0.5f * Rect().height);
  for (const auto& child : children) {
    if (child->Name() == "Label") {
      // Set again on each call, because the inset depends on the height: at 40 the box spans 4 to
      // 36 and the label starts at 46.
      child->SetLayout(RectLayout::Stretch(Rect().height * 1.15f, 0, 0, 0));
    }
  }
}

void Toggle::Paint(PaintContext& context) {
  Widget::Paint(context);
  const UiRect& r = Rect();
  const float side = std::round(0.8f * r.height);
  const UiRect box{r.x + 0.1f * r.height, r.y + 0.5f * (r.height - side), side, side};
  const Color accent = context.interactable ? theme::ACCENT : theme::MUTED_TEXT;
  if (on) {
    context.FillRect(box, accent, 0.2f * side);
    context.DrawGlyph(icons::CHECK, 0.62f * side, box.Center(), Color(1, 1, 1, 1));
  } else {
    context.FillRect(box, theme::FIELD, 0.2f * side);
    context.StrokeRect(box, theme::BORDER, 0.2f * side,
                       std::max(1.5f, std::round(0.3f * context.ui.PixelsPerMillimetre())));
  }
}

void Toggle::Click(const PointerEvent&) {
  // Goes through SetIsOn, so a click reaches the listeners just as a change made by the program
  // does.
  SetIsOn(!on);
}

}  // namespace sparescope::platform
