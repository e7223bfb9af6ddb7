#pragma once
// Text in the UI tree: the text style shared by labels and the text of controls, and the
// label. Every widget kind takes its name as the first constructor argument, so
// parent.Add<Label>("Title") makes one.

#include "platform/ui/RichText.h"
#include "platform/ui/Widget.h"

#include <string>
#include <vector>

namespace sparescope::platform {

// The text style shared by labels and the text of controls.
struct TextStyle {
  float fontSize = 16.0f;  // pixels
  Color color{0.12f, 0.14f, 0.19f, 1.0f};
  HorizontalAlign horizontal = HorizontalAlign::Left;
  VerticalAlign vertical = VerticalAlign::Middle;
  bool richText = true;  // interpret <b>, <i>, <color=…>
  bool wrap = true;      // break lines to fit the width
  // A text too high for its rectangle is drawn smaller, down to MIN_FIT_SCALE of fontSize,
  // so a long message stays inside its box instead of running over the controls below.
  bool shrinkToFit = false;
  static constexpr float MIN_FIT_SCALE = 0.5f;
  // The text is drawn on one line (up to its first line break); a line wider than the
  // rectangle is cut after the last whole character that leaves room for "…", which ends it.
  // Wrap and shrinkToFit do not apply then. With maxLines above 1 the text wraps, and its
  // last line ends in "…" when more lines would follow.
  bool ellipsis = false;
  int maxLines = 1;
  // One line, drawn smaller down to MIN_LINE_SCALE of fontSize when too wide, then cut with
  // "…" at that size (button texts). Wrap, shrinkToFit and ellipsis do not apply then.
  bool fitLine = false;
  static constexpr float MIN_LINE_SCALE = 0.7f;
};

class Label : public Widget {
 public:
  explicit Label(std::string name, std::string text = {});

  const std::string& Text() const { return text; }
  void SetText(std::string value) {
    text = std::move(value);
    shortenedValid = false;
  }
  const TextStyle& Style() const { return style; }
  TextStyle& Style() { return style; }
  float FontSize() const { return style.fontSize; }
  void SetFontSize(float pixels) { style.fontSize = pixels; }
  const Color& TextColor() const { return style.color; }
  void SetColor(const Color& color) { style.color = color; }
  void SetAlignment(HorizontalAlign horizontal, VerticalAlign vertical);
  // The runs the text is drawn in (its tags resolved when rich text is on).
  std::vector<TextRun> Runs() const;
  // Labels let the pointer through unless they have a background.
  float PreferredHeight() const override { return preferredHeight; }
  // The size the text is drawn at: the style's, or smaller with shrinkToFit.
  float DrawnFontSize() const { return drawnSize > 0.0f ? drawnSize : style.fontSize; }
  // With the ellipsis or fit-line style: the runs drawn in the last frame, cut to fit; else
  // Runs(). Every label is clipped to its rectangle.
  std::vector<TextRun> ShownRuns() const;
  // The text drawn in the last frame, without tags.
  std::string ShownText() const;

 protected:
  void PrepareFonts(UiFonts& fonts) override;
  void Paint(PaintContext& context) override;

 private:
  std::string text;
  TextStyle style;
  float preferredHeight = -1.0f;
  float drawnSize = -1.0f;
  // The ellipsis style's runs, kept while the text, width, size and colour stay and the
  // fonts were built at that size when they were measured.
  std::vector<TextRun> shortened;
  bool shortenedValid = false;  // made for the text as it is
  bool shortenedExact = false;  // measured with the fonts built at that size
  float shortenedWidth = -1.0f;
  TextStyle shortenedStyle;
};

}  // namespace sparescope::platform
