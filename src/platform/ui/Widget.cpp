/*
 * Keeps the widget tree consistent and draws the shapes, text and images that widgets are painted
 * with. Children are held by shared pointers and point back to their parent by a raw pointer, so
 * each change to a child list must also update that pointer. The effective flags and the path are
 * not stored but worked out by walking the parent pointers up to the root. The drawing half takes
 * rectangles in UI coordinates (y up) and hands ImGui positions measured from the top, leaving out
 * shapes that would be invisible.
 */
#include "platform/ui/Widget.h"

#include "platform/log/Assert.h"
#include "platform/ui/UiPaint.h"

#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace sparescope::platform {

namespace {

// Whether the font holds a glyph of its own for every code point of text.
bool HasEveryGlyph(const ImFont& font, const std::string& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    unsigned codepoint = 0;
    // At least one byte is consumed per round, so the loop moves on even when the decoder reports
    // no length.
    p += std::max(1, ImTextCharFromUtf8(&codepoint, p, end));
    // The range is tested before the cast: a code point too large for ImWchar would be cut short
    // and could match some other glyph.
    if (codepoint > IM_UNICODE_CODEPOINT_MAX ||
        !font.FindGlyphNoFallback(static_cast<ImWchar>(codepoint))) {
      return false;
    }
  }
  return true;
}

}  // namespace

Widget::Widget(std::string name, WidgetKind kind) : name(std::move(name)), kind(kind) {}

Widget::~Widget() {
  // Another holder of a shared pointer may keep a child alive after this widget is gone; its raw
  // parent pointer must not dangle.
  for (const auto& child : children) {
    child->parent = nullptr;
  }
}

void Widget::SetDefaultButton(Widget* button) {
  // Held weakly, so the dialog does not keep the button alive, and DefaultButton() gives null once
  // it is destroyed. The button must already be owned by a shared pointer, or the weak pointer
  // stays empty.
  defaultButton = button ? button->weak_from_this() : std::weak_ptr<Widget>();
}

void Widget::SetCancelButton(Widget* button) {
  cancelButton = button ? button->weak_from_this() : std::weak_ptr<Widget>();
}

void Widget::SetAnchors(glm::vec2 anchorMin, glm::vec2 anchorMax) {
  layout.anchorMin = anchorMin;
  layout.anchorMax = anchorMax;
}

void Widget::SetAlpha(float value) {
  // NaN and infinity would spread through the product in EffectiveAlpha(), so they become fully
  // opaque instead.
  alpha = std::isfinite(value) ? std::clamp(value, 0.0f, 1.0f) : 1.0f;
}

void Widget::ShowGroup(bool shown) {
  alpha = shown ? 1.0f : 0.0f;
  interactable = shown;
  blocksInput = shown;
}

bool Widget::EffectiveVisible() const {
  for (const Widget* w = this; w; w = w->parent) {
    if (!w->visible) {
      return false;
    }
  }
  return true;
}

float Widget::EffectiveAlpha() const {
  float result = 1.0f;
  for (const Widget* w = this; w; w = w->parent) {
    // Half-transparent inside half-transparent gives 0.5 * 0.5 = 0.25.
    result *= w->alpha;
  }
  return result;
}

bool Widget::EffectiveInteractable() const {
  for (const Widget* w = this; w; w = w->parent) {
    if (!w->interactable) {
      return false;
    }
  }
  return true;
}

bool Widget::EffectiveBlocksInput() const {
  for (const Widget* w = this; w; w = w->parent) {
    if (!w->blocksInput) {
      return false;
    }
  }
  return true;
}

Widget& Widget::Child(std::size_t index) const {
  SPARESCOPE_ASSERT(index < children.size(), "Widget::Child(): index out of range");
  return *children[index];
}

std::size_t Widget::SiblingIndex() const {
  if (!parent) {
    return 0;
  }
  for (std::size_t i = 0; i < parent->children.size(); ++i) {
    if (parent->children[i].get() == this) {
      return i;
    }
  }
  return 0;
}

void Widget::SetAsLastSibling() {
  if (!parent) {
    return;
  }
  auto& siblings = parent->children;
  const auto it = std::find_if(siblings.begin(), siblings.end(),
                               [this](const auto& child) { return child.get() == this; });
  if (it != siblings.end()) {
    // Moves this entry to the end and keeps the order of the others: A, B, C becomes B, C, A when
    // called on A.
    std::rotate(it, it + 1, siblings.end());
  }
}

Widget& Widget::AddChild(std::shared_ptr<Widget> child) {
  SPARESCOPE_ASSERT(child, "Widget::AddChild(): child is null");
  SPARESCOPE_ASSERT(!child->parent, "Widget::AddChild(): child already has a parent");
  // The check for a parent does not catch the root of this very tree, which has none. Adding it
  // below itself would close a ring: the walks up the parents would not end, and the shared
  // pointers would keep each other alive.
  for (const Widget* w = this; w; w = w->parent) {
    SPARESCOPE_ASSERT(w != child.get(), "Widget::AddChild(): a widget cannot contain itself");
  }
  child->parent = this;
  children.push_back(std::move(child));
  return *children.back();
}

std::shared_ptr<Widget> Widget::RemoveChild(Widget& child) {
  const auto it = std::find_if(children.begin(), children.end(),
                               [&child](const auto& c) { return c.get() == &child; });
  if (it == children.end()) {
    return nullptr;
  }
  // This copy keeps the widget alive through the erase; without it the list might hold the last
  // reference, and child would refer to a destroyed widget.
  std::shared_ptr<Widget> removed = *it;
  children.erase(it);
  removed->parent = nullptr;
  return removed;
}

void Widget::RemoveChildren() {
  for (const auto& child : children) {
    child->parent = nullptr;
  }
  children.clear();
}

Widget* Widget::Find(std::string_view wanted) {
  if (name == wanted) {
    return this;
  }
  for (const auto& child : children) {
    if (Widget* found = child->Find(wanted)) {
      return found;
    }
  }
  return nullptr;
}

// Takes one segment per round and goes down to the first child of that name. There is no going
// back: of two children named "Window" only the first is searched for "Message". An empty path
// gives this widget itself.
Widget* Widget::FindPath(std::string_view path) {
  Widget* current = this;
  while (current && !path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view segment = path.substr(0, slash);
    // The last segment needs its own case: npos + 1 wraps to 0, so substr would return the same
    // path again and the loop would not end.
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (segment.empty()) {
      continue;
    }
    Widget* next = nullptr;
    for (const auto& child : current->children) {
      if (child->name == segment) {
        next = child.get();
        break;
      }
    }
    current = next;
  }
  return current;
}

std::string Widget::Path() const {
  std::string result = name;
  for (const Widget* w = parent; w; w = w->parent) {
    result = w->name + "/" + result;
  }
  return result;
}

void Widget::Paint(PaintContext& context) {
  // The fill comes first so that the outline stays visible on top of it.
  if (background.a > 0.0f) {
    context.FillRect(rect, background, cornerRadius);
  }
  if (border.a > 0.0f) {
    context.StrokeRect(rect, border, cornerRadius, borderWidth);
  }
}

// PaintContext

void PaintContext::FillRect(const UiRect& rect, const Color& color, float rounding) const {
  if (color.a * alpha <= 0.0f || rect.width <= 0.0f || rect.height <= 0.0f) {
    return;
  }
  // The rounding is limited to half the shorter side: a 20 by 8 rectangle with rounding 6 is drawn
  // with 4.
  drawList->AddRectFilled(TopLeft(rect), BottomRight(rect), Packed(color),
                          std::min(rounding, 0.5f * std::min(rect.width, rect.height)));
}

void PaintContext::StrokeRect(const UiRect& rect, const Color& color, float rounding,
                              float thickness) const {
  if (color.a * alpha <= 0.0f || rect.width <= 0.0f || rect.height <= 0.0f) {
    return;
  }
  // ImGui centres a line on its path, so the path is moved inwards by half the thickness to keep
  // the outline within the rectangle.
  const float half = 0.5f * thickness;
  const ImVec2 min = TopLeft(rect);
  const ImVec2 max = BottomRight(rect);
  drawList->AddRect({min.x + half, min.y + half}, {max.x - half, max.y - half}, Packed(color),
                    std::min(rounding, 0.5f * std::min(rect.width, rect.height)), 0, thickness);
}

void PaintContext::DrawRuns(const std::vector<TextRun>& runs, const TextStyle& style,
                            const UiRect& rect) const {
  if (runs.empty()) {
    return;
  }
  const TextBlock block = fonts.Layout(runs, style.fontSize, rect.width, style.wrap);
  DrawBlock(block, rect, style.horizontal, style.vertical);
}

void PaintContext::DrawBlock(const TextBlock& block, const UiRect& rect, HorizontalAlign horizontal,
                             VerticalAlign vertical) const {
  const float height = block.Height();
  float top = rect.Top();
  if (vertical == VerticalAlign::Middle) {
    // A block 20 high in a rectangle from 100 to 140 gets its top at 140 - 0.5 * 20 = 130. A block
    // taller than the rectangle sticks out equally above and below.
    top = rect.Top() - 0.5f * (rect.height - height);
  } else if (vertical == VerticalAlign::Bottom) {
    // The last line ends on the lower edge, so a block that is too tall sticks out at the top.
    top = rect.y + height;
  }
  // From here on y grows downwards: in a view 600 high, a top of 130 becomes 470.
  float lineTop = viewHeight - top;  // ImGui coordinates
  for (const TextLine& line : block.lines) {
    float left = rect.x;
    if (horizontal == HorizontalAlign::Center) {
      left = rect.x + 0.5f * (rect.width - line.width);
    } else if (horizontal == HorizontalAlign::Right) {
      left = rect.Right() - line.width;
    }
    for (const TextPiece& piece : line.pieces) {
      // Positions come from piece.x, so skipping a piece does not shift the others. Only the first
      // character is tested: a piece that starts with a space must hold nothing that has to be
      // seen.
      if (piece.text.empty() || piece.text.front() == ' ') {
        continue;
      }
      ImFont* font = fonts.Get(piece.style, block.size);
      if (!font || (piece.style == FontStyle::Icons && !HasEveryGlyph(*font, piece.text))) {
        continue;  // an icon not in the atlas yet is left out for this frame, never mistaken
      }
      // The icon font has other metrics: centre its glyphs on the text's line.
      float y = lineTop;
      if (piece.style == FontStyle::Icons) {
        // ImGui stores Descent as a negative number, so the difference is the full height at the
        // font's own size, scaled here to the size drawn.
        const float iconHeight = (font->Ascent - font->Descent) * (block.size / font->FontSize);
        y = lineTop + 0.5f * (block.lineHeight - iconHeight);
      }
      // Whole pixels keep the glyph bitmaps from being blurred between two pixels.
      drawList->AddText(font, block.size, {std::round(left + piece.x), std::round(y)},
                        Packed(piece.color), piece.text.data(),
                        piece.text.data() + piece.text.size());
    }
    lineTop += block.lineHeight;
  }
}

void PaintContext::DrawGlyph(const std::string& glyph, float size, glm::vec2 center,
                             const Color& color) const {
  if (glyph.empty()) {
    return;
  }
  const TextBlock block = fonts.Layout({TextRun{glyph, false, false, color}}, size, 0.0f, false);
  // The box is exactly as large as the block, so aligning to its upper left corner centres the
  // glyph: 10 by 12 around (50, 50) starts at x 45, y 44.
  const UiRect box{center.x - 0.5f * block.Width(), center.y - 0.5f * block.Height(), block.Width(),
                   block.Height()};
  DrawBlock(block, box, HorizontalAlign::Left, VerticalAlign::Top);
}

void PaintContext::DrawImage(const UiTexture& texture, const UiRect& rect, const Color& color,
                             float degrees, glm::vec2 pivot) const {
  if (color.a * alpha <= 0.0f) {
    return;
  }
  // The draw list keeps this pointer, not the texture, so the texture must live until the frame
  // has been rendered.
  ImTextureID id = const_cast<UiTexture*>(&texture);
  if (degrees == 0.0f) {
    drawList->AddImage(id, TopLeft(rect), BottomRight(rect), {0, 0}, {1, 1}, Packed(color));
    return;
  }
  const float radians = degrees * 3.14159265358979f / 180.0f;
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  // Turns a corner around the pivot while y still points up, so positive degrees turn
  // counter-clockwise: at 90 degrees an offset of (1, 0) becomes (0, 1).
  auto corner = [&](float x, float y) {
    const glm::vec2 d{x - pivot.x, y - pivot.y};
    return Point({pivot.x + d.x * c - d.y * s, pivot.y + d.x * s + d.y * c});
  };
  // The corners run clockwise from the upper left, in the same order as the texture coordinates;
  // changing one order alone would mirror or twist the picture.
  drawList->AddImageQuad(id, corner(rect.x, rect.Top()), corner(rect.Right(), rect.Top()),
                         corner(rect.Right(), rect.y), corner(rect.x, rect.y), {0, 0}, {1, 0},
                         {1, 1}, {0, 1}, Packed(color));
}

}  // namespace sparescope::platform
