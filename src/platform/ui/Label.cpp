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

// The runs cut to at most lines lines wrapped at maxWidth, the last ending in an ellipsis
// when the text goes on.
std::vector<TextRun> EllipsizedLines(const std::vector<TextRun>& runs, UiFonts& fonts, float size,
                                     float maxWidth, int lines) {
  const TextBlock block = fonts.Layout(runs, size, maxWidth, true);
  if (static_cast<int>(block.lines.size()) <= lines) {
    return runs;
  }
  const auto toRun = [](const TextPiece& piece) {
    return TextRun{
        piece.text, piece.style == FontStyle::Bold || piece.style == FontStyle::BoldItalic,
        piece.style == FontStyle::Italic || piece.style == FontStyle::BoldItalic, piece.color};
  };
  std::vector<TextRun> kept;
  for (int i = 0; i + 1 < lines; ++i) {
    for (const TextPiece& piece : block.lines[static_cast<std::size_t>(i)].pieces) {
      kept.push_back(toRun(piece));
    }
    kept.push_back(TextRun{"\n", false, false, runs.empty() ? Color() : runs.front().color});
  }
  std::vector<TextRun> rest;
  for (std::size_t i = static_cast<std::size_t>(lines - 1); i < block.lines.size(); ++i) {
    if (!rest.empty()) {
      rest.push_back(TextRun{" ", false, false, rest.back().color});
    }
    for (const TextPiece& piece : block.lines[i].pieces) {
      rest.push_back(toRun(piece));
    }
  }
  // The last line is cut: it ends in the ellipsis even when the cut falls at a line's end.
  rest.push_back(TextRun{"\n", false, false, Color()});
  for (TextRun& run : Ellipsized(rest, fonts, size, maxWidth)) {
    kept.push_back(std::move(run));
  }
  return kept;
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
  return (style.ellipsis || style.fitLine) && shortenedValid ? shortened : Runs();
}

std::string Label::ShownText() const {
  std::string shown;
  for (const TextRun& run : ShownRuns()) {
    shown += run.text;
  }
  return shown;
}

void Label::PrepareFonts(UiFonts& fonts) {
  if (style.fitLine) {
    const std::vector<TextRun> runs = Runs();
    const float width = Rect().width;
    drawnSize = style.fontSize;
    shortened = runs;
    shortenedValid = true;
    if (fonts.Layout(runs, drawnSize, 0.0f, false).Width() <= width) {
      preferredHeight = fonts.Layout(runs, drawnSize, 0.0f, false).Height();
      return;
    }
    const float smallest = std::max(static_cast<float>(UiFonts::MIN_SIZE),
                                    std::ceil(style.fontSize * TextStyle::MIN_LINE_SCALE));
    for (float size = std::floor(style.fontSize * 0.9f); drawnSize > smallest;
         size = std::floor(size * 0.9f)) {
      drawnSize = std::max(size, smallest);
      if (fonts.Layout(runs, drawnSize, 0.0f, false).Width() <= width) {
        preferredHeight = fonts.Layout(runs, drawnSize, 0.0f, false).Height();
        return;
      }
    }
    shortened = Ellipsized(runs, fonts, drawnSize, width);
    preferredHeight = fonts.Layout(shortened, drawnSize, 0.0f, false).Height();
    return;
  }
  if (style.ellipsis) {
    drawnSize = style.fontSize;
    const bool same =
        shortenedValid && shortenedExact && shortenedWidth == Rect().width &&
        shortenedStyle.fontSize == style.fontSize && shortenedStyle.maxLines == style.maxLines &&
        shortenedStyle.richText == style.richText && shortenedStyle.color == style.color;
    if (same) {
      return;
    }
    // Measured with a size still to be built, the widths are the nearest size's, scaled:
    // measure again in the next frame.
    const bool built = !fonts.NeedsRebuild();
    shortened = style.maxLines > 1
                    ? EllipsizedLines(Runs(), fonts, style.fontSize, Rect().width, style.maxLines)
                    : Ellipsized(Runs(), fonts, style.fontSize, Rect().width);
    preferredHeight =
        fonts.Layout(shortened, style.fontSize, Rect().width, style.maxLines > 1).Height();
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
  const UiRect& r = Rect();
  // A label without an area draws around its point; any other stays inside its rectangle.
  const bool clip = r.width > 0.0f && r.height > 0.0f;
  if (clip) {
    context.drawList->PushClipRect(context.TopLeft(r), context.BottomRight(r), true);
  }
  TextStyle drawn = style;
  drawn.fontSize = DrawnFontSize();
  if (style.fitLine || style.ellipsis) {
    drawn.wrap = style.ellipsis && !style.fitLine && style.maxLines > 1;
    context.DrawRuns(ShownRuns(), drawn, r);
  } else {
    context.DrawRuns(Runs(), drawn, r);
  }
  if (clip) {
    context.drawList->PopClipRect();
  }
}

}  // namespace sparescope::platform
