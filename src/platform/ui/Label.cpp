#include "platform/ui/Label.h"

#include "platform/ui/UiPaint.h"

#include <algorithm>
#include <cmath>

namespace sparescope::platform {

namespace {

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
    more = true;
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
      kept.pop_back();
    }
    if (kept.empty()) {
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
    const std::size_t middle = (low + high + 1) / 2;
    if (fonts.Layout(withEllipsis(middle), size, 0.0f, false).Width() <= maxWidth) {
      low = middle;
    } else {
      high = middle - 1;
    }
  }
  return withEllipsis(low);
}

}  // namespace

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
    shortenedExact = built && !fonts.NeedsRebuild();
    shortenedWidth = Rect().width;
    shortenedStyle = style;
    return;
  }
  const std::vector<TextRun> runs = Runs();
  const TextBlock block = fonts.Layout(runs, style.fontSize, Rect().width, style.wrap);
  preferredHeight = block.Height();
  drawnSize = style.fontSize;
  if (!style.shrinkToFit || block.Height() <= Rect().height) {
    return;
  }
  // Steps of a tenth, in whole pixels, keep the number of font sizes in the atlas small.
  const float smallest = std::max(static_cast<float>(UiFonts::MIN_SIZE),
                                  std::ceil(style.fontSize * TextStyle::MIN_FIT_SCALE));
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
    line.wrap = false;
    context.DrawRuns(ShownRuns(), line, Rect());
    return;
  }
  if (DrawnFontSize() == style.fontSize) {
    context.DrawRuns(Runs(), style, Rect());
    return;
  }
  TextStyle drawn = style;
  drawn.fontSize = DrawnFontSize();
  context.DrawRuns(Runs(), drawn, Rect());
}

}  // namespace sparescope::platform
