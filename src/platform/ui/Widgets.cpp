/*
 * Lays out, draws and operates the concrete controls, from labels and buttons to scroll views,
 * grids and dropdowns. PrepareFonts measures text against the rectangles of the last layout pass
 * and asks for glyphs, and Paint later draws from the same numbers, so size formulas that appear
 * in both have to agree. Scroll views and grids place their children in ArrangeChildren, while a
 * button picks its colours in Tick. Pointer input on sliders and toggles ends in the same setters
 * that code calls; these store the new value first and call the change handlers only when it
 * differs.
 */
#include "platform/ui/Widgets.h"

#include "platform/ui/Ui.h"
#include "platform/ui/UiPaint.h"

#include <algorithm>
#include <cmath>

namespace sparescope::platform {

namespace {

std::string Masked(const std::string& text) {
  // One '*' per UTF-8 character.
  std::string masked;
  for (const char c : text) {
    // Bytes of the form 10xxxxxx continue a character and are skipped, so a two-byte "é" gives one
    // star.
    if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) {
      masked.push_back('*');
    }
  }
  return masked;
}

UiRect Inset(const UiRect& rect, float left, float bottom, float right, float top) {
  // Sizes stop at 0 when the insets exceed the rectangle, but the corner still moves: width 10
  // with 8 on both sides gives width 0 at x + 8.
  return {rect.x + left, rect.y + bottom, std::max(0.0f, rect.width - left - right),
          std::max(0.0f, rect.height - bottom - top)};
}

float Padding(const TextStyle& style) {
  // A whole number of pixels: font size 16 gives 7.2, rounded to 7.
  return std::round(0.45f * style.fontSize);
}

constexpr const char* ELLIPSIS = "\xe2\x80\xa6";  // U+2026

// The first count bytes of the runs' text, in their runs.
std::vector<TextRun> Prefix(const std::vector<TextRun>& runs, std::size_t count) {
  std::vector<TextRun> kept;
  for (const TextRun& run : runs) {
    if (count == 0) {
      break;
    }
    TextRun part = run;
    if (part.text.size() > count) {
      part.text.resize(count);
    }
    // For runs "abc" and "def" and a count of 4, the first run leaves 1, so the second is cut to
    // "d". The cut is by bytes, so count must fall on the start of a character.
    count -= part.text.size();
    kept.push_back(std::move(part));
  }
  return kept;
}

// The runs cut to one line no wider than maxWidth at size, ending in an ellipsis when
// anything was left out.
std::vector<TextRun> Ellipsized(const std::vector<TextRun>& runs, UiFonts& fonts, float size,
                                float maxWidth) {
  std::vector<TextRun> line;
  bool more = false;
  for (const TextRun& run : runs) {
    const std::size_t lineBreak = run.text.find('\n');
    if (lineBreak == std::string::npos) {
      line.push_back(run);
      continue;
    }
    // A line break counts as text left out even when nothing follows it: "abc\n" ends in an
    // ellipsis too.
    more = true;
    // A break at the very start of a run would only add an empty run.
    if (lineBreak > 0) {
      TextRun part = run;
      part.text.resize(lineBreak);
      line.push_back(std::move(part));
    }
    break;
  }
  if (!more && fonts.Layout(line, size, 0.0f, false).Width() <= maxWidth) {
    return line;
  }
  // Byte offsets where a character starts, and the end.
  std::vector<std::size_t> starts;
  std::size_t offset = 0;
  for (const TextRun& run : line) {
    for (const char c : run.text) {
      if ((static_cast<unsigned char>(c) & 0xc0) != 0x80) {
        starts.push_back(offset);
      }
      ++offset;
    }
  }
  // With the end included, starts[n] is the byte length of the first n characters: "aé" gives 0,
  // 1, 3.
  starts.push_back(offset);
  const auto withEllipsis = [&](std::size_t characters) {
    std::vector<TextRun> kept = Prefix(line, starts[characters]);
    // No space before the ellipsis.
    while (!kept.empty()) {
      std::string& t = kept.back().text;
      while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) {
        t.pop_back();
      }
      if (!t.empty()) {
        break;
      }
      // An emptied run is dropped so that trimming goes on in the run before it: "ab " followed by
      // " " ends as "ab…".
      kept.pop_back();
    }
    if (kept.empty()) {
      // With no text kept, the mark still takes the look of the first run. line is empty when the
      // text begins with a line break, hence the step back to runs.
      TextRun mark = line.empty() ? (runs.empty() ? TextRun{} : runs.front()) : line.front();
      mark.text = ELLIPSIS;
      kept.push_back(std::move(mark));
    } else {
      kept.back().text += ELLIPSIS;
    }
    return kept;
  };
  // The most characters that still fit with the ellipsis (at least none).
  std::size_t low = 0;
  std::size_t high = starts.size() - 1;
  if (!more) {
    --high;  // the whole line did not fit
  }
  while (low < high) {
    // Rounded up, or the search would stall: with low 3 and high 4, rounding down gives 3 again
    // and low = middle changes nothing. If 4 of 10 characters fit, it tries 5, 2, 3 and 4.
    const std::size_t middle = (low + high + 1) / 2;
    if (fonts.Layout(withEllipsis(middle), size, 0.0f, false).Width() <= maxWidth) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  // With low at 0 this is the ellipsis alone, even where that is wider than maxWidth.
  return withEllipsis(low);
}

}  // namespace

// Label

Label::Label(std::string name, std::string text)
    : Widget(std::move(name), WidgetKind::Label), text(std::move(text)) {}

void Label::SetAlignment(HorizontalAlign horizontal, VerticalAlign vertical) {
  style.horizontal = horizontal;
  style.vertical = vertical;
}

std::vector<TextRun> Label::Runs() const {
  return style.richText ? ParseRichText(text, style.color) : PlainText(text, style.color);
}

std::vector<TextRun> Label::ShownRuns() const {
  // Until PrepareFonts has shortened the text, the full runs are returned, also for a label with
  // an ellipsis.
  return style.ellipsis && shortenedValid ? shortened : Runs();
}

std::string Label::ShownText() const {
  std::string shown;
  for (const TextRun& run : ShownRuns()) {
    shown += run.text;
  }
  return shown;
}

void Label::PrepareFonts(UiFonts& fonts) {
  if (style.ellipsis) {
    drawnSize = style.fontSize;
    // The text is not part of this comparison, so whatever changes it has to clear shortenedValid
    // as well. shortenedExact is false after a provisional measurement, which forces another one.
    const bool same = shortenedValid && shortenedExact && shortenedWidth == Rect().width &&
                      shortenedStyle.fontSize == style.fontSize &&
                      shortenedStyle.richText == style.richText &&
                      shortenedStyle.color == style.color;
    if (same) {
      return;
    }
    // Measured with a size still to be built, the widths are the nearest size's, scaled:
    // measure again in the next frame.
    const bool built = !fonts.NeedsRebuild();
    shortened = Ellipsized(Runs(), fonts, style.fontSize, Rect().width);
    preferredHeight = fonts.Layout(shortened, style.fontSize, 0.0f, false).Height();
    shortenedValid = true;
    // Asked a second time because the measuring above may itself have called for a size that is
    // not built yet.
    shortenedExact = built && !fonts.NeedsRebuild();
    shortenedWidth = Rect().width;
    shortenedStyle = style;
    return;
  }
  const std::vector<TextRun> runs = Runs();
  const TextBlock block = fonts.Layout(runs, style.fontSize, Rect().width, style.wrap);
  // Taken at the full font size, before any shrinking, so a label that was shrunk still reports
  // the height it would like to have.
  preferredHeight = block.Height();
  drawnSize = style.fontSize;
  if (!style.shrinkToFit || block.Height() <= Rect().height) {
    return;
  }
  // Steps of a tenth, in whole pixels, keep the number of font sizes in the atlas small.
  const float smallest = std::max(static_cast<float>(UiFonts::MIN_SIZE),
                                  std::ceil(style.fontSize * TextStyle::MIN_FIT_SCALE));
  // From size 22 with a smallest size of 12 it tries 19, 17, 15, 13 and 12. If none fits, the
  // smallest stays and the text overflows. A font size already at or below the smallest is left
  // alone.
  for (float size = std::floor(style.fontSize * 0.9f); drawnSize > smallest;
       size = std::floor(size * 0.9f)) {
    drawnSize = std::max(size, smallest);
    if (fonts.Layout(runs, drawnSize, Rect().width, style.wrap).Height() <= Rect().height) {
      return;
    }
  }
}

void Label::Paint(PaintContext& context) {
  Widget::Paint(context);
  if (style.ellipsis) {
    TextStyle line = style;
    // The runs were already cut to one line; wrapping could break them again at the edge.
    line.wrap = false;
    context.DrawRuns(ShownRuns(), line, Rect());
    return;
  }
  if (DrawnFontSize() == style.fontSize) {
    context.DrawRuns(Runs(), style, Rect());
    return;
  }
  TextStyle drawn = style;
  // The size PrepareFonts settled on replaces the style's own in a copy, so the next frame starts
  // again from the full size.
  drawn.fontSize = DrawnFontSize();
  context.DrawRuns(Runs(), drawn, Rect());
}

// Image

Image::Image(std::string name, std::shared_ptr<UiTexture> texture)
    : Widget(std::move(name), WidgetKind::Image), texture(std::move(texture)) {}

void Image::SetIcon(std::string glyph, float size) {
  icon = std::move(glyph);
  iconSize = size;
}

void Image::PrepareFonts(UiFonts& fonts) {
  if (!icon.empty()) {
    // The same size as in Paint, so the glyph is there when it is drawn. Without a set size, a 40
    // by 30 image gets an icon of 0.7 * 30 = 21.
    fonts.Layout({TextRun{icon, false, false, color}},
                 iconSize > 0 ? iconSize : 0.7f * std::min(Rect().width, Rect().height), 0, false);
  }
}

void Image::Paint(PaintContext& context) {
  Widget::Paint(context);
  const UiRect& r = Rect();
  // The layout pivot is a fraction of the whole rectangle, so (0.5, 0.5) turns the picture about
  // the centre, also when the aspect ratio makes it smaller than the rectangle.
  const glm::vec2 pivot{r.x + Layout().pivot.x * r.width, r.y + Layout().pivot.y * r.height};
  // An icon takes precedence: the texture is not drawn while one is set.
  if (!icon.empty()) {
    context.DrawGlyph(icon, iconSize > 0 ? iconSize : 0.7f * std::min(r.width, r.height),
                      r.Center(), color);
    return;
  }
  if (!texture) {
    // With neither icon nor texture the image is a plain coloured area, unless Widget::Paint has
    // already filled it with a background.
    if (Background().a <= 0.0f) {
      context.FillRect(r, color, CornerRadius());
    }
    return;
  }
  UiRect area = r;
  if (preserveAspect && texture->Width() > 0 && texture->Height() > 0) {
    const float aspect =
        static_cast<float>(texture->Width()) / static_cast<float>(texture->Height());
    float width = r.width;
    float height = width / aspect;
    // Full width is tried first. In a 100 by 100 rectangle, a 200 by 100 texture becomes 100 by
    // 50; a 100 by 200 one would be 200 high, so it is limited to 100 and becomes 50 wide.
    if (height > r.height) {
      height = r.height;
      width = height * aspect;
    }
    area = {r.x + 0.5f * (r.width - width), r.y + 0.5f * (r.height - height), width, height};
  }
  context.DrawImage(*texture, area, color, rotation, pivot);
}

// Button

Button::Button(std::string name, std::string text) : Widget(std::move(name), WidgetKind::Button) {
  SetBackground(theme::ACCENT);
  SetCornerRadius(6.0f);
  // Without text no label is made, so a button with just a picture has no child for it.
  if (!text.empty()) {
    SetText(std::move(text));
  }
}

// Finds the label by name and type and makes it on first use. Renaming that child would make the
// next call add a second label.
Label& Button::TextLabel() {
  for (const auto& child : children) {
    if (child->Name() == "Text") {
      if (Label* label = child->As<Label>()) {
        return *label;
      }
    }
  }
  Label& label = Add<Label>("Text");
  label.SetLayout(RectLayout::Stretch(8, 0, 8, 0));
  label.SetAlignment(HorizontalAlign::Center, VerticalAlign::Middle);
  label.SetColor(Color(1, 1, 1, 1));
  return label;
}

void Button::SetText(std::string text) {
  TextLabel().SetText(std::move(text));
}

// Searches without creating, unlike TextLabel(), so Paint can ask for the text without changing
// the tree.
std::string Button::Text() const {
  for (const auto& child : children) {
    if (child->Name() == "Text") {
      if (const Label* label = dynamic_cast<const Label*>(child.get())) {
        return label->Text();
      }
    }
  }
  return {};
}

void Button::SetImage(std::shared_ptr<UiTexture> texture) {
  image = std::move(texture);
}

void Button::SetIcon(std::string glyph) {
  icon = std::move(glyph);
}

Color Button::CurrentTint() const {
  const float m = tints.colorMultiplier;
  return {tint.r * m, tint.g * m, tint.b * m, tint.a * m};
}

void Button::InvokeClick() {
  // Keeps the button alive while a handler removes it from the tree.
  const auto self = shared_from_this();
  onClick.Invoke(*this);
  if (codeHandler) {
    // Called through a copy: the handler may set a new one, which would destroy the function while
    // it runs.
    const ClickHandler handler = codeHandler;
    handler(*this);
  }
}

// Picks one state, the first that applies of disabled, pressed, selected and highlighted, and
// fades the tint towards that state's colour.
void Button::Tick(const FrameState& frame) {
  ButtonState next = ButtonState::Normal;
  if (!EffectiveInteractable()) {
    next = ButtonState::Disabled;
  } else if (frame.pressed == this && frame.hovered == this) {
    // Needs the pointer still over the button; dragging off while holding drops this look, and
    // coming back restores it.
    next = ButtonState::Pressed;
  } else if (frame.selected == this) {
    next = ButtonState::Selected;
  } else if (frame.hovered == this) {
    next = ButtonState::Highlighted;
  }
  auto tintOf = [this](ButtonState s) {
    switch (s) {
      case ButtonState::Highlighted:
        return tints.highlighted;
      case ButtonState::Pressed:
        return tints.pressed;
      case ButtonState::Selected:
        return tints.selected;
      case ButtonState::Disabled:
        return tints.disabled;
      case ButtonState::Normal:
        break;
    }
    return tints.normal;
  };
  if (firstTick || next != state) {
    // A new button starts in its final colour instead of fading in. Later fades start from the
    // tint shown now, so a change in the middle of a fade does not jump.
    fadeFrom = firstTick ? tintOf(next) : tint;
    fadeElapsed = 0.0f;
    state = next;
    firstTick = false;
  }
  fadeElapsed += static_cast<float>(frame.deltaTime);
  const Color target = tintOf(state);
  // With no duration the target is taken directly, which also avoids dividing by 0. With a
  // duration of 0.2, the tint is halfway after 0.1.
  tint =
      tints.fadeDuration > 0.0f ? Lerp(fadeFrom, target, fadeElapsed / tints.fadeDuration) : target;
}

void Button::PrepareFonts(UiFonts& fonts) {
  if (!icon.empty()) {
    // Laid out, not only sized: the atlas holds only the icons met so far, and one first met
    // while painting would be drawn as another until the next frame.
    fonts.Layout({TextRun{icon, false, false, imageColor}}, 0.55f * Rect().height, 0, false);
  }
  // Make room for the picture left of the text.
  const bool picture = image || !icon.empty();
  for (const auto& child : children) {
    if (child->Name() == "Text" && child->As<Label>() && picture) {
      Label& label = *child->As<Label>();
      if (!label.Text().empty()) {
        // In a wide button 40 high the picture is 28 wide and spans 6 to 34 from the left edge, so
        // the text begins at 36. An icon without text keeps the centre.
        label.SetLayout(RectLayout::Stretch(Rect().height * 0.9f, 0, 8, 0));
        label.SetAlignment(HorizontalAlign::Left, VerticalAlign::Middle);
      }
    }
  }
}

void Button::Paint(PaintContext& context) {
  const Color color = CurrentColor();
  const UiRect& r = Rect();
  if (color.a > 0.0f) {
    // Fills with the current colour in place of the plain background that Widget::Paint would
    // draw.
    context.FillRect(r, color, CornerRadius());
  }
  const bool withText = !Text().empty();
  const float side = std::min(r.width, r.height);
  // Beside text, the picture is centred in a square as wide as the button is high, at the left
  // end; alone, it is centred in the button.
  const glm::vec2 center =
      withText ? glm::vec2(r.x + 0.5f * r.height, r.y + 0.5f * r.height) : r.Center();
  // The picture takes the tint too, so it fades together with the button.
  const Color pictureColor = imageColor * CurrentTint();
  if (image) {
    const float s = 0.7f * side;
    context.DrawImage(*image, {center.x - 0.5f * s, center.y - 0.5f * s, s, s}, pictureColor, 0,
                      center);
  } else if (!icon.empty()) {
    context.DrawGlyph(icon, 0.55f * r.height, center, pictureColor);
  }
}

void Button::Click(const PointerEvent& event) {
  // Selected before the handlers run, so a handler that selects something else has the last word.
  event.ui.SetSelected(this);
  InvokeClick();
}

// ScrollView

ScrollView::ScrollView(std::string name) : Widget(std::move(name), WidgetKind::ScrollView) {
  // A raw pointer to a child that the children list owns; it stays valid only as long as that
  // child is not removed.
  content = &Add<Widget>("Content");
}

float ScrollView::ContentHeight() const {
  if (!fitContent) {
    return contentHeight;
  }
  float height = 0.0f;
  for (std::size_t i = 0; i < content->ChildCount(); ++i) {
    // The tallest child decides. Starting from 0 drops the negative heights of children that have
    // no opinion.
    height = std::max(height, content->Child(i).PreferredHeight());
  }
  return height;
}

float ScrollView::MaxOffset() const {
  return std::max(0.0f, ContentHeight() - Rect().height);
}

float ScrollView::ScrollOffset() const {
  // A value of 1 is the top and 0 the bottom: content 500 high in a view of 200 can move by 300,
  // and 0.75 means 75 pixels down. Only the fraction is stored, so the distance changes with the
  // content height.
  return (1.0f - value) * MaxOffset();
}

void ScrollView::SetScrollBarValue(float newValue) {
  // NaN and infinity go to 1, the top.
  newValue = std::isfinite(newValue) ? std::clamp(newValue, 0.0f, 1.0f) : 1.0f;
  if (newValue != value) {
    value = newValue;
    onValueChanged.Invoke(value);
  }
}

void ScrollView::ScrollBy(float pixels) {
  const float max = MaxOffset();
  if (max <= 0.0f) {
    return;
  }
  // Positive pixels move towards the end, so the value falls: 30 of 300 pixels take off 0.1. The
  // setter keeps the result within 0 and 1.
  SetScrollBarValue(value - pixels / max);
}

void ScrollView::ArrangeChildren() {
  RectLayout layout;
  layout.anchorMin = {0.0f, 1.0f};
  layout.anchorMax = {1.0f, 1.0f};
  layout.pivot = {0.5f, 1.0f};
  layout.sizeDelta = {0.0f, ContentHeight()};
  // The content hangs from the view's upper edge, and y points up, so a positive offset pushes it
  // upwards and brings later parts into view.
  layout.anchoredPosition = {0.0f, ScrollOffset()};
  content->SetLayout(layout);
}

void ScrollView::PaintAfterChildren(PaintContext& context) {
  const float max = MaxOffset();
  const UiRect& r = Rect();
  if (max <= 0.0f || r.height <= 0.0f) {
    return;
  }
  const float width = 6.0f;
  const float margin = 3.0f;
  const UiRect track{r.Right() - width - margin, r.y + margin, width, r.height - 2 * margin};
  // In proportion to the part in view: with a track of 194, a view of 200 and content of 500 the
  // thumb is 77.6 high. The lower limit of 24 keeps it easy to grab in long content.
  const float thumbHeight =
      std::max(24.0f, std::min(track.height, track.height * r.height / ContentHeight()));
  // The thumb travels over what the track has left, so it touches the upper end at value 1 and the
  // lower end at 0.
  const float thumbY = track.y + value * (track.height - thumbHeight);
  context.FillRect({track.x, thumbY, width, thumbHeight}, theme::SCROLL_BAR, 0.5f * width);
}

// GridLayout

GridLayout::GridLayout(std::string name) : Widget(std::move(name), WidgetKind::GridLayout) {}

void GridLayout::SetColumnCount(int count) {
  // Cell positions and the row count divide by this number, so it must not be 0.
  columns = std::max(1, count);
}

glm::vec2 GridLayout::CellPosition(std::size_t index) const {
  const auto column = static_cast<float>(index % static_cast<std::size_t>(columns));
  const auto row = static_cast<float>(index / static_cast<std::size_t>(columns));
  // With 3 columns, index 5 is column 2 of row 1. The y is negative because cells are placed down
  // from the upper left corner while y points up.
  return {padding.left + column * (cellSize.x + spacing.x),
          -(padding.top + row * (cellSize.y + spacing.y))};
}

int GridLayout::RowCount() const {
  std::size_t shown = 0;
  for (const auto& child : children) {
    // Hidden children take no cell, as in ArrangeChildren; the two must count alike, or the height
    // would not match the rows.
    shown += child->Visible() ? 1 : 0;
  }
  // Rounds up: 7 shown cells in 3 columns need (7 + 2) / 3 = 3 rows.
  return static_cast<int>((shown + static_cast<std::size_t>(columns) - 1) /
                          static_cast<std::size_t>(columns));
}

float GridLayout::PreferredHeight() const {
  const int rows = RowCount();
  // Spacing lies between rows only: 3 rows of 40 with spacing 10 need 140 plus padding. The limit
  // keeps an empty grid from subtracting one spacing.
  return padding.top + padding.bottom + static_cast<float>(rows) * cellSize.y +
         static_cast<float>(std::max(0, rows - 1)) * spacing.y;
}

void GridLayout::ArrangeChildren() {
  std::size_t index = 0;
  for (const auto& child : children) {
    if (!child->Visible()) {
      continue;
    }
    child->SetLayout(RectLayout::Fixed({0.0f, 1.0f}, CellPosition(index), cellSize));
    // Counts shown children only, so those after a hidden one move up and leave no gap.
    ++index;
  }
}

// InputField

InputField::InputField(std::string name) : Widget(std::move(name), WidgetKind::InputField) {
  SetBackground(theme::FIELD);
  SetCornerRadius(5.0f);
}

void InputField::PrepareFonts(UiFonts& fonts) {
  fonts.Request(FontStyle::Regular, style.fontSize);
  // The placeholder is drawn in italics.
  fonts.Request(FontStyle::Italic, style.fontSize);
}

void InputField::Paint(PaintContext& context) {
  const UiRect& r = Rect();
  context.FillRect(r, Background(), CornerRadius());
  // The outline depends on the focus, so the field draws its own frame instead of using
  // Widget::Paint.
  context.StrokeRect(r, focused ? theme::ACCENT : theme::BORDER, CornerRadius(),
                     focused ? 2.0f : 1.0f);
  if (focused) {
    return;  // the editor draws the text
  }
  const float pad = Padding(style);
  const UiRect area = Inset(r, pad, 0, pad, 0);
  TextStyle shown = style;
  shown.wrap = false;
  shown.vertical = VerticalAlign::Middle;
  if (text.empty()) {
    context.DrawRuns({TextRun{placeholder, false, true, theme::MUTED_TEXT}}, shown, area);
  } else {
    // Only the drawn copy is masked; the stored text stays as typed.
    context.DrawRuns(PlainText(password ? Masked(text) : text, style.color), shown, area);
  }
}

void InputField::PointerDown(const PointerEvent& event) {
  // Focus moves on the press, without waiting for the release.
  event.ui.Focus(this);
}

// Slider

Slider::Slider(std::string name) : Widget(std::move(name), WidgetKind::Slider) {}

void Slider::SetRange(float minimum, float maximum) {
  // The ends may be given in either order. The value is then set again to bring it into the new
  // range, which can call the change handlers.
  minValue = std::min(minimum, maximum);
  maxValue = std::max(minimum, maximum);
  SetValue(value);
}

void Slider::SetValue(float newValue) {
  // A stored NaN would differ from itself and from any later value; infinities are ignored too,
  // rather than clamped to an end.
  if (!std::isfinite(newValue)) {
    return;
  }
  newValue = std::clamp(newValue, minValue, maxValue);
  if (wholeNumbers) {
    newValue = std::round(newValue);
  }
  if (newValue != value) {
    value = newValue;
    onValueChanged.Invoke(value);
  }
}

float Slider::NormalizedValue() const {
  // A range without extent gives 0 instead of dividing by 0. In a range from -10 to 10, the value
  // 5 gives 0.75.
  return maxValue > minValue ? (value - minValue) / (maxValue - minValue) : 0.0f;
}

void Slider::SetFromPointer(glm::vec2 position) {
  const UiRect& r = Rect();
  // The handle's centre stops one radius short of both ends, as in Paint, so the handle sits under
  // the pointer. At 200 by 20 the radius is 8 and the span 184; a pointer 100 from the left gives
  // 0.5.
  const float radius = 0.4f * r.height;
  const float span = r.width - 2.0f * radius;
  // Too narrow for the handle to travel, so the value stays as it is.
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
  const UiRect track{r.x + radius, cy - 0.5f * trackHeight, r.width - 2 * radius, trackHeight};
  const float handleX = track.x + NormalizedValue() * track.width;
  const Color accent = context.interactable ? theme::ACCENT : theme::MUTED_TEXT;
  context.FillRect(track, theme::TRACK, 0.5f * trackHeight);
  // Drawn over the track up to the handle's centre. At the minimum its width is 0 and FillRect
  // skips it.
  context.FillRect({track.x, track.y, handleX - track.x, trackHeight}, accent, 0.5f * trackHeight);
  context.drawList->AddCircleFilled(context.Point({handleX, cy}), radius,
                                    context.Packed(Color(1, 1, 1, 1)), 32);
  // The ring is 1.5 thick and centred on its radius, so taking off 0.75 keeps it within the white
  // disc.
  context.drawList->AddCircle(context.Point({handleX, cy}), radius - 0.75f, context.Packed(accent),
                              32, 1.5f);
}

// Toggle

Toggle::Toggle(std::string name, std::string text) : Widget(std::move(name), WidgetKind::Toggle) {
  if (!text.empty()) {
    TextLabel().SetText(std::move(text));
  }
}

// Like Button::TextLabel(), finds the child by name and type or makes it, here under the name
// "Label".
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
    // Stored before the handlers run, so a handler that sets the same state again does not start
    // another round.
    on = value;
    onValueChanged.Invoke(on);
  }
}

void Toggle::PrepareFonts(UiFonts& fonts) {
  // Close to the check mark's size in Paint, which is 0.62 of a box 0.8 as high as the toggle:
  // 0.62 * 0.8 is about 0.5.
  fonts.Request(FontStyle::Icons, 0.5f * Rect().height);
  for (const auto& child : children) {
    if (child->Name() == "Label") {
      // In a toggle 20 high the box spans 2 to 18 from the left, so the text begins at 23.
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
    context.StrokeRect(box, theme::BORDER, 0.2f * side, 1.5f);
  }
}

void Toggle::Click(const PointerEvent&) {
  SetIsOn(!on);
}

// Dropdown

Dropdown::Dropdown(std::string name) : Widget(std::move(name), WidgetKind::Dropdown) {
  SetBackground(theme::FIELD);
  SetCornerRadius(5.0f);
}

// Keeps the chosen index, not the chosen text, where it is still valid; otherwise the first option
// is chosen, or -1 when there are none. The change handlers are not called.
void Dropdown::SetOptions(std::vector<std::string> values) {
  options = std::move(values);
  if (options.empty()) {
    value = -1;
  } else if (value < 0 || value >= static_cast<int>(options.size())) {
    value = 0;
  }
}

void Dropdown::SetValue(int index) {
  // -1 is allowed and clears the choice. Other indexes outside the options are ignored, not
  // clamped.
  if (index < -1 || index >= static_cast<int>(options.size()) || index == value) {
    return;
  }
  value = index;
  onValueChanged.Invoke(value);
}

std::string Dropdown::CaptionText() const {
  return value >= 0 && value < static_cast<int>(options.size()) ? options[value] : std::string();
}

UiRect Dropdown::ListRect() const {
  const float height = ItemHeight() * static_cast<float>(options.size());
  const UiRect& r = Rect();
  // The list shares an edge with the control: three items of 30 under a control whose lower edge
  // is at 200 cover 110 to 200.
  return openUpwards ? UiRect{r.x, r.Top(), r.width, height}
                     : UiRect{r.x, r.y - height, r.width, height};
}

UiRect Dropdown::ItemRect(std::size_t index) const {
  const UiRect list = ListRect();
  const float h = ItemHeight();
  // Item 0 is at the top. The rectangle starts at its lower edge, hence index + 1: with the list's
  // top at 200 and items of 30, item 0 has y 170.
  return {list.x, list.Top() - static_cast<float>(index + 1) * h, list.width, h};
}

void Dropdown::PrepareFonts(UiFonts& fonts) {
  fonts.Request(FontStyle::Regular, style.fontSize);
  // For the caret in the control and the check mark in the list.
  fonts.Request(FontStyle::Icons, style.fontSize);
}

void Dropdown::Paint(PaintContext& context) {
  const UiRect& r = Rect();
  context.FillRect(r, Background(), CornerRadius());
  context.StrokeRect(r, open ? theme::ACCENT : theme::BORDER, CornerRadius(), open ? 2.0f : 1.0f);
  const float pad = Padding(style);
  TextStyle shown = style;
  shown.wrap = false;
  shown.vertical = VerticalAlign::Middle;
  // A square at the right end is kept for the caret, so the caption does not run under it.
  const float arrow = r.height;
  context.DrawRuns(PlainText(CaptionText(), style.color), shown, Inset(r, pad, 0, arrow, 0));
  context.DrawGlyph(icons::CARET_DOWN, style.fontSize,
                    {r.Right() - 0.5f * arrow, r.y + 0.5f * r.height}, theme::MUTED_TEXT);
}

// The list lies outside Rect(), so Paint leaves it out and it is drawn by this separate call,
// given the pointer to mark the row under it.
void Dropdown::PaintList(PaintContext& context, glm::vec2 pointer) {
  const UiRect list = ListRect();
  // One pixel to the right and three down, as y points up; drawn first so that the list covers all
  // but its edge.
  const UiRect shadow{list.x + 1, list.y - 3, list.width, list.height};
  context.FillRect(shadow, Color(0, 0, 0, 0.12f), CornerRadius());
  context.FillRect(list, theme::FIELD, CornerRadius());
  const float pad = Padding(style);
  TextStyle shown = style;
  shown.wrap = false;
  shown.vertical = VerticalAlign::Middle;
  for (std::size_t i = 0; i < options.size(); ++i) {
    const UiRect item = ItemRect(i);
    const bool chosen = static_cast<int>(i) == value;
    if (item.Contains(pointer)) {
      context.FillRect(item, theme::HOVER_ROW, 0.0f);
    }
    const Color color = chosen ? theme::ACCENT : style.color;
    // Every row leaves room for the check mark, so the texts line up. With items of 30 and padding
    // 6 the mark is centred at 15 and the text begins at 24.
    context.DrawRuns(PlainText(options[i], color), shown,
                     Inset(item, pad + item.height * 0.6f, 0, pad, 0));
    if (chosen) {
      context.DrawGlyph(icons::CHECK, 0.8f * style.fontSize,
                        {item.x + pad + 0.3f * item.height, item.y + 0.5f * item.height},
                        theme::ACCENT);
    }
  }
  // Drawn last, or the fill of a hovered row would cover the outline.
  context.StrokeRect(list, theme::BORDER, CornerRadius(), 1.0f);
}

void Dropdown::Click(const PointerEvent& event) {
  // Without options the list would have no height, so it is not opened.
  if (!options.empty()) {
    event.ui.OpenDropdown(*this);
  }
}

}  // namespace sparescope::platform
