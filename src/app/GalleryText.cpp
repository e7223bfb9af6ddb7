// The gallery's card of text: the kinds of text field, letters of several alphabets with the
// box of a character no font has, and texts fitted into controls too small for them.

#include "app/Gallery.h"
#include "app/ScreenStyle.h"
#include "screen/ScreenInfo.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace sparescope::app {

using platform::Button;
using platform::HorizontalAlign;
using platform::InputField;
using platform::KeyboardKind;
using platform::Label;
using platform::RectLayout;
using platform::VerticalAlign;
using platform::Widget;
using screen::ScreenInfo;

// Works in multiples of h and lays the rows from the top down. Each row() call adds a caption and
// an empty slot and moves top on, and field() fills such a slot with an input. The order of the
// calls is therefore the order on the card.
glm::vec2 Gallery::BuildTextCard(Widget& card) {
  const glm::ivec2 screenSize = ScreenInfo::GetPixelSize();
  const float margin = 0.5f * h;
  const float pad = 0.5f * h;
  // On a narrow screen the card shrinks to leave a margin on both sides. With h = 40 it is 560
  // wide on a 1080 pixel screen, but 360 on one of 400.
  const float width = std::min(14.0f * h, static_cast<float>(screenSize.x) - 2.0f * margin);
  const float captionWidth = 4.2f * h;
  const float controlWidth = width - 2.0f * pad - captionWidth;
  const float gap = 0.35f * h;
  card.SetBackground(CARD);
  card.SetCornerRadius(0.3f * h);

  float top = pad;
  // Captures top by reference, so each call starts below the row before it. top grows as a
  // positive distance and is negated in the layouts, which count upwards from the card's upper
  // left corner.
  const auto row = [&](const char* name, const char* english, const char* germanText,
                       float rowHeight) -> Widget& {
    Label& caption = card.Add<Label>(std::string("Caption") + name, Text(english, germanText));
    caption.SetLayout(RectLayout::Fixed({0, 1}, {pad, -top}, {captionWidth - 0.3f * h, rowHeight}));
    caption.SetFontSize(std::round(0.9f * f));
    caption.SetColor(MUTED);
    // In a row higher than h the caption moves to the top, level with the first control instead of
    // the middle of the slot.
    caption.SetAlignment(HorizontalAlign::Left,
                         rowHeight > h ? VerticalAlign::Top : VerticalAlign::Middle);
    Widget& slot = card.Add<Widget>(std::string("Slot") + name);
    slot.SetLayout(
        RectLayout::Fixed({0, 1}, {pad + captionWidth, -top}, {controlWidth, rowHeight}));
    top += rowHeight + gap;
    return slot;
  };
  const auto field = [&](Widget& slot, const char* name) -> InputField& {
    auto& input = slot.Add<InputField>(name);
    input.SetLayout(RectLayout::Stretch());
    input.SetFontSize(f);
    return input;
  };

  // The field being edited (focused by ShowPage): a word selected, the caret at its end.
  editing = &field(row("Editing", "Editing", "Bearbeitung", h), "GalleryEditing");
  editing->SetText(Text("Spur gear Z=42, module 2", "Stirnrad Z=42, Modul 2"));

  InputField& password = field(row("Password", "Password", "Passwort", h), "GalleryPassword");
  password.SetPassword(true);
  password.SetText("geheim42");

  InputField& amount = field(row("Amount", "Amount", "Menge", h), "GalleryAmount");
  amount.SetKeyboard(KeyboardKind::Number);
  amount.SetMaxLength(4);
  amount.SetText("12");

  InputField& mail = field(row("Mail", "E-mail", "E-Mail", h), "GalleryMail");
  mail.SetKeyboard(KeyboardKind::Email);
  mail.SetPlaceholder(Text("name@example.com", "name@beispiel.de"));

  // A long text in an unfocused field stays inside its border.
  InputField& longText = field(row("LongText", "Long text", "Langer Text", h), "GalleryLongText");
  longText.SetText(Text("Hydraulic pump with pressure relief valve and oil cooler",
                        "Hydraulikpumpe mit Druckbegrenzungsventil und Ölkühler"));

  Widget& letterSlot = row("Letters", "Letters", "Schriftzeichen", h);
  AddText(letterSlot, "GalleryLetters",
          "\xce\xa9 \xe2\x89\xa4 \xe2\x8c\x80 \xc5\x81 \xc5\xba \xc4\x8c  "
          "\xce\xb1\xce\xb2\xce\xb3  \xd0\x96\xd1\x83\xd0\xba",  // Ω ≤ ⌀ Ł ź Č  αβγ  Жук
          f, INK);
  Widget& missingSlot = row("Missing", "No glyph", "Ohne Zeichen", h);
  // The space after \xb8 must stay: B is a hex digit, and directly after the escape it would be
  // read as part of it.
  AddText(missingSlot, "GalleryMissing", "A \xcd\xb8 B", f, INK);  // U+0378: no font has it

  // Texts too long for their controls: a button drawn smaller, a label cut, a caption of
  // two lines.
  Widget& fitSlot = row("Fit", "Fitted texts", "Eingepasste Texte", 2.2f * h);
  auto& small =
      fitSlot.Add<Button>("GalleryFitButton", Text("Send the order", "Bestellung absenden"));
  // The first button gets at most 55% of the slot, and the second what is left after a gap of
  // 0.3h. With controlWidth = 8.8h they are 4h and 3h wide; with 5h they shrink to 2.75h and
  // 1.95h.
  const float firstWidth = std::min(4.0f * h, 0.55f * controlWidth);
  const float secondWidth = std::min(3.0f * h, controlWidth - firstWidth - 0.3f * h);
  small.SetLayout(RectLayout::Fixed({0, 1}, {0, 0}, {firstWidth, 0.8f * h}));
  small.SetPivot({0, 1});
  StyleButton(small, true, f, 0.2f * h);
  auto& cut = fitSlot.Add<Button>("GalleryOverflowButton",
                                  Text("Remove every cart item", "Warenkorbpositionen entfernen"));
  cut.SetLayout(RectLayout::Fixed({0, 1}, {firstWidth + 0.3f * h, 0}, {secondWidth, 0.8f * h}));
  cut.SetPivot({0, 1});
  StyleButton(cut, false, f, 0.2f * h);
  Label& tile = fitSlot.Add<Label>(
      "GalleryOverflowCaption", Text("Hydraulic pump with pressure relief valve, series 2024",
                                     "Hydraulikpumpe mit Druckbegrenzungsventil, Baureihe 2024"));
  // Anchored to the slot's lower edge while the buttons hang from the upper one: 0.8h and 1.3h in
  // a slot of 2.2h leave 0.1h between them. A higher caption needs a higher row.
  tile.SetLayout(RectLayout::Fixed({0, 0}, {0, 0}, {std::min(5.0f * h, controlWidth), 1.3f * h}));
  tile.SetPivot({0, 0});
  tile.SetFontSize(std::round(0.85f * f));
  tile.SetColor(INK);
  tile.Style().ellipsis = true;
  tile.Style().maxLines = 2;
  tile.SetAlignment(HorizontalAlign::Left, VerticalAlign::Top);

  // top already includes a gap after the last row, which is exchanged for the lower padding. Seven
  // rows of h, one of 2.2h and eight gaps bring top to 12.5h, so the height is 12.65h.
  return {width, top - gap + pad};
}

}  // namespace sparescope::app
