// The text field's editing model: the editing keys as a table of cases, typing with filters
// and limits, and the clipboard of a password.

#include "platform/frame/Input.h"
#include "platform/ui/TextEditor.h"

#include <gtest/gtest.h>

#include <string>

namespace sparescope::platform {
namespace {

// "|" marks the caret, "[" and "]" a selection with the caret at the "]" end, "]...[" one with
// the caret at the start.
struct Marked {
  std::string text;
  std::size_t caret = 0;
  std::size_t anchor = 0;
};

Marked Parse(const std::string& marked) {
  Marked m;
  std::size_t open = std::string::npos;
  std::size_t close = std::string::npos;
  for (const char c : marked) {
    if (c == '|') {
      m.caret = m.anchor = m.text.size();
    } else if (c == '[') {
      open = m.text.size();
    } else if (c == ']') {
      close = m.text.size();
    } else {
      m.text += c;
    }
  }
  if (open != std::string::npos && close != std::string::npos) {
    // "[" first: caret at the end; "]" first: caret at the start.
    m.anchor = open < close ? open : close;
    m.caret = open < close ? close : open;
    if (marked.find(']') < marked.find('[')) {
      m.anchor = open;
      m.caret = close;
    }
  }
  return m;
}

std::string Show(const TextEditor& editor) {
  std::string shown = editor.Text();
  if (!editor.HasSelection()) {
    return shown.insert(editor.Caret(), "|");
  }
  const bool caretAtEnd = editor.Caret() > editor.Anchor();
  shown.insert(editor.SelectionEnd(), caretAtEnd ? "]" : "[");
  shown.insert(editor.SelectionStart(), caretAtEnd ? "[" : "]");
  return shown;
}

TextEditor Make(const std::string& marked) {
  const Marked m = Parse(marked);
  TextEditor editor;
  editor.SetText(m.text);
  editor.SetCaret(m.anchor, false);
  editor.SetCaret(m.caret, true);
  return editor;
}

constexpr unsigned SHIFT = MODIFIER_SHIFT;
constexpr unsigned CTRL = MODIFIER_CTRL;

TEST(TextEditor, EditingKeys) {
  struct Case {
    const char* before;
    Key key;
    unsigned modifiers;
    const char* after;
  };
  // Multi-byte characters: "Ωß" is 4 bytes, "Ж" 2, "漢" 3; every step takes a whole one.
  const Case cases[] = {
      {"ab|c", Key::Left, 0, "a|bc"},
      {"|abc", Key::Left, 0, "|abc"},
      {"aΩ|b", Key::Left, 0, "a|Ωb"},
      {"a|Ωb", Key::Right, 0, "aΩ|b"},
      {"abc|", Key::Right, 0, "abc|"},
      {"a[bc]d", Key::Left, 0, "a|bcd"},
      {"a[bc]d", Key::Right, 0, "abc|d"},
      {"ab|c", Key::Left, SHIFT, "a]b[c"},
      {"a[b]c", Key::Right, SHIFT, "a[bc]"},
      {"ab|c", Key::Home, 0, "|abc"},
      {"ab|c", Key::End, 0, "abc|"},
      {"ab|c", Key::Home, SHIFT, "]ab[c"},
      {"a|bc", Key::End, SHIFT, "a[bc]"},
      {"Welle und Rad|", Key::Left, CTRL, "Welle und |Rad"},
      {"Welle und |Rad", Key::Left, CTRL, "Welle |und Rad"},
      {"Welle| und Rad", Key::Right, CTRL, "Welle und| Rad"},
      {"Zahnrad Ж|", Key::Left, CTRL, "Zahnrad |Ж"},
      {"|M8 Schraube", Key::Right, CTRL | SHIFT, "[M8] Schraube"},
      {"aΩ|", Key::Backspace, 0, "a|"},
      {"a漢|b", Key::Backspace, 0, "a|b"},
      {"|ab", Key::Backspace, 0, "|ab"},
      {"a[bc]d", Key::Backspace, 0, "a|d"},
      {"Welle und Rad|", Key::Backspace, CTRL, "Welle und |"},
      {"a|Жb", Key::Delete, 0, "a|b"},
      {"ab|", Key::Delete, 0, "ab|"},
      {"a[bc]d", Key::Delete, 0, "a|d"},
      {"|Welle und", Key::Delete, CTRL, "| und"},
      {"ab|c", Key::A, CTRL, "[abc]"},
      {"ab|c", Key::A, 0, "ab|c"},  // a plain letter comes as text, not as a key
  };
  const TextClipboard none;
  for (const Case& c : cases) {
    TextEditor editor = Make(c.before);
    editor.HandleKey(c.key, c.modifiers, none);
    EXPECT_EQ(Show(editor), c.after)
        << c.before << " key " << static_cast<int>(c.key) << " modifiers " << c.modifiers;
  }
}

TEST(TextEditor, ClipboardKeys) {
  std::string board = "Tausch";
  const TextClipboard clipboard{[&] { return board; },
                                [&](const std::string& text) { board = text; }};
  struct Case {
    const char* before;
    Key key;
    unsigned modifiers;
    const char* after;
    const char* board;
  };
  const Case cases[] = {
      {"a[bc]d", Key::C, CTRL, "a[bc]d", "bc"},
      {"a[bc]d", Key::Insert, CTRL, "a[bc]d", "bc"},
      {"a[bc]d", Key::X, CTRL, "a|d", "bc"},
      {"a[bc]d", Key::Delete, SHIFT, "a|d", "bc"},
      {"a|d", Key::V, CTRL, "aTausch|d", "Tausch"},
      {"a[bc]d", Key::Insert, SHIFT, "aTausch|d", "Tausch"},
      {"ab|", Key::C, CTRL, "ab|", "Tausch"},  // nothing selected: the clipboard stays
  };
  for (const Case& c : cases) {
    board = "Tausch";
    TextEditor editor = Make(c.before);
    editor.HandleKey(c.key, c.modifiers, clipboard);
    EXPECT_EQ(Show(editor), c.after) << c.before;
    EXPECT_EQ(board, c.board) << c.before;
  }
  // Pasted line breaks become spaces: the field has one line.
  board = "Zeile 1\r\nZeile 2";
  TextEditor editor;
  editor.HandleKey(Key::V, CTRL, clipboard);
  EXPECT_EQ(editor.Text(), "Zeile 1 Zeile 2");
}

TEST(TextEditor, PasswordNeverLeavesTheEditor) {
  std::string board = "before";
  const TextClipboard clipboard{[&] { return board; },
                                [&](const std::string& text) { board = text; }};
  TextEditor editor;
  editor.SetPassword(true);
  editor.SetText("geheim wort");
  editor.SelectAll();
  for (const auto& [key, modifiers] :
       {std::pair{Key::C, CTRL}, {Key::Insert, CTRL}, {Key::X, CTRL}, {Key::Delete, SHIFT}}) {
    editor.HandleKey(key, modifiers, clipboard);
    EXPECT_EQ(board, "before");
    EXPECT_EQ(editor.Text(), "geheim wort");
  }
  // Pasting into it works; word jumps go to the ends.
  editor.HandleKey(Key::V, CTRL, clipboard);
  EXPECT_EQ(editor.Text(), "before");
  editor.SetText("geheim wort");
  editor.HandleKey(Key::Left, CTRL, clipboard);
  EXPECT_EQ(editor.Caret(), 0u);
  editor.HandleKey(Key::Right, CTRL, clipboard);
  EXPECT_EQ(editor.Caret(), editor.Text().size());
}

TEST(TextEditor, FilterAndLengthLimitApplyToTypingAndPasting) {
  TextEditor amount;
  amount.SetFilter(TextEditor::DigitsOnly);
  amount.SetMaxLength(4);
  EXPECT_TRUE(amount.Insert("1a2-3"));
  EXPECT_EQ(amount.Text(), "123");
  EXPECT_FALSE(amount.Insert("x"));
  // Only one more character fits.
  EXPECT_TRUE(amount.Insert("456"));
  EXPECT_EQ(amount.Text(), "1234");
  EXPECT_FALSE(amount.Insert("7"));
  // A selection makes room for what replaces it.
  amount.SetCaret(1, false);
  amount.SetCaret(3, true);
  EXPECT_TRUE(amount.Insert("98765"));
  EXPECT_EQ(amount.Text(), "1984");

  // The limit counts characters, not bytes; control characters are never typed.
  TextEditor name;
  name.SetMaxLength(3);
  EXPECT_TRUE(name.Insert("ΩŁ\tЖ漢"));
  EXPECT_EQ(name.Text(), "ΩŁЖ");
  name.SetText("Zahnrad");
  EXPECT_EQ(name.Text(), "Zah");
}

// Ctrl+Z takes back the last edit (a run of typing at once), Ctrl+Y and Ctrl+Shift+Z bring it
// back; a new edit forgets what could be redone.
TEST(TextEditor, UndoAndRedo) {
  const TextClipboard none;
  TextEditor editor;
  editor.SetText("Rad");
  for (const char* c : {" ", "Z", "=", "4", "2"}) {
    editor.Insert(c);
  }
  editor.HandleKey(Key::Backspace, 0, none);
  EXPECT_EQ(Show(editor), "Rad Z=4|");
  EXPECT_TRUE(editor.HandleKey(Key::Z, CTRL, none));
  EXPECT_EQ(Show(editor), "Rad Z=42|");
  EXPECT_TRUE(editor.HandleKey(Key::Z, CTRL, none));
  EXPECT_EQ(Show(editor), "Rad|");
  EXPECT_FALSE(editor.HandleKey(Key::Z, CTRL, none));  // nothing before SetText
  EXPECT_TRUE(editor.HandleKey(Key::Y, CTRL, none));
  EXPECT_EQ(Show(editor), "Rad Z=42|");
  EXPECT_TRUE(editor.HandleKey(Key::Z, CTRL | SHIFT, none));
  EXPECT_EQ(Show(editor), "Rad Z=4|");
  // Moving the caret ends a run of typing: two runs, two steps back.
  editor.HandleKey(Key::Home, 0, none);
  editor.Insert("A");
  editor.HandleKey(Key::End, 0, none);
  editor.Insert("!");
  EXPECT_FALSE(editor.HandleKey(Key::Y, CTRL, none));
  editor.HandleKey(Key::Z, CTRL, none);
  EXPECT_EQ(editor.Text(), "ARad Z=4");
  editor.HandleKey(Key::Z, CTRL, none);
  EXPECT_EQ(editor.Text(), "Rad Z=4");
}

TEST(TextEditor, WordSelectionAndCaretOnCharacterBoundaries) {
  TextEditor editor;
  editor.SetText("Stirnrad Ж-42");
  editor.SelectWordAt(2);
  EXPECT_EQ(editor.SelectedText(), "Stirnrad");
  editor.SelectWordAt(10);  // inside "Ж" (2 bytes at 9)
  EXPECT_EQ(editor.SelectedText(), "Ж");
  editor.SetCaret(10, false);
  EXPECT_EQ(editor.Caret(), 9u);
  editor.SetCaret(1000, false);
  EXPECT_EQ(editor.Caret(), editor.Text().size());
}

}  // namespace
}  // namespace sparescope::platform
