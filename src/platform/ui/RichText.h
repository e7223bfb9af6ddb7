#pragma once
// Rich text of labels: <b>…</b> bold, <i>…</i> italic, <color=X>…</color> with X a hex form
// "#RRGGBB" / "#RRGGBBAA" or a colour name (aqua, black, blue, brown, cyan, darkblue, fuchsia,
// green, grey, lightblue, lime, magenta, maroon, navy, olive, orange, purple, red, silver,
// teal, white, yellow; any letter case), optionally quoted. Tags nest. A tag that is not one
// of these, a malformed colour, or a closing tag that does not match the innermost open tag
// stays in the text as it is written; a tag left open applies to the end of the text.
// Safe for any input: the parser never reads outside the text.

#include "platform/ui/UiTypes.h"

#include <string>
#include <string_view>
#include <vector>

namespace sparescope::platform {

struct TextRun {
  std::string text;
  bool bold = false;
  bool italic = false;
  Color color;
  bool operator==(const TextRun&) const = default;
};

// Splits text into runs of one style each; neighbouring runs of the same style are joined and
// no run is empty. baseColor is the colour outside any <color> tag.
std::vector<TextRun> ParseRichText(std::string_view text, const Color& baseColor);

// The runs of text shown without interpreting tags: one run (none for an empty text).
std::vector<TextRun> PlainText(std::string_view text, const Color& baseColor);

}  // namespace sparescope::platform
