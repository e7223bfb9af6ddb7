/*
 * Shows samples of the UI's controls and dialogs on numbered pages, for screenshots, replays or
 * use by hand. The constructor builds each sample as a detached widget with a known size; Paginate
 * then packs them into rows and pages, and ShowPage makes one page visible. RunGallery prepares
 * language, screen metrics, window and a hand-driven clock, then either photographs page after
 * page or passes control to RunInteractive. State that must persist between frames, such as the
 * popup lists, is kept in the Holder.
 */
#include "app/Gallery.h"

#include "app/CommandValues.h"
#include "app/CommandWindow.h"

#include "app/DialogBuilder.h"
#include "app/GalleryLists.h"
#include "app/ScreenStyle.h"
#include "app/SdlUiPlatform.h"
#include "core/GLB.h"
#include "core/LNG.h"
#include "core/SettingsKeys.h"
#include "platform/clock/Clock.h"
#include "platform/frame/Replay.h"
#include "platform/log/Log.h"
#include "platform/ui/InputRecorder.h"
#include "platform/ui/ReplayPlayer.h"
#include "platform/ui/UiPainter.h"
#include "platform/window/SdlWindow.h"
#include "screen/MenuScaler.h"
#include "screen/ScreenInfo.h"
#include "screen/ScreenPlatform.h"
#include "screen/WidgetTargets.h"
#include "ui/Gui.h"
#include "ui/Popup.h"
#include "ui/ScreenShotWithDimensions.h"
#include "ui/Spinner.h"
#include "ui/TimedMessage.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

namespace sparescope::app {

using platform::Button;
using platform::Color;
using platform::HorizontalAlign;
using platform::Label;
using platform::RectLayout;
using platform::VerticalAlign;
using platform::Widget;
using screen::ScreenInfo;

namespace {

const Color HEADER{0.12f, 0.16f, 0.23f, 1.0f};

}  // namespace

// A sample waiting for its place. The widget is shared because it is built without a parent and
// joins a page later; size must be set by then, since Paginate places it by that alone.
struct Gallery::Item {
  std::string caption;
  std::shared_ptr<Widget> widget;
  glm::vec2 size{0.0f};
};

// What the gallery's components point at and must outlive them.
struct Gallery::Holder {
  std::unique_ptr<screen::WidgetTargets> targets;
  ui::Gui gui;
  // Two popup lists: one closed, one open with its second entry chosen.
  struct PopupState {
    // Marks where the list goes: the list is drawn by the Gui pass and takes its rectangle from
    // this widget.
    Widget* slot = nullptr;
    bool showList = false;
    // Index into the entries; a negative value means none is chosen and shows as a dash.
    int listEntry = 0;
  };
  PopupState popups[2];
  ui::GuiStyle listStyle;
};

// The metrics come first: h and f are read by the builders, so ScreenInfo has to be initialized
// and both set before the first card is built.
Gallery::Gallery(platform::Ui& ui, platform::FrameLoop& loop, bool german)
    : ui(ui), loop(loop), german(german), holder(std::make_unique<Holder>()) {
  ScreenInfo::Init();
  ui.SetDensity(ScreenInfo::curDPI);
  h = ScreenInfo::GetCtlHeight();
  f = static_cast<float>(ScreenInfo::GetFontSize());
  holder->targets = std::make_unique<screen::WidgetTargets>();
  ui.Root().SetBackground(PAGE);

  // Items are held by pointer, so the reference returned stays good while the vector grows.
  const auto add = [this](const char* english, const char* germanText) -> Item& {
    items.push_back(std::make_unique<Item>());
    Item& item = *items.back();
    item.caption = Text(english, germanText);
    item.widget = std::make_shared<Widget>("Item" + std::to_string(items.size()));
    return item;
  };
  BuildWidgetsCard(add("Widgets", "Steuerelemente"));
  BuildTreeCard(add("Tree view", "Baumansicht"));
  Item& text = add("Text", "Text");
  text.size = BuildTextCard(*text.widget);
  BuildSpinner(add("Spinner", "Ladeanzeige"));
  BuildPopup(add("Popup list", "Aufklappliste"));
  BuildTimedMessage(add("Timed message", "Zeitgesteuerte Meldung"));
  // For cards built by free functions: they get the metrics as arguments and return their size,
  // which is stored in the item.
  const auto card = [&](const char* english, const char* germanText, auto build) {
    Item& item = add(english, germanText);
    item.size = build(*item.widget, h, f, german);
  };
  card("List of 10,000 rows", "Liste mit 10.000 Zeilen", BuildGalleryList);
  card("Table", "Tabelle", BuildGalleryTable);
  card("Radio buttons and check boxes", "Optionsfelder und Kontrollkästchen", BuildGalleryChoices);
  card("Pan and zoom (drag, wheel, pinch)", "Verschieben und Zoomen (Ziehen, Rad, Pinch)",
       BuildGalleryPanZoom);
  const char* shapes[][2] = {{"Dialog: title and buttons", "Dialog: Titel und Schaltflächen"},
                             {"Dialog: two text rows", "Dialog: zwei Textzeilen"},
                             {"Dialog: message", "Dialog: Meldung"},
                             {"Dialog: input", "Dialog: Eingabe"},
                             {"Dialog: drop-down", "Dialog: Auswahlliste"},
                             {"Dialog: five selectors", "Dialog: fünf Auswahlfelder"}};
  // The index picks the caption here and the content in BuildDialog's switch, so the two orders
  // have to agree.
  for (int shape = 0; shape < 6; ++shape) {
    BuildDialog(add(shapes[shape][0], shapes[shape][1]), shape);
  }
  // Needs the size of each item, so it comes after the last builder; ShowPage in turn needs the
  // pages it makes.
  Paginate();
  ShowPage(0);
}

// Defined here because the unique_ptr members need the complete Item and Holder types to destroy
// them.
Gallery::~Gallery() = default;

const char* Gallery::Text(const char* english, const char* germanText) const {
  return german ? germanText : english;
}

// Stacks one row per control, with a caption on the left and a slot on the right. With h = 40 on a
// wide screen the card is 560 wide, and its slots get 560 - 40 - 168 = 352. On a screen 400 wide
// the card shrinks to 360 and the slots to 152.
void Gallery::BuildWidgetsCard(Item& item) {
  const glm::ivec2 screenSize = ScreenInfo::GetPixelSize();
  const float margin = 0.5f * h;
  const float pad = 0.5f * h;
  const float width = std::min(14.0f * h, static_cast<float>(screenSize.x) - 2.0f * margin);
  const float captionWidth = 4.2f * h;
  const float controlWidth = width - 2.0f * pad - captionWidth;
  const float gap = 0.35f * h;
  Widget& card = *item.widget;
  card.SetBackground(CARD);
  card.SetCornerRadius(0.3f * h);

  // Distance from the card's top edge to the next row. The layouts use it negated, since y points
  // up.
  float top = pad;
  // Each call places a caption and a slot and moves top down, so the order of the calls is the
  // order on the card.
  const auto row = [&](const char* english, const char* germanText, float rowHeight) -> Widget& {
    Label& caption = card.Add<Label>(std::string("Caption") + english, Text(english, germanText));
    caption.SetLayout(RectLayout::Fixed({0, 1}, {pad, -top}, {captionWidth - 0.3f * h, rowHeight}));
    caption.SetFontSize(std::round(0.9f * f));
    caption.SetColor(MUTED);
    // In a row taller than one control the caption stays at the top instead of sinking to the
    // middle.
    caption.SetAlignment(HorizontalAlign::Left,
                         rowHeight > h ? VerticalAlign::Top : VerticalAlign::Middle);
    Widget& slot = card.Add<Widget>(std::string("Slot") + english);
    slot.SetLayout(
        RectLayout::Fixed({0, 1}, {pad + captionWidth, -top}, {controlWidth, rowHeight}));
    top += rowHeight + gap;
    return slot;
  };

  Widget& buttonSlot = row("Button", "Schaltfläche", h);
  auto& button = buttonSlot.Add<Button>("GalleryButton", Lng("BASKET_ORDER", "Order"));
  // Five control heights wide, or the whole slot where that is narrower.
  button.SetLayout(RectLayout::Fixed({0, 0.5f}, {0, 0}, {std::min(5.0f * h, controlWidth), h}));
  button.SetPivot({0, 0.5f});
  button.SetIcon(platform::icons::SHOPPING_CART);
  StyleButton(button, true, f, 0.2f * h);

  Widget& labelSlot = row("Label", "Beschriftung", h);
  AddText(labelSlot, "GalleryLabel",
          Text("<b>Bold</b>, <i>italic</i> and <color=#2E7D32>green</color> text",
               "<b>Fett</b>, <i>kursiv</i>, <color=#2E7D32>grün</color>: äöüß"),
          f, INK);

  Widget& imageSlot = row("Image", "Bild", h);
  auto gradient = platform::UiTexture::Generate(64, 16, [](int x, int) {
    // Dividing by 63 lets the last of the 64 columns reach exactly 1.
    const float t = static_cast<float>(x) / 63.0f;
    return Color(0.16f + 0.5f * t, 0.44f + 0.3f * t, 0.85f - 0.2f * t, 1.0f);
  });
  auto& picture = imageSlot.Add<platform::Image>("GalleryImage", gradient);
  picture.SetLayout(RectLayout::Fixed({0, 0.5f}, {0, 0}, {3.0f * h, 0.75f * h}));
  picture.SetPivot({0, 0.5f});
  auto& icon = imageSlot.Add<platform::Image>("GalleryIcon");
  // The picture before it is 3 h wide, which leaves a gap of half a control height.
  icon.SetLayout(RectLayout::Fixed({0, 0.5f}, {3.5f * h, 0}, {h, h}));
  icon.SetPivot({0, 0.5f});
  icon.SetIcon(platform::icons::CUBES);
  icon.SetColor(ACCENT);

  Widget& inputSlot = row("Input field", "Eingabefeld", h);
  auto& input = inputSlot.Add<platform::InputField>("GalleryInput");
  input.SetLayout(RectLayout::Stretch());
  input.SetFontSize(f);
  input.SetText(Text("Spur gear Z=42", "Stirnrad Z=42"));
  input.SetPlaceholder(Lng("SEARCH_PROMPT", "(Search value)"));

  Widget& sliderSlot = row("Slider", "Schieberegler", h);
  auto& slider = sliderSlot.Add<platform::Slider>("GallerySlider");
  slider.SetLayout(RectLayout::Stretch());
  slider.SetValue(0.35f);

  Widget& toggleSlot = row("Toggle", "Umschalter", h);
  auto& toggle = toggleSlot.Add<platform::Toggle>("GalleryToggle",
                                                  Text("Show wireframe", "Drahtgitter anzeigen"));
  toggle.SetLayout(RectLayout::Stretch());
  toggle.SetIsOn(true);
  toggle.TextLabel().SetFontSize(f);

  Widget& dropdownSlot = row("Drop-down", "Auswahlliste", h);
  auto& dropdown = dropdownSlot.Add<platform::Dropdown>("GalleryDropdown");
  dropdown.SetLayout(RectLayout::Stretch());
  dropdown.SetOptions({"MatCap", "Legacy", "Physical Based"});
  dropdown.SetValue(0);
  dropdown.Style().fontSize = f;

  Widget& scrollSlot = row("Scroll view and grid", "Bildlauf und Raster", 2.6f * h);
  auto& scroll = scrollSlot.Add<platform::ScrollView>("GalleryScroll");
  scroll.SetLayout(RectLayout::Stretch());
  scroll.SetBackground(FIELD);
  scroll.SetCornerRadius(0.15f * h);
  auto& grid = scroll.Content().Add<platform::GridLayout>("GalleryGrid");
  grid.SetLayout(RectLayout::Stretch());
  const float spacing = 0.2f * h;
  grid.SetColumnCount(3);
  grid.SetSpacing({spacing, spacing});
  grid.SetPadding({spacing, spacing, spacing, spacing});
  // Three columns need four spacings, two between them and one at each side, and a further 0.4 h
  // stays free. For a slot of 352 and h = 40 a cell is (352 - 32 - 16) / 3, about 101 wide.
  grid.SetCellSize({(controlWidth - 4.0f * spacing - 0.4f * h) / 3.0f, 0.9f * h});
  // Nine cells make three rows, together 3 * 0.9 h + 4 * 0.2 h = 3.5 h. The slot is 2.6 h high, so
  // there is something to scroll.
  for (int i = 1; i <= 9; ++i) {
    auto& cell = grid.Add<Widget>("Cell" + std::to_string(i));
    cell.SetBackground(CARD);
    cell.SetCornerRadius(0.12f * h);
    AddText(cell, "CellText", Text("Part ", "Teil ") + std::to_string(i), std::round(0.9f * f), INK,
            HorizontalAlign::Center);
  }
  scroll.SetFitContent(true);
  // The last row has added a gap that nothing follows; it is taken off and the bottom padding
  // added. The eight rows come to a height of 13.05 h.
  item.size = {width, top - gap + pad};
}

void Gallery::BuildTreeCard(Item& item) {
  const glm::ivec2 screenSize = ScreenInfo::GetPixelSize();
  const float pad = 0.4f * h;
  // Half a control height stays free on either side of a narrow screen.
  const float width = std::min(10.0f * h, static_cast<float>(screenSize.x) - h);
  Widget& card = *item.widget;
  card.SetBackground(CARD);
  card.SetCornerRadius(0.3f * h);
  auto& tree = card.Add<platform::TreeView>("GalleryTree");
  tree.SetLayout(RectLayout::Stretch(pad, pad, pad, pad));
  tree.SetRowHeight(h);
  tree.SetIndent(h);
  tree.Style().fontSize = f;
  auto& root = tree.AddItem("Getriebe GX-200", "1");
  root.SetIcon(platform::icons::CUBES);
  root.AddChild(Text("Housing", "Gehäuse"), "2").SetIcon(platform::icons::CUBE);
  auto& shafts = root.AddChild(Text("Shafts and gears", "Wellen und Zahnräder"), "3");
  shafts.SetIcon(platform::icons::CUBES);
  shafts.AddChild(Text("Drive shaft", "Antriebswelle"), "4").SetIcon(platform::icons::CUBE);
  auto& gear = shafts.AddChild(Text("Spur gear Z=42", "Stirnrad Z=42"), "5");
  gear.SetIcon(platform::icons::CUBE);
  gear.SetFoundIcon(platform::icons::STAR);
  // Shows the row as a search hit, with the found icon set above.
  gear.SetFound(true);
  shafts.AddChild(Text("Feather key", "Passfeder"), "6").SetIcon(platform::icons::CUBE);
  root.AddChild(Text("Seal kit", "Dichtungssatz"), "7").SetIcon(platform::icons::CUBE);
  root.AddChild(Text("Screw set M8", "Schraubensatz M8"), "8").SetIcon(platform::icons::CUBE);
  tree.ExpandAll();
  tree.Select(&shafts);
  // Eight rows of height h, one per item with the tree fully expanded. An item added above needs
  // another h here.
  item.size = {width, 8.0f * h + 2.0f * pad};
}

void Gallery::BuildSpinner(Item& item) {
  const float side = 0.25f * static_cast<float>(ScreenInfo::maxHeight);
  const float pad = 0.4f * h;
  Widget& card = *item.widget;
  card.SetBackground(CARD);
  card.SetCornerRadius(0.3f * h);
  // Twelve spokes fading round the circle, drawn at the size shown so the edges stay crisp;
  // turning it in 30-degree steps moves the bright spoke on by one.
  const int pixels = std::max(8, static_cast<int>(std::lround(side)));
  auto texture = platform::UiTexture::Generate(pixels, pixels, [pixels](int x, int y) {
    const float c = 0.5f * static_cast<float>(pixels);
    // Taken at the pixel's centre and scaled to -1..1, with dy turned round so that up is
    // positive.
    const float dx = (static_cast<float>(x) + 0.5f - c) / c;
    const float dy = (c - static_cast<float>(y) - 0.5f) / c;
    const float radius = std::sqrt(dx * dx + dy * dy);
    constexpr float PI = 3.14159265f;
    float angle = std::atan2(dx, dy);  // clockwise from the top
    if (angle < 0.0f) {
      angle += 2.0f * PI;
    }
    const float step = 2.0f * PI / 12.0f;
    // The nearest spoke, 0 to 12. Both 0 and 12 mean the top one, which the fmod below folds
    // together.
    const float spoke = std::round(angle / step);
    const float off = std::fabs(angle - spoke * step) * radius * c;  // pixels from the axis
    const float halfWidth = 0.045f * static_cast<float>(pixels);
    // One pixel of soft edge. With 180 pixels the half width is 8.1, so coverage is full up to 7.6
    // pixels from the axis and gone at 8.6.
    float coverage = std::clamp(halfWidth + 0.5f - off, 0.0f, 1.0f);
    // Keeps the ring between 0.42 and 0.92 of the radius, again with edges one pixel wide; at 180
    // pixels that is from about 38 to 83 pixels.
    coverage *= std::clamp((radius - 0.42f) * c + 0.5f, 0.0f, 1.0f);
    coverage *= std::clamp((0.92f - radius) * c + 0.5f, 0.0f, 1.0f);
    // The spoke at the top is brightest, the ones before it (anticlockwise) fade out.
    const float index = std::fmod(12.0f - spoke, 12.0f);
    // The index runs from 0 to 11, so the faintest spoke keeps 2/13 of the brightness instead of
    // vanishing.
    const float fade = 1.0f - index / 13.0f;
    return Color(ACCENT.r, ACCENT.g, ACCENT.b, coverage * fade);
  });
  auto& picture = Centred<platform::Image>(card, "GallerySpinner", texture);
  auto spin = std::make_unique<ui::spinner>();
  spin->rt = &picture;
  spin->CalcLayout();
  loop.Add(std::move(spin));
  item.size = {side + 2.0f * pad, side + 2.0f * pad};
}

void Gallery::BuildPopup(Item& item) {
  const float pad = 0.4f * h;
  // Two lists side by side, narrower on a narrow screen.
  const auto screenWidth = static_cast<float>(ScreenInfo::GetPixelSize().x);
  // Two lists, three pads and h of outer margin have to fit: on a screen 400 wide with h = 40 each
  // list gets (400 - 40 - 48) / 2 = 156 instead of 240.
  const float width = std::min(6.0f * h, 0.5f * (screenWidth - h - 3.0f * pad));
  Widget& card = *item.widget;
  card.SetBackground(CARD);
  card.SetCornerRadius(0.3f * h);
  ui::Gui& gui = holder->gui;
  gui.Skin() = ui::GuiSkin::Default(f);
  gui.Skin().button.fixedHeight = h;
  gui.Skin().box.border = Color(0.77f, 0.80f, 0.85f, 1.0f);
  // A copy, so the changes below affect the lists and leave the skin's labels alone. The skin has
  // to be set up before it is taken.
  holder->listStyle = gui.Skin().label;
  holder->listStyle.fixedHeight = h;
  holder->listStyle.padding = 0.3f * h;
  holder->listStyle.text.color = INK;
  for (int i = 0; i < 2; ++i) {
    auto& slot = card.Add<Widget>("PopupSlot" + std::to_string(i + 1));
    slot.SetLayout(
        RectLayout::Fixed({0, 1}, {pad + static_cast<float>(i) * (width + pad), -pad}, {width, h}));
    // The pivot in the top left corner makes the position above that of the slot's corner.
    slot.SetPivot({0, 1});
    holder->popups[i].slot = &slot;
  }
  // The second list starts open with entry 1, Legacy, so that a still picture shows both states.
  holder->popups[1].showList = true;
  holder->popups[1].listEntry = 1;
  auto& passes = loop.Add<ui::GuiComponent>(gui);
  // Runs on the Gui's passes and describes both lists anew each time; what is open or chosen is
  // therefore kept in the holder.
  passes.AddHandler([this](ui::Gui& pass) {
    const std::vector<std::string> shaders{"MatCap", "Legacy", "Physical Based"};
    for (Holder::PopupState& popup : holder->popups) {
      // The lists are not children of the page and would show on the others too, so the slot's
      // visibility decides.
      if (!popup.slot->EffectiveVisible()) {
        continue;
      }
      const std::string caption =
          popup.listEntry >= 0 ? shaders[static_cast<std::size_t>(popup.listEntry)] : "-";
      ui::Popup::List(pass, popup.slot->Rect(), popup.showList, popup.listEntry, caption, shaders,
                      holder->listStyle);
    }
  });
  item.size = {2.0f * width + 3.0f * pad, 3.0f * h + 2.0f * pad};
}

void Gallery::BuildTimedMessage(Item& item) {
  Widget& slot = *item.widget;
  auto& window = Centred<Widget>(slot, "MessageWindow");
  window.SetBackground(HEADER.WithAlpha(0.94f));
  window.SetCornerRadius(0.3f * h);
  auto& text = AddText(window, "MessageText", "", f, WHITE, HorizontalAlign::Center);
  // A long text on a narrow screen is drawn smaller rather than run out of the window.
  text.Style().shrinkToFit = true;
  auto& bar = window.Add<Widget>("MessageBar");
  bar.SetLayout(RectLayout::Fixed({0, 0}, {0, 0}, {0, ui::TimedMessage::BAR_HEIGHT}));
  bar.SetBackground(Color(0.45f, 0.72f, 1.0f, 1.0f));
  auto message = std::make_unique<ui::TimedMessage>(ui);
  message->rtWindow = &window;
  message->cg = &window;
  message->txt = &text;
  message->rtProgress = &bar;
  message->CalcLayout();
  // Taken before the pointer is moved into the loop, because Show is called on the object
  // afterwards.
  ui::TimedMessage& added = *message;
  loop.Add(std::move(message));
  added.Show(Lng("MNU_DOWNLOAD_COMPLETE", "Download complete!"), 3.0f);
  // Read from the window at the end, once the message has been laid out and shown.
  item.size = window.Layout().sizeDelta;
}

// Works in three steps: the shape selects a DialogContent, DialogBuilder turns it into widgets in
// the item, and the resulting fields, buttons and selectors are then named and connected.
void Gallery::BuildDialog(Item& item, int shape) {
  const auto button = [](const char* key, const char* english, bool primary) {
    // The first field stays English in either language; the second is the translated caption. The
    // empty last field gives the button no action of its own.
    return DialogButton{english, Lng(key, english), primary, {}};
  };
  const std::string name = "Dialog" + std::to_string(shape);
  DialogContent content;
  switch (shape) {
    case 0:
      content.name = name;
      content.title = Lng("MNU_CLEAR_CACHE", "Clear cache");
      content.buttons = {button("MNU_YES", "Yes", true), button("MNU_NO", "No", false)};
      break;
    case 1:
      content.name = name;
      content.title = Lng("MNU_LOGIN", "Login");
      content.rows = {{Lng("MNU_COMPANY", "Catalog:"), "Demo"},
                      {Lng("MNU_USER", "User:"), "Jürgen Weiß"}};
      content.buttons = {button("MNU_LOGIN", "Login", true), button("MNU_DEMO", "Demo", false),
                         button("GUI_CANCEL", "Cancel", false)};
      break;
    case 2:
      content = DialogContent::Message(name, Lng("MNU_ERROR_CAPTION", "Error"),
                                       Lng("MNU_LOGIN_ERROR", "Wrong credentials"),
                                       button("MNU_OK", "OK", true));
      break;
    case 3:
      content = DialogContent::Input(
          name, Lng("BASKET_MAIL", "Mail"),
          {button("BASKET_ORDER", "Order", true), button("GUI_CANCEL", "Cancel", false)});
      break;
    case 4:
      content = DialogContent::Dropdown(
          name, Lng("MNU_QUALITY", "Shader:"), {"MatCap", "Legacy", "Physical Based"}, 2,
          {button("MNU_OK", "OK", true), button("GUI_CANCEL", "Cancel", false)});
      break;
    // Shape 5, the dialog with selectors.
    default:
      content.name = name;
      content.title = Lng("MNU_CONFIG", "Options");
      // Keys and startIndex below have five entries each and are indexed by selector, so a larger
      // number here needs more entries there.
      content.selectors = 5;
      content.buttons = {button("MNU_OK", "OK", true), button("MNU_BACK", "Back", false),
                         button("MNU_EXIT", "Exit", false)};
      break;
  }
  Widget& window = *item.widget;
  const DialogBuilder builder(*holder->targets, h, f);
  Dialog dialog = builder.Build(window, content);
  // Names for replays: gallery/<shape>/field and gallery/<shape>/button-<n>.
  const char* shapeNames[] = {"dialog-buttons", "dialog-rows",     "dialog-message",
                              "dialog-input",   "dialog-dropdown", "dialog-selectors"};
  // The clamp keeps the index inside the six names, whatever shape is passed.
  const std::string prefix = std::string("gallery/") + shapeNames[std::clamp(shape, 0, 5)];
  // Null for the shapes without an input field.
  if (dialog.input) {
    dialog.input->SetAutomationName(prefix + "/field");
  }
  for (std::size_t j = 0; j < dialog.buttons.size(); ++j) {
    dialog.buttons[j]->SetAutomationName(prefix + "/button-" + std::to_string(j));
  }
  // The loop takes the layout over.
  loop.Add(std::move(dialog.layout));

  // The selectors after the dialog has sized their panels.
  const std::vector<std::string> keys[] = {
      {"MNU_QUALITY1", "MNU_QUALITY2", "MNU_QUALITY3", "MNU_QUALITY4", "MNU_QUALITY5"},
      {"MNU_QUALITYLEVEL1", "MNU_QUALITYLEVEL2", "MNU_QUALITYLEVEL3", "MNU_QUALITYLEVEL4",
       "MNU_QUALITYLEVEL5"},
      {"MNU_NORMAL1", "MNU_NORMAL2", "MNU_NORMAL3", "MNU_NORMAL4"},
      {"MNU_COLLISION_MESH", "MNU_COLLISION_OCTREE"},
      {"MNU_FULLSCREEN", "MNU_WINDOW"}};
  // Start entries, each an index into the key list of the same position: the first selector begins
  // at 2, MNU_QUALITY3, and the last at 1, MNU_WINDOW. They must stay below the length of their
  // list.
  const int startIndex[] = {2, 3, 1, 0, 1};
  screen::WidgetTargets& targets = *holder->targets;
  for (std::size_t i = 0; i < dialog.selectors.size(); ++i) {
    const DialogSelector& selector = dialog.selectors[i];
    auto scaler = std::make_unique<screen::MenuScaler>(screen::MessageServices{bus, scene});
    // The scaler works on targets instead of widgets; WidgetTargets supplies one for each, and the
    // holder keeps that object.
    scaler->rtMenuPanel = targets.For(selector.panel);
    scaler->rtMenuPrev = targets.For(selector.prev);
    scaler->rtMenuNext = targets.For(selector.next);
    scaler->txtMenuText = targets.For(selector.text);
    // The first selector has no number: the names run MenuChanged, Menu2Changed, up to
    // Menu5Changed.
    scaler->methodPrefix = i == 0 ? "MenuChanged" : "Menu" + std::to_string(i + 1) + "Changed";
    scaler->menuKeys = keys[i];
    scaler->menuItemIdx = startIndex[i];
    // The click handlers below refer to the scaler, which lives on in the loop after the move.
    screen::MenuScaler& added = *scaler;
    loop.Add(std::move(scaler));
    selector.prev->SetClickHandler([&added](Button&) { added.Prev(); });
    selector.next->SetClickHandler([&added](Button&) { added.Next(); });
  }
  item.size = window.Layout().sizeDelta;
}

// Works in two passes. The first fills rows from left to right and stacks them on pages, noting
// just positions; the second creates the page widgets. They are separate because each header shows
// the number of pages, which is known only once everything has a place.
void Gallery::Paginate() {
  const glm::ivec2 screenSize = ScreenInfo::GetPixelSize();
  const auto width = static_cast<float>(screenSize.x);
  const auto height = static_cast<float>(screenSize.y);
  const float margin = 0.5f * h;
  const float headerHeight = 1.5f * h;
  const float captionHeight = 1.1f * h;
  const float top = headerHeight + margin;

  // One item's place on its page; x and y are those of the caption, and the widget hangs below it.
  struct Placed {
    Item* item;
    float x;
    float y;  // from the top of the page
  };
  // Starts with one empty page, so that back() is valid from the first row on.
  std::vector<std::vector<Placed>> placed(1);
  float y = top;
  std::vector<Item*> row;
  float rowWidth = 0.0f;
  float rowHeight = 0.0f;
  // Places the collected row and starts a new one. With h = 40 and a height of 720 a page runs
  // from 80 to 700: after a row of 300 y is 400, and a next row of 320 would end at 720, so it
  // opens a new page.
  const auto flush = [&] {
    if (row.empty()) {
      return;
    }
    // The test for y > top leaves a row higher than the page where it is when it comes first;
    // otherwise it would leave an empty page behind.
    if (y + rowHeight > height - margin && y > top) {
      placed.emplace_back();
      y = top;
    }
    // Rows are centred; an item as wide as the screen fills it edge to edge.
    float x = std::max(0.0f, 0.5f * (width - rowWidth));
    for (Item* item : row) {
      placed.back().push_back({item, x, y});
      x += item->size.x + margin;
    }
    y += rowHeight + margin;
    row.clear();
    rowWidth = rowHeight = 0.0f;
  };
  for (const auto& item : items) {
    const float slotHeight = captionHeight + item->size.y;
    // Margins count between items only. With a width of 800 and margins of 20 the limit is 760, so
    // items of 400 and 350 need 770 and go to separate rows.
    const float needed = row.empty() ? item->size.x : rowWidth + margin + item->size.x;
    if (!row.empty() && needed > width - 2.0f * margin) {
      flush();
    }
    // Reckoned again instead of using needed, because flush may just have emptied the row.
    rowWidth = row.empty() ? item->size.x : rowWidth + margin + item->size.x;
    // The tallest item, caption included, sets the height of the row.
    rowHeight = std::max(rowHeight, slotHeight);
    row.push_back(item.get());
  }
  // The last row is still waiting, since the loop flushes just when a next item does not fit.
  flush();

  const int count = static_cast<int>(placed.size());
  for (int p = 0; p < count; ++p) {
    Widget& page = ui.Root().Add<Widget>("Page" + std::to_string(p + 1));
    page.SetLayout(RectLayout::Stretch());
    auto& header = page.Add<Widget>("Header");
    header.SetLayout(RectLayout::Fixed({0, 1}, {0, 0}, {0, headerHeight}));
    // Stretches the header along the top edge; its width of 0 then means as wide as the page.
    header.SetAnchors({0, 1}, {1, 1});
    header.SetPivot({0.5f, 1.0f});
    header.SetBackground(HEADER);
    auto& heading = AddText(header, "Heading",
                            Text("<b>Sparescope</b>  UI gallery", "<b>Sparescope</b>  UI-Galerie"),
                            std::round(1.1f * f), WHITE);
    heading.SetLayout(RectLayout::Stretch(margin, 0, margin, 0));
    auto& number =
        AddText(header, "PageNumber",
                Text("Page ", "Seite ") + std::to_string(p + 1) + " / " + std::to_string(count), f,
                Color(0.75f, 0.8f, 0.87f, 1.0f), HorizontalAlign::Right);
    // With several pages the number moves 2.2 h to the left to make room for the two buttons.
    number.SetLayout(RectLayout::Stretch(margin, 0, margin + (count > 1 ? 2.2f * h : 0.0f), 0));
    // Page through the gallery by hand or by a replay.
    if (count > 1) {
      const char* glyphs[] = {platform::icons::ARROW_LEFT, platform::icons::ARROW_RIGHT};
      const char* names[] = {"gallery/pages/previous", "gallery/pages/next"};
      for (int side = 0; side < 2; ++side) {
        auto& turn = header.Add<Button>(side == 0 ? "PagePrevious" : "PageNext");
        // Positions count from the right edge. With h = 40 and a margin of 20, next covers 20 to
        // 60 and previous 64 to 104.
        turn.SetLayout(RectLayout::Fixed({1, 0.5f}, {-margin - (1 - side) * 1.1f * h, 0}, {h, h}));
        turn.SetPivot({1, 0.5f});
        turn.SetIcon(glyphs[side]);
        turn.SetImageColor(WHITE);
        turn.SetBackground(Color(1, 1, 1, 0.12f));
        turn.SetCornerRadius(0.15f * h);
        turn.SetAutomationName(names[side]);
        // Captured by value, so each button keeps the page it leads to.
        const int target = side == 0 ? p - 1 : p + 1;
        // The first and the last page keep both buttons, but the one leading nowhere is disabled,
        // so ShowPage gets no index out of range from here.
        turn.SetInteractable(target >= 0 && target < count);
        turn.SetClickHandler([this, target](Button&) { ShowPage(target); });
      }
    }
    for (const Placed& at : placed[static_cast<std::size_t>(p)]) {
      auto& caption = page.Add<Label>("Caption" + at.item->widget->Name(), at.item->caption);
      // An item that touches the left edge gets its caption moved in by the margin; the width
      // below shrinks by the same amount, so the right edge stays in line with the item.
      const float captionX = at.x + (at.x <= 0.0f ? margin : 0.0f);
      caption.SetLayout(RectLayout::Fixed({0, 1}, {captionX, -at.y},
                                          {at.item->size.x - (captionX - at.x), captionHeight}));
      caption.SetFontSize(std::round(0.9f * f));
      caption.SetColor(MUTED);
      caption.SetAlignment(HorizontalAlign::Left, VerticalAlign::Middle);
      caption.Style().wrap = false;
      Widget& widget = page.AddChild(at.item->widget);
      // The builders work without a parent, so anchors and pivot are set here to the top left
      // corner, which the position below is measured from.
      widget.SetAnchors({0, 1}, {0, 1});
      widget.SetPivot({0, 1});
      widget.SetAnchoredPosition({at.x, -(at.y + captionHeight)});
      widget.SetSize(at.item->size);
    }
    pages.push_back(&page);
  }
  // Added to the root after the pages, so the popup lists lie over whichever page is visible.
  ui.Root().Add<ui::GuiLayer>("GuiLayer", holder->gui);
}

// An index outside the pages hides them all.
void Gallery::ShowPage(int index) {
  for (std::size_t i = 0; i < pages.size(); ++i) {
    pages[i]->SetVisible(static_cast<int>(i) == index);
  }
  // The page with the field being edited shows it focused, a word selected.
  if (editing && editing->EffectiveVisible()) {
    ui.Focus(editing, false);
    editing->Editor().SelectWordAt(0);
  } else {
    ui.Focus(nullptr);
  }
}

std::optional<std::string> ParseGalleryOptions(const std::vector<std::string>& args,
                                               GalleryOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // Takes no value, so it is passed over before the arguments are read in pairs.
    if (arg == "--gallery") {
      continue;
    }
    // Each remaining option takes a value, so a last argument standing alone is an error whatever
    // its name.
    if (i + 1 >= args.size()) {
      return arg + " needs a value";
    }
    const std::string& value = args[++i];
    if (arg == "--screenshot") {
      options.screenshot = value;
    } else if (arg == "--play") {
      options.play = value;
    } else if (arg == "--record") {
      options.record = value;
    } else if (arg == "--size") {
      // An empty string from the parsers means success; any other text is the message for the
      // user.
      if (std::string error = ParseSizeOption(value, 1, options.width, options.height);
          !error.empty()) {
        return error;
      }
    } else if (arg == "--dpi") {
      if (std::string error = ParseDpi(value, options.dpi); !error.empty()) {
        return error;
      }
    } else if (arg == "--lang") {
      if (std::string error = ParseLanguage(value, options.language); !error.empty()) {
        return error;
      }
    } else {
      return "unknown argument " + arg;
    }
  }
  // At least one is needed. Several may be given, but RunGallery neither plays nor records when
  // there is a screenshot path.
  if (options.screenshot.empty() && options.play.empty() && options.record.empty()) {
    return "--gallery needs --screenshot FILE.png, --play SCRIPT or --record SCRIPT";
  }
  return std::nullopt;
}

namespace {

// The first page keeps the name given and later ones get their number from 1: out/gallery.png is
// followed by out/gallery-2.png.
std::filesystem::path PageFile(const std::filesystem::path& first, int page) {
  if (page == 0) {
    return first;
  }
  std::filesystem::path file = first;
  file.replace_filename(first.stem().string() + "-" + std::to_string(page + 1) +
                        first.extension().string());
  return file;
}

}  // namespace

namespace {

// The gallery in use: the script (or the user) pages and clicks through it until it quits.
int RunInteractive(const GalleryOptions& options, platform::SdlWindow& window, platform::Ui& ui,
                   platform::FrameLoop& loop, platform::ManualClock& clock,
                   platform::UiPainter& painter, platform::ReplayScript script) {
  // Events pass through a chain. The window comes first, the player takes it as its source, and
  // the recorder takes whichever of the two is current; the loop reads from the last link.
  std::unique_ptr<platform::ReplayPlayer> player;
  platform::EventSource* source = &window;
  if (!options.play.empty()) {
    platform::ReplayHost host;
    // Replay screenshots are painted at the size asked for, independent of the window.
    host.screenshot = [&](const std::filesystem::path& file) {
      std::vector<std::uint8_t> rgba;
      return painter.PaintToImage(ui, options.width, options.height, rgba, PAGE) &&
             ui::WritePng(file, options.width, options.height, rgba, true);
    };
    player =
        std::make_unique<platform::ReplayPlayer>(ui, std::move(script), std::move(host), source);
    source = player.get();
  }
  // Built in either case, but it joins the chain only after its file has been opened.
  platform::InputRecorder recorder(ui, source);
  if (!options.record.empty()) {
    if (!recorder.Open(options.record)) {
      std::fprintf(stderr, "sparescope: %s cannot be written\n", options.record.c_str());
      return 1;
    }
    source = &recorder;
  }
  loop.SetEventSource(source);
  while (!loop.QuitRequested()) {
    // Moved on before the step, so the frame sees the new time; each one counts 1/60 s however
    // long it takes.
    clock.Advance(clock.SecondsPerFrame());
    loop.Step();
    if (!player) {
      // A person at the window: frames at their own pace, not as fast as they can be made.
      std::this_thread::sleep_for(std::chrono::duration<double>(clock.SecondsPerFrame()));
    }
    // A script that fails ends the run with 2, as an unreadable one does; 1 stands for a file or
    // window that could not be made.
    if (player && player->Error()) {
      std::fprintf(stderr, "sparescope: %s\n", player->Error()->c_str());
      return 2;
    }
  }
  return 0;
}

}  // namespace

// The order of the setup matters: script, language, screen metrics, window, then loop and gallery.
// The gallery takes its texts and sizes in the constructor, so language and metrics have to be
// settled before it is made.
int RunGallery(const GalleryOptions& options) {
  // Read before anything is opened, so that a bad script ends the command without a window.
  platform::ReplayScript script;
  if (!options.play.empty()) {
    if (const auto error = platform::ReadReplayFile(options.play, script)) {
      std::fprintf(stderr, "sparescope: %s\n", error->c_str());
      return 2;
    }
  }
  const bool german = options.language == "de";
  // Replaces the system's language with the one chosen, and has to be in place before Init.
  core::LNG::SetSystemLanguageProvider(
      [german] { return std::string(german ? "German" : "English"); });
  core::LNG::Init();
  // The density given is the one in use: the full resolution, only for this run (not saved).
  core::WriteInt(core::keys::Resolution, 1);
  // Size and density come from the options instead of the display, so the layout is the same on
  // different machines.
  screen::HeadlessScreen screenPlatform(options.width, options.height, options.dpi);
  ScreenInfo::SetPlatform(&screenPlatform);
  ScreenInfo::Reset();
  core::GLB::modelData.sender_mail = "jürgen.weiß@example.com";

  auto window =
      OpenCommandWindow("Sparescope UI gallery", options.width, options.height, false, false);
  if (!window) {
    // The platform is already set at this point and is a local, so this early return has to clear
    // it as well.
    ScreenInfo::SetPlatform(nullptr);
    return 1;
  }
  int result = 0;
  {
    // A fixed frame time: the pictures show the same moment of every animation on every run.
    platform::ManualClock clock(1.0 / 60.0);
    platform::FrameLoop loop(clock);
    // A sleep moves the clock on instead of waiting, so pauses in the loop pass at once and still
    // count as time.
    loop.SetSleeper([&clock](double seconds) { clock.Advance(seconds); });
    platform::Ui ui;
    SdlUiPlatform uiPlatform(*window);
    ui.SetPlatform(&uiPlatform);
    ui.SetViewSize(options.width, options.height);
    Gallery gallery(ui, loop, german);
    loop.SetEventSource(window.get());
    loop.Add<platform::UiComponent>(ui);
    // The gallery is laid out for its chosen size, whatever size the window got.
    loop.GetInput().SetViewSize(options.width, options.height);
    platform::UiPainter painter;
    loop.SetRenderCallback([&] {
      // The window is painted at its current drawable size, while the pictures below use the size
      // from the options.
      const platform::WindowSize size = window->DrawableSize();
      painter.Paint(ui, size.width, size.height);
    });
    loop.SetPresentCallback([&] { window->Swap(); });
    if (options.screenshot.empty()) {
      result = RunInteractive(options, *window, ui, loop, clock, painter, std::move(script));
    }

    // The test for a screenshot path is part of the condition, so after an interactive run the
    // body is not entered.
    for (int page = 0; !options.screenshot.empty() && page < gallery.PageCount() && result == 0;
         ++page) {
      gallery.ShowPage(page);
      // A few frames: every font size is rasterized exactly before the shot.
      for (int frame = 0; frame < 4; ++frame) {
        // The clock keeps running from page to page: the first picture is taken after 4 frames and
        // the third after 12, which is 0.2 s.
        clock.Advance(clock.SecondsPerFrame());
        loop.Step();
      }
      std::vector<std::uint8_t> rgba;
      const std::filesystem::path file = PageFile(options.screenshot, page);
      // The first failure ends the series; pictures already written stay on disk.
      if (!painter.PaintToImage(ui, options.width, options.height, rgba, PAGE) ||
          !ui::WritePng(file, options.width, options.height, rgba, true)) {
        std::fprintf(stderr, "sparescope: the screenshot %s could not be written\n", file.c_str());
        result = 1;
        break;
      }
      platform::Log::Info("Took screenshot to: " + file.string());
      // File names go to standard output and errors to standard error, so a calling script can
      // collect the names.
      std::printf("%s\n", file.c_str());
    }
  }
  // Cleared after the block, when the gallery, UI and loop that measured through it are gone.
  ScreenInfo::SetPlatform(nullptr);
  return result;
}

}  // namespace sparescope::app
