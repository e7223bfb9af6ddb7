#pragma once
// The editing model of a one-line text field: its UTF-8 text, the caret and the selection,
// the editing keys, the clipboard, the input filter and the length limit, and the composition
// an input method shows before it commits. No painting and no fonts: InputField draws it.
//
// Offsets are byte offsets into the text that always fall on character boundaries. The
// selection runs between the anchor and the caret (empty when they are equal).
//
// Keys (modifiers as Modifier bits of Input.h; Shift with a moving key extends the selection):
//   Left/Right        one character (with a selection and no Shift: to its start/end)
//   Ctrl+Left/Right   to the start of this or the previous word / the end of this or the next
//   Home/End          to the start/end of the text
//   Backspace/Delete  the selection, else the character before/after the caret
//   Ctrl+Backspace/Delete  to the start/end of the word
//   Ctrl+A            selects everything
//   Ctrl+C, Ctrl+Insert          copies the selection
//   Ctrl+X, Shift+Delete         cuts it
//   Ctrl+V, Shift+Insert         pastes (filtered and limited like typing; line breaks become
//                                spaces)
//   Ctrl+Z                       undoes the last edit (typing in a row is one edit)
//   Ctrl+Y, Ctrl+Shift+Z         redoes it
// A password editor never copies or cuts (its text does not leave it), and its word jumps go
// to the ends, so they reveal nothing of its words.

#include "platform/frame/InputEvent.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::platform {

// Where copy and paste go.
struct TextClipboard {
  std::function<std::string()> get;
  std::function<void(const std::string&)> set;
};

class TextEditor {
 public:
  // Which characters may be typed or pasted (code points); null: all but control characters.
  using Filter = std::function<bool(char32_t)>;

  const std::string& Text() const { return text; }
  // Replaces the text (not filtered, but cut to the length limit); the caret goes to its end.
  void SetText(std::string value);
  std::size_t Caret() const { return caret; }
  std::size_t Anchor() const { return anchor; }
  bool HasSelection() const { return caret != anchor; }
  std::size_t SelectionStart() const { return caret < anchor ? caret : anchor; }
  std::size_t SelectionEnd() const { return caret < anchor ? anchor : caret; }
  std::string SelectedText() const;

  // Places the caret at offset (moved back to a character boundary, clamped to the text);
  // extend keeps the anchor, so the selection grows or shrinks.
  void SetCaret(std::size_t offset, bool extend);
  void SelectAll();
  // Selects the word at offset (or the run of spaces there).
  void SelectWordAt(std::size_t offset);

  // Types text in place of the selection. Characters the filter refuses, control characters
  // and those beyond the length limit are dropped. Returns whether the text changed.
  bool Insert(std::string_view typed);
  // Runs an editing or moving key. Returns whether the text changed; handled (when given) is
  // set to whether the key is one the editor knows.
  bool HandleKey(Key key, unsigned modifiers, const TextClipboard& clipboard,
                 bool* handled = nullptr);

  void SetFilter(Filter value) { filter = std::move(value); }
  // The most characters (code points) the text may hold; 0: no limit. Cuts the text now.
  void SetMaxLength(std::size_t characters);
  std::size_t MaxLength() const { return maxLength; }
  void SetPassword(bool value) { password = value; }
  bool Password() const { return password; }

  // The input method's text before it commits (shown at the caret, not part of Text()), and
  // the caret inside it in characters.
  void SetComposition(std::string value, int cursor);
  const std::string& Composition() const { return composition; }
  int CompositionCursor() const { return compositionCursor; }

  // Characters (code points) in text.
  static std::size_t CharacterCount(std::string_view text);
  // Byte offset of the character before / after offset (0 / size at the ends).
  static std::size_t PreviousCharacter(std::string_view text, std::size_t offset);
  static std::size_t NextCharacter(std::string_view text, std::size_t offset);
  // Filters for number fields: digits only.
  static bool DigitsOnly(char32_t codepoint) { return codepoint >= U'0' && codepoint <= U'9'; }

 private:
  std::size_t WordStartBefore(std::size_t offset) const;
  std::size_t WordEndAfter(std::size_t offset) const;
  struct State {
    std::string text;
    std::size_t caret;
    std::size_t anchor;
  };
  void Erase(std::size_t from, std::size_t to);
  void Move(std::size_t offset, bool extend);
  // Keeps the state before an edit for Ctrl+Z; typing goes on in one edit.
  void Remember(bool typing);
  bool Restore(std::vector<State>& from, std::vector<State>& to);
  static constexpr std::size_t MAX_UNDO = 100;

  std::string text;
  std::size_t caret = 0;
  std::size_t anchor = 0;
  Filter filter;
  std::size_t maxLength = 0;
  bool password = false;
  std::string composition;
  int compositionCursor = 0;
  std::vector<State> undo;
  std::vector<State> redo;
  bool typingRun = false;  // the last edit was typing at the caret
};

}  // namespace sparescope::platform
