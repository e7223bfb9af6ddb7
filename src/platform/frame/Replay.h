#pragma once
// Input replay scripts: a text file of user actions, one a line, read here and written back
// (a recording is a script). Safe for untrusted input: a bad line is an error naming the
// file's line; nothing here acts on the actions.
//
//   click NAME              press and release the left button at the control's centre
//   tap NAME                a touch at the control's centre
//   tap-at X Y              a touch at a window pixel
//   double-tap NAME|X Y     two quick touches at the control's centre or at a pixel
//   long-press NAME|X Y     a touch held for LONG_PRESS_SECONDS
//   touch-drag X1 Y1 X2 Y2  a finger down at one pixel, moved to the other, lifted
//   pinch X Y FACTOR [vertical|horizontal]
//                           two fingers about a pixel, PINCH_SPAN apart one above the other
//                           (vertical) or side by side, moved to FACTOR times that distance
//   click-at X Y            press and release the left button at a window pixel (origin top left)
//   double-click X Y        two clicks at a window pixel
//   drag X1 Y1 X2 Y2        press at one pixel, move to the other, release
//   wheel N [X Y]           N wheel steps (positive: up), over a pixel when given
//   key NAME                a key with modifiers: Enter, Escape, Tab, Left, Shift+Tab, Ctrl+A
//   type TEXT               text typed (the rest of the line, UTF-8)
//   wait SECONDS            let the application run
//   wait-ready              until the screen's model or tiles have arrived
//   screenshot FILE.png     the window's picture
//   expect-text NAME TEXT   the control shows exactly TEXT (the rest of the line)
//   texts FILE.txt          the texts of every shown control, one "NAME<TAB>TEXT" a line
//   quit                    ends the application
// NAME is a control's automation name ("viewer/toolbar/cart"). Blank lines and lines that
// begin with "#" are skipped.

#include "platform/frame/InputEvent.h"

#include <glm/vec2.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::platform {

enum class ReplayVerb {
  Click,
  Tap,
  ClickAt,
  DoubleClick,
  Drag,
  Wheel,
  Key,
  Type,
  Wait,
  WaitReady,
  Screenshot,
  ExpectText,
  Texts,
  Quit,
  TapAt,
  DoubleTap,
  LongPress,
  TouchDrag,
  Pinch
};

// Seconds a long-press holds its finger down; pixels between a pinch's fingers at its start.
inline constexpr double LONG_PRESS_SECONDS = 1.0;
inline constexpr float PINCH_SPAN = 300.0f;

struct ReplayAction {
  ReplayVerb verb = ReplayVerb::Quit;
  int line = 0;      // in the file, from 1
  std::string name;  // click, tap, expect-text
  std::string text;  // type, expect-text, screenshot and texts (the file)
  glm::vec2 from{0.0f};
  glm::vec2 to{0.0f};
  bool hasPoint = false;  // wheel over a pixel; double-tap and long-press at a pixel
  float steps = 0.0f;     // wheel
  float factor = 1.0f;    // pinch
  bool sideways = false;  // pinch: the fingers side by side
  Key key = Key::Unknown;
  unsigned modifiers = 0;  // Modifier bits (Input.h)
  double seconds = 0.0;
};

struct ReplayScript {
  std::string file;  // as named in messages
  std::vector<ReplayAction> actions;
};

// Reads a script. On failure returns "FILE:LINE: what is wrong" and leaves script with the
// actions read before that line.
std::optional<std::string> ParseReplay(std::string_view text, ReplayScript& script);
// Reads the script file (named in messages as given); "FILE: cannot be read" when it cannot
// be opened, else as ParseReplay. Files above 16 MB are refused.
std::optional<std::string> ReadReplayFile(const std::filesystem::path& file, ReplayScript& script);
// The action as a script line (what ParseReplay reads back to the same action).
std::string FormatReplayAction(const ReplayAction& action);

// The action's word as scripts write it ("double-tap").
std::string_view ReplayVerbName(ReplayVerb verb);

// Key names as scripts write them ("Enter", "Tab", "A", "F5"); nullopt for an unknown name.
std::optional<Key> KeyFromName(std::string_view name);
// "Unknown" for a key without a name.
std::string KeyName(Key key);

}  // namespace sparescope::platform
