/*
 * Puts the whole viewer screen together and draws it. The constructor builds the scene nodes, then
 * the widget groups, then the components that run in the frame loop, and last the handling of size
 * changes; each stage uses pointers that earlier ones left in widgets and parts. The controller is
 * made late, so button handlers set up before it test their pointers when clicked. Render draws
 * the scene once for each camera and may use coarse meshes while the view moves, whereas Capture
 * blends scene and UI into one image. The destructor removes the components in reverse order and
 * then the widget groups.
 */
#include "app/ViewerScreen.h"

#include "app/DialogBuilder.h"
#include "app/DocumentDialogs.h"
#include "app/MeasureTool.h"
#include "app/ScreenStyle.h"
#include "app/SectionTool.h"
#include "app/ViewerCart.h"
#include "app/WhereUsedPanel.h"
#include "cart/ShoppingCart.h"
#include "core/Format.h"
#include "core/GLB.h"
#include "core/LNG.h"
#include "core/SettingsKeys.h"
#include "formats/QVLT_bin.h"
#include "platform/lod/MeshSimplifier.h"
#include "platform/log/Log.h"
#include "platform/settings/Settings.h"
#include "platform/ui/TreeView.h"
#include "screen/LayoutHelper.h"
#include "screen/MenuScaler.h"
#include "screen/ScreenInfo.h"
#include "screen/ScreenResoltionChanged.h"
#include "screen/WidgetTargets.h"
#include "search/TvSearch.h"
#include "ui/CPUSaver.h"
#include "ui/DoubleClick.h"
#include "ui/Spinner.h"
#include "ui/TimedMessage.h"
#include "ui/VisualTipCanvas.h"
#include "viewer/ViewerFrame.h"

#include <glm/glm.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>

namespace sparescope::app {

using platform::Button;
using platform::Color;
using platform::HorizontalAlign;
using platform::Image;
using platform::Label;
using platform::RectLayout;
using platform::VerticalAlign;
using platform::Widget;
using screen::ScreenInfo;
using viewer::ViewerWidgets;
namespace toolbar = viewer::toolbar;

namespace {

const Color BAR{0.13f, 0.17f, 0.24f, 0.96f};
const Color BAR_TEXT{0.93f, 0.95f, 0.98f, 1.0f};
const Color PANEL{1.0f, 1.0f, 1.0f, 0.92f};
// Serves as the invisible background of buttons and as the ground on which Capture paints the UI.
// The blending there relies on it being transparent black, so it cannot be given a colour.
const Color CLEAR{0.0f, 0.0f, 0.0f, 0.0f};
const Color MARK{0.18f, 0.62f, 0.30f, 1.0f};
const Color HIDDEN_MARK{0.80f, 0.16f, 0.16f, 1.0f};
const glm::vec4 BACKGROUND{0.80f, 0.83f, 0.87f, 1.0f};
constexpr float FIELD_OF_VIEW = 50.0f;  // degrees, vertical on a landscape view

// A toolbar button's glyph and tooltip; a button without a glyph has no action on this screen
// and stays hidden.
struct ToolbarLook {
  const char* icon = nullptr;
  const char* tipKey = nullptr;
  const char* tipEnglish = nullptr;
};

// Filled by slot constant rather than by position, so a change in the order of the toolbar slots
// cannot pair a button with another one's glyph. Slots not named here keep null pointers, which
// BuildToolbar reads as hidden.
constexpr std::array<ToolbarLook, toolbar::COUNT> ToolbarLooks() {
  namespace icons = platform::icons;
  std::array<ToolbarLook, toolbar::COUNT> looks{};
  looks[toolbar::TOP_MODEL] = {icons::HOME, "GUI_ROOT", "Show entire model"};
  looks[toolbar::PARENT_MODEL] = {icons::ARROW_UP, "GUI_PARENT", "Show parent"};
  looks[toolbar::DETAIL_MODEL] = {icons::CUBES, "GUI_CHILD", "Show details ({0})"};
  looks[toolbar::MODEL_TREE] = {icons::SITEMAP, "GUI_BROWSE", "Model tree"};
  looks[toolbar::ISOLATE] = {icons::EYE, "GUI_ISOLATE", "Show selected part only / show all"};
  looks[toolbar::DOCUMENTS] = {icons::FILE_PDF, "GUI_ATTACHMENT", "Available documents"};
  looks[toolbar::PART_LIST] = {icons::LIST, "GUI_LIST", "Show/hide list"};
  looks[toolbar::PROPERTIES] = {icons::INFO_CIRCLE, "GUI_PROPERTIES", "Show/hide properties"};
  looks[toolbar::ADD_TO_CART] = {icons::SHOPPING_CART, "GUI_ADD",
                                 "Add item to shopping cart ({0})"};
  looks[toolbar::SHOW_CART] = {icons::SHOPPING_CART, "GUI_BASKET",
                               "Show shopping cart ({0} items)"};
  looks[toolbar::WHERE_USED] = {icons::SEARCH, "GUI_WHERE_USED", "Where used"};
  looks[toolbar::ZOOM_ALL] = {icons::EXPAND, "GUI_RESETCAM", "Zoom all"};
  looks[toolbar::ZOOM_SELECTED] = {icons::CROSSHAIRS, "GUI_FOCUS", "Zoom selected assembly/part"};
  looks[toolbar::MEASURE] = {icons::ARROWS_H, "GUI_MEASURE", "Measure"};
  looks[toolbar::SECTION] = {icons::SCISSORS, "GUI_SECTION", "Section planes"};
  looks[toolbar::MAIN_MENU] = {icons::ARROW_LEFT, "GUI_MENU", "Main menu "};
  looks[toolbar::TOGGLE_ALL] = {icons::EYE_SLASH, "GUI_TOGGLEALL", "Hide/show all parts"};
  looks[toolbar::EXPLODE] = {icons::CUBE, "GUI_EXPLODE", "Explode"};
  return looks;
}
constexpr std::array<ToolbarLook, toolbar::COUNT> TOOLBAR_LOOKS = ToolbarLooks();

// The explode button's next value: together, half apart, fully apart and together again; a
// value between two steps goes on to the next one up.
float NextExplodeStep(float current) {
  // Keeps a value that is a step but for rounding from being taken as below it: 0.4995 counts as
  // 0.5 and goes on to 1, where otherwise the press would move the parts by an amount nobody sees.
  // From 0.3 the next value is 0.5, from 0.7 it is 1, and from 1 it is 0.
  constexpr float TOLERANCE = 1e-3f;
  if (current < 0.5f - TOLERANCE) {
    return 0.5f;
  }
  if (current < 1.0f - TOLERANCE) {
    return 1.0f;
  }
  return 0.0f;
}

// Pads with zeros to three digits, so slot 7 becomes "Button007". That takes 9 characters and the
// terminator of the 16 available, and snprintf cuts a longer name off instead of writing past the
// buffer.
std::string ButtonName(std::size_t k) {
  char name[16];
  std::snprintf(name, sizeof name, "Button%03zu", k);
  return name;
}

// Shows the spinner's group for the download manager.
class SpinnerGroup final : public net::Spinner {
 public:
  // Keeps references to the UI and the group without owning them, so both have to outlive the
  // adapter.
  SpinnerGroup(platform::Ui& ui, Widget& group) : ui(ui), group(group) {}
  void SetVisible(bool visible) override { group.SetVisible(visible); }
  void RefreshLayout() override { ui.RefreshLayout(); }

 private:
  platform::Ui& ui;
  Widget& group;
};

}  // namespace

// What the set-up keeps besides ViewerWidgets.
struct ViewerScreen::Parts {
  // The plain pointers in this struct refer to widgets, nodes and components owned elsewhere, by
  // the UI tree, the scene or the frame loop. They are null until the Build step that sets them
  // has run.
  Widget* toolbar = nullptr;
  app::WhereUsedPanelParts whereUsed;
  platform::Node* whereUsedNode = nullptr;  // receives the server's where-used answer
  Widget* statusbar = nullptr;
  Button* listHeader = nullptr;
  Widget* infoPanel = nullptr;
  Widget* modeSelector = nullptr;
  Label* modeText = nullptr;
  Button* modePrev = nullptr;
  Button* modeNext = nullptr;
  Widget* zoomArea = nullptr;
  Image* zoomFill = nullptr;
  Image* tip = nullptr;
  Image* spinnerImage = nullptr;
  Widget* timedWindow = nullptr;
  Label* timedText = nullptr;
  Widget* timedBar = nullptr;
  Widget* treeSearchbar = nullptr;
  Widget* treeToolbar = nullptr;
  Label* treeTitle = nullptr;
  Label* dialogText = nullptr;
  platform::Node* searchNode = nullptr;  // the search's receiver: field selector, server answer
  platform::Node* cartNode = nullptr;    // the cart's receiver: the order's answer
  Widget* searchSelector = nullptr;
  Label* searchSelectorText = nullptr;
  Button* searchPrev = nullptr;
  Button* searchNext = nullptr;
  platform::InputField* searchInput = nullptr;
  Button* searchButton = nullptr;
  platform::ScrollView* treeScroll = nullptr;
  Widget* treeSpinnerGroup = nullptr;
  Image* treeSpinnerImage = nullptr;
  // One texture for both model spinners: BuildOverlays makes it, and BuildTreeGroup shows it a
  // second time.
  std::shared_ptr<platform::UiTexture> spokes;
  documents::AttachmentDlgWidgets attachmentWidgets;
  PdfDialogParts pdf;
  std::unique_ptr<SpinnerGroup> spinnerAdapter;
  // Owned by the frame loop and null until BuildLayout has run, which is why its users test it.
  screen::LayoutHelper* layout = nullptr;
  platform::Receiver layoutReceiver;  // "ScreenResolutionChanged" for the screen's layout
  std::vector<std::string> tips;      // the tooltip texts as the table has them, until the frame
                                      // component takes them
};

ViewerScreen::ViewerScreen(platform::Ui& ui, platform::FrameLoop& loop, platform::HttpClient& http,
                           ViewerScreenOptions options)
    : ui(ui),
      loop(loop),
      http(http),
      options(std::move(options)),
      targets(std::make_unique<screen::WidgetTargets>()),
      parts(std::make_unique<Parts>()),
      turnDetail(std::make_unique<TurnDetail>()) {
  // The texts and the screen's metrics have to be ready first, because the Build steps below look
  // up captions through Lng and size widgets by h and f.
  core::LNG::Init();
  ScreenInfo::Init();
  h = ScreenInfo::GetCtlHeight();
  f = static_cast<float>(ScreenInfo::GetFontSize());
  const glm::ivec2 size = ScreenInfo::GetPixelSize();
  ui.SetViewSize(size.x, size.y);
  // The UI follows the input's view size every frame; a window's resize event sets it anew.
  loop.GetInput().SetViewSize(size.x, size.y);
  ui.SetTooltipFontSize(std::round(0.9f * f));
  // Drag threshold and touch targets in millimetres of this screen.
  ui.SetDensity(ScreenInfo::curDPI);
  widgets.ui = &ui;
  // The model builder makes its nodes in this screen's scene.
  formats::QVLT_bin::SetScene(&scene);

  // The order matters. BuildMainGroup makes the spinner picture that BuildTreeGroup reuses,
  // BuildLayout and BuildComponents need the widgets of the earlier steps, and FollowResolution
  // looks through the components kept so far.
  BuildScene();
  BuildMainGroup();
  BuildTreeGroup();
  BuildCartGroup();
  BuildMessageGroup();
  BuildDialogGroup();
  BuildDocumentGroups();
  BuildWhereUsedGroup();
  BuildTimedMessage();
  BuildLayout();
  BuildComponents();
  FollowResolution();
}

void ViewerScreen::FollowResolution() {
  // After a window resize or a rotation the metrics are computed again and every layout is
  // redone at the new size: the dialogs, the selector and the spinner by their own handlers,
  // the screen's own layout here.
  platform::Node& node = *scene.CreateNode("ScreenLayout");
  // Attaches the receivers of the components kept up to now; one kept after this loop would not
  // hear of a size change. This is why the constructor calls it last.
  for (platform::Component* component : components) {
    if (auto* dialog = dynamic_cast<DialogLayout*>(component)) {
      bus.Attach(node, dialog->receiver);
    } else if (auto* helper = dynamic_cast<screen::DlgLayoutHelper*>(component)) {
      bus.Attach(node, helper->receiver);
    } else if (auto* selector = dynamic_cast<screen::MenuScaler*>(component)) {
      bus.Attach(node, selector->receiver);
    } else if (auto* spin = dynamic_cast<ui::spinner*>(component)) {
      bus.Attach(node, spin->receiver);
    }
  }
  parts->layoutReceiver.On("ScreenResolutionChanged", [this] {
    // The old metrics are saved before h and f are overwritten, since the ratio of new to old is
    // what the existing rows are scaled by below.
    const float oldH = h;
    const float oldF = f;
    h = ScreenInfo::GetCtlHeight();
    f = static_cast<float>(ScreenInfo::GetFontSize());
    ui.SetTooltipFontSize(std::round(0.9f * f));
    ui.SetDensity(ScreenInfo::curDPI);
    if (parts->layout) {
      // Comes before PlaceBelowToolbar, which reads the number of toolbar rows and the control
      // height from this layout.
      parts->layout->Layout();
    }
    PlaceBelowToolbar();
    // The rows made so far were made for the old control height and font size.
    const auto rescale = [](Widget* grid, float factor) {
      // The test of grid in the loop's condition makes a missing list a loop of no rounds.
      for (std::size_t i = 0; grid && i < grid->ChildCount(); ++i) {
        platform::ScaleLayouts(grid->Child(i), factor);
      }
    };
    // List rows are made h high and property rows f high, so the two take different factors. With
    // h going from 40 to 60, the factor is 1.5 and a row of 40 becomes 60. An old value of 0 gives
    // factor 1 rather than a division by zero.
    rescale(widgets.glgList, oldH > 0.0f ? h / oldH : 1.0f);
    rescale(widgets.glgProperty, oldF > 0.0f ? f / oldF : 1.0f);
    if (widgets.visualTip) {
      widgets.visualTip->minSize = h;
      widgets.visualTip->maxSize = 3.0f * h;
    }
    if (widgets.timedMessage) {
      widgets.timedMessage->CalcLayout();
    }
  });
  bus.Attach(node, parts->layoutReceiver);
  // Receives the id of the node that all the receivers above were attached to, so one message to
  // that node reaches them together.
  Keep(std::make_unique<screen::ScreenResoltionChanged>(screen::MessageServices{bus, scene},
                                                        std::vector{node.Id()}));
}

ViewerScreen::~ViewerScreen() {
  // Newest first: the controller goes before the widgets and components it drives.
  for (auto it = components.rbegin(); it != components.rend(); ++it) {
    // The loop owns the components and this list holds plain pointers, so each pointer is used
    // here for the last time.
    loop.Remove(**it);
  }
  // The UI belongs to the caller and may go on after this screen. Groups left in its root would
  // keep click handlers that refer to a destroyed screen.
  for (Widget* group : groups) {
    ui.Root().RemoveChild(*group);
  }
  // This id is static and would outlive the screen. Cleared, it cannot lead a later screen's
  // double click to a node of this scene.
  ui::DoubleClick::modelManager = 0;
  // Cleared just when it still points at this screen's scene, so that a scene set by someone else
  // in the meantime stays in place.
  if (formats::QVLT_bin::GetScene() == &scene) {
    formats::QVLT_bin::SetScene(nullptr);
  }
}

// Hands the component to the frame loop and remembers it in the order of adding, which the
// destructor runs through backwards. The reference is taken before the move because the unique_ptr
// is null afterwards; it holds until the loop removes the component.
template <class T>
T& ViewerScreen::Keep(std::unique_ptr<T> component) {
  T& kept = *component;
  loop.Add(std::unique_ptr<platform::Component>(std::move(component)));
  components.push_back(&kept);
  return kept;
}

// Adds a full-size group to the UI's root and records it in groups for the destructor. A group
// added to the root in another way has to be recorded by hand, as BuildDocumentGroups does.
Widget& ViewerScreen::AddGroup(const char* name) {
  Widget& group = ui.Root().Add<Widget>(name);
  group.SetLayout(RectLayout::Stretch());
  groups.push_back(&group);
  return group;
}

void ViewerScreen::BuildScene() {
  // The controller's node is found by name by the double-click component.
  widgets.viewerNode = scene.CreateNode("ModelManager");
  widgets.bb = scene.CreateNode("Bounds");
  widgets.cameraNode = scene.CreateNode("Main Camera");
  parts->searchNode = scene.CreateNode("TvSearch");
  mainCamera.projection = platform::Projection::Perspective;
  // The framing distance is the model's size; a portrait view keeps the landscape angle
  // across its width, so a tall screen shows the model as wide as a wide screen does.
  const float aspect =
      static_cast<float>(ui.ViewWidth()) / static_cast<float>(std::max(1, ui.ViewHeight()));
  const float angle = glm::radians(FIELD_OF_VIEW);
  // In portrait the angle is widened so that the horizontal angle stays at 50 degrees. At 720 x
  // 1280 the aspect is 0.5625; tan(25°) is 0.466, divided by the aspect 0.829, whose arctangent is
  // 39.7 degrees, so the vertical angle becomes about 79.3.
  mainCamera.fieldOfView = aspect >= 1.0f
                               ? FIELD_OF_VIEW
                               : glm::degrees(2.0f * std::atan(std::tan(0.5f * angle) / aspect));
  mainCamera.backgroundColor = BACKGROUND;
  // Sees all layers but two. Cameras() adds a second camera for the highlight layer, and the
  // cart's copies have a camera of their own; without the second exclusion they would stand in the
  // middle of the model view.
  mainCamera.layerMask = ~(1u << HIGHLIGHT_LAYER) & ~(1u << CartPreview::LAYER);
  // The orbit distance starts from the camera's distance along z.
  mainCamera.worldMatrix[3] = glm::vec4(0.0f, 0.0f, -10.0f, 1.0f);
  widgets.mainCamera = &mainCamera;
  light.direction = glm::normalize(glm::vec3(0.4f, -1.0f, 0.6f));
  light.intensity = 1.0f;
}

void ViewerScreen::BuildMainGroup() {
  Widget& group = AddGroup("MainView");
  widgets.canvasGroups[ViewerWidgets::MAIN_GROUP] = &group;
  BuildList(group);
  BuildProperties(group);
  BuildOverlays(group);
  BuildToolbar(group);
}

// Makes one button for each slot, in slot order, then wires those that belong to this screen.
// Positions are left to the layout, and the measure, section and where-used tools are made later,
// in BuildComponents.
void ViewerScreen::BuildToolbar(Widget& group) {
  Widget& toolbar = group.Add<Widget>("Toolbar");
  toolbar.SetLayout(RectLayout::Fixed({0.5f, 1.0f}, {0, 0}, {0, 0}));
  toolbar.SetPivot({0.5f, 0.5f});
  toolbar.SetBackground(BAR);
  parts->toolbar = &toolbar;

  platform::ColorTints tints;
  tints.highlighted = Color(1.25f, 1.25f, 1.25f, 1.0f);
  tints.pressed = Color(0.8f, 0.8f, 0.8f, 1.0f);
  tints.disabled = Color(1.0f, 1.0f, 1.0f, 0.3f);
  for (std::size_t k = 0; k < toolbar::COUNT; ++k) {
    Button& button = toolbar.Add<Button>(ButtonName(k));
    button.SetLayout(RectLayout::Fixed({0.0f, 1.0f}, {0, 0}, {h, h}));
    button.SetPivot({0.5f, 0.5f});
    button.SetBackground(CLEAR);
    button.SetImageColor(BAR_TEXT);
    button.SetTints(tints);
    button.SetCornerRadius(0.15f * h);
    const ToolbarLook& look = TOOLBAR_LOOKS[k];
    if (look.icon) {
      button.SetIcon(look.icon);
    } else {
      // A button without a glyph is hidden but still created, so toolbarButtons[k] matches slot k
      // throughout. BuildLayout leaves hidden buttons out of the row.
      button.SetVisible(false);
    }
    button.SetAutomationName(toolbar::AUTOMATION_NAMES[k]);
    // One entry per slot, empty where there is no tip, so the list has the same indexes as the
    // buttons. The raw text with its {0} is kept for the frame component, while the tooltip set
    // here is made with an empty name.
    parts->tips.push_back(look.tipKey ? Lng(look.tipKey, look.tipEnglish) : std::string());
    button.SetTooltip(viewer::TipNaming(parts->tips.back(), ""));
    widgets.toolbarButtons.push_back(&button);
  }
  // The menu button carries its caption instead of a glyph: the slot is three controls wide.
  Button& menu = *widgets.toolbarButtons[toolbar::MAIN_MENU];
  menu.SetIcon("");
  menu.SetText(Lng("GUI_MENU", "Main menu "));
  menu.TextLabel().Style().wrap = false;
  menu.TextLabel().SetColor(BAR_TEXT);
  menu.TextLabel().SetFontSize(f);
  menu.SetBackground(Color(1.0f, 1.0f, 1.0f, 0.08f));
  // Hidden list: the list itself; shown list: lines pushed out to the left, where it goes.
  widgets.listIcons = {platform::icons::LIST, platform::icons::OUTDENT};

  widgets.toolbarButtons[toolbar::WHERE_USED]->OnClick().Add([this](Button&) {
    // The panel is created after the button, so the pointer is tested at the click, not when the
    // handler is set. The path is also built at the click and so follows the state at that moment.
    if (whereUsed) {
      whereUsed->Start(search::TvSearch::BuildPath());
    }
  });
  widgets.toolbarButtons[toolbar::MEASURE]->OnClick().Add([this](Button& button) {
    if (measureTool) {
      measureTool->SetOn(!measureTool->On());
      // Lit while measuring.
      button.SetImageColor(measureTool->On() ? Color(0.95f, 0.45f, 0.05f, 1.0f) : BAR_TEXT);
    }
  });
  widgets.toolbarButtons[toolbar::SECTION]->OnClick().Add([this](Button& button) {
    if (sectionTool) {
      sectionTool->SetOpen(!sectionTool->Open());
      // Lit while the panel is open.
      button.SetImageColor(sectionTool->Open() ? Color(0.95f, 0.45f, 0.05f, 1.0f) : BAR_TEXT);
    }
  });
  // Its own listener: the controller sets every other button's click handler later.
  widgets.toolbarButtons[toolbar::ISOLATE]->OnClick().Add([this](Button&) {
    if (manager && manager->inputAllowed) {
      manager->ToggleIsolate();
    }
  });
  widgets.toolbarButtons[toolbar::TOGGLE_ALL]->SetClickHandler([this](Button&) {
    // inputAllowed is one of the conditions of Ready(); while it is false, for instance before a
    // model can be used, the click has no effect.
    if (manager && manager->inputAllowed) {
      manager->ToggleAll();
    }
  });
  widgets.toolbarButtons[toolbar::EXPLODE]->SetClickHandler([this](Button&) {
    if (!manager || !manager->inputAllowed) {
      return;
    }
    // Three steps, together, half apart and fully apart, on from where the explode value
    // stands now (Shift+wheel and pinch move it too, and a new model starts together).
    const float current = widgets.camScript ? widgets.camScript->explosionValue : 0.0f;
    const float value = NextExplodeStep(current);
    // The value goes to two places: the camera script holds the number from which the next press
    // goes on, and ExplodeModel applies it to the model. Setting one without the other would make
    // the next step start from a wrong value.
    if (widgets.camScript) {
      widgets.camScript->explosionValue = value;
    }
    manager->ExplodeModel(value);
  });

  // The selection-mode selector: previous arrow, caption, next arrow.
  const SelectorParts selector =
      AddArrowSelector(toolbar, "RenderModeSelector", "MenuPrev", "MenuNext", "MenuText",
                       Lng("RENDERMODE_0", "Solid"), 5.0f * h, h, f, BAR_TEXT, tints);
  // Its left edge starts at the slot the layout gives it.
  selector.panel->SetPivot({0.1f, 0.5f});
  selector.previous->SetAutomationName("viewer/toolbar/mode-previous");
  selector.next->SetAutomationName("viewer/toolbar/mode-next");
  selector.caption->SetAutomationName("viewer/toolbar/mode-text");
  // Kept for BuildComponents, which joins the arrows and the caption to a MenuScaler; until then
  // the arrows do nothing.
  parts->modeSelector = selector.panel;
  parts->modePrev = selector.previous;
  parts->modeNext = selector.next;
  parts->modeText = selector.caption;
}

void ViewerScreen::BuildList(Widget& group) {
  Widget& list = group.Add<Widget>("List");
  list.SetLayout(RectLayout::Fixed({0.0f, 0.5f}, {0, 0}, {0, 0}));
  list.SetPivot({0.5f, 0.5f});
  list.SetBackground(PANEL);
  // Hidden at the start, as is the property view; both are handed on through widgets for the
  // controller to show.
  list.SetVisible(false);
  widgets.theList = &list;

  Button& header = list.Add<Button>("ModelName");
  header.SetLayout(RectLayout::Fixed({0.5f, 1.0f}, {0, 0}, {0, 0}));
  header.SetPivot({0.5f, 0.5f});
  header.SetBackground(Color(0.90f, 0.92f, 0.95f, 1.0f));
  header.SetTooltip(Lng("GUI_TOGGLEALL", "Hide/show all parts"));
  header.SetAutomationName("viewer/part-list/header");
  parts->listHeader = &header;
  Label& title = AddText(header, "ModelText", "", 2.0f * f, INK);
  title.SetLayout(RectLayout::Stretch(0.3f * h, 0, 0.3f * h, 0));
  title.Style().wrap = false;
  title.Style().ellipsis = true;
  title.SetAutomationName("viewer/part-list/title");
  widgets.modelText = &title;

  auto& scroll = list.Add<platform::ScrollView>("ListScroll");
  scroll.SetLayout(RectLayout::Stretch());
  widgets.listScroll = &scroll;
  auto& grid = scroll.Content().Add<platform::GridLayout>("ListGrid");
  grid.SetLayout(RectLayout::Stretch());
  widgets.glgList = &grid;

  // Bought assemblies and parts as cubes, made ones as a structure and a cog.
  widgets.assemblyPartImage = {platform::icons::CUBES, platform::icons::CUBE,
                               platform::icons::SITEMAP, platform::icons::COG};

  // Rows take the metrics of the moment they are made (a resize may have changed them).
  widgets.listButton = []() {
    const float rowH = ScreenInfo::GetCtlHeight();
    const float fontSize = static_cast<float>(ScreenInfo::GetFontSize());
    // Builds a row from a clickable area, a toggle with two marks, the description and a select
    // button. The name "Select" must stay, since SelectRow finds the button by it.
    auto row = std::make_shared<Widget>("Row");
    row->SetLayout(RectLayout::Fixed({0.0f, 1.0f}, {0, 0}, {rowH, rowH}));
    row->SetPivot({0.0f, 1.0f});
    // The description's area selects too: it forwards its clicks to the select button.
    Button& area = row->Add<Button>("Area");
    // Leaves a square of one row height free at either end, for the toggle on the left and the
    // select button on the right.
    area.SetLayout(RectLayout::Stretch(rowH, 0, rowH, 0));
    area.SetBackground(Color(1.0f, 1.0f, 1.0f, 0.0f));
    platform::ColorTints tints;
    tints.highlighted = Color(1.0f, 1.0f, 1.0f, 1.0f);
    area.SetTints(tints);
    Button& toggle = row->Add<Button>("Toggle");
    toggle.SetLayout(RectLayout::Fixed({0.0f, 0.5f}, {0, 0}, {rowH, rowH}));
    toggle.SetPivot({0.0f, 0.5f});
    toggle.SetBackground(CLEAR);
    toggle.SetImageColor(ACCENT);
    Image& hidden = toggle.Add<Image>("OverlayVisible");
    hidden.SetLayout(RectLayout::Stretch());
    hidden.SetIcon(platform::icons::TIMES, 0.8f * rowH);
    hidden.SetColor(HIDDEN_MARK);
    hidden.SetVisible(false);
    Image& attachment = toggle.Add<Image>("Attachment");
    attachment.SetLayout(RectLayout::Fixed({1.0f, 0.0f}, {0, 0}, {0.45f * rowH, 0.45f * rowH}));
    attachment.SetPivot({1.0f, 0.0f});
    attachment.SetIcon(platform::icons::FILE_PDF, 0.4f * rowH);
    attachment.SetColor(Color(0.75f, 0.20f, 0.15f, 1.0f));
    attachment.SetVisible(false);
    Label& text = AddText(*row, "Description", "", fontSize, INK);
    // Up to the check mark's left edge (the glyph is about half the row high, centred).
    text.SetLayout(RectLayout::Stretch(rowH + 0.15f * rowH, 0, 0.85f * rowH, 0));
    text.Style().wrap = false;
    text.Style().ellipsis = true;
    Button& select = row->Add<Button>("Select");
    select.SetLayout(RectLayout::Fixed({1.0f, 0.5f}, {0, 0}, {rowH, rowH}));
    select.SetPivot({1.0f, 0.5f});
    select.SetBackground(CLEAR);
    select.SetIcon(platform::icons::CHECK);
    // Just the glyph is transparent: the button itself stays in place and can be clicked while no
    // check mark is to be seen.
    select.SetImageColor(MARK.WithAlpha(0.0f));
    // A weak reference, so the area's handler does not keep the select button alive. If the button
    // has gone, the click does nothing. The pointer has the base type Widget, and the cast back to
    // Button holds because the button was created as one above.
    std::weak_ptr<Widget> selectRef = select.shared_from_this();
    area.SetClickHandler([selectRef](Button&) {
      if (auto target = selectRef.lock()) {
        static_cast<Button&>(*target).InvokeClick();
      }
    });
    return row;
  };
}

void ViewerScreen::BuildProperties(Widget& group) {
  auto& view = group.Add<platform::ScrollView>("PropertyView");
  view.SetLayout(RectLayout::Stretch());
  view.SetBackground(PANEL);
  view.SetFitContent(true);
  view.SetVisible(false);
  widgets.propertyView = &view;
  auto& grid = view.Content().Add<platform::GridLayout>("PropertyGrid");
  grid.SetLayout(RectLayout::Stretch());
  grid.SetPadding({0.3f * h, 0.3f * h, 0.2f * h, 0.2f * h});
  widgets.glgProperty = &grid;
  // Makes rows as high as the font size at that moment, unlike the list's rows, which follow the
  // control height. FollowResolution therefore scales them by the change in f.
  widgets.propertyButton = []() {
    const float fontSize = static_cast<float>(ScreenInfo::GetFontSize());
    auto row = std::make_shared<Widget>("Property");
    row->SetLayout(RectLayout::Fixed({0.0f, 1.0f}, {0, 0}, {fontSize, fontSize}));
    row->SetPivot({0.0f, 1.0f});
    Label& text = AddText(*row, "Text", "", fontSize, INK);
    text.Style().wrap = false;
    text.Style().ellipsis = true;
    return row;
  };
}

// Builds what lies over the 3D view: status bar, information text, rubber band, the tip ring and
// the download spinner. The parts that cover the view but are not meant to be used have their
// input blocking switched off, so presses still reach the model.
void ViewerScreen::BuildOverlays(Widget& group) {
  Widget& status = group.Add<Widget>("Statusbar");
  status.SetLayout(RectLayout::Fixed({0.5f, 0.0f}, {0, 0}, {0, 0}));
  status.SetPivot({0.5f, 0.5f});
  status.SetBackground(BAR);
  parts->statusbar = &status;
  Label& statusText = AddText(status, "StatusText", "", f, BAR_TEXT);
  statusText.SetLayout(RectLayout::Stretch(0.4f * h, 0, 0.4f * h, 0));
  statusText.Style().wrap = false;
  statusText.Style().ellipsis = true;
  statusText.SetAutomationName("viewer/status/text");
  widgets.sbText = &statusText;

  // The information overlay: text only, never in the pointer's way.
  Widget& info = group.Add<Widget>("InfoPanel");
  info.SetLayout(RectLayout::Fixed({1.0f, 1.0f}, {0, 0}, {0, 0}));
  info.SetPivot({0.5f, 0.5f});
  info.SetBlocksInput(false);
  parts->infoPanel = &info;
  Label& infoText =
      AddText(info, "InfoText", "", 0.6f * f, INK, HorizontalAlign::Left, VerticalAlign::Top);
  infoText.SetLayout(RectLayout::Stretch(0.4f * h, 0, 0.4f * h, 0.4f * h));
  widgets.infoText = &infoText;

  // The rubber band: its rectangle is twice the band, the fill the band's top-left quarter.
  Widget& zoom = group.Add<Widget>("ZoomArea");
  zoom.SetLayout(RectLayout::Fixed({0.0f, 1.0f}, {0, 0}, {0, 0}));
  zoom.SetBlocksInput(false);
  Image& fill = zoom.Add<Image>("ZoomFill");
  // The anchors span the left half across and the upper half in height, with no extra size. For a
  // band of 200 x 100 the outer rectangle is 400 x 200, and the fill covers exactly 200 x 100 of
  // it.
  RectLayout quarter;
  quarter.anchorMin = {0.0f, 0.5f};
  quarter.anchorMax = {0.5f, 1.0f};
  quarter.sizeDelta = {0.0f, 0.0f};
  fill.SetLayout(quarter);
  fill.SetColor(Color(1.0f, 1.0f, 1.0f, 0.25f));
  parts->zoomArea = &zoom;
  parts->zoomFill = &fill;

  // A ring as a picture: the tip grows every frame, and a glyph would need a font per size.
  auto ring = platform::UiTexture::Generate(64, 64, [](int x, int y) {
    // 31.5 is the middle of 64 pixels numbered 0 to 63. The ring is opaque at radius 26 and fades
    // to nothing 4 pixels to either side: at 28 alpha is 0.5, at 30 it is 0, which still lies
    // inside the picture.
    const float dx = static_cast<float>(x) - 31.5f;
    const float dy = static_cast<float>(y) - 31.5f;
    const float distance = std::sqrt(dx * dx + dy * dy);
    const float alpha = std::clamp(1.0f - std::abs(distance - 26.0f) / 4.0f, 0.0f, 1.0f);
    return Color(1.0f, 1.0f, 1.0f, alpha);
  });
  Image& tip = group.Add<Image>("VisualTip", ring);
  tip.SetLayout(RectLayout::Fixed({0.5f, 0.5f}, {0, 0}, {0, 0}));
  tip.SetColor(Color(0.15f, 0.75f, 0.25f, 1.0f));
  tip.SetBlocksInput(false);
  parts->tip = &tip;

  Widget& spinnerGroup = group.Add<Widget>("SpinnerGroup");
  spinnerGroup.SetLayout(RectLayout::Stretch());
  spinnerGroup.SetBlocksInput(false);
  spinnerGroup.SetVisible(false);
  // Twelve spokes fading round the circle, made at the size shown (a quarter of the shorter
  // screen side); turning it in 30-degree steps moves the bright spoke on by one.
  const int pixels = std::max(
      8, static_cast<int>(0.25f * static_cast<float>(std::min(ui.ViewWidth(), ui.ViewHeight()))));
  auto spokes = platform::UiTexture::Generate(pixels, pixels, [pixels](int x, int y) {
    constexpr float PI = 3.14159265f;
    const float c = 0.5f * static_cast<float>(pixels);
    // Pixel centres are mapped to the range -1 to 1, with dy pointing up, although y counts down
    // in the picture. The atan2 call below takes dx first, which makes 0 the top and lets the
    // angle grow clockwise.
    const float dx = (static_cast<float>(x) + 0.5f - c) / c;
    const float dy = (c - static_cast<float>(y) - 0.5f) / c;
    const float radius = std::sqrt(dx * dx + dy * dy);
    float angle = std::atan2(dx, dy);  // clockwise from the top
    if (angle < 0.0f) {
      angle += 2.0f * PI;
    }
    const float step = 2.0f * PI / 12.0f;
    // The nearest spoke, from 0 to 12. Both 0 and 12 mean the spoke at the top, reached from its
    // right and its left side.
    const float spoke = std::round(angle / step);
    // The distance from the spoke's middle line, measured along the arc in pixels. At a size of
    // 180 a spoke is about 8.1 pixels wide to each side, and the 0.5 in the next line softens the
    // edge over one pixel.
    const float off = std::fabs(angle - spoke * step) * radius * c;
    float coverage = std::clamp(0.045f * static_cast<float>(pixels) + 0.5f - off, 0.0f, 1.0f);
    // This line and the next cut the spokes to between 0.42 and 0.92 of the radius, again with an
    // edge one pixel soft, which leaves the middle open.
    coverage *= std::clamp((radius - 0.42f) * c + 0.5f, 0.0f, 1.0f);
    coverage *= std::clamp((0.92f - radius) * c + 0.5f, 0.0f, 1.0f);
    // The top spoke has full strength and the others fall off anticlockwise: spoke 11 has 12/13,
    // about 0.92, and spoke 1 has 2/13, about 0.15. The remainder makes 12 equal to 0; without it
    // the two halves of the top spoke would differ.
    const float fade = 1.0f - std::fmod(12.0f - spoke, 12.0f) / 13.0f;
    return Color(ACCENT.r, ACCENT.g, ACCENT.b, coverage * fade);
  });
  parts->spokes = spokes;
  Image& spin = spinnerGroup.Add<Image>("Spinner", spokes);
  spin.SetLayout(RectLayout::Fixed({0.5f, 0.5f}, {0, 0},
                                   {static_cast<float>(pixels), static_cast<float>(pixels)}));
  widgets.spinnerGroup = &spinnerGroup;
  parts->spinnerImage = &spin;
}

void ViewerScreen::BuildTreeGroup() {
  Widget& group = AddGroup("TreePanel");
  group.SetBackground(PAGE);
  widgets.canvasGroups[ViewerWidgets::TREE_GROUP] = &group;

  auto& scroll = group.Add<platform::ScrollView>("TreeScroll");
  scroll.SetLayout(RectLayout::Stretch());
  scroll.SetBackground(CARD);
  scroll.SetFitContent(true);
  parts->treeScroll = &scroll;
  auto& tree = scroll.Content().Add<platform::TreeView>("ModelTree");
  tree.SetLayout(RectLayout::Stretch());
  tree.SetAutomationName("viewer/model-tree/tree");
  widgets.tv = &tree;

  Widget& searchbar = group.Add<Widget>("TreeSearchbar");
  searchbar.SetLayout(RectLayout::Fixed({0.5f, 1.0f}, {0, 0}, {0, 0}));
  searchbar.SetPivot({0.5f, 0.5f});
  searchbar.SetBackground(BAR);
  parts->treeSearchbar = &searchbar;
  parts->treeTitle = &AddText(searchbar, "TreeTitle", Lng("GUI_BROWSE", "Model tree"), f, BAR_TEXT,
                              HorizontalAlign::Right);
  parts->treeTitle->SetLayout(RectLayout::Stretch(0.4f * h, 0, 0.4f * h, 0));
  BuildTreeSearchbar(searchbar);

  Widget& toolbar = group.Add<Widget>("TreeToolbar");
  toolbar.SetLayout(RectLayout::Fixed({0.5f, 0.0f}, {0, 0}, {0, 0}));
  toolbar.SetPivot({0.5f, 0.5f});
  toolbar.SetBackground(BAR);
  parts->treeToolbar = &toolbar;
  Button& ok = toolbar.Add<Button>("tree/ok", Lng("GUI_LOAD", "Load"));
  ok.SetLayout(RectLayout::Fixed({0.0f, 1.0f}, {0, 0}, {0, 0}));
  ok.SetPivot({0.5f, 0.5f});
  StyleButton(ok, true, f, 0.15f * h);
  Button& cancel = toolbar.Add<Button>("tree/cancel", Lng("GUI_BACK", "Back"));
  cancel.SetLayout(RectLayout::Fixed({0.0f, 1.0f}, {0, 0}, {0, 0}));
  cancel.SetPivot({0.5f, 0.5f});
  StyleButton(cancel, false, f, 0.15f * h);
  ok.SetAutomationName("tree/ok");
  cancel.SetAutomationName("tree/cancel");
  // No click handler is set on these two buttons here; they are passed on through widgets for the
  // controller, which receives that struct.
  widgets.tvOK = &ok;
  widgets.tvCancel = &cancel;

  // The offline search blocks the frame: its spinner shows over the tree.
  Widget& spinnerGroup = group.Add<Widget>("TreeSpinnerGroup");
  spinnerGroup.SetLayout(RectLayout::Stretch());
  spinnerGroup.SetBlocksInput(false);
  spinnerGroup.SetVisible(false);
  // The spinner has the size of the shared picture, so it is shown without scaling. The second
  // value applies if no picture was made, which does not happen as long as BuildMainGroup runs
  // first.
  const float pixels = parts->spokes ? static_cast<float>(parts->spokes->Width()) : 4.0f * h;
  Image& spin = spinnerGroup.Add<Image>("TreeSpinner", parts->spokes);
  spin.SetLayout(RectLayout::Fixed({0.5f, 0.5f}, {0, 0}, {pixels, pixels}));
  parts->treeSpinnerGroup = &spinnerGroup;
  parts->treeSpinnerImage = &spin;
  group.ShowGroup(false);
}

void ViewerScreen::BuildTreeSearchbar(Widget& searchbar) {
  platform::ColorTints tints;
  tints.highlighted = Color(1.25f, 1.25f, 1.25f, 1.0f);
  tints.pressed = Color(0.8f, 0.8f, 0.8f, 1.0f);
  tints.disabled = Color(1.0f, 1.0f, 1.0f, 0.3f);
  // The field selector: previous arrow, the field's name, next arrow (the layout places it).
  const SelectorParts selector = AddArrowSelector(
      searchbar, "tree/search/field", "tree/search/field-prev", "tree/search/field-next",
      "FieldText", Lng("MNU_SEARCH0", "Description"), 8.0f * h, h, f, BAR_TEXT, tints);
  selector.panel->SetPivot({0.5f, 0.5f});
  selector.panel->SetAutomationName("tree/search/field");
  selector.previous->SetAutomationName("tree/search/field-prev");
  selector.next->SetAutomationName("tree/search/field-next");
  // The selector, the field and the button are stored here without handlers. BuildComponents
  // connects them to the field's MenuScaler and to the tree search.
  parts->searchSelector = selector.panel;
  parts->searchPrev = selector.previous;
  parts->searchNext = selector.next;
  parts->searchSelectorText = selector.caption;

  auto& input = searchbar.Add<platform::InputField>("tree/search/text");
  input.SetLayout(RectLayout::Fixed({0.0f, 1.0f}, {0, 0}, {6.0f * h, h}));
  input.SetPivot({0.5f, 0.5f});
  input.SetBackground(CARD);
  input.SetCornerRadius(0.15f * h);
  input.SetFontSize(f);
  input.SetPlaceholder(Lng("SEARCH_PROMPT", "(Search value)"));
  parts->searchInput = &input;
  input.SetAutomationName("tree/search/text");

  Button& go = searchbar.Add<Button>("tree/search/go", Lng("GUI_SEARCH", "Search"));
  go.SetLayout(RectLayout::Fixed({0.0f, 1.0f}, {0, 0}, {3.0f * h, h}));
  go.SetPivot({0.5f, 0.5f});
  StyleButton(go, true, f, 0.15f * h);
  go.SetTints(tints);
  parts->searchButton = &go;
  go.SetAutomationName("tree/search/go");
}

// Makes a page with a title bar, a Back button and one centred text, hidden at first. The index
// must be a valid slot of canvasGroups, because that is where the page is stored and where
// BuildWhereUsedGroup fetches it from to add its list.
void ViewerScreen::BuildEmptyPanel(int index, const char* name, const char* titleKey,
                                   const char* title, const std::string& emptyText,
                                   std::function<void()> close) {
  Widget& group = AddGroup(name);
  group.SetBackground(PAGE);
  widgets.canvasGroups[static_cast<std::size_t>(index)] = &group;
  // "CartPanel" is the part "cart" of the automation names.
  std::string automationPart = name;
  // Turns "WhereUsedPanel" into "whereused", so that the Back button gets the automation name
  // "viewer/whereused/back". A name without the ending is lowered as it stands.
  if (automationPart.ends_with("Panel")) {
    automationPart.resize(automationPart.size() - 5);
  }
  for (char& c : automationPart) {
    // Goes through unsigned char because tolower is undefined for negative values other than EOF,
    // which a plain char can hold.
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  Widget& bar = group.Add<Widget>("TitleBar");
  bar.SetLayout(
      RectLayout::Fixed({0.5f, 1.0f}, {0.0f, -0.5f * h}, {static_cast<float>(ui.ViewWidth()), h}));
  bar.SetBackground(BAR);
  Label& caption = AddText(bar, "Title", Lng(titleKey, title), f, BAR_TEXT);
  caption.SetLayout(RectLayout::Stretch(0.4f * h, 0, 3.5f * h, 0));
  Button& closeButton = bar.Add<Button>("Close", Lng("GUI_BACK", "Back"));
  closeButton.SetLayout(RectLayout::Fixed({1.0f, 0.5f}, {-0.1f * h, 0}, {3.0f * h, 0.8f * h}));
  closeButton.SetPivot({1.0f, 0.5f});
  StyleButton(closeButton, true, f, 0.15f * h);
  // The function is moved into the handler, so the parameter is empty from here on.
  closeButton.SetClickHandler([close = std::move(close)](Button&) { close(); });
  closeButton.SetAutomationName("viewer/" + automationPart + "/back");
  Label& empty = AddText(group, "Empty", emptyText, f, MUTED, HorizontalAlign::Center);
  empty.SetLayout(RectLayout::Stretch(h, h, h, 2.0f * h));
  group.ShowGroup(false);
}

void ViewerScreen::BuildDocumentGroups() {
  parts->attachmentWidgets = BuildAttachmentDialog(ui.Root(), h, f, [this] {
    if (manager) {
      manager->OnAttachmentClose();
    }
  });
  // BuildAttachmentDialog is given the UI's root and not a group from AddGroup, so its group is
  // recorded here by hand for the destructor; the same goes for the PDF dialog below.
  groups.push_back(parts->attachmentWidgets.cgSelf);
  widgets.canvasGroups[ViewerWidgets::DOCUMENTS_GROUP] = parts->attachmentWidgets.cgSelf;
  parts->pdf = BuildPdfDialog(ui.Root(), h, f);
  groups.push_back(parts->pdf.widgets.cgSelf);
  // Each dialog gets the other one's group. This has to be done before BuildComponents, which
  // passes both structs to the dialogs' components.
  parts->attachmentWidgets.cgOther = parts->pdf.widgets.cgSelf;
  parts->pdf.widgets.cgOther = parts->attachmentWidgets.cgSelf;
}

void ViewerScreen::BuildWhereUsedGroup() {
  BuildEmptyPanel(ViewerWidgets::WHERE_USED_GROUP, "WhereUsedPanel", "GUI_WHERE_USED", "Where used",
                  Lng("GUI_WHERE_USED_EMPTY", "Used nowhere else"), [this] {
                    if (manager) {
                      manager->ShowCanvasGroup(ViewerWidgets::MAIN_GROUP);
                    }
                  });
  Widget& group = *widgets.canvasGroups[ViewerWidgets::WHERE_USED_GROUP];
  // Looked up by the path BuildEmptyPanel gave it. After the renaming, "TitleBar/Close" no longer
  // finds this button.
  if (auto* close = group.FindPath("TitleBar/Close")) {
    close->SetName("where-used/back");
  }
  auto& scroll = group.Add<platform::ScrollView>("WhereUsedScroll");
  scroll.SetLayout(RectLayout::Stretch(0, 0, 0, 1.5f * h));  // below the title bar
  scroll.SetBackground(CARD);
  scroll.SetFitContent(true);
  auto& grid = scroll.Content().Add<platform::GridLayout>("WhereUsedGrid");
  grid.SetLayout(RectLayout::Stretch());
  grid.SetColumnCount(1);
  grid.SetSpacing({0.0f, 0.0f});
  grid.SetCellSize({static_cast<float>(ui.ViewWidth()), h});
  parts->whereUsed.grid = &grid;
  // The text and the title come from BuildEmptyPanel and are found by name; if a name changes
  // there, the cast yields null here without any message.
  parts->whereUsed.empty = dynamic_cast<Label*>(group.Find("Empty"));
  parts->whereUsed.title = dynamic_cast<Label*>(group.FindPath("TitleBar/Title"));
  parts->whereUsed.rowHeight = h;
  parts->whereUsed.fontSize = f;
  parts->whereUsedNode = scene.CreateNode("WhereUsed");
}

void ViewerScreen::BuildCartGroup() {
  Widget& group = AddGroup("CartPanel");
  widgets.canvasGroups[ViewerWidgets::CART_GROUP] = &group;
  cartPanel = std::make_unique<CartPanel>(BuildCartPanel(group, *targets, h, f));
  // Set before the controller exists, hence the test. The handlers made in BuildCart need none, as
  // that step runs after the controller has been created.
  cartPanel->close->SetClickHandler([this](Button&) {
    if (manager) {
      manager->ShoppingCartClose();
    }
  });
  for (auto& layout : cartPanel->layouts) {
    Keep(std::move(layout));
  }
  // The moves above leave null pointers behind; clearing the list keeps them from being taken for
  // layouts later.
  cartPanel->layouts.clear();
  group.ShowGroup(false);
}

// Connects the cart panel's widgets with the cart component and the controller. It uses manager
// and downloads without a test, so it has to stay at the end of BuildComponents.
void ViewerScreen::BuildCart() {
  parts->cartNode = scene.CreateNode("ShoppingCart");
  auto component = std::make_unique<cart::ShoppingCart>(
      cart::ShoppingCartServices{bus, *downloads, *parts->cartNode, manager->shoppingCart});
  component->table = cartPanel->table;
  component->orderBtn = cartPanel->order;
  component->emptyBtn = cartPanel->empty;
  component->cgPrompt = cartPanel->prompt;
  component->mailField = cartPanel->mail;
  component->promptText = cartPanel->promptText;
  // Removing and emptying are not done by the component itself: it asks the controller, whose
  // shoppingCart it was given above, so that both work on one set of items.
  component->askRemove = [this](const std::string& number) {
    manager->ShoppingCartDeleteNumber(number);
  };
  component->askEmpty = [this] { manager->ShoppingCartDeleteAll(); };
  component->showMessage = [this](const std::string& text) { manager->ShowMessage(text); };
  component->onClose = [this] { manager->ShoppingCartClose(); };
  component->onChanged = [this] { manager->SetToolbarButtons(); };
  // A function and not a value, so the order data is read at the time it is asked for rather than
  // while the screen is being built.
  component->orderData = [] { return CurrentOrderData(); };
  // Written to two places: modelData, from which CurrentOrderData takes the address for the next
  // order, and the settings, which are saved at once so that the address is kept beyond this run.
  component->storeSenderMail = [](const std::string& mail) {
    core::GLB::modelData.sender_mail = mail;
    core::WriteString(core::keys::ModelSenderMail, mail);
    platform::Settings::Instance().Save();
  };
  cart::ShoppingCart& added = Keep(std::move(component));
  // The handlers hold a reference to a component owned by the frame loop. It is good until the
  // destructor removes the component, shortly before the widgets themselves go.
  cartPanel->mailOk->SetClickHandler([&added](Button&) { added.DialogOk(); });
  cartPanel->mailCancel->SetClickHandler([&added](Button&) { added.DialogCancel(); });
  manager->cart = &added;
  cartPreview = &Keep(std::make_unique<CartPreview>(scene, loop.GetClock(), *manager,
                                                    *cartPanel->panel, *cartPanel->preview));
}

void ViewerScreen::BuildMessageGroup() {
  Widget& group = AddGroup("MessageGroup");
  group.SetBackground(Color(0.0f, 0.0f, 0.0f, 0.35f));
  widgets.canvasGroups[ViewerWidgets::MESSAGE_GROUP] = &group;
  DialogButton ok{"OK", Lng("MNU_OK", "OK"), true, [this] {
                    if (manager) {
                      manager->MessageOK();
                    }
                  }};
  // The builder fills the centred window and returns pointers to the message and the buttons along
  // with a layout. The layout is kept in the loop, and as a DialogLayout it is then found by
  // FollowResolution.
  Dialog dialog =
      DialogBuilder(*targets, h, f)
          .Build(Centred<Widget>(group, "Window"),
                 DialogContent::Message("MessageWindow", Lng("MNU_ERROR_CAPTION", "Error"), "",
                                        std::move(ok)));
  widgets.messageText = dialog.message;
  dialog.message->SetAutomationName("viewer/message/text");
  dialog.buttons[0]->SetAutomationName("viewer/message/ok");
  Keep(std::move(dialog.layout));
  group.ShowGroup(false);
}

void ViewerScreen::BuildDialogGroup() {
  Widget& group = AddGroup("DialogGroup");
  group.SetBackground(Color(0.0f, 0.0f, 0.0f, 0.35f));
  widgets.canvasGroups[ViewerWidgets::DIALOG_GROUP] = &group;
  DialogButton ok{"OK", Lng("MNU_OK", "OK"), true, [this] {
                    if (manager) {
                      manager->DialogOk();
                    }
                  }};
  DialogButton cancel{"Cancel", Lng("GUI_CANCEL", "Cancel"), false, [this] {
                        if (manager) {
                          manager->DialogCancel();
                        }
                      }};
  // The question follows the pending action (see viewer::ViewerFrame).
  Dialog dialog =
      DialogBuilder(*targets, h, f)
          .Build(Centred<Widget>(group, "Window"),
                 DialogContent::Confirmation(
                     "ConfirmDialog", Lng("BASKET_DLG", "Confirmation"),
                     Lng("BASKET_EMPTY", "Do you want to empty the entire shopping cart?"),
                     std::move(ok), std::move(cancel)));
  // Stored for the frame component, which receives it in BuildComponents as the label for the
  // pending question.
  parts->dialogText = dialog.message;
  dialog.message->SetAutomationName("viewer/confirm/text");
  // The buttons come back in the order in which they were passed: 0 is OK and 1 is Cancel.
  dialog.buttons[0]->SetAutomationName("viewer/confirm/ok");
  dialog.buttons[1]->SetAutomationName("viewer/confirm/cancel");
  Keep(std::move(dialog.layout));
  group.ShowGroup(false);
}

void ViewerScreen::BuildTimedMessage() {
  Widget& group = AddGroup("TimedMessageGroup");
  // The group spans the whole screen, so it would swallow presses meant for the widgets underneath
  // if it blocked input.
  group.SetBlocksInput(false);
  const TimedMessageParts timed = AddTimedMessage(group, BAR, h, f, "viewer/message/timed");
  parts->timedWindow = timed.window;
  parts->timedText = timed.text;
  parts->timedBar = timed.bar;
}

// Gives the layout component its targets, the widgets made by the earlier steps. It reads them
// through pointers without testing most of them, so the toolbar, list, overlay and tree steps have
// to be done before it.
void ViewerScreen::BuildLayout() {
  screen::WidgetTargets& t = *targets;
  auto helper = std::make_unique<screen::LayoutHelper>();
  helper->rtToolbar = t.For(parts->toolbar);
  helper->rtStatusbar = t.For(parts->statusbar);
  helper->txtStatusbar = t.For(widgets.sbText);
  helper->rtList = t.For(widgets.theList);
  helper->rtModelname = t.For(parts->listHeader);
  helper->txtModelname = t.For(widgets.modelText);
  helper->glgList = t.For(widgets.glgList);
  helper->rtScrollView = t.For(widgets.listScroll);
  helper->rtMenu = t.For(parts->modeSelector);
  helper->txtMainmenu = t.For(widgets.toolbarButtons[toolbar::MAIN_MENU]->TextLabel());
  // The buttons with an action, in order, and the menu button last (the layout moves the
  // last one to the toolbar's right end).
  for (std::size_t k = 0; k < toolbar::COUNT; ++k) {
    // Visibility is read once, here: a button shown later would not become part of the row.
    if (k != toolbar::MAIN_MENU && widgets.toolbarButtons[k]->Visible()) {
      helper->rtButtons.push_back(t.For(widgets.toolbarButtons[k]));
    }
  }
  helper->rtButtons.push_back(t.For(widgets.toolbarButtons[toolbar::MAIN_MENU]));
  helper->txtInfo = t.For(widgets.infoText);
  helper->rtInfoPanel = t.For(parts->infoPanel);
  helper->rtPropertyListScrollView = t.For(widgets.propertyView);
  helper->glgProperty = t.For(widgets.glgProperty);
  helper->rtTvSearchbar = t.For(parts->treeSearchbar);
  helper->rtTvToolbar = t.For(parts->treeToolbar);
  helper->rtTvScrollView = t.For(parts->treeScroll);
  helper->rtTvMenu = t.For(parts->searchSelector);
  helper->rtSearchInput = t.For(parts->searchInput);
  helper->rtTvSearch = t.For(parts->searchButton);
  helper->txtSearch = t.For(parts->searchButton->TextLabel());
  helper->superTv = t.For(widgets.tv);
  helper->rtTvOK = t.For(widgets.tvOK);
  helper->rtTvCancel = t.For(widgets.tvCancel);
  helper->txtOk = t.For(widgets.tvOK->TextLabel());
  helper->txtCancel = t.For(widgets.tvCancel->TextLabel());
  parts->layout = &Keep(std::move(helper));
}

void ViewerScreen::PlaceBelowToolbar() {
  // The section panel hangs a little below the toolbar, however many rows the toolbar takes.
  Widget* panel = widgets.canvasGroups[ViewerWidgets::MAIN_GROUP]->Find("SectionPanel");
  // The panel is looked up by name and is missing until the section tool has been made; the layout
  // is missing before BuildLayout. In either case there is nothing to place.
  if (!panel || !parts->layout) {
    return;
  }
  RectLayout layout = panel->Layout();
  // The y axis points up, so a negative value moves the panel down from the top. Two toolbar rows
  // at a control height of 40, with h also 40, give -(80 + 12) = -92.
  layout.anchoredPosition.y =
      -(static_cast<float>(parts->layout->toolbarRows) * parts->layout->ctlHeight + 0.3f * h);
  panel->SetLayout(layout);
}

// Creates the components and passes them to the frame loop. Several are stored in widgets as they
// are made, because the controller further down takes that struct as its view of the screen.
void ViewerScreen::BuildComponents() {
  const screen::MessageServices messages{bus, scene};

  // Held by parts because the download settings take a plain pointer to it, so the adapter must
  // live as long as the download manager uses it.
  parts->spinnerAdapter = std::make_unique<SpinnerGroup>(ui, *widgets.spinnerGroup);
  net::DownloadSettings downloadSettings;
  downloadSettings.clearCacheOnStart = options.clearCacheOnStart;
  downloadSettings.spinner = parts->spinnerAdapter.get();
  downloads = std::make_unique<net::DownloadManagerEx>(
      net::DownloadServices{http, bus, scene, loop.GetInvoker(), loop.GetClock()},
      downloadSettings);

  // The timed message takes a closing press before the UI sees it.
  auto timed = std::make_unique<ui::TimedMessage>(ui);
  timed->rtWindow = parts->timedWindow;
  timed->cg = parts->timedWindow;
  timed->txt = parts->timedText;
  timed->rtProgress = parts->timedBar;
  widgets.timedMessage = &Keep(std::move(timed));

  Keep(std::make_unique<platform::UiComponent>(ui));
  viewer::ViewerFrameTexts frameTexts;
  // Moves the tips out, which leaves parts->tips empty; nothing after this may rely on it.
  frameTexts.tips = std::move(parts->tips);
  frameTexts.dialogText = parts->dialogText;
  frameTexts.fontSize = f;
  viewer::ViewerFrame& frame = Keep(std::make_unique<viewer::ViewerFrame>(
      viewer::ViewerFrameServices{ui, http, *downloads, widgets}, std::move(frameTexts)));
  Keep(std::make_unique<ui::CPUSaver>());

  auto spin = std::make_unique<ui::spinner>();
  spin->rt = parts->spinnerImage;
  widgets.spinner = &Keep(std::move(spin));
  auto treeSpin = std::make_unique<ui::spinner>();
  treeSpin->rt = parts->treeSpinnerImage;
  Keep(std::move(treeSpin));

  auto tip = std::make_unique<ui::VisualTipCanvas>();
  tip->rtTip = parts->tip;
  tip->imgTip = parts->tip;
  tip->alwaysShow = false;
  // The same sizes as in the resize handler of FollowResolution, so a change here has to be made
  // there too.
  tip->minSize = h;
  tip->maxSize = 3.0f * h;
  widgets.visualTip = &Keep(std::move(tip));

  auto mode = std::make_unique<screen::MenuScaler>(messages);
  mode->rtMenuPanel = targets->For(parts->modeSelector);
  mode->rtMenuPrev = targets->For(parts->modePrev);
  mode->rtMenuNext = targets->For(parts->modeNext);
  mode->txtMenuText = targets->For(parts->modeText);
  // The selection mode's changes go to the controller's node, while the search field's selector
  // further down reports to the search node. Both are MenuScalers, and these ids are what keeps
  // them apart.
  mode->messageReceiver = widgets.viewerNode->Id();
  mode->menuKeys = {"RENDERMODE_0", "RENDERMODE_1"};
  screen::MenuScaler& selector = Keep(std::move(mode));
  parts->modePrev->SetClickHandler([&selector](Button&) { selector.Prev(); });
  parts->modeNext->SetClickHandler([&selector](Button&) { selector.Next(); });
  widgets.menuScaler = &selector;

  auto orbit = std::make_unique<camera::MultiTouchCameraEx>(messages, mainCamera);
  // The camera is given the bounds node as its target, and the controller's node takes both other
  // roles. They are passed as ids, so the controller need not exist yet.
  orbit->cameraTarget = widgets.bb->Id();
  orbit->sceneHandler = widgets.viewerNode->Id();
  orbit->modelManager = widgets.viewerNode->Id();
  orbit->canvas = &ui;
  orbit->rtZoomArea = parts->zoomArea;
  orbit->mobilePlatform = options.touch;
  orbit->imgZoomArea = parts->zoomFill;
  camera::MultiTouchCameraEx& cam = Keep(std::move(orbit));
  // Joins the receiver to the camera's node, so that messages sent to that node on the bus arrive
  // at this component.
  bus.Attach(*widgets.cameraNode, cam.receiver);
  widgets.camScript = &cam;

  // Clears an id that an earlier screen may have left in the static member before the component
  // for this screen is made.
  ui::DoubleClick::modelManager = 0;
  Keep(std::make_unique<ui::DoubleClick>(messages, parts->listHeader));

  widgets.viewCovers = {parts->toolbar, parts->statusbar, widgets.theList, widgets.propertyView};

  auto field = std::make_unique<screen::MenuScaler>(messages);
  field->rtMenuPanel = targets->For(parts->searchSelector);
  field->rtMenuPrev = targets->For(parts->searchPrev);
  field->rtMenuNext = targets->For(parts->searchNext);
  field->txtMenuText = targets->For(parts->searchSelectorText);
  field->messageReceiver = parts->searchNode->Id();
  field->menuKeys = {"MNU_SEARCH0", "MNU_SEARCH1"};
  screen::MenuScaler& fieldSelector = Keep(std::move(field));
  parts->searchPrev->SetClickHandler([&fieldSelector](Button&) { fieldSelector.Prev(); });
  parts->searchNext->SetClickHandler([&fieldSelector](Button&) { fieldSelector.Next(); });
  widgets.searchMenu = &fieldSelector;

  auto search = std::make_unique<search::TvSearch>(
      search::TvSearchServices{bus, *downloads, *parts->searchNode});
  search->inputField = parts->searchInput;
  search->msgDlg = widgets.timedMessage;
  search->spinner = parts->treeSpinnerGroup;
  search->tv = widgets.tv;
  search->sBar = parts->treeScroll;
  search->searchBtn = parts->searchButton;
  search->searchMenu = &fieldSelector;
  search->foundIcon = platform::icons::SEARCH;
  search::TvSearch& treeSearchComponent = Keep(std::move(search));
  treeSearch = &treeSearchComponent;

  // The document list and the PDF viewer, which receives its document at its own node.
  pdfNode = scene.CreateNode("PDFViewer");
  // Has to be set before the next statement, which passes the whole struct to the PDF dialog.
  parts->pdf.widgets.message = widgets.timedMessage;
  pdfDialog = &Keep(std::make_unique<documents::PDFDlg>(documents::PdfDlgServices{bus, *pdfNode},
                                                        parts->pdf.widgets));
  auto pdfSpin = std::make_unique<ui::spinner>();
  pdfSpin->rt = parts->pdf.spinner;
  Keep(std::move(pdfSpin));
  // Owned by the screen itself, not by the frame loop, so the destructor's loop over components
  // does not touch it.
  attachments = std::make_unique<documents::AttachmentDlg>(
      documents::AttachmentDlgServices{*downloads, bus, *pdfNode}, parts->attachmentWidgets);
  widgets.goMenu = options.goMenu;
  widgets.showDocuments = [this](const std::vector<viewer::CadDocument>& documents,
                                 const std::string& docPath) {
    attachments->CalculateLayout();
    attachments->PopulateList(docPath, documents);
  };
  // Refers to the search component by reference, which stays good because the loop, and not this
  // function, owns it.
  widgets.clearTreeSearch = [&treeSearchComponent] {
    treeSearchComponent.GetTreeNodeItemData();
    treeSearchComponent.ClearIcons();
  };
  // The cart's preview is made after the manager, which keeps its own copy of the widgets.
  widgets.cartAdded = [this](const viewer::ElementInfo& element, const std::string& number) {
    if (cartPreview) {
      cartPreview->Added(element, number);
    }
  };
  // The controller gets widgets as it stands now. A member set after this line would not reach its
  // copy, so anything it needs has to be filled in above.
  manager = &Keep(std::make_unique<viewer::ModelManager>(
      viewer::ModelManagerServices{bus, scene, *downloads}, widgets));
  // Made after the controller, which it takes by reference; the toolbar's button starts to work
  // from here.
  whereUsed =
      &Keep(std::make_unique<WhereUsedPanel>(bus, *downloads, *parts->whereUsedNode, *manager,
                                             parts->whereUsed, ViewerWidgets::WHERE_USED_GROUP));
  if (widgets.camScript) {
    measureTool = &Keep(std::make_unique<MeasureTool>(
        scene, *widgets.camScript, *manager, *widgets.canvasGroups[ViewerWidgets::MAIN_GROUP], h, f,
        viewer::SnapPixels(static_cast<float>(ScreenInfo::curDPI))));
    // Hatch lines about 1.5 mm apart.
    const float hatch = std::max(6.0f, static_cast<float>(ScreenInfo::curDPI) / 25.4f * 1.5f);
    // At 96 dpi, 1.5 mm is about 5.7 pixels and the minimum of 6 applies; at 300 dpi the distance
    // is about 17.7 pixels. The minimum keeps the lines from running together on coarse screens.
    sectionTool = &Keep(std::make_unique<SectionTool>(
        scene, mainCamera, *widgets.camScript, *manager,
        *widgets.canvasGroups[ViewerWidgets::MAIN_GROUP], h, f, hatch));
    // The panel can be found by name from here on, so it gets its first place now; later calls
    // come from the resize handler.
    PlaceBelowToolbar();
  }
  // The frame component was created before the controller and receives the pointer now.
  frame.SetManager(manager);
  BuildCart();
}

// Render and CoarseMeshesDone use this as well: while it is false they treat the screen as having
// no model.
bool ViewerScreen::Ready() const {
  // The documents description clears the selection when it arrives, so a viewer that still
  // waits for it would drop the first part the user picks.
  return manager && manager->inputAllowed && !core::GLB::buildingModel &&
         !manager->documentsPending;
}

std::vector<platform::Camera> ViewerScreen::Cameras() const {
  platform::Camera highlight = mainCamera;
  // Depth is kept: the selection is seen where it is, not through the parts in front of it
  // (a base plate drawn over everything would hide the machine on it).
  highlight.clearFlags = platform::ClearFlags::Nothing;
  highlight.layerMask = 1u << HIGHLIGHT_LAYER;
  // The main camera has to come first. Its pass clears the target and leaves the depth that the
  // highlight pass is tested against, and Render reads the view from the first entry.
  return {mainCamera, highlight};
}

// The coarse stand-ins of the model shown, and the view of the last frame drawn.
struct ViewerScreen::TurnDetail {
  platform::CoarseMeshBuilder builder;
  // The model for which Render last decided about coarse meshes, or 0 for none. It is set also
  // when the model was too small to need them.
  platform::NodeId madeFor = 0;
  // Empty until the first frame is drawn, so that frame does not count as a movement.
  std::optional<glm::mat4> lastView;
  bool drewCoarse = false;
};

namespace {

constexpr std::size_t COARSE_MIN_TRIANGLES = 1000;
constexpr float COARSE_TARGET_RATIO = 0.25f;
constexpr float COARSE_MAX_ERROR = 0.01f;  // of a mesh's extent

// Counts a mesh once for each node that draws it, so ten nodes sharing a mesh of 500 triangles add
// 5000. Nodes without a renderer add nothing themselves, but their children are still visited.
std::uint64_t DrawnTriangles(const platform::Node& root) {
  std::uint64_t triangles = 0;
  std::vector<const platform::Node*> pending{&root};
  while (!pending.empty()) {
    const platform::Node* node = pending.back();
    pending.pop_back();
    const platform::MeshHolder* holder = node->GetMeshHolder();
    if (holder && holder->mesh && node->GetRenderer()) {
      triangles += holder->mesh->TriangleCount();
    }
    for (const platform::Node* child : node->Children()) {
      pending.push_back(child);
    }
  }
  return triangles;
}

}  // namespace

void ViewerScreen::Render(platform::GlRenderer& renderer, int width, int height,
                          platform::RenderStats* total) const {
  // The method is const, yet the object behind the pointer may change: the state of turning is
  // bookkeeping for drawing, not a part of the screen's content.
  TurnDetail& turn = *turnDetail;
  const platform::NodeId model = Ready() ? manager->instancedId : 0;
  // Runs on a change of model alone, so the triangles are not counted again for each frame. A
  // screen that stops being ready gives id 0, which also ends up here and stops the builder.
  if (model != turn.madeFor) {
    turn.madeFor = model;
    const platform::Node* root = model ? scene.Get(model) : nullptr;
    if (root && DrawnTriangles(*root) > TURN_TRIANGLE_BUDGET) {
      turn.builder.Start(scene, model, COARSE_MIN_TRIANGLES, COARSE_TARGET_RATIO, COARSE_MAX_ERROR);
    } else {
      turn.builder.Stop();
    }
  }
  const std::vector<platform::Camera> cameras = Cameras();
  const glm::mat4 view = cameras.front().worldMatrix;
  // An exact comparison with the previous frame's matrix: the smallest change counts as movement,
  // and the first frame drawn with an unchanged view is in full detail again. The old matrix must
  // be compared before it is replaced below.
  const bool moving = turn.lastView && *turn.lastView != view;
  turn.lastView = view;
  // Until the builder is done, a moving view is drawn with the full meshes; the builder's result
  // is not used half made.
  const bool coarse = moving && model != 0 && turn.builder.Done() && !turn.builder.Result().empty();
  renderer.SetLight(&light);
  if (cartPreview) {
    // Drawn before the coarse meshes are set, so the cart's preview always uses full detail.
    cartPreview->Draw(renderer);
  }
  renderer.SetCoarseMeshes(coarse ? &turn.builder.Result() : nullptr, TURN_PIXEL_ERROR);
  turn.drewCoarse = false;
  for (const platform::Camera& camera : cameras) {
    renderer.Render(scene, camera, width, height);
    const platform::RenderStats& stats = renderer.Stats();
    // True if either camera's pass used a coarse mesh, since the statistics are read after each
    // pass.
    turn.drewCoarse = turn.drewCoarse || stats.coarseMeshes > 0;
    // The numbers are added to what the caller passes in and not reset, so the caller decides over
    // how many frames they are summed.
    if (total) {
      total->drawCalls += stats.drawCalls;
      total->instancedDrawCalls += stats.instancedDrawCalls;
      total->triangles += stats.triangles;
      total->coarseMeshes += stats.coarseMeshes;
    }
  }
  // The renderer must not keep the pointer: the builder's result may change when another model
  // arrives, and pictures made outside this method, such as those of Capture, are to have full
  // detail.
  renderer.SetCoarseMeshes(nullptr);
}

bool ViewerScreen::DrewCoarse() const {
  return turnDetail->drewCoarse;
}

// False right after a change of model, until Render has seen the new one, because madeFor still
// names the old model then.
bool ViewerScreen::CoarseMeshesDone() const {
  return turnDetail->madeFor == (Ready() ? manager->instancedId : 0) && turnDetail->builder.Done();
}

// Draws the scene and the UI into two separate images of the same size and blends them in memory.
// No coarse meshes are set, so the picture has full detail even while the view turns.
bool ViewerScreen::Capture(platform::GlRenderer& renderer, platform::UiPainter& painter, int width,
                           int height, std::vector<std::uint8_t>& rgba) const {
  renderer.SetLight(&light);
  if (cartPreview) {
    cartPreview->Draw(renderer);
  }
  std::vector<std::uint8_t> overlay;
  if (!renderer.RenderToImage(scene, Cameras(), width, height, rgba) ||
      !painter.PaintToImage(ui, width, height, overlay, CLEAR)) {
    // Emptied on failure of either image, so the caller cannot take a scene without its UI for the
    // finished picture.
    rgba.clear();
    return false;
  }
  // The UI was painted on transparent black, so its colours come premultiplied.
  for (std::size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const unsigned alpha = overlay[i + 3];
    for (std::size_t c = 0; c < 3; ++c) {
      // Adds the UI's premultiplied colour to what shows through of the scene, and 127 makes the
      // division round to the nearest value. With UI value 100, alpha 128 and scene value 200: 200
      // * 127 + 127 = 25527, divided by 255 is 100, and the sum is 200.
      const unsigned value = overlay[i + c] + (rgba[i + c] * (255u - alpha) + 127u) / 255u;
      // Limited to 255, because a sum above that would wrap round to a dark value in eight bits.
      rgba[i + c] = static_cast<std::uint8_t>(std::min(value, 255u));
    }
    // The scene fills the whole picture, so the result is opaque whatever alpha the scene image
    // had.
    rgba[i + 3] = 255;
  }
  return true;
}

// Finds the row by name and not by its place in the grid: row 12 is looked up as "Button000012".
// Returns false when the list, the row or its select button is missing, which also covers negative
// numbers and numbers past the end.
bool ViewerScreen::SelectRow(int row) {
  char name[16];
  std::snprintf(name, sizeof name, "Button%06d", row);
  Widget* found = widgets.glgList ? widgets.glgList->Find(name) : nullptr;
  Widget* select = found ? found->Find("Select") : nullptr;
  Button* button = select ? select->As<Button>() : nullptr;
  if (!button) {
    return false;
  }
  // Runs the button's own click, so the selection takes the same path as one made by the user.
  button->InvokeClick();
  return true;
}

}  // namespace sparescope::app
