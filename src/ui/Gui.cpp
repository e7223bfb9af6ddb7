/*
 * Turns a frame's input into a series of passes and keeps what the last repaint drew.
 * GuiComponent::Update takes the events from EventsOf and, for each, calls BeginPass, the handlers
 * and EndPass. Controls called by the handlers read the event through GetTypeForControl and draw
 * through Record, which fills drawing; EndPass then moves that list to commands. GuiLayer reads
 * commands when the widget tree is painted, so it sees finished repaints only.
 */
#include "ui/Gui.h"

#include "platform/frame/FrameLoop.h"
#include "platform/log/Assert.h"
#include "platform/ui/RichText.h"
#include "platform/ui/UiPaint.h"

#include <algorithm>
#include <cstdint>

namespace sparescope::ui {

using platform::Color;
using platform::UiRect;

namespace {

std::vector<platform::TextRun> RunsOf(const GuiDrawCommand& command) {
  return command.style.richText ? platform::ParseRichText(command.text, command.style.color)
                                : platform::PlainText(command.text, command.style.color);
}

// Padding is capped at half the size, so a small rect shrinks to nothing but never turns negative:
// width 6 with padding 4 gives x offset 3 and width 0.
UiRect Inset(const UiRect& rect, float padding) {
  const float x = std::min(padding, 0.5f * rect.width);
  const float y = std::min(padding, 0.5f * rect.height);
  return {rect.x + x, rect.y + y, rect.width - 2.0f * x, rect.height - 2.0f * y};
}

}  // namespace

float GuiStyle::CalcHeight(std::string_view content, float) const {
  if (fixedHeight > 0.0f) {
    return fixedHeight;
  }
  // Empty content still counts as one line. Two lines at font size 16 with padding 4 take 2 * 1.2
  // * 16 + 8 = 46.4 pixels.
  const auto lines = 1 + std::count(content.begin(), content.end(), '\n');
  return static_cast<float>(lines) * 1.2f * text.fontSize + 2.0f * padding;
}

GuiSkin GuiSkin::Default(float fontSize) {
  GuiSkin skin;
  const float padding = 0.3f * fontSize;
  skin.button.background = Color(0.93f, 0.94f, 0.96f, 1.0f);
  skin.button.border = platform::theme::BORDER;
  skin.button.text.fontSize = fontSize;
  skin.button.text.horizontal = platform::HorizontalAlign::Center;
  skin.button.text.wrap = false;
  skin.button.padding = padding;
  skin.button.cornerRadius = 0.25f * fontSize;
  skin.box.background = Color(1.0f, 1.0f, 1.0f, 1.0f);
  skin.box.border = platform::theme::BORDER;
  skin.box.cornerRadius = 0.25f * fontSize;
  skin.box.text.fontSize = fontSize;
  skin.label.text.fontSize = fontSize;
  skin.label.text.wrap = false;
  skin.label.padding = padding;
  skin.label.hover = platform::theme::HOVER_ROW;
  skin.label.selected = platform::theme::SELECTED_ROW;
  return skin;
}

int Gui::HashOf(std::string_view text) {
  std::uint32_t hash = 2166136261u;  // FNV-1a
  for (const char c : text) {
    hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
  }
  // Dropping the top bit keeps the result non-negative as an int.
  return static_cast<int>(hash & 0x7fffffffu);
}

void Gui::BeginPass(const GuiEvent& event) {
  SPARESCOPE_ASSERT(!inPass, "Gui::BeginPass(): the previous pass has not ended");
  inPass = true;
  current = event;
  used = false;
  // Call counts restart with each pass, which lets the same sequence of controls receive the same
  // ids again.
  callsPerHash.clear();
  if (current.type == GuiEventType::Repaint) {
    drawing.clear();
  }
}

void Gui::EndPass() {
  SPARESCOPE_ASSERT(inPass, "Gui::EndPass(): no pass is running");
  inPass = false;
  if (current.type == GuiEventType::Repaint) {
    // The finished list replaces the old one in a single step; until then Commands() still returns
    // the previous repaint.
    commands.swap(drawing);
    drawing.clear();
  } else if (current.type == GuiEventType::MouseUp) {
    // Released only after the handlers have run, so the control holding the mouse still sees this
    // mouse-up itself. The release of any button counts.
    hotControl = 0;
  }
}

int Gui::GetControlId(int hash) {
  // The nth call with a hash gets hash * 31 + n, cut to 31 bits. Leaving out an earlier control of
  // the same hash in one pass therefore shifts the ids of those after it, along with their hot and
  // long-press state.
  const int call = ++callsPerHash[hash];
  const auto mixed = static_cast<std::uint32_t>(hash) * 31u + static_cast<std::uint32_t>(call);
  const int id = static_cast<int>(mixed & 0x7fffffffu);
  // 0 is reserved for "no control" in hotControl and for "no owner" in SelectionGrid.
  return id == 0 ? 1 : id;
}

GuiEventType Gui::GetTypeForControl(int id) const {
  // Checked first, so a used event reads as Used even for the control that holds the mouse, and a
  // used repaint does too.
  if (used) {
    return GuiEventType::Used;
  }
  const bool pointer =
      current.type == GuiEventType::MouseDown || current.type == GuiEventType::MouseUp;
  if (pointer && hotControl != 0 && hotControl != id) {
    return GuiEventType::Ignore;
  }
  return current.type;
}

void Gui::Record(GuiDrawCommand command) {
  if (current.type == GuiEventType::Repaint) {
    drawing.push_back(std::move(command));
  }
}

void Gui::Label(const UiRect& rect, const std::string& content, const GuiStyle& style) {
  Record({rect, style.background, style.border, style.cornerRadius, content, style.text,
          style.padding});
}

void Gui::Box(const UiRect& rect, const std::string& content, const GuiStyle& style) {
  Record({rect, style.background, style.border, style.cornerRadius, content, style.text,
          style.padding});
}

UiRect Gui::CellRect(const UiRect& rect, std::size_t count, int columns, std::size_t index) {
  const auto columnCount = static_cast<std::size_t>(std::max(columns, 1));
  // Rounds up, so a last row may be partly filled: 5 cells in 2 columns give (5 + 1) / 2 = 3 rows.
  // An empty grid counts as one row, which avoids a division by zero.
  const std::size_t rows = std::max<std::size_t>(1, (count + columnCount - 1) / columnCount);
  const float width = rect.width / static_cast<float>(columnCount);
  const float height = rect.height / static_cast<float>(rows);
  const auto column = static_cast<float>(index % columnCount);
  const auto row = static_cast<float>(index / columnCount);
  // Rows run downwards while y points up, so the cell's bottom edge lies row + 1 heights below the
  // top. With 2 columns, index 3 is column 1, row 1, two heights down.
  return {rect.x + column * width, rect.Top() - (row + 1.0f) * height, width, height};
}

int Gui::SelectionGrid(const UiRect& rect, int selected, const std::vector<std::string>& contents,
                       int columns, const GuiStyle& style, int owner) {
  // A grid inside a control that holds the mouse must use that control's id; under its own it
  // would read the mouse-up as Ignore.
  const int id = owner != 0 ? owner : GetControlId(HashOf("SelectionGrid"));
  const GuiEventType type = GetTypeForControl(id);
  int result = selected;
  for (std::size_t i = 0; i < contents.size(); ++i) {
    const UiRect cell = CellRect(rect, contents.size(), columns, i);
    const bool over = cell.Contains(current.mousePosition);
    // The event is not marked as used, so later controls in the pass can still react to it.
    if (type == GuiEventType::MouseUp && over) {
      result = static_cast<int>(i);
    }
    if (type == GuiEventType::Repaint) {
      const bool chosen = static_cast<int>(i) == selected;
      // The chosen cell keeps its colour under the pointer. A selected value outside the contents,
      // such as -1, leaves no cell chosen.
      const Color fill = chosen ? style.selected : over ? style.hover : style.background;
      Record(
          {cell, fill, {0, 0, 0, 0}, style.cornerRadius, contents[i], style.text, style.padding});
    }
  }
  return result;
}

std::vector<GuiEvent> Gui::EventsOf(const platform::Input& input, double time) {
  std::vector<GuiEvent> events;
  const glm::vec2 position = input.MousePosition();
  const bool held = input.MouseButtonHeld(platform::MouseButton::Left);
  for (const auto button :
       {platform::MouseButton::Left, platform::MouseButton::Right, platform::MouseButton::Middle}) {
    if (input.MouseButtonPressed(button)) {
      events.push_back({GuiEventType::MouseDown, button, position});
    }
    if (input.MouseButtonReleased(button)) {
      events.push_back({GuiEventType::MouseUp, button, position});
    }
  }
  // The repaint comes last so that it draws the state the handlers reached after the frame's
  // pointer events.
  events.push_back({GuiEventType::Repaint, platform::MouseButton::Left, position});
  for (GuiEvent& event : events) {
    event.time = time;
    event.leftHeld = held;
  }
  return events;
}

// Only a reference is held, so the Gui must outlive this layer.
GuiLayer::GuiLayer(std::string name, const Gui& gui) : Widget(std::move(name)), gui(gui) {
  SetLayout(platform::RectLayout::Stretch());
}

void GuiLayer::PrepareFonts(platform::UiFonts& fonts) {
  for (const GuiDrawCommand& command : gui.Commands()) {
    if (!command.text.empty()) {
      // Lays out the same runs that Paint draws later, unwrapped as the texts are one line per
      // '\n'.
      fonts.Layout(RunsOf(command), command.style.fontSize, 0.0f, false);
    }
  }
}

void GuiLayer::Paint(platform::PaintContext& context) {
  Widget::Paint(context);
  for (const GuiDrawCommand& command : gui.Commands()) {
    if (command.fill.a > 0.0f) {
      context.FillRect(command.rect, command.fill, command.cornerRadius);
    }
    if (command.border.a > 0.0f) {
      context.StrokeRect(command.rect, command.border, command.cornerRadius, 1.0f);
    }
    if (!command.text.empty()) {
      context.DrawRuns(RunsOf(command), command.style, Inset(command.rect, command.padding));
    }
  }
}

void GuiComponent::Update() {
  // A frame without pointer events still runs one pass, the repaint. Since handlers run once per
  // event, work that must happen once a frame has to check Current().
  for (const GuiEvent& event : Gui::EventsOf(Loop().GetInput(), Loop().GetClock().UnscaledTime())) {
    gui.BeginPass(event);
    for (const auto& handler : handlers) {
      handler(gui);
    }
    gui.EndPass();
  }
}

}  // namespace sparescope::ui
