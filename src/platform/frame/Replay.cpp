/*
 * Turns a line-based text script into a list of replay actions, and an action back into one line
 * of the same form. ReadReplayFile loads the text and hands it to ParseReplay, which cuts it into
 * lines and gives those that are neither blank nor a # comment to ParseLine; that finds the verb,
 * then takes the arguments word by word from a shrinking view. Errors travel as an optional
 * message, empty on success, and the first one ends the parse. FormatReplayAction goes the other
 * way with the same verb, key and modifier names, so a change to the syntax has to be made on both
 * sides.
 */
#include "platform/frame/Replay.h"

#include "platform/frame/Input.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <utility>

namespace sparescope::platform {

namespace {

// Read in both directions: KeyFromName looks for the name and KeyName for the key, each stopping
// at the first row that matches.
struct NamedKey {
  const char* name;
  Key key;
};

// Names beside the letters, digits and F keys, which are computed. The first name of a key is
// the one written.
constexpr NamedKey NAMED_KEYS[] = {
    {"Enter", Key::Return},
    {"Return", Key::Return},
    {"KeypadEnter", Key::KeypadEnter},
    {"Tab", Key::Tab},
    {"Escape", Key::Escape},
    {"Esc", Key::Escape},
    {"Backspace", Key::Backspace},
    {"Delete", Key::Delete},
    {"Insert", Key::Insert},
    {"Space", Key::Space},
    {"Left", Key::Left},
    {"Right", Key::Right},
    {"Up", Key::Up},
    {"Down", Key::Down},
    {"Home", Key::Home},
    {"End", Key::End},
    {"PageUp", Key::PageUp},
    {"PageDown", Key::PageDown},
    {"Shift", Key::LeftShift},
    {"RightShift", Key::RightShift},
    {"Ctrl", Key::LeftCtrl},
    {"RightCtrl", Key::RightCtrl},
    {"Alt", Key::LeftAlt},
    {"RightAlt", Key::RightAlt},
};

// bit is a single Modifier flag, so rows can be ORed together while parsing and tested one at a
// time while formatting.
struct NamedModifier {
  const char* name;
  unsigned bit;
};
// The row order is also the order of writing: "key ctrl+shift+a" is formatted as "key
// Shift+Ctrl+A".
constexpr NamedModifier MODIFIERS[] = {
    {"Shift", MODIFIER_SHIFT}, {"Ctrl", MODIFIER_CTRL}, {"Alt", MODIFIER_ALT}};

// Folds only A to Z, whatever the locale; other bytes, such as those of UTF-8 letters, must match
// exactly.
bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) {
      return false;
    }
  }
  return true;
}

// Splits off the first word (space or tab separated); rest keeps what follows one separator.
std::string_view NextWord(std::string_view& rest) {
  // Leading separators are skipped here, so arguments may stand any number of blanks apart. Behind
  // the word only one is dropped: for "type  hi" with two spaces, rest becomes " hi" and the
  // second space is typed.
  std::size_t start = 0;
  while (start < rest.size() && (rest[start] == ' ' || rest[start] == '\t')) {
    ++start;
  }
  std::size_t end = start;
  while (end < rest.size() && rest[end] != ' ' && rest[end] != '\t') {
    ++end;
  }
  const std::string_view word = rest.substr(start, end - start);
  // Without a separator behind the word, rest becomes empty, and later calls return empty words.
  // The parsers below reject an empty word, which is how a missing argument is noticed.
  rest = end < rest.size() ? rest.substr(end + 1) : std::string_view();
  return word;
}

// The whole word must be a number: "12px" stops from_chars before the end and fails, though value
// already holds 12 by then. from_chars also reads "inf" and "nan", hence the isfinite test.
bool ParseNumber(std::string_view word, float& value) {
  if (word.empty()) {
    return false;
  }
  const char* end = word.data() + word.size();
  const auto result = std::from_chars(word.data(), end, value);
  return result.ec == std::errc() && result.ptr == end && std::isfinite(value);
}

bool ParseSeconds(std::string_view word, double& value) {
  if (word.empty()) {
    return false;
  }
  const char* end = word.data() + word.size();
  const auto result = std::from_chars(word.data(), end, value);
  // The range test also turns away infinity and NaN, since a comparison with NaN is false. 0 is
  // accepted, 1e6 is not.
  return result.ec == std::errc() && result.ptr == end && value >= 0.0 && value < 1e6;
}

// A pixel coordinate: finite and within a window's reach.
bool ParseCoordinate(std::string_view word, float& value) {
  return ParseNumber(word, value) && value >= -1e5f && value <= 1e5f;
}

// %g keeps six significant digits and drops trailing zeros: 1234.567 becomes "1234.57", and a
// float 0.1 widened to double still prints as "0.1". Finer digits are lost when an action is
// formatted.
std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// The one place where verbs are spelled: ParseLine compares a script's word with these names, case
// included, and FormatReplayAction writes them.
const char* VerbName(ReplayVerb verb) {
  switch (verb) {
    case ReplayVerb::Click:
      return "click";
    case ReplayVerb::Tap:
      return "tap";
    case ReplayVerb::ClickAt:
      return "click-at";
    case ReplayVerb::DoubleClick:
      return "double-click";
    case ReplayVerb::Drag:
      return "drag";
    case ReplayVerb::Wheel:
      return "wheel";
    case ReplayVerb::Key:
      return "key";
    case ReplayVerb::Type:
      return "type";
    case ReplayVerb::Wait:
      return "wait";
    case ReplayVerb::WaitReady:
      return "wait-ready";
    case ReplayVerb::Screenshot:
      return "screenshot";
    case ReplayVerb::ExpectText:
      return "expect-text";
    case ReplayVerb::Texts:
      return "texts";
    case ReplayVerb::Quit:
      return "quit";
    case ReplayVerb::TapAt:
      return "tap-at";
    case ReplayVerb::DoubleTap:
      return "double-tap";
    case ReplayVerb::LongPress:
      return "long-press";
    case ReplayVerb::TouchDrag:
      return "touch-drag";
    case ReplayVerb::Pinch:
      return "pinch";
  }
  return "?";
}

// The verbs ParseLine can recognise. A new verb must be added here as well as to the switches;
// otherwise it can be formatted but is reported as unknown when read.
constexpr std::array VERBS = {
    ReplayVerb::Click,     ReplayVerb::Tap,       ReplayVerb::ClickAt,    ReplayVerb::DoubleClick,
    ReplayVerb::Drag,      ReplayVerb::Wheel,     ReplayVerb::Key,        ReplayVerb::Type,
    ReplayVerb::Wait,      ReplayVerb::WaitReady, ReplayVerb::Screenshot, ReplayVerb::ExpectText,
    ReplayVerb::Texts,     ReplayVerb::Quit,      ReplayVerb::TapAt,      ReplayVerb::DoubleTap,
    ReplayVerb::LongPress, ReplayVerb::TouchDrag, ReplayVerb::Pinch};

// An expected text of several lines stands on one line of the script: a backslash and "n" is a
// line break, two backslashes are one.
std::string UnescapeLineBreaks(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash before any other character, or at the very end, stays as it is. Skipping the
    // second character of a pair matters: two backslashes followed by "n" give one backslash and
    // an "n", not a line break.
    if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\')) {
      out += text[i + 1] == 'n' ? '\n' : '\\';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The reverse of UnescapeLineBreaks. Backslashes are doubled so that a backslash followed by "n"
// in the text itself does not come back as a line break.
std::string EscapeLineBreaks(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else {
      out += c;
    }
  }
  return out;
}

// Reads one line's action; an error message without the file and line on failure.
std::optional<std::string> ParseLine(std::string_view line, ReplayAction& action) {
  std::string_view rest = line;
  const std::string_view verbWord = NextWord(rest);
  bool known = false;
  for (const ReplayVerb verb : VERBS) {
    if (verbWord == VerbName(verb)) {
      action.verb = verb;
      known = true;
    }
  }
  if (!known) {
    return "unknown action \"" + std::string(verbWord) + "\"";
  }
  const std::string verb(verbWord);
  // Called once a verb has its arguments. It looks for another word in a copy of rest, so the
  // message can quote the whole remainder; trailing blanks are accepted.
  auto noMore = [&]() -> std::optional<std::string> {
    std::string_view tail = rest;
    if (!NextWord(tail).empty()) {
      return verb + " takes no more than its arguments: \"" + std::string(rest) + "\"";
    }
    return std::nullopt;
  };
  switch (action.verb) {
    case ReplayVerb::Click:
    case ReplayVerb::Tap:
      action.name = std::string(NextWord(rest));
      if (action.name.empty()) {
        return verb + " needs a control's name";
      }
      return noMore();
    case ReplayVerb::DoubleTap:
    case ReplayVerb::LongPress: {
      const std::string_view first = NextWord(rest);
      if (first.empty()) {
        return verb + " needs a control's name or X Y in window pixels";
      }
      // The first word decides the form: "long-press 120 80" is a point, while "long-press 12abc"
      // names a control because the word is not entirely a number. Once the first word is a
      // coordinate the second must be one too, so a control called "7" can't be addressed by name
      // here.
      if (ParseCoordinate(first, action.from.x)) {
        if (!ParseCoordinate(NextWord(rest), action.from.y)) {
          return verb + " needs a control's name or X Y in window pixels";
        }
        action.to = action.from;
        action.hasPoint = true;
      } else {
        action.name = std::string(first);
      }
      return noMore();
    }
    case ReplayVerb::Pinch: {
      // || runs left to right and each NextWord moves rest forward, so the order of these calls is
      // the order of the arguments in the script.
      if (!ParseCoordinate(NextWord(rest), action.from.x) ||
          !ParseCoordinate(NextWord(rest), action.from.y)) {
        return "pinch needs X Y in window pixels and a FACTOR";
      }
      if (!ParseNumber(NextWord(rest), action.factor) || action.factor < 0.05f ||
          action.factor > 20.0f) {
        return "pinch needs a FACTOR within 0.05..20 after X Y";
      }
      const std::string_view orientation = NextWord(rest);
      if (orientation == "horizontal") {
        action.sideways = true;
      } else if (!orientation.empty() && orientation != "vertical") {
        return "pinch takes vertical or horizontal after the factor, not \"" +
               std::string(orientation) + "\"";
      }
      action.to = action.from;
      return noMore();
    }
    case ReplayVerb::ClickAt:
    case ReplayVerb::TapAt:
    case ReplayVerb::DoubleClick: {
      if (!ParseCoordinate(NextWord(rest), action.from.x) ||
          !ParseCoordinate(NextWord(rest), action.from.y)) {
        return verb + " needs X Y in window pixels";
      }
      action.to = action.from;
      return noMore();
    }
    case ReplayVerb::Drag:
    case ReplayVerb::TouchDrag:
      if (!ParseCoordinate(NextWord(rest), action.from.x) ||
          !ParseCoordinate(NextWord(rest), action.from.y) ||
          !ParseCoordinate(NextWord(rest), action.to.x) ||
          !ParseCoordinate(NextWord(rest), action.to.y)) {
        return verb + " needs X1 Y1 X2 Y2 in window pixels";
      }
      return noMore();
    case ReplayVerb::Wheel: {
      // ParseNumber has already refused infinity and NaN, so the limit only has to deal with
      // finite values.
      if (!ParseNumber(NextWord(rest), action.steps) || std::abs(action.steps) > 1000.0f) {
        return "wheel needs a number of steps within -1000..1000";
      }
      const std::string_view x = NextWord(rest);
      // The point is optional, but only as a whole: an X without a Y is an error. hasPoint tells
      // FormatReplayAction whether to write it.
      if (!x.empty()) {
        if (!ParseCoordinate(x, action.from.x) || !ParseCoordinate(NextWord(rest), action.from.y)) {
          return "wheel takes X Y in window pixels after the steps";
        }
        action.hasPoint = true;
      }
      return noMore();
    }
    case ReplayVerb::Key: {
      const std::string_view chord = NextWord(rest);
      if (chord.empty()) {
        return "key needs a key's name";
      }
      std::string_view keys = chord;
      // Peels modifiers off the front until no plus is left to split at. "Ctrl+Shift+A" sets 2,
      // then 1, giving 3, and leaves "A" as the key. A plus at the very end is not split off, so
      // "Ctrl+" reaches KeyFromName whole and is an unknown key.
      while (true) {
        const std::size_t plus = keys.find('+');
        if (plus == std::string_view::npos || plus + 1 == keys.size()) {
          break;
        }
        const std::string_view part = keys.substr(0, plus);
        bool found = false;
        for (const NamedModifier& modifier : MODIFIERS) {
          if (EqualsIgnoringCase(part, modifier.name)) {
            action.modifiers |= modifier.bit;
            found = true;
          }
        }
        if (!found) {
          return "unknown modifier \"" + std::string(part) + "\" in " + std::string(chord);
        }
        keys = keys.substr(plus + 1);
      }
      // Only the last part is looked up as a key, so "Ctrl+Shift" means the left Shift key with
      // the Ctrl modifier, while "RightCtrl+A" fails because RightCtrl is a key name and not a
      // modifier.
      const auto key = KeyFromName(keys);
      if (!key) {
        return "unknown key \"" + std::string(keys) + "\"";
      }
      action.key = *key;
      return noMore();
    }
    case ReplayVerb::Type:
      if (rest.empty()) {
        return "type needs the text to type";
      }
      // Takes the rest of the line as it stands, inner and trailing blanks included, which is why
      // noMore is not called.
      action.text = std::string(rest);
      return std::nullopt;
    case ReplayVerb::Wait:
      if (!ParseSeconds(NextWord(rest), action.seconds)) {
        return "wait needs a number of seconds";
      }
      return noMore();
    case ReplayVerb::WaitReady:
    case ReplayVerb::Quit:
      return noMore();
    case ReplayVerb::Screenshot:
    case ReplayVerb::Texts: {
      action.text = std::string(NextWord(rest));
      if (action.text.empty()) {
        return verb + " needs a file name";
      }
      return noMore();
    }
    case ReplayVerb::ExpectText:
      action.name = std::string(NextWord(rest));
      if (action.name.empty()) {
        return "expect-text needs a control's name and a text";
      }
      // The text may be empty: "expect-text Title" is accepted and stores an empty text.
      action.text = UnescapeLineBreaks(rest);
      return std::nullopt;
  }
  return "unknown action";
}

}  // namespace

// Appends to script.actions without clearing it, and on an error the actions of earlier lines stay
// there. script.file is only used in messages and must be set beforehand, as ReadReplayFile does.
std::optional<std::string> ParseReplay(std::string_view text, ReplayScript& script) {
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    // Counted before blank and comment lines are skipped, so the number in messages and in
    // action.line matches the line in the file.
    ++number;
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) {
      end = text.size();
    }
    std::string_view line = text.substr(start, end - start);
    // For a last line without a line break, end is text.size(), so start passes the end and the
    // loop stops.
    start = end + 1;
    if (!line.empty() && line.back() == '\r') {
      line.remove_suffix(1);
    }
    std::size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) {
      ++first;
    }
    // A # starts a comment only as the first character after the indentation. In "type #1" it is
    // part of the text, and after the arguments of a click it is an error.
    if (first == line.size() || line[first] == '#') {
      continue;
    }
    if (line.find('\0') != std::string_view::npos) {
      return script.file + ":" + std::to_string(number) + ": the line holds a NUL byte";
    }
    ReplayAction action;
    action.line = number;
    if (const auto error = ParseLine(line.substr(first), action)) {
      return script.file + ":" + std::to_string(number) + ": " + *error;
    }
    script.actions.push_back(std::move(action));
  }
  return std::nullopt;
}

// An empty file is a valid script without actions. The string passed on at the end is a temporary
// that lives until ParseReplay returns, which suffices because ParseLine copies the words it
// keeps.
std::optional<std::string> ReadReplayFile(const std::filesystem::path& file, ReplayScript& script) {
  script.file = file.string();
  std::error_code error;
  const auto size = std::filesystem::file_size(file, error);
  std::ifstream in(file, std::ios::binary);
  // Tested before the size, because a failed file_size returns the largest possible value and
  // would otherwise be reported as a file that is too large.
  if (error || !in) {
    return script.file + ": cannot be read";
  }
  if (size > 16u * 1024u * 1024u) {
    return script.file + ": larger than 16 MB";
  }
  std::ostringstream text;
  text << in.rdbuf();
  return ParseReplay(text.str(), script);
}

// Gives one line without a line break, in normal form rather than as it was written: "pinch 10 20
// 2" comes back as "pinch 10 20 2 vertical", and "key esc" as "key Escape".
std::string FormatReplayAction(const ReplayAction& action) {
  std::string line = VerbName(action.verb);
  switch (action.verb) {
    case ReplayVerb::Click:
    case ReplayVerb::Tap:
      return line + " " + action.name;
    case ReplayVerb::ClickAt:
    case ReplayVerb::TapAt:
    case ReplayVerb::DoubleClick:
      return line + " " + Number(action.from.x) + " " + Number(action.from.y);
    case ReplayVerb::DoubleTap:
    case ReplayVerb::LongPress:
      return action.hasPoint ? line + " " + Number(action.from.x) + " " + Number(action.from.y)
                             : line + " " + action.name;
    case ReplayVerb::Pinch:
      return line + " " + Number(action.from.x) + " " + Number(action.from.y) + " " +
             Number(action.factor) + (action.sideways ? " horizontal" : " vertical");
    case ReplayVerb::Drag:
    case ReplayVerb::TouchDrag:
      return line + " " + Number(action.from.x) + " " + Number(action.from.y) + " " +
             Number(action.to.x) + " " + Number(action.to.y);
    case ReplayVerb::Wheel:
      line += " " + Number(action.steps);
      if (action.hasPoint) {
        line += " " + Number(action.from.x) + " " + Number(action.from.y);
      }
      return line;
    case ReplayVerb::Key: {
      line += " ";
      for (const NamedModifier& modifier : MODIFIERS) {
        if (action.modifiers & modifier.bit) {
          line += std::string(modifier.name) + "+";
        }
      }
      return line + KeyName(action.key);
    }
    case ReplayVerb::Type:
      return line + " " + action.text;
    case ReplayVerb::Wait:
      return line + " " + Number(action.seconds);
    case ReplayVerb::Screenshot:
    case ReplayVerb::Texts:
      return line + " " + action.text;
    case ReplayVerb::ExpectText:
      return line + " " + action.name + " " + EscapeLineBreaks(action.text);
    case ReplayVerb::WaitReady:
    case ReplayVerb::Quit:
      return line;
  }
  return line;
}

// The view refers to a string literal and so stays valid for the whole run.
std::string_view ReplayVerbName(ReplayVerb verb) {
  return VerbName(verb);
}

// Tries the table, then a single character, then the F keys, so "F" alone is the letter. The
// arithmetic needs A to Z, Digit0 to Digit9 and F1 to F12 to stay consecutive in the Key enum.
std::optional<Key> KeyFromName(std::string_view name) {
  for (const NamedKey& named : NAMED_KEYS) {
    if (EqualsIgnoringCase(name, named.name)) {
      return named.key;
    }
  }
  if (name.size() == 1) {
    const char c = name[0];
    if (c >= 'A' && c <= 'Z') {
      return static_cast<Key>(static_cast<int>(Key::A) + (c - 'A'));
    }
    if (c >= 'a' && c <= 'z') {
      return static_cast<Key>(static_cast<int>(Key::A) + (c - 'a'));
    }
    if (c >= '0' && c <= '9') {
      return static_cast<Key>(static_cast<int>(Key::Digit0) + (c - '0'));
    }
  }
  if (name.size() >= 2 && (name[0] == 'F' || name[0] == 'f')) {
    int number = 0;
    const auto result = std::from_chars(name.data() + 1, name.data() + name.size(), number);
    // The number must fill the rest of the name: "F5" gives F1 + 5 - 1, while "F13" and "F1x" are
    // no keys.
    if (result.ec == std::errc() && result.ptr == name.data() + name.size() && number >= 1 &&
        number <= 12) {
      return static_cast<Key>(static_cast<int>(Key::F1) + number - 1);
    }
  }
  return std::nullopt;
}

// Inverse of KeyFromName, with one spelling for each key: Key::Return gives "Enter". A key outside
// the table and the three ranges gives "Unknown", which KeyFromName does not read back.
std::string KeyName(Key key) {
  for (const NamedKey& named : NAMED_KEYS) {
    if (named.key == key) {
      return named.name;
    }
  }
  const int k = static_cast<int>(key);
  if (k >= static_cast<int>(Key::A) && k <= static_cast<int>(Key::Z)) {
    return std::string(1, static_cast<char>('A' + k - static_cast<int>(Key::A)));
  }
  if (k >= static_cast<int>(Key::Digit0) && k <= static_cast<int>(Key::Digit9)) {
    return std::string(1, static_cast<char>('0' + k - static_cast<int>(Key::Digit0)));
  }
  if (k >= static_cast<int>(Key::F1) && k <= static_cast<int>(Key::F12)) {
    return "F" + std::to_string(k - static_cast<int>(Key::F1) + 1);
  }
  return "Unknown";
}

}  // namespace sparescope::platform
