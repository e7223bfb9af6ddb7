/*
 * Builds the menu's widgets and connects them with the controller in menu. Clicks and keys go to
 * the controller, which answers through this class's methods to show folders, dialogs, selections
 * and messages. The widgets hang in the ui tree and parts keeps plain pointers to them, so the
 * Build steps must run before BuildComponents and CalculateLayout, which use those pointers.
 * MenuFrame drives the HTTP client, the downloads and the keys each frame. Reloading, opening the
 * viewer and quitting are just noted when asked for and carried out in LateUpdate.
 */
#include "app/MenuScreen.h"

#include "app/DialogBuilder.h"
#include "app/ScreenStyle.h"
#include "core/LNG.h"
#include "platform/log/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Inputs.h"
#include "platform/ui/Label.h"
#include "platform/ui/VirtualList.h"
#include "screen/MenuScaler.h"
#include "screen/ScreenInfo.h"
#include "screen/WidgetTargets.h"
#include "ui/Spinner.h"
#include "ui/TimedMessage.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace sparescope::app {

using catalogue::MenuNode;
using catalogue::TOOL_COUNT;
using catalogue::TOOLBAR_BUTTONS;
using platform::Button;
using platform::Color;
using platform::HorizontalAlign;
using platform::Image;
using platform::InputField;
using platform::Label;
using platform::RectLayout;
using platform::VerticalAlign;
using platform::Widget;
using screen::ScreenInfo;

namespace {

const Color BAR{0.13f, 0.17f, 0.24f, 1.0f};
const Color GREY{0.55f, 0.57f, 0.60f, 1.0f};
const Color SHADE{0.0f, 0.0f, 0.0f, 0.35f};
const Color CLEAR{0.0f, 0.0f, 0.0f, 0.0f};

// A thin bar whose coloured part grows from the left with the fill.
class FillBar final : public net::ProgressBar {
 public:
  FillBar(platform::Ui& ui, Widget& track, Widget& fill) : ui(ui), track(track), fill(fill) {}
  // The fill's right anchor is the value itself, so 0.25 colours the left quarter of the track at
  // whatever width it has. Values outside 0 to 1 are clamped, and at 0 the whole bar is hidden.
  void SetFill(float value) override {
    value = std::clamp(value, 0.0f, 1.0f);
    track.SetVisible(value > 0.0f);
    RectLayout layout = RectLayout::Stretch();
    layout.anchorMax = {value, 1.0f};
    fill.SetLayout(layout);
    ui.RefreshLayout();
  }

 private:
  platform::Ui& ui;
  Widget& track;
  Widget& fill;
};

// Lets the download manager show and hide a widget group that it knows merely as a net::Spinner.
class SpinnerGroup final : public net::Spinner {
 public:
  SpinnerGroup(platform::Ui& ui, Widget& group) : ui(ui), group(group) {}
  void SetVisible(bool visible) override { group.SetVisible(visible); }
  void RefreshLayout() override { ui.RefreshLayout(); }

 private:
  platform::Ui& ui;
  Widget& group;
};

// Drives the screen each frame: the HTTP client, the download manager, the keys, and the
// actions the controller asked for.
class MenuFrame final : public platform::Component {
 public:
  MenuFrame(MenuScreen& screen, platform::HttpClient& http, const platform::Input& input)
      : screen(screen), http(http), input(input) {}
  std::string_view Name() const override { return "MenuFrame"; }
  // The controller starts with the component, not in MenuScreen's constructor, so by then the
  // screen is fully built.
  void Start() override { screen.Menu().Start(); }
  // The HTTP client is polled before the downloads, so answers that arrive in this frame can be
  // handled in it. The keys come last and see the group that these two steps may have changed. In
  // the login group Return confirms and Escape cancels; elsewhere Escape goes back and Return does
  // nothing here.
  void Update() override {
    http.Poll();
    screen.Downloads().Update();
    catalogue::MenuUI& menu = screen.Menu();
    const bool enter =
        input.KeyPressed(platform::Key::Return) || input.KeyPressed(platform::Key::KeypadEnter);
    if (menu.currentGroup == catalogue::GROUP_LOGIN) {
      if (enter) {
        screen.ConfirmLogin();
      } else if (input.KeyPressed(platform::Key::Escape)) {
        menu.CancelLogin();
      }
    } else if (input.KeyPressed(platform::Key::Escape)) {
      menu.BackKey();
    }
  }
  // The action may destroy the screen and this component with it, so nothing may follow this call.
  void LateUpdate() override { screen.RunPendingAction(); }

 private:
  MenuScreen& screen;
  platform::HttpClient& http;
  const platform::Input& input;
};

// Holds one request at a time: a later one in the same frame replaces the earlier.
enum class Pending { None, Reload, Viewer, Quit };

}  // namespace

// The plain pointers refer to widgets owned by the ui tree, or, for timedMessage, to a component
// owned by the loop. The adapters in unique_ptr belong to this struct.
struct MenuScreen::Parts {
  Widget* toolbar = nullptr;
  std::array<Button*, TOOL_COUNT> buttons{};
  std::array<Widget*, catalogue::GROUP_COUNT> canvasGroups{};
  platform::VirtualList* grid = nullptr;
  // The folder whose children the tiles show, null until ShowNodeItems is called. It is not owned
  // and is read again whenever a tile is bound, so the folder must stay alive while it is shown.
  const MenuNode* shown = nullptr;
  Image* selectedImage = nullptr;
  Label* selectedText = nullptr;
  Button* copyPath = nullptr;
  Widget* selectedPanel = nullptr;
  // Company, user, password and server, in this order. BuildLogin, CalculateLayout,
  // FillLoginFields and ConfirmLogin all rely on these indices.
  std::array<InputField*, 4> loginFields{};
  Button* loginOk = nullptr;
  Button* loginDemo = nullptr;
  Button* loginCancel = nullptr;
  Widget* loginWindow = nullptr;
  Label* messageText = nullptr;
  Button* messageOk = nullptr;
  Button* confirmOk = nullptr;
  Button* confirmCancel = nullptr;
  Button* clearCache = nullptr;
  Button* optionsClose = nullptr;
  Widget* timedWindow = nullptr;
  Label* timedText = nullptr;
  Widget* timedBar = nullptr;
  Widget* spinnerGroup = nullptr;
  Image* spinnerImage = nullptr;
  // The download manager gets plain pointers to this adapter and to the progress bars, so they
  // must outlive it. The destructor sees to that by resetting downloads while parts still exists.
  std::unique_ptr<SpinnerGroup> spinnerAdapter;
  std::array<Widget*, 2> progressTracks{};
  std::array<std::unique_ptr<FillBar>, 2> progressBars;
  ui::TimedMessage* timedMessage = nullptr;
  Pending pending = Pending::None;
  // One row of the options dialog with its choices and the setting it changes. A row with an empty
  // keys list gets no MenuScaler.
  struct SelectorSlot {
    DialogSelector selector;
    std::vector<std::string> keys;
    const core::SettingsKey* key = nullptr;
  };
  std::vector<SelectorSlot> selectorSlots;
};

MenuScreen::MenuScreen(platform::Ui& ui, platform::FrameLoop& loop, platform::HttpClient& http,
                       MenuScreenOptions options)
    : ui(ui),
      loop(loop),
      http(http),
      options(std::move(options)),
      targets(std::make_unique<screen::WidgetTargets>()),
      parts(std::make_unique<Parts>()) {
  // Languages and screen data come first, because the Build steps read texts through Lng, sizes
  // from h and f, and the list of resolutions.
  core::LNG::Init();
  ScreenInfo::Init();
  ScreenInfo::InitResolutions();
  h = ScreenInfo::GetCtlHeight();
  f = static_cast<float>(ScreenInfo::GetFontSize());
  const glm::ivec2 size = ScreenInfo::GetPixelSize();
  ui.SetViewSize(size.x, size.y);
  loop.GetInput().SetViewSize(size.x, size.y);
  camera.backgroundColor = glm::vec4(PAGE.r, PAGE.g, PAGE.b, 1.0f);

  Widget& gridGroup = AddGroup("GridGroup");
  BuildGrid(gridGroup);
  Widget& selectionGroup = AddGroup("SelectionGroup");
  BuildSelection(selectionGroup);
  Widget& loginGroup = AddGroup("LoginGroup");
  BuildLogin(loginGroup);
  BuildDialogs();
  Widget& optionsGroup = AddGroup("OptionsGroup");
  BuildOptions(optionsGroup);
  BuildToolbar();
  BuildTimedMessage();
  // Takes pointers to widgets made by all the steps above and creates menu, which InitResolution
  // below needs. The layout can follow only when every widget exists, since it sets them without
  // null checks.
  BuildComponents();
  CalculateLayout();
  parts->copyPath->SetVisible(false);
  ShowCanvasGroup(catalogue::GROUP_GRID);
  menu->InitResolution(size.x, size.y);
}

// Takes things down against the order of their use. The components go first, last added first,
// because they refer to the widgets, the controller and this screen. menu goes before downloads,
// to which it was given a reference, and the widgets go last.
MenuScreen::~MenuScreen() {
  for (auto it = components.rbegin(); it != components.rend(); ++it) {
    loop.Remove(**it);
  }
  menu.reset();
  downloads.reset();
  for (Widget* group : groups) {
    ui.Root().RemoveChild(*group);
  }
}

// Every group fills the view and is remembered in groups, from which the destructor removes it
// from the root.
Widget& MenuScreen::AddGroup(const char* name) {
  Widget& group = ui.Root().Add<Widget>(name);
  group.SetLayout(RectLayout::Stretch());
  groups.push_back(&group);
  return group;
}

void MenuScreen::BuildToolbar() {
  Widget& bar = AddGroup("Toolbar");
  Widget& strip = bar.Add<Widget>("Strip");
  strip.SetBackground(BAR);
  parts->toolbar = &strip;
  platform::ColorTints tints;
  tints.normal = Color(0, 0, 0, 1);
  tints.highlighted = Color(0, 0, 0, 1);
  tints.pressed = Color(0.5f, 1.0f, 0.5f, 1.0f);
  tints.selected = Color(0, 0, 0, 0);
  tints.disabled = Color(0, 0, 0, 1);
  tints.colorMultiplier = 1.0f;
  tints.fadeDuration = 0.1f;
  for (int i = 0; i < TOOL_COUNT; ++i) {
    const catalogue::ToolbarButtonInfo& info = TOOLBAR_BUTTONS[static_cast<size_t>(i)];
    Button& button = strip.Add<Button>(info.name, Lng(info.key, info.english));
    button.SetBackground(BAR);
    button.SetTints(tints);
    button.TextLabel().SetColor(WHITE);
    // The handler keeps its own copy of the name, by which the controller tells the buttons apart.
    const std::string name = info.name;
    button.SetClickHandler([this, name](Button&) { menu->ToolbarButtonClick(name); });
    button.SetAutomationName(info.automationName);
    parts->buttons[static_cast<size_t>(i)] = &button;
  }
  // Hidden before the first CalculateLayout, which shares the bar's width among the visible
  // buttons, so no hole is left.
  parts->buttons[static_cast<size_t>(catalogue::Tool::Upload)]->SetVisible(false);
}

void MenuScreen::BuildGrid(Widget& group) {
  parts->canvasGroups[catalogue::GROUP_GRID] = &group;
  auto& grid = group.Add<platform::VirtualList>("Tiles");
  grid.SetColumnCount(4);
  grid.SetSpacing({8.0f, 8.0f});
  // Makes the look of a tile without any content. BindTile fills it in later, also when the list
  // reuses the cell for another index.
  grid.SetCellFactory([this] {
    auto tile = std::make_shared<Button>("Button000");
    tile->SetBackground(CARD);
    tile->SetCornerRadius(0.15f * h);
    auto& preview = tile->Add<Image>("Preview");
    preview.SetPreserveAspect(true);
    // The lower 2.2f are left free for the caption.
    preview.SetLayout(RectLayout::Stretch(4, 2.2f * f, 4, 4));
    // The caption is the tile's own text, on two lines at its lower edge.
    Label& caption = tile->TextLabel();
    caption.SetLayout([&] {
      // Setting the upper anchor to 0 ties the caption to the tile's lower edge, so its height
      // comes from sizeDelta alone. The position lifts it by half that height and one pixel: with
      // f = 20 it is 44 high and lifted by 23.
      RectLayout layout = RectLayout::Stretch(4, 2, 4, 0);
      layout.anchorMax = {1.0f, 0.0f};
      layout.sizeDelta.y = 2.2f * f;
      layout.anchoredPosition = {0.0f, 1.1f * f + 1.0f};
      return layout;
    }());
    caption.SetFontSize(std::round(0.8f * f));
    caption.SetColor(INK);
    caption.SetAlignment(HorizontalAlign::Center, VerticalAlign::Middle);
    return tile;
  });
  grid.SetCellBinder([this](Widget& cell, std::size_t index) { BindTile(cell, index); });
  parts->grid = &grid;
}

// Cells are reused, so everything that depends on the index is set again here, and a missing child
// clears the picture and the text. Index 0 becomes "Button000" but "menu/tile/1", as the
// automation names count from 1.
void MenuScreen::BindTile(Widget& cell, std::size_t index) {
  const MenuNode* folder = parts->shown;
  const MenuNode* child = folder ? folder->Child(index) : nullptr;
  char name[24];
  // The buffer holds the six letters and up to 17 digits; snprintf cuts anything longer.
  std::snprintf(name, sizeof name, "Button%03zu", index);
  cell.SetName(name);
  Button* tile = cell.As<Button>();
  if (auto* preview = cell.Find("Preview")) {
    preview->As<Image>()->SetTexture(child ? child->texture : nullptr);
  }
  if (tile) {
    tile->SetText(child ? child->caption : "");
  }
  cell.SetAutomationName("menu/tile/" + std::to_string(index + 1));
  if (tile) {
    // The handler copies the index. Each binding replaces the handler, so a reused tile opens the
    // item it shows now and not the one before.
    const int at = static_cast<int>(index);
    tile->SetClickHandler([this, at](Button&) { menu->OnButtonClick(at); });
  }
}

void MenuScreen::BuildSelection(Widget& group) {
  parts->canvasGroups[catalogue::GROUP_SELECTION] = &group;
  Widget& panel = group.Add<Widget>("SelectedPanel");
  panel.SetBackground(PAGE);
  parts->selectedPanel = &panel;
  Image& image = panel.Add<Image>("SelectedButton");
  image.SetPreserveAspect(true);
  parts->selectedImage = &image;
  // A touch on the large preview opens the model, as "View" does.
  Button& viewArea = image.Add<Button>("ViewArea");
  viewArea.SetLayout(RectLayout::Stretch());
  viewArea.SetBackground(Color(0, 0, 0, 0));
  viewArea.SetAutomationName("menu/view");
  viewArea.SetClickHandler([this](Button&) { menu->ToolbarButtonClick("view4"); });
  Label& caption = panel.Add<Label>("SelectedText");
  caption.SetColor(INK);
  caption.SetAlignment(HorizontalAlign::Center, VerticalAlign::Middle);
  parts->selectedText = &caption;
  Button& copy = panel.Add<Button>("CopyPath", Lng("COPY_TO_CLIPBOARD", "Copy ThreeJS-URL"));
  StyleButton(copy, false, f, 0.2f * h);
  copy.SetClickHandler([this](Button&) { menu->CopyToClipboard(); });
  copy.SetAutomationName("menu/copy-link");
  parts->copyPath = &copy;
}

// Creates the controls without placing them; CalculateLayout does that and finds the title and the
// captions by their names.
void MenuScreen::BuildLogin(Widget& group) {
  parts->canvasGroups[catalogue::GROUP_LOGIN] = &group;
  group.SetBackground(SHADE);
  Widget& window = group.Add<Widget>("LoginWindow");
  window.SetBackground(CARD);
  window.SetCornerRadius(0.3f * h);
  parts->loginWindow = &window;
  AddText(window, "Title", Lng("MNU_LOGIN", "Login"), f, INK, HorizontalAlign::Center);
  const std::array<std::pair<const char*, const char*>, 4> captions = {{
      {"MNU_COMPANY", "Company"},
      {"MNU_USER", "User"},
      {"MNU_PASSWORD", "Password"},
      {"MNU_SERVER", "Server"},
  }};
  // The captions are looked up as these names plus "Caption" in CalculateLayout, which has the
  // same list. The two lists and the order of captions above must stay in step.
  const std::array<const char*, 4> names = {"Company", "User", "Password", "Server"};
  for (size_t i = 0; i < 4; ++i) {
    Label& caption = window.Add<Label>(std::string(names[i]) + "Caption",
                                       Lng(captions[i].first, captions[i].second));
    caption.SetColor(MUTED);
    caption.SetFontSize(std::round(0.8f * f));
    InputField& field = window.Add<InputField>(names[i]);
    field.SetBackground(FIELD);
    field.SetFontSize(f);
    // Field 2 is the password and hides what is typed.
    field.SetPassword(i == 2);
    field.SetAutomationName(std::string("login/") + (i == 0   ? "company"
                                                     : i == 1 ? "user"
                                                     : i == 2 ? "password"
                                                              : "server"));
    parts->loginFields[i] = &field;
  }
  Button& ok = window.Add<Button>("OK", Lng("MNU_OK", "OK"));
  StyleButton(ok, true, f, 0.2f * h);
  ok.SetClickHandler([this](Button&) { ConfirmLogin(); });
  Button& demo = window.Add<Button>("Demo", Lng("MNU_DEMO", "Demo"));
  StyleButton(demo, false, f, 0.2f * h);
  demo.SetClickHandler([this](Button&) { menu->UseDemoLogin(); });
  Button& cancel = window.Add<Button>("Cancel", Lng("GUI_CANCEL", "Cancel"));
  StyleButton(cancel, false, f, 0.2f * h);
  cancel.SetClickHandler([this](Button&) { menu->CancelLogin(); });
  ok.SetAutomationName("login/ok");
  demo.SetAutomationName("login/demo");
  cancel.SetAutomationName("login/cancel");
  parts->loginOk = &ok;
  parts->loginDemo = &demo;
  parts->loginCancel = &cancel;
}

// Builds the question and the message window. Each Dialog returns pointers to its controls and a
// layout component, which moves into the loop; components keeps a pointer to it for removal.
void MenuScreen::BuildDialogs() {
  Widget& confirm = AddGroup("ConfirmGroup");
  confirm.SetBackground(SHADE);
  parts->canvasGroups[catalogue::GROUP_CONFIRM] = &confirm;
  Dialog question =
      DialogBuilder(*targets, h, f)
          .Build(Centred<Widget>(confirm, "Window"),
                 DialogContent::Confirmation(
                     "ConfirmDialog", Lng("MSG_HINT", "Note"),
                     Lng("MSG_DELETE", "Do you really want to delete this model?"),
                     {"OK", Lng("MNU_YES", "Yes"), true, [this] { menu->DialogOk(); }},
                     {"Cancel", Lng("MNU_NO", "No"), false, [this] { menu->DialogCancel(); }}));
  // The buttons are read in the order they were given to the content: first Yes, then No. If the
  // builder made fewer, the pointer stays null and the automation names are not set.
  parts->confirmOk = question.buttons.size() > 0 ? question.buttons[0] : nullptr;
  parts->confirmCancel = question.buttons.size() > 1 ? question.buttons[1] : nullptr;
  if (parts->confirmOk && parts->confirmCancel) {
    parts->confirmOk->SetAutomationName("confirm/ok");
    parts->confirmCancel->SetAutomationName("confirm/cancel");
  }
  components.push_back(&loop.Add(std::unique_ptr<platform::Component>(std::move(question.layout))));

  Widget& message = AddGroup("MessageGroup");
  message.SetBackground(SHADE);
  parts->canvasGroups[catalogue::GROUP_MESSAGE] = &message;
  Dialog window =
      DialogBuilder(*targets, h, f)
          .Build(Centred<Widget>(message, "Window"),
                 DialogContent::Message(
                     "MessageWindow", Lng("MNU_ERROR_CAPTION", "Error"), "",
                     {"OK", Lng("MNU_OK", "OK"), true, [this] { menu->CloseMessage(); }}));
  parts->messageText = window.message;
  if (parts->messageText) {
    parts->messageText->SetAutomationName("message/text");
  }
  parts->messageOk = window.buttons.empty() ? nullptr : window.buttons[0];
  if (parts->messageOk) {
    parts->messageOk->SetAutomationName("message/ok");
  }
  components.push_back(&loop.Add(std::unique_ptr<platform::Component>(std::move(window.layout))));
}

void MenuScreen::BuildOptions(Widget& group) {
  parts->canvasGroups[catalogue::GROUP_OPTIONS] = &group;
  group.SetBackground(SHADE);
  DialogContent content;
  content.name = "Options";
  content.title = Lng("MNU_CONFIG", "Options");
  // Must match the five entries of keys and settings below, which are paired with the selectors by
  // index.
  content.selectors = 5;
  content.buttons = {
      {"ClearCache", Lng("MNU_CLEAR_CACHE", "Clear cache"), false, [this] { menu->ClearCache(); }},
      {"Close", Lng("MNU_OK", "OK"), true, [this] { menu->CloseMessage(); }},
  };
  Dialog dialog = DialogBuilder(*targets, h, f).Build(Centred<Widget>(group, "Window"), content);
  parts->clearCache = dialog.buttons.size() > 0 ? dialog.buttons[0] : nullptr;
  parts->optionsClose = dialog.buttons.size() > 1 ? dialog.buttons[1] : nullptr;
  if (parts->clearCache && parts->optionsClose) {
    parts->clearCache->SetAutomationName("options/clear-cache");
    parts->optionsClose->SetAutomationName("options/close");
  }
  components.push_back(&loop.Add(std::unique_ptr<platform::Component>(std::move(dialog.layout))));
  // The second list is empty because the resolutions are not fixed texts: the loop below puts the
  // ones from ScreenInfo in its place.
  const std::array<std::vector<std::string>, 5> keys = {{
      {"MNU_QUALITY1", "MNU_QUALITY2", "MNU_QUALITY3", "MNU_QUALITY4", "MNU_QUALITY5"},
      {},
      {"MNU_FULLSCREEN", "MNU_WINDOW"},
      {"MNU_QUALITYLEVEL1", "MNU_QUALITYLEVEL2", "MNU_QUALITYLEVEL3", "MNU_QUALITYLEVEL4",
       "MNU_QUALITYLEVEL5"},
      {"MNU_COLLISION_MESH", "MNU_COLLISION_OCTREE"},
  }};
  const std::array<const core::SettingsKey*, 5> settings = {
      &core::keys::ShaderLevel, &core::keys::Resolution, &core::keys::Windowed,
      &core::keys::QualitySettings, &core::keys::ColliderSettings};
  std::vector<std::string> resolutions;
  for (const screen::QvlResolution& resolution : ScreenInfo::resolutions) {
    resolutions.push_back(resolution.text);
  }
  // Stops at the shorter of the dialog's selectors and the five prepared entries, so a dialog with
  // fewer rows is no error.
  for (size_t i = 0; i < dialog.selectors.size() && i < 5; ++i) {
    parts->selectorSlots.push_back(
        {dialog.selectors[i], i == 1 ? resolutions : keys[i], settings[i]});
  }
  // The window mode is never offered; the resolutions only where there are some.
  if (dialog.selectors.size() >= 3) {
    dialog.selectors[2].panel->SetVisible(false);
    dialog.selectors[1].panel->SetVisible(!resolutions.empty());
  }
}

void MenuScreen::BuildTimedMessage() {
  Widget& group = AddGroup("TimedMessageGroup");
  // The group covers the whole view, so it must let clicks through to the menu. The spinner and
  // progress groups do the same.
  group.SetBlocksInput(false);
  const TimedMessageParts timed = AddTimedMessage(group, BAR, h, f, "menu/message/timed");
  parts->timedWindow = timed.window;
  parts->timedText = timed.text;
  parts->timedBar = timed.bar;

  Widget& spinner = AddGroup("SpinnerGroup");
  spinner.SetBlocksInput(false);
  Image& wheel = Centred<Image>(spinner, "Spinner");
  wheel.SetIcon(platform::icons::SPINNER);
  wheel.SetColor(ACCENT);
  wheel.SetSize({1.5f * h, 1.5f * h});
  spinner.SetVisible(false);
  parts->spinnerGroup = &spinner;
  parts->spinnerImage = &wheel;

  // The download's two progress bars along the lower edge: the whole batch, then the file.
  Widget& progress = AddGroup("ProgressGroup");
  progress.SetBlocksInput(false);
  for (size_t i = 0; i < 2; ++i) {
    Widget& track = progress.Add<Widget>(i == 0 ? "Total" : "Actual");
    track.SetBackground(Color(0.80f, 0.83f, 0.87f, 1.0f));
    Widget& fill = track.Add<Widget>("Fill");
    fill.SetBackground(i == 0 ? ACCENT : Color(0.45f, 0.72f, 1.0f, 1.0f));
    track.SetVisible(false);
    parts->progressTracks[i] = &track;
    parts->progressBars[i] = std::make_unique<FillBar>(ui, track, fill);
    // Brings the bar to its empty state, hidden and with a fill of no width, until a download
    // reports progress.
    parts->progressBars[i]->SetFill(0.0f);
  }
}

// Connects the finished widgets with the parts that work them. The order follows what each needs:
// the adapters, then the downloads that use them, then the controller that uses the downloads. The
// node made here receives the messages of the download manager and the options' scalers through
// its id.
void MenuScreen::BuildComponents() {
  platform::Node* node = scene.CreateNode("MenuUI");
  parts->spinnerAdapter = std::make_unique<SpinnerGroup>(ui, *parts->spinnerGroup);
  net::DownloadSettings downloadSettings;
  downloadSettings.clearCacheOnStart = options.clearCacheOnStart;
  downloadSettings.spinner = parts->spinnerAdapter.get();
  downloadSettings.messageReceiver = node->Id();
  downloadSettings.total = parts->progressBars[0].get();
  downloadSettings.actual = parts->progressBars[1].get();
  downloads = std::make_unique<net::DownloadManagerEx>(
      net::DownloadServices{http, bus, scene, loop.GetInvoker(), loop.GetClock()},
      downloadSettings);
  auto timed = std::make_unique<ui::TimedMessage>(ui);
  timed->rtWindow = parts->timedWindow;
  timed->cg = parts->timedWindow;
  timed->txt = parts->timedText;
  timed->rtProgress = parts->timedBar;
  // The pointer is taken before the move below, which leaves timed empty. The loop owns the
  // component from then on, and ShowTimedMessage uses this pointer.
  parts->timedMessage = timed.get();
  components.push_back(&loop.Add(std::unique_ptr<platform::Component>(std::move(timed))));
  components.push_back(&loop.Add(std::make_unique<platform::UiComponent>(ui)));
  auto spin = std::make_unique<ui::spinner>();
  spin->rt = parts->spinnerImage;
  components.push_back(&loop.Add(std::unique_ptr<platform::Component>(std::move(spin))));

  // Draws a folder: a tab in columns 0 to 27 of rows 0 to 11 and a full-width body from row 8 on.
  // The two overlap in rows 8 to 11, and the rest stays transparent, such as column 40 in row 4.
  catalogue::Texture folder = platform::UiTexture::Generate(64, 48, [](int x, int y) {
    const bool tab = y < 12 && x < 28;
    const bool body = y >= 8;
    return tab || body ? Color(0.96f, 0.76f, 0.30f, 1.0f) : Color(0, 0, 0, 0);
  });
  catalogue::Texture empty = platform::UiTexture::Solid(4, 3, Color(0.86f, 0.88f, 0.91f, 1.0f));
  menu = std::make_unique<catalogue::MenuUI>(catalogue::MenuServices{bus, *node, *downloads, *this},
                                             folder, empty);

  const screen::MessageServices messages{bus, scene};
  for (size_t i = 0; i < parts->selectorSlots.size(); ++i) {
    const Parts::SelectorSlot& slot = parts->selectorSlots[i];
    // This is the resolution row when the screen offers none. It has nothing to step through and
    // is hidden as well.
    if (slot.keys.empty()) {
      continue;
    }
    auto scaler = std::make_unique<screen::MenuScaler>(messages);
    scaler->rtMenuPanel = targets->For(slot.selector.panel);
    scaler->rtMenuPrev = targets->For(slot.selector.prev);
    scaler->rtMenuNext = targets->For(slot.selector.next);
    scaler->txtMenuText = targets->For(slot.selector.text);
    // The first row has no number in its prefix and the others count from 2: rows 0, 1 and 4 give
    // "MenuChanged", "Menu2Changed" and "Menu5Changed".
    scaler->methodPrefix = i == 0 ? "MenuChanged" : "Menu" + std::to_string(i + 1) + "Changed";
    scaler->menuKeys = slot.keys;
    scaler->settingsKey = slot.key;
    scaler->messageReceiver = node->Id();
    // The object keeps its address when the unique_ptr moves into the loop, so the handlers below
    // may hold this reference. They must not run once the loop has removed the scaler.
    screen::MenuScaler& added = *scaler;
    components.push_back(&loop.Add(std::unique_ptr<platform::Component>(std::move(scaler))));
    slot.selector.prev->SetClickHandler([&added](Button&) { added.Prev(); });
    slot.selector.next->SetClickHandler([&added](Button&) { added.Next(); });
  }
  // Added last, so the destructor removes it first and the screen is no longer driven while the
  // rest is taken down.
  components.push_back(&loop.Add(std::make_unique<MenuFrame>(*this, http, loop.GetInput())));
}

// Places the fixed controls from the view size, h, f and which toolbar buttons are visible. It
// creates nothing, so it can run again after a change of size. Offsets from an upper anchor are
// negative, those from a lower one positive.
void MenuScreen::CalculateLayout() {
  const float W = static_cast<float>(ui.ViewWidth());
  const float H = static_cast<float>(ui.ViewHeight());
  const float C = h;
  parts->toolbar->SetLayout(RectLayout::Fixed({0, 1}, {0, 0}, {W, C}));
  int visible = 0;
  for (Button* button : parts->buttons) {
    visible += button->Visible() ? 1 : 0;
  }
  // The visible buttons share the width evenly: six on a view 1200 wide get 200 each. The lower
  // limit of 1 avoids a division by zero when all are hidden.
  const float buttonWidth = W / static_cast<float>(std::max(1, visible));
  float x = 0;
  for (Button* button : parts->buttons) {
    if (!button->Visible()) {
      continue;
    }
    button->SetLayout(RectLayout::Fixed({0, 1}, {x, 0}, {buttonWidth, C}));
    button->TextLabel().SetFontSize(f);
    x += buttonWidth;
  }
  // The tile area and the selection panel below the toolbar.
  auto below = RectLayout::Fixed({0, 1}, {0, -C}, {W, H - C});
  parts->grid->SetLayout(below);
  parts->selectedPanel->SetLayout(below);
  const float panel = H - C;
  // The preview is 4:3, as high as the panel allows and never wider than the screen.
  const float previewWidth = std::min(panel, W);
  // The 4C kept back leave room for the caption and the copy button. With C = 100, a view of 1080
  // x 1920 gives a preview of 1080 x 810. At 1920 x 1080 the panel is 980 high and the preview 980
  // x 580, so here the height limit wins over 4:3.
  const float previewHeight = std::min(0.75f * previewWidth, panel - 4 * C);
  parts->selectedImage->SetLayout(
      RectLayout::Fixed({0.5f, 1}, {0, -0.5f * C}, {previewWidth, previewHeight}));
  parts->selectedText->SetLayout(
      RectLayout::Fixed({0.5f, 1}, {0, -0.5f * C - previewHeight}, {W, 3 * f}));
  parts->selectedText->SetFontSize(2 * f);
  parts->copyPath->SetLayout(RectLayout::Fixed({0.5f, 0}, {0, 0.5f * C}, {4 * C, C}));
  // Keeps the bars visible on small screens: C = 40 gives 5 pixels, and below that it is at least
  // 3.
  const float barHeight = std::max(3.0f, std::round(0.12f * C));
  for (size_t i = 0; i < 2; ++i) {
    parts->progressTracks[i]->SetLayout(
        RectLayout::Fixed({0, 0}, {0, static_cast<float>(1 - i) * barHeight}, {W, barHeight}));
  }
  parts->copyPath->TextLabel().SetFontSize(f);

  // The login dialog: title, four captioned fields, three buttons.
  const float windowWidth = std::min(W - C, 12 * C);
  // A row is the caption, the field and a gap. With C = 40 and f = 20 that is 16 + 40 + 12 = 68,
  // and the window is 60 + 4 * 68 + 72 = 404 high.
  const float rowHeight = 0.8f * f + C + 0.3f * C;
  const float windowHeight = 1.5f * C + 4 * rowHeight + 1.8f * C;
  parts->loginWindow->SetLayout(
      RectLayout::Fixed({0.5f, 0.5f}, {0, 0}, {windowWidth, windowHeight}));
  Widget& window = *parts->loginWindow;
  window.Find("Title")->SetLayout(RectLayout::Fixed({0, 1}, {0, -0.25f * C}, {windowWidth, C}));
  float y = -1.5f * C;
  const std::array<const char*, 4> names = {"Company", "User", "Password", "Server"};
  for (size_t i = 0; i < 4; ++i) {
    window.Find(std::string(names[i]) + "Caption")
        ->SetLayout(RectLayout::Fixed({0, 1}, {0.5f * C, y}, {windowWidth - C, 0.8f * f}));
    y -= 0.8f * f;
    parts->loginFields[i]->SetLayout(
        RectLayout::Fixed({0, 1}, {0.5f * C, y}, {windowWidth - C, C}));
    y -= C + 0.3f * C;
  }
  // Half a control height at both sides and between the buttons makes 2C in all. A window 480 wide
  // with C = 40 leaves about 133 for each button.
  const float buttonW = (windowWidth - 2 * C) / 3;
  std::array<Button*, 3> row = {parts->loginOk, parts->loginDemo, parts->loginCancel};
  for (size_t i = 0; i < row.size(); ++i) {
    row[i]->SetLayout(RectLayout::Fixed(
        {0, 0}, {0.5f * C + static_cast<float>(i) * (buttonW + 0.5f * C), 0.5f * C}, {buttonW, C}));
  }
  ui.RefreshLayout();
}

// Finds a control by its automation name. Tiles need more than a lookup: the item is scrolled into
// view and the layout refreshed before its cell is asked for. The call can therefore move the
// list.
platform::Widget* MenuScreen::Control(std::string_view name) {
  if (name.starts_with("menu/tile/")) {
    int n = 0;
    for (char c : name.substr(10)) {
      // The limit is tested before the next digit is added, so n stays below about a billion and
      // cannot overflow an int. Any other character gives null, and so does an empty number, which
      // leaves n at 0.
      if (c < '0' || c > '9' || n > 100000000) {
        return nullptr;
      }
      n = n * 10 + (c - '0');
    }
    if (n < 1 || static_cast<std::size_t>(n) > parts->grid->ItemCount()) {
      return nullptr;
    }
    // Names count from 1 and items from 0, so "menu/tile/3" is item 2.
    parts->grid->ScrollToItem(static_cast<std::size_t>(n - 1));
    ui.RefreshLayout();
    return parts->grid->CellFor(static_cast<std::size_t>(n - 1));
  }
  // The preview has no automation name of its own, so it is answered here.
  if (name == "menu/selection") {
    return parts->selectedImage;
  }
  return ui.FindAutomation(name);
}

bool MenuScreen::Ready() const {
  // menu is tested first because it is created last: once it exists, downloads does too.
  return menu && menu->inputAllowed && downloads->GetRemainingFiles() == 0;
}

void MenuScreen::Render(platform::GlRenderer& renderer, int width, int height) const {
  renderer.Render(scene, camera, width, height);
}

// Draws the scene and the interface into separate images and lays the second over the first. If
// either fails, rgba is left empty and the result is false.
bool MenuScreen::Capture(platform::GlRenderer& renderer, platform::UiPainter& painter, int width,
                         int height, std::vector<std::uint8_t>& rgba) const {
  std::vector<std::uint8_t> overlay;
  if (!renderer.RenderToImage(scene, {camera}, width, height, rgba, 4) ||
      !painter.PaintToImage(ui, width, height, overlay, CLEAR)) {
    rgba.clear();
    return false;
  }
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned alpha = overlay[i + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      // The overlay's colour is added as it is, so it must already be multiplied by its alpha; the
      // scene is weighted with the rest, and 127 rounds to the nearest value. Overlay 100 with
      // alpha 128 over scene 200 gives 100 + 100 = 200. The cap below keeps a larger sum from
      // wrapping round in a byte.
      const unsigned value = overlay[i + c] + (rgba[i + c] * (255u - alpha) + 127u) / 255u;
      rgba[i + c] = static_cast<std::uint8_t>(std::min(value, 255u));
    }
    // The scene lies behind everything, so the finished picture is opaque.
    rgba[i + 3] = 255;
  }
  return true;
}

void MenuScreen::Relayout() {
  // Both sizes are read again first, because CalculateLayout derives its measures from them.
  h = ScreenInfo::GetCtlHeight();
  f = static_cast<float>(ScreenInfo::GetFontSize());
  const glm::ivec2 size = ScreenInfo::GetPixelSize();
  ui.SetViewSize(size.x, size.y);
  CalculateLayout();
}

void MenuScreen::ShowNodeItems(const MenuNode& folder) {
  // Set before the list is touched, because BindTile reads it as soon as cells are bound.
  parts->shown = &folder;
  const float W = static_cast<float>(ui.ViewWidth());
  const catalogue::GridLayout grid = catalogue::CalculateGridFromNode(W, folder.items.size());
  parts->grid->SetCellWidth(grid.tileWidth);
  parts->grid->SetCellHeight(grid.tileHeight);
  // Starts from the current layout and changes just the left offset, so the height and the place
  // below the toolbar set by CalculateLayout are kept.
  RectLayout layout = parts->grid->Layout();
  layout.anchoredPosition.x = static_cast<float>(grid.leftPadding) + 4.0f;
  parts->grid->SetLayout(layout);
  // Every tile is made anew: a pooled cell left over from the folder before keeps no name.
  parts->grid->ResetCells();
  parts->grid->SetItemCount(folder.items.size());
  parts->grid->ScrollToItem(0);
  ui.RefreshLayout();
}

void MenuScreen::RefreshTileImages(const MenuNode& folder) {
  // A folder that is not shown needs nothing: BindTile reads the textures afresh when it is
  // opened.
  if (parts->shown == &folder) {
    parts->grid->Rebind();
  }
}

// Shows one group and hides the others; an index that matches none hides them all. Groups that
// were not built are skipped.
void MenuScreen::ShowCanvasGroup(int idx) {
  for (int i = 0; i < catalogue::GROUP_COUNT; ++i) {
    if (Widget* group = parts->canvasGroups[static_cast<size_t>(i)]) {
      group->ShowGroup(i == idx);
    }
  }
  ui.RefreshLayout();
}

// Unlike ShowCanvasGroup it leaves the other groups as they are, so a dialog can stand over the
// page. Moving it to the end puts it after its siblings. An unknown index is ignored.
void MenuScreen::ShowDialog(int i, bool visible) {
  if (i >= 0 && i < catalogue::GROUP_COUNT && parts->canvasGroups[static_cast<size_t>(i)]) {
    parts->canvasGroups[static_cast<size_t>(i)]->ShowGroup(visible);
    parts->canvasGroups[static_cast<size_t>(i)]->SetAsLastSibling();
  }
}

// A disabled button stays visible, so it keeps its place and the widths need no new layout.
void MenuScreen::SetToolbar(const catalogue::ToolbarStates& interactable) {
  for (int i = 0; i < TOOL_COUNT; ++i) {
    Button* button = parts->buttons[static_cast<size_t>(i)];
    const bool on = interactable[static_cast<size_t>(i)];
    button->SetInteractable(on);
    button->TextLabel().SetColor(on ? WHITE : GREY);
  }
}

void MenuScreen::ShowSelection(const std::string& caption, const catalogue::Texture& preview,
                               bool copyLinkVisible) {
  parts->selectedImage->SetTexture(preview);
  parts->selectedText->SetText(caption);
  parts->copyPath->SetVisible(copyLinkVisible);
}

void MenuScreen::FillLoginFields(const core::LoginData& login) {
  parts->loginFields[0]->SetText(login.company);
  parts->loginFields[1]->SetText(login.user);
  parts->loginFields[2]->SetText(login.password);
  parts->loginFields[3]->SetText(login.server);
  // The first field takes the focus, so typing can begin at once.
  ui.Focus(parts->loginFields[0]);
}

// Used by the OK button and by Return in MenuFrame. The focus is dropped afterwards, so further
// keys no longer go into a login field.
void MenuScreen::ConfirmLogin() {
  menu->ChangeLogin(parts->loginFields[0]->Text(), parts->loginFields[1]->Text(),
                    parts->loginFields[2]->Text(), parts->loginFields[3]->Text());
  ui.Focus(nullptr);
}

void MenuScreen::ShowTimedMessage(const std::string& text, float seconds) {
  parts->timedMessage->Show(text, seconds);
}

void MenuScreen::SetMessageText(const std::string& text) {
  if (parts->messageText) {
    parts->messageText->SetText(text);
  }
}

bool MenuScreen::SetResolution(int width, int height, bool fullscreen) {
  // Without a callback the answer is false, as when the change fails.
  return options.setResolution && options.setResolution(width, height, fullscreen);
}

// Just notes the wish, as do the two methods below. The controller may be in the middle of a call
// here, and acting at once could destroy it under its own feet.
void MenuScreen::ReloadScreen() {
  parts->pending = Pending::Reload;
}
void MenuScreen::OpenViewer() {
  parts->pending = Pending::Viewer;
}
void MenuScreen::Quit() {
  parts->pending = Pending::Quit;
}

void MenuScreen::SetClipboard(const std::string& text) {
  if (options.setClipboard) {
    options.setClipboard(text);
  }
  // Logged even when no clipboard callback is set.
  platform::Log::Info("Copied to the clipboard: " + text);
}

void MenuScreen::RunPendingAction() {
  // The request is copied and cleared before anything runs, because parts may be gone after the
  // callback. It also makes each request run once, and one without a callback is dropped.
  const Pending pending = parts->pending;
  parts->pending = Pending::None;
  // Each callback may destroy this screen: nothing of it is touched afterwards.
  switch (pending) {
    case Pending::Reload:
      if (options.reload) {
        options.reload();
      }
      break;
    case Pending::Viewer:
      if (options.openViewer) {
        options.openViewer();
      }
      break;
    case Pending::Quit:
      if (options.quit) {
        options.quit();
      }
      break;
    case Pending::None:
      break;
  }
}

}  // namespace sparescope::app
