/*
 * Edits one line of UTF-8 text, without drawing anything. Caret and anchor are byte offsets kept
 * at character starts, and the selection lies between them; the length limit counts characters
 * instead. HandleKey turns keys into moves, erasures, pastes and history steps. Insert and Erase
 * call Remember before they touch the text, so the undo stack holds the state to go back to, and
 * Restore moves states between the undo and redo stacks.
 */
#include "platform/ui/TextEditor.h"

#include "platform/frame/Input.h"

#include <algorithm>

namespace sparescope::platform {

namespace {

// Bytes of the form 10xxxxxx follow a lead byte; every other byte starts a character.
bool IsContinuation(char c) {
  return (static_cast<unsigned char>(c) & 0xc0) == 0x80;
}

// The code point starting at offset (a malformed byte counts as itself).
char32_t CodepointAt(std::string_view text, std::size_t offset, std::size_t* length) {
  // The lead byte gives the length and the top bits, and each further byte adds six bits: E2 82 AC
  // gives 2, then 130, then 8364 (U+20AC). The offset must lie inside the text.
  const auto byte = static_cast<unsigned char>(text[offset]);
  std::size_t count = 1;
  char32_t value = byte;
  if (byte >= 0xf0) {
    count = 4;
    value = byte & 0x07;
  } else if (byte >= 0xe0) {
    count = 3;
    value = byte & 0x0f;
  } else if (byte >= 0xc0) {
    count = 2;
    value = byte & 0x1f;
  }
  // A sequence cut off by the end of the text counts as a single byte, so nothing past the end is
  // read.
  if (offset + count > text.size()) {
    count = 1;
    value = byte;
  }
  for (std::size_t i = 1; i < count; ++i) {
    if (!IsContinuation(text[offset + i])) {
      count = 1;
      value = byte;
      break;
    }
    value = (value << 6) | (static_cast<unsigned char>(text[offset + i]) & 0x3f);
  }
  *length = count;
  return value;
}

bool IsWordCharacter(char32_t c) {
  if (c >= 0x80) {
    return true;  // letters of every script; punctuation beyond ASCII is rare in fields
  }
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}

}  // namespace

std::size_t TextEditor::CharacterCount(std::string_view value) {
  return static_cast<std::size_t>(
      std::count_if(value.begin(), value.end(), [](char c) { return !IsContinuation(c); }));
}

// From inside a character this goes to that character's own start, not to the one before it.
std::size_t TextEditor::PreviousCharacter(std::string_view value, std::size_t offset) {
  offset = std::min(offset, value.size());
  if (offset == 0) {
    return 0;
  }
  --offset;
  while (offset > 0 && IsContinuation(value[offset])) {
    --offset;
  }
  return offset;
}

std::size_t TextEditor::NextCharacter(std::string_view value, std::size_t offset) {
  if (offset >= value.size()) {
    return value.size();
  }
  ++offset;
  while (offset < value.size() && IsContinuation(value[offset])) {
    ++offset;
  }
  return offset;
}

// Saves the state before an edit, so it must run before the text changes. A run of typing keeps
// just its first state: after typing "abc" one undo removes all three letters. A new edit makes
// the redo states invalid, hence the clear even when nothing is saved.
void TextEditor::Remember(bool typing) {
  redo.clear();
  if (typing && typingRun && !undo.empty()) {
    return;
  }
  typingRun = typing;
  undo.push_back({text, caret, anchor});
  if (undo.size() > MAX_UNDO) {
    undo.erase(undo.begin());
  }
}

// Serves undo and redo alike, with the stacks swapped. Typing after it starts a new undo step,
// even when there was nothing to restore.
bool TextEditor::Restore(std::vector<State>& from, std::vector<State>& to) {
  typingRun = false;
  if (from.empty()) {
    return false;
  }
  to.push_back({text, caret, anchor});
  State state = std::move(from.back());
  from.pop_back();
  text = std::move(state.text);
  caret = std::min(state.caret, text.size());
  anchor = std::min(state.anchor, text.size());
  return true;
}

void TextEditor::SetText(std::string value) {
  undo.clear();
  redo.clear();
  typingRun = false;
  text = std::move(value);
  if (maxLength > 0 && CharacterCount(text) > maxLength) {
    // Walks by characters so that the cut cannot split a multi-byte one.
    std::size_t end = 0;
    for (std::size_t i = 0; i < maxLength; ++i) {
      end = NextCharacter(text, end);
    }
    text.resize(end);
  }
  caret = anchor = text.size();
  composition.clear();
}

void TextEditor::SetMaxLength(std::size_t characters) {
  maxLength = characters;
  if (maxLength > 0 && CharacterCount(text) > maxLength) {
    SetText(text);
  }
}

std::string TextEditor::SelectedText() const {
  return text.substr(SelectionStart(), SelectionEnd() - SelectionStart());
}

void TextEditor::SetCaret(std::size_t offset, bool extend) {
  // Placing the caret ends the typing run, so text typed at the new place is undone on its own.
  typingRun = false;
  offset = std::min(offset, text.size());
  while (offset > 0 && offset < text.size() && IsContinuation(text[offset])) {
    --offset;
  }
  caret = offset;
  if (!extend) {
    anchor = caret;
  }
}

void TextEditor::Move(std::size_t offset, bool extend) {
  SetCaret(offset, extend);
}

void TextEditor::SelectAll() {
  anchor = 0;
  caret = text.size();
}

// Selects the run of like characters around offset, be it word characters or the others between
// words. In "foo bar", offset 1 selects "foo", offset 3 the space, and offset 7, the end, takes
// the last character and so selects "bar".
void TextEditor::SelectWordAt(std::size_t offset) {
  SetCaret(offset, false);
  if (text.empty()) {
    return;
  }
  std::size_t length = 0;
  const std::size_t at = caret < text.size() ? caret : PreviousCharacter(text, caret);
  const bool word = IsWordCharacter(CodepointAt(text, at, &length));
  std::size_t start = at;
  while (start > 0) {
    const std::size_t before = PreviousCharacter(text, start);
    if (IsWordCharacter(CodepointAt(text, before, &length)) != word) {
      break;
    }
    start = before;
  }
  std::size_t end = at;
  while (end < text.size() && IsWordCharacter(CodepointAt(text, end, &length)) == word) {
    end = NextCharacter(text, end);
  }
  anchor = start;
  caret = end;
}

// Skips non-word characters first, then the word: in "foo, bar" offset 8 leads to 5, and 5 leads
// to 0. A password counts as one word, so a jump does not show where its words begin.
std::size_t TextEditor::WordStartBefore(std::size_t offset) const {
  if (password) {
    return 0;
  }
  std::size_t length = 0;
  while (offset > 0 &&
         !IsWordCharacter(CodepointAt(text, PreviousCharacter(text, offset), &length))) {
    offset = PreviousCharacter(text, offset);
  }
  while (offset > 0 &&
         IsWordCharacter(CodepointAt(text, PreviousCharacter(text, offset), &length))) {
    offset = PreviousCharacter(text, offset);
  }
  return offset;
}

std::size_t TextEditor::WordEndAfter(std::size_t offset) const {
  if (password) {
    return text.size();
  }
  std::size_t length = 0;
  while (offset < text.size() && !IsWordCharacter(CodepointAt(text, offset, &length))) {
    offset = NextCharacter(text, offset);
  }
  while (offset < text.size() && IsWordCharacter(CodepointAt(text, offset, &length))) {
    offset = NextCharacter(text, offset);
  }
  return offset;
}

// Makes each deletion an undo step of its own; the saved state includes the selection, so undo
// brings that back too.
void TextEditor::Erase(std::size_t from, std::size_t to) {
  Remember(false);
  text.erase(from, to - from);
  caret = anchor = from;
}

bool TextEditor::Insert(std::string_view typed) {
  std::string accepted;
  // The selection will be replaced, so its characters count as free: with a limit of 5 and "ell"
  // selected in "hello", room is 3. The inner min keeps the unsigned subtraction from wrapping.
  std::size_t room =
      maxLength == 0
          ? typed.size()
          : maxLength - std::min(maxLength, CharacterCount(text) - CharacterCount(SelectedText()));
  for (std::size_t i = 0; i < typed.size() && room > 0;) {
    std::size_t length = 0;
    const char32_t c = CodepointAt(typed, i, &length);
    const bool control = c < 0x20 || c == 0x7f;
    if (!control && (!filter || filter(c))) {
      accepted.append(typed.substr(i, length));
      --room;
    }
    i += length;
  }
  // Leaves before Remember, so refused input keeps the selection and the redo states.
  if (accepted.empty()) {
    return false;
  }
  // Typing at the caret continues one edit; replacing a selection or pasting starts one.
  Remember(!HasSelection() && accepted.size() == typed.size() && CharacterCount(typed) == 1);
  const std::size_t start = SelectionStart();
  text.replace(start, SelectionEnd() - start, accepted);
  caret = anchor = start + accepted.size();
  return true;
}

void TextEditor::SetComposition(std::string value, int cursor) {
  composition = std::move(value);
  // The cursor counts characters of the composition, not bytes; the text itself stays untouched
  // here.
  compositionCursor = std::clamp(cursor, 0, static_cast<int>(CharacterCount(composition)));
}

// Returns whether the text changed, while handled tells whether the key belongs to the editor:
// Left at the start of the text gives false but handled. Since handled is set to true first, a
// case that does not use the key must break to the end, where it is reset, and not return.
bool TextEditor::HandleKey(Key key, unsigned modifiers, const TextClipboard& clipboard,
                           bool* handled) {
  const bool shift = (modifiers & MODIFIER_SHIFT) != 0;
  const bool ctrl = (modifiers & MODIFIER_CTRL) != 0;
  if (handled) {
    *handled = true;
  }
  const auto copy = [&] {
    if (!password && HasSelection() && clipboard.set) {
      clipboard.set(SelectedText());
    }
  };
  const auto paste = [&] {
    if (!clipboard.get) {
      return false;
    }
    std::string pasted = clipboard.get();
    // Insert drops control characters, so line feeds become spaces first, or the words of two
    // lines would run together: "a\r\nb" is pasted as "a b".
    std::replace(pasted.begin(), pasted.end(), '\n', ' ');
    pasted.erase(std::remove(pasted.begin(), pasted.end(), '\r'), pasted.end());
    return Insert(pasted);
  };
  switch (key) {
    case Key::Left:
      // Without Shift a selection collapses to its left edge, with or without Ctrl, and the caret
      // moves no further.
      if (HasSelection() && !shift) {
        Move(SelectionStart(), false);
      } else {
        Move(ctrl ? WordStartBefore(caret) : PreviousCharacter(text, caret), shift);
      }
      return false;
    case Key::Right:
      if (HasSelection() && !shift) {
        Move(SelectionEnd(), false);
      } else {
        Move(ctrl ? WordEndAfter(caret) : NextCharacter(text, caret), shift);
      }
      return false;
    case Key::Home:
      Move(0, shift);
      return false;
    case Key::End:
      Move(text.size(), shift);
      return false;
    case Key::Backspace:
      if (HasSelection()) {
        Erase(SelectionStart(), SelectionEnd());
        return true;
      }
      if (caret == 0) {
        return false;
      }
      Erase(ctrl ? WordStartBefore(caret) : PreviousCharacter(text, caret), caret);
      return true;
    case Key::Delete:
      // Shift+Delete cuts. Without a selection it does nothing, rather than deleting the next
      // character; with Ctrl held as well, the key deletes as usual.
      if (shift && !ctrl) {
        if (password || !HasSelection()) {
          return false;
        }
        copy();
        Erase(SelectionStart(), SelectionEnd());
        return true;
      }
      if (HasSelection()) {
        Erase(SelectionStart(), SelectionEnd());
        return true;
      }
      if (caret == text.size()) {
        return false;
      }
      {
        const std::size_t from = caret;
        Erase(from, ctrl ? WordEndAfter(from) : NextCharacter(text, from));
      }
      return true;
    case Key::Insert:
      if (ctrl) {
        copy();
        return false;
      }
      return shift ? paste() : false;
    case Key::A:
      if (ctrl) {
        SelectAll();
        return false;
      }
      break;
    case Key::C:
      if (ctrl) {
        copy();
        return false;
      }
      break;
    case Key::X:
      if (ctrl) {
        if (password || !HasSelection()) {
          return false;
        }
        copy();
        Erase(SelectionStart(), SelectionEnd());
        return true;
      }
      break;
    case Key::V:
      if (ctrl) {
        return paste();
      }
      break;
    case Key::Z:
      if (ctrl) {
        return shift ? Restore(redo, undo) : Restore(undo, redo);
      }
      break;
    case Key::Y:
      if (ctrl) {
        return Restore(redo, undo);
      }
      break;
    default:
      break;
  }
  if (handled) {
    *handled = false;
  }
  return false;
}

}  // namespace sparescope::platform
