/*
 * Turns label text into runs of one style each in a single pass from left to right. The parser
 * keeps a stack of open tags and the start of the text not yet emitted. At a tag it accepts, it
 * first emits that text under the stack as it stood, then pushes or pops. The style is worked out
 * from the whole stack at each flush, so closing a tag needs no saved state.
 */
#include "platform/ui/RichText.h"

namespace sparescope::platform {

namespace {

enum class TagKind { Bold, Italic, Color };

struct OpenTag {
  TagKind kind;
  Color color;
};

struct Style {
  bool bold = false;
  bool italic = false;
  Color color;
};

// Bold and italic add up over the stack, while the last colour wins, so the innermost colour
// applies.
Style CurrentStyle(const std::vector<OpenTag>& open, const Color& base) {
  Style style{false, false, base};
  for (const OpenTag& tag : open) {
    if (tag.kind == TagKind::Bold) {
      style.bold = true;
    } else if (tag.kind == TagKind::Italic) {
      style.italic = true;
    } else {
      style.color = tag.color;
    }
  }
  return style;
}

void Append(std::vector<TextRun>& runs, std::string_view text, const Style& style) {
  if (text.empty()) {
    return;
  }
  if (!runs.empty() && runs.back().bold == style.bold && runs.back().italic == style.italic &&
      runs.back().color == style.color) {
    runs.back().text.append(text);
    return;
  }
  runs.push_back({std::string(text), style.bold, style.italic, style.color});
}

std::optional<Color> ColorArgument(std::string_view value) {
  // A lone quote has size 1 and stays; only a matching pair is cut off.
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
      value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return Color::FromName(value);
}

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view text, const Color& baseColor) {
  std::vector<TextRun> runs;
  std::vector<OpenTag> open;
  std::size_t pos = 0;
  std::size_t literalStart = 0;
  auto flushLiteral = [&](std::size_t end) {
    Append(runs, text.substr(literalStart, end - literalStart), CurrentStyle(open, baseColor));
  };
  while (pos < text.size()) {
    if (text[pos] != '<') {
      ++pos;
      continue;
    }
    const std::size_t close = text.find('>', pos + 1);
    // No '>' follows, so no later '<' can open a tag either: the rest is literal.
    if (close == std::string_view::npos) {
      break;
    }
    const std::string_view tag = text.substr(pos + 1, close - pos - 1);
    bool consumed = false;
    if (tag == "b" || tag == "i") {
      flushLiteral(pos);
      open.push_back({tag == "b" ? TagKind::Bold : TagKind::Italic, baseColor});
      consumed = true;
    } else if (tag.substr(0, 6) == "color=") {
      if (const auto color = ColorArgument(tag.substr(6))) {
        flushLiteral(pos);
        open.push_back({TagKind::Color, *color});
        consumed = true;
      }
    } else if (tag == "/b" || tag == "/i" || tag == "/color") {
      const TagKind kind =
          tag == "/b" ? TagKind::Bold : (tag == "/i" ? TagKind::Italic : TagKind::Color);
      if (!open.empty() && open.back().kind == kind) {
        flushLiteral(pos);
        open.pop_back();
        consumed = true;
      }
    }
    if (consumed) {
      pos = close + 1;
      literalStart = pos;
    } else {
      // Step over the '<' alone, not to the '>', because an accepted tag may begin inside the
      // refused one. literalStart stays, so the refused characters go out with the next flush.
      ++pos;
    }
  }
  flushLiteral(text.size());
  return runs;
}

std::vector<TextRun> PlainText(std::string_view text, const Color& baseColor) {
  std::vector<TextRun> runs;
  Append(runs, text, Style{false, false, baseColor});
  return runs;
}

}  // namespace sparescope::platform
