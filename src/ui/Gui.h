#pragma once
// Immediate-mode controls over the retained widget tree: code that draws controls calls them
// in every GUI pass, and a pass runs for every pointer event of a frame and once more to
// repaint. Each pass sees one event (Current()); controls react to it and record what they
// draw during the repaint pass only. A GuiLayer widget paints the recorded drawing over the
// widgets added before it; GuiComponent runs the passes each frame from the frame's input.
//
// Control identities: GetControlId(hash) hands out the same id to the same control in every
// pass as long as the controls are called in the same order. A control that takes the mouse
// (SetHotControl) gets the pointer events alone until the mouse button is released: for every
// other control they read as Ignore.
//
// Coordinates are the UI's: pixels, origin bottom left, y up.

#include "platform/frame/Component.h"
#include "platform/frame/Input.h"
#include "platform/ui/Label.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiTypes.h"
#include "platform/ui/Widget.h"

#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace sparescope::ui {

enum class GuiEventType { MouseDown, MouseUp, Repaint, Ignore, Used };

struct GuiEvent {
  GuiEventType type = GuiEventType::Repaint;
  platform::MouseButton button = platform::MouseButton::Left;
  glm::vec2 mousePosition{0.0f};
  double time = 0.0;      // seconds, for controls that time a press
  bool leftHeld = false;  // the left button (or a finger) is down
};

// A press held in one place, as a control times it for a long press.
struct GuiLongPress {
  bool armed = false;
  double since = 0.0;
  glm::vec2 at{0.0f};
};

// How a control draws: its background (none when its alpha is 0), text and spacing. Cells of a
// selection grid use hover and selected as their background under the pointer and when chosen.
struct GuiStyle {
  platform::Color background{0.0f, 0.0f, 0.0f, 0.0f};
  platform::Color hover{0.0f, 0.0f, 0.0f, 0.0f};
  platform::Color selected{0.0f, 0.0f, 0.0f, 0.0f};
  platform::Color border{0.0f, 0.0f, 0.0f, 0.0f};
  platform::TextStyle text;
  float padding = 4.0f;  // pixels between the edge and the text, each side
  float cornerRadius = 0.0f;
  float fixedHeight = 0.0f;  // pixels; 0: from the text

  // The height content takes at width: fixedHeight when set, else its lines ('\n') at 1.2
  // times the font size plus the padding above and below. Texts do not wrap, so the width
  // does not change it.
  float CalcHeight(std::string_view content, float width) const;
};

// The styles controls use when none is given.
struct GuiSkin {
  GuiStyle button;
  GuiStyle box;
  GuiStyle label;
  // The default look at a font size in pixels.
  static GuiSkin Default(float fontSize);
};

// One thing drawn in a repaint pass.
struct GuiDrawCommand {
  platform::UiRect rect;
  platform::Color fill{0.0f, 0.0f, 0.0f, 0.0f};
  platform::Color border{0.0f, 0.0f, 0.0f, 0.0f};
  float cornerRadius = 0.0f;
  std::string text;  // drawn with style inside rect less padding; empty: none
  platform::TextStyle style;
  float padding = 0.0f;
};

class Gui {
 public:
  // A stable hash of a control's name, for GetControlId.
  static int HashOf(std::string_view text);

  // Runs one pass: the event that controls see until EndPass().
  void BeginPass(const GuiEvent& event);
  void EndPass();
  const GuiEvent& Current() const { return current; }
  // Marks the current event as handled: later controls in the pass read it as Used.
  void UseEvent() { used = true; }

  // The id of the next control of that hash in this pass (never 0). Controls are passive:
  // they take no keyboard focus.
  int GetControlId(int hash);
  // The current event's type as control id sees it: Ignore for pointer events while another
  // control holds the mouse, Used once a control has used the event.
  GuiEventType GetTypeForControl(int id) const;
  // The control holding the mouse (0: none). Released at the end of a mouse-up's pass.
  int HotControl() const { return hotControl; }
  void SetHotControl(int id) { hotControl = id; }

  GuiSkin& Skin() { return skin; }
  // The long-press state of control id, kept between passes.
  GuiLongPress& LongPressOf(int id) { return longPresses[id]; }

  // Text in rect with style (drawn in the repaint pass).
  void Label(const platform::UiRect& rect, const std::string& content, const GuiStyle& style);
  // A frame with an optional text.
  void Box(const platform::UiRect& rect, const std::string& content, const GuiStyle& style);
  // Cells of contents in columns (left to right, top down, each rect.width / columns wide and
  // rect.height / rows high). Returns the index of the cell a mouse-up lands on, else
  // selected (drawn chosen). owner: the control the grid belongs to (its events are that
  // control's); 0: a control of its own.
  int SelectionGrid(const platform::UiRect& rect, int selected,
                    const std::vector<std::string>& contents, int columns, const GuiStyle& style,
                    int owner = 0);
  // The rectangle of cell index of such a grid.
  static platform::UiRect CellRect(const platform::UiRect& rect, std::size_t count, int columns,
                                   std::size_t index);

  // What the last completed repaint pass drew, in drawing order.
  const std::vector<GuiDrawCommand>& Commands() const { return commands; }

  // The events of a frame: a mouse-down for each button pressed and a mouse-up for each
  // released in it (a button pressed and released between two frames gives both, in that
  // order), then the repaint.
  // time is stamped on each (seconds).
  static std::vector<GuiEvent> EventsOf(const platform::Input& input, double time = 0.0);

 private:
  void Record(GuiDrawCommand command);

  GuiEvent current;
  bool used = false;
  bool inPass = false;
  int hotControl = 0;
  std::map<int, int> callsPerHash;
  std::map<int, GuiLongPress> longPresses;
  GuiSkin skin = GuiSkin::Default(16.0f);
  std::vector<GuiDrawCommand> drawing;
  std::vector<GuiDrawCommand> commands;
};

// Paints a Gui's last repaint over the widgets before it in the tree (add it last to be on
// top). It catches no pointer input itself.
class GuiLayer : public platform::Widget {
 public:
  GuiLayer(std::string name, const Gui& gui);

 protected:
  bool IsHitTarget() const override { return false; }
  void PrepareFonts(platform::UiFonts& fonts) override;
  void Paint(platform::PaintContext& context) override;

 private:
  const Gui& gui;
};

// Runs the passes of a Gui every frame (in Update, so that the drawing is ready when the UI is
// painted): each handler is called once per event, in the order they were added.
class GuiComponent : public platform::Component {
 public:
  explicit GuiComponent(Gui& gui) : gui(gui) {}
  void AddHandler(std::function<void(Gui&)> handler) { handlers.push_back(std::move(handler)); }
  void Update() override;
  std::string_view Name() const override { return "GuiComponent"; }

 private:
  Gui& gui;
  std::vector<std::function<void(Gui&)>> handlers;
};

}  // namespace sparescope::ui
