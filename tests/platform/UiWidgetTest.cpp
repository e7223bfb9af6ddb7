// Widgets driven by name with injected input and no window or GL.

#include "platform/log/Log.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiPaint.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace sparescope::platform {
namespace {

constexpr int WIDTH = 800;
constexpr int HEIGHT = 600;

struct Fixture {
  Ui ui;
  UiTestDriver driver{ui, WIDTH, HEIGHT};
};

Button& AddButton(Widget& parent, const std::string& name, glm::vec2 position) {
  auto& button = parent.Add<Button>(name, name);
  button.SetSize({160, 48});
  button.SetAnchoredPosition(position);
  return button;
}

TEST(UiButton, ClickByNameAndHandlerReplacement) {
  Fixture f;
  Button& button = AddButton(f.ui.Root(), "Button000003", {0, 0});
  std::vector<std::string> calls;
  button.OnClick().Add([&](Button& b) { calls.push_back("kept " + b.Name()); });
  button.SetClickHandler([&](Button&) { calls.push_back("first"); });
  button.SetClickHandler([&](Button&) { calls.push_back("second"); });
  ASSERT_TRUE(f.driver.Click("Button000003"));
  EXPECT_EQ(calls, (std::vector<std::string>{"kept Button000003", "second"}));
  EXPECT_EQ(f.ui.Selected(), &button);

  // Not interactable: the click reaches the button's rectangle but calls nothing.
  calls.clear();
  button.SetInteractable(false);
  EXPECT_TRUE(f.driver.Click("Button000003"));
  EXPECT_TRUE(calls.empty());
  // A covering window takes the click: the driver reports it and nothing is called.
  button.SetInteractable(true);
  auto& cover = f.ui.Root().Add<Widget>("Cover");
  cover.SetBackground(Color(0, 0, 0, 0.5f));
  cover.SetLayout(RectLayout::Stretch());
  EXPECT_FALSE(f.driver.Click("Button000003"));
  EXPECT_TRUE(calls.empty());
  // A hidden group lets the click through again.
  cover.ShowGroup(false);
  EXPECT_TRUE(f.driver.Click("Button000003"));
  EXPECT_EQ(calls.size(), 2u);
}

TEST(UiButton, ReleaseOutsideIsNoClickAndHandlerMayRemoveTheButton) {
  Fixture f;
  Button& button = AddButton(f.ui.Root(), "Go", {0, 0});
  int clicks = 0;
  button.SetClickHandler([&](Button& b) {
    ++clicks;
    b.Parent()->RemoveChild(b);
  });
  const glm::vec2 centre = TopLeftToUi({400, 300}, HEIGHT);
  f.driver.Step({MouseMoveEvent{400, 300}, MouseButtonEvent{MouseButton::Left, true, 400, 300}});
  f.driver.Step({MouseMoveEvent{10, 10}});
  f.driver.Step({MouseButtonEvent{MouseButton::Left, false, 10, 10}});
  EXPECT_EQ(clicks, 0);
  EXPECT_TRUE(f.driver.ClickAt(centre, &button));
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(f.ui.Find("Go"), nullptr);
  f.driver.Step();  // the state that pointed at the removed button is gone safely
}

TEST(UiButton, TintPerState) {
  Fixture f;
  Button& button = AddButton(f.ui.Root(), "B", {0, 0});
  AddButton(f.ui.Root(), "Other", {0, 200});
  ColorTints tints;
  tints.normal = Color(0, 0, 0, 1);
  tints.highlighted = Color(0.1f, 0.1f, 0.1f, 1);
  tints.pressed = Color(0.5f, 1, 0.5f, 1);
  tints.selected = Color(0, 0, 0, 0);
  tints.disabled = Color(0.3f, 0.3f, 0.3f, 0.5f);
  tints.colorMultiplier = 1.0f;
  tints.fadeDuration = 0.1f;
  button.SetTints(tints);
  button.SetBackground(Color(1, 1, 1, 1));
  f.driver.Step();
  EXPECT_EQ(button.State(), ButtonState::Normal);
  EXPECT_EQ(button.CurrentColor(), tints.normal);

  const glm::vec2 c = UiToTopLeft(button.Rect().Center(), HEIGHT);
  f.driver.Step({MouseMoveEvent{c.x, c.y}});
  EXPECT_EQ(button.State(), ButtonState::Highlighted);
  f.driver.Wait(0.2);  // past the fade
  EXPECT_EQ(button.CurrentColor(), tints.highlighted);

  f.driver.Step({MouseButtonEvent{MouseButton::Left, true, c.x, c.y}});
  EXPECT_EQ(button.State(), ButtonState::Pressed);
  // Halfway through the fade from highlighted to pressed.
  f.driver.Wait(0.04);
  const Color mid = button.CurrentTint();
  EXPECT_GT(mid.g, tints.highlighted.g);
  EXPECT_LT(mid.g, tints.pressed.g);
  f.driver.Wait(0.2);
  EXPECT_EQ(button.CurrentColor(), tints.pressed);

  // Released over it: clicked, so selected (the selected tint wins over highlighted).
  f.driver.Step({MouseButtonEvent{MouseButton::Left, false, c.x, c.y}});
  f.driver.Wait(0.2);
  EXPECT_EQ(button.State(), ButtonState::Selected);
  EXPECT_EQ(button.CurrentColor(), tints.selected);

  f.ui.ClearSelection();
  f.driver.Step({MouseMoveEvent{5, 5}});
  f.driver.Wait(0.2);
  EXPECT_EQ(button.State(), ButtonState::Normal);

  f.ui.Root().SetInteractable(false);  // applies to everything below
  f.driver.Wait(0.2);
  EXPECT_EQ(button.State(), ButtonState::Disabled);
  EXPECT_EQ(button.CurrentColor(), tints.disabled);

  // The multiplier scales the tint.
  f.ui.Root().SetInteractable(true);
  tints.colorMultiplier = 2.0f;
  tints.fadeDuration = 0.0f;
  tints.normal = Color(0.25f, 0.25f, 0.25f, 0.5f);
  button.SetTints(tints);
  f.driver.Step();
  EXPECT_EQ(button.CurrentTint(), Color(0.5f, 0.5f, 0.5f, 1.0f));
}

TEST(UiInputField, TypingEventsAndFocus) {
  Fixture f;
  auto& field = f.ui.Root().Add<InputField>("Name");
  field.SetSize({300, 40});
  field.SetPlaceholder("(Search value)");
  auto& other = f.ui.Root().Add<InputField>("Other");
  other.SetSize({300, 40});
  other.SetAnchoredPosition({0, -100});
  std::vector<std::string> changes;
  std::vector<std::string> ends;
  field.OnValueChanged().Add([&](const std::string& text) { changes.push_back(text); });
  field.OnEndEdit().Add([&](const std::string& text) { ends.push_back(text); });

  ASSERT_TRUE(f.driver.Type("Name", "Grüße"));
  EXPECT_TRUE(field.Focused());
  EXPECT_EQ(f.ui.FocusedField(), &field);
  EXPECT_EQ(field.Text(), "Grüße");
  ASSERT_FALSE(changes.empty());
  EXPECT_EQ(changes.back(), "Grüße");
  EXPECT_TRUE(ends.empty());

  f.driver.PressKey(Key::Backspace);
  EXPECT_EQ(field.Text(), "Grüß");
  EXPECT_EQ(changes.back(), "Grüß");

  // Return ends the edit with the text and gives the focus up.
  f.driver.PressKey(Key::Return);
  f.driver.Step();
  EXPECT_EQ(ends, (std::vector<std::string>{"Grüß"}));
  EXPECT_FALSE(field.Focused());

  // Clicking another field moves the focus, and ends this field's edit. (The wait keeps
  // the click from being a double click, which would select the word.)
  f.driver.Wait(0.5);
  ASSERT_TRUE(f.driver.Type("Name", "!"));
  EXPECT_EQ(field.Text(), "Grüß!");
  ASSERT_TRUE(f.driver.Click("Other"));
  EXPECT_EQ(ends, (std::vector<std::string>{"Grüß", "Grüß!"}));
  EXPECT_EQ(f.ui.FocusedField(), &other);
  EXPECT_EQ(other.Text(), "");

  // Focus given in code (keyboard focus cycling) selects the field's text, so typing
  // replaces it; the other field keeps its own.
  f.ui.Focus(&field);
  f.driver.Step();
  f.driver.Step();
  f.driver.Step({TextEvent{"?"}});
  EXPECT_EQ(field.Text(), "?");
  EXPECT_EQ(other.Text(), "");
}

TEST(UiInputField, ClipboardPasteGoesThroughTheHandlers) {
  Fixture f;
  auto& field = f.ui.Root().Add<InputField>("Field");
  field.SetSize({300, 40});
  std::string copied;
  f.ui.SetClipboard([] { return std::string("pasted"); },
                    [&](const std::string& text) { copied = text; });
  ASSERT_TRUE(f.driver.Type("Field", "abc"));
  f.driver.Step({KeyEvent{Key::LeftCtrl, true, false}, KeyEvent{Key::V, true, false}});
  f.driver.Step({KeyEvent{Key::V, false, false}});
  EXPECT_EQ(field.Text(), "abcpasted");
  f.driver.Step({KeyEvent{Key::A, true, false}});
  f.driver.Step({KeyEvent{Key::A, false, false}, KeyEvent{Key::C, true, false}});
  f.driver.Step({KeyEvent{Key::C, false, false}, KeyEvent{Key::LeftCtrl, false, false}});
  EXPECT_EQ(copied, "abcpasted");
}

// The platform's text input and clipboard as a field uses them.
struct FakePlatform : UiPlatform {
  std::vector<std::string> calls;
  std::string board = "vorher";
  void StartTextInput(KeyboardKind kind, const UiRect& area) override {
    const char* names[] = {"text", "number", "email", "password"};
    calls.push_back(std::string("start ") + names[static_cast<int>(kind)] + " " +
                    std::to_string(static_cast<int>(area.y)));
  }
  void StopTextInput() override { calls.push_back("stop"); }
  std::string ClipboardText() override { return board; }
  void SetClipboardText(const std::string& text) override { board = text; }
};

void Hold(Fixture& f, Key modifier, Key key) {
  f.driver.Step({KeyEvent{modifier, true, false}, KeyEvent{key, true, false}});
  f.driver.Step({KeyEvent{key, false, false}, KeyEvent{modifier, false, false}});
}

TEST(UiInputField, PlatformTextInputFollowsTheFocusWithTheKeyboardKind) {
  Fixture f;
  FakePlatform platform;
  f.ui.SetPlatform(&platform);
  auto& mail = f.ui.Root().Add<InputField>("Mail");
  mail.SetSize({300, 40});
  mail.SetAnchoredPosition({0, 100});
  mail.SetKeyboard(KeyboardKind::Email);
  auto& amount = f.ui.Root().Add<InputField>("Amount");
  amount.SetSize({300, 40});
  amount.SetKeyboard(KeyboardKind::Number);
  amount.SetMaxLength(3);

  ASSERT_TRUE(f.driver.Type("Mail", "a@b.de"));
  ASSERT_TRUE(f.driver.Type("Amount", "12x34"));
  EXPECT_EQ(amount.Text(), "123");          // digits only, three at most
  ASSERT_TRUE(f.driver.ClickAt({10, 10}));  // nowhere: the focus goes
  // The rectangle is given from the top left: the mail field's top is 600/2 - 100 - 20 down.
  EXPECT_EQ(platform.calls,
            (std::vector<std::string>{"start email 180", "start number 280", "stop"}));
  f.ui.SetPlatform(nullptr);
}

// A password field shows one dot per character, and neither copy nor cut puts its text on
// the system clipboard; a plain field copies through the platform.
TEST(UiInputField, PasswordShowsDotsAndNeverReachesTheClipboard) {
  Fixture f;
  FakePlatform platform;
  f.ui.SetPlatform(&platform);
  auto& password = f.ui.Root().Add<InputField>("Password");
  password.SetSize({300, 40});
  password.SetPassword(true);
  ASSERT_TRUE(f.driver.Type("Password", "Geheim\u0416"));
  EXPECT_EQ(password.ShownText(), "\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
  Hold(f, Key::LeftCtrl, Key::A);
  Hold(f, Key::LeftCtrl, Key::C);
  Hold(f, Key::LeftCtrl, Key::X);
  Hold(f, Key::LeftShift, Key::Delete);
  EXPECT_EQ(platform.board, "vorher");
  EXPECT_EQ(password.Text(), "Geheim\u0416");
  EXPECT_EQ(platform.calls.front(), "start password 280");

  password.SetPassword(false);
  Hold(f, Key::LeftCtrl, Key::A);
  Hold(f, Key::LeftCtrl, Key::C);
  EXPECT_EQ(platform.board, "Geheim\u0416");
  f.ui.SetPlatform(nullptr);
}

TEST(UiInputField, CompositionIsShownUntilItCommits) {
  Fixture f;
  auto& field = f.ui.Root().Add<InputField>("Name");
  field.SetSize({300, 40});
  ASSERT_TRUE(f.driver.Type("Name", "ab"));
  f.driver.Step({CompositionEvent{"\u304b", 1}});
  EXPECT_EQ(field.Editor().Composition(), "\u304b");
  EXPECT_EQ(field.Text(), "ab");  // not typed yet
  f.driver.Step({TextEvent{"\u6f22"}, CompositionEvent{"", 0}});
  EXPECT_EQ(field.Editor().Composition(), "");
  EXPECT_EQ(field.Text(), "ab\u6f22");
  // AltGr, reported as Ctrl+Alt by some systems, types its character.
  f.driver.Step(
      {KeyEvent{Key::LeftCtrl, true, false}, KeyEvent{Key::RightAlt, true, false}, TextEvent{"@"}});
  f.driver.Step({KeyEvent{Key::LeftCtrl, false, false}, KeyEvent{Key::RightAlt, false, false}});
  EXPECT_EQ(field.Text(), "ab\u6f22@");

  // Hidden (a dialog closing), the field gives the focus up and takes no more text.
  FakePlatform platform;
  f.ui.SetPlatform(&platform);
  f.ui.Focus(&field);
  field.SetVisible(false);
  f.driver.Step({TextEvent{"x"}});
  EXPECT_EQ(f.ui.FocusedField(), nullptr);
  EXPECT_EQ(field.Text(), "ab\u6f22@");
  EXPECT_EQ(platform.calls.back(), "stop");
  f.ui.SetPlatform(nullptr);
}

// A dialog: Return presses its default button, Escape its cancel button, Tab walks its
// fields (not the fields of another dialog).
TEST(UiDialogKeys, ReturnEscapeAndTab) {
  Fixture f;
  auto& dialog = f.ui.Root().Add<Widget>("Login");
  dialog.SetLayout(RectLayout::Stretch());
  auto& user = dialog.Add<InputField>("User");
  user.SetSize({300, 40});
  user.SetAnchoredPosition({0, 100});
  auto& password = dialog.Add<InputField>("Password");
  password.SetSize({300, 40});
  auto& hidden = dialog.Add<InputField>("Hidden");
  hidden.SetVisible(false);
  Button& ok = AddButton(dialog, "Ok", {-100, -100});
  Button& cancel = AddButton(dialog, "Cancel", {100, -100});
  dialog.SetDefaultButton(&ok);
  dialog.SetCancelButton(&cancel);
  auto& elsewhere = f.ui.Root().Add<InputField>("Elsewhere");
  elsewhere.SetSize({100, 40});
  elsewhere.SetAnchoredPosition({300, 200});
  std::vector<std::string> calls;
  ok.SetClickHandler([&](Button&) { calls.push_back("ok " + user.Text()); });
  cancel.SetClickHandler([&](Button&) { calls.push_back("cancel"); });

  ASSERT_TRUE(f.driver.Type("User", "anna"));
  f.driver.PressKey(Key::Tab);
  EXPECT_EQ(f.ui.FocusedField(), &password);
  f.driver.PressKey(Key::Tab);  // wraps, skipping the hidden field and the other dialog's
  EXPECT_EQ(f.ui.FocusedField(), &user);
  f.driver.Step({KeyEvent{Key::LeftShift, true, false}, KeyEvent{Key::Tab, true, false}});
  f.driver.Step({KeyEvent{Key::Tab, false, false}, KeyEvent{Key::LeftShift, false, false}});
  EXPECT_EQ(f.ui.FocusedField(), &password);
  EXPECT_TRUE(calls.empty());

  f.driver.PressKey(Key::Return);
  EXPECT_EQ(calls, (std::vector<std::string>{"ok anna"}));
  EXPECT_EQ(f.ui.FocusedField(), nullptr);
  // With no field focused the shown dialog still takes Return and Escape.
  f.driver.PressKey(Key::Escape);
  EXPECT_EQ(calls, (std::vector<std::string>{"ok anna", "cancel"}));
  // A default button that cannot be pressed now is not pressed.
  ok.SetInteractable(false);
  f.driver.PressKey(Key::KeypadEnter);
  EXPECT_EQ(calls.size(), 2u);
  // Hidden, the dialog takes no keys.
  ok.SetInteractable(true);
  dialog.ShowGroup(false);
  f.driver.PressKey(Key::Return);
  EXPECT_EQ(calls.size(), 2u);
}

TEST(UiScrollView, WheelAndDragScroll) {
  Fixture f;
  auto& view = f.ui.Root().Add<ScrollView>("List");
  view.SetSize({300, 300});
  view.SetContentHeight(1300);
  view.SetScrollSensitivity(50);
  auto& row = view.Content().Add<Button>("Row");
  row.SetLayout(RectLayout::Fixed({0, 1}, {0, 0}, {300, 50}));
  int clicks = 0;
  row.SetClickHandler([&](Button&) { ++clicks; });

  ASSERT_TRUE(f.driver.Scroll("List", -2));  // two steps down = 100 of 1000 pixels
  EXPECT_FLOAT_EQ(view.ScrollBarValue(), 0.9f);
  ASSERT_TRUE(f.driver.Scroll("List", 5));
  EXPECT_FLOAT_EQ(view.ScrollBarValue(), 1.0f);

  // Dragging the content up by 200 pixels shows what lies further down, and clicks nothing.
  const glm::vec2 start = f.ui.Find("Row")->Rect().Center();
  f.driver.Drag(start, start + glm::vec2(0, 200));
  EXPECT_NEAR(view.ScrollBarValue(), 0.8f, 1e-5f);
  EXPECT_EQ(clicks, 0);
  view.SetScrollBarValue(1.0f);
  EXPECT_TRUE(f.driver.Click("Row"));
  EXPECT_EQ(clicks, 1);
}

TEST(UiToggleSlider, ClickAndDrag) {
  Fixture f;
  auto& toggle = f.ui.Root().Add<Toggle>("Wireframe", "Wireframe");
  toggle.SetSize({200, 40});
  toggle.SetAnchoredPosition({0, 100});
  std::vector<bool> states;
  toggle.OnValueChanged().Add([&](bool on) { states.push_back(on); });
  ASSERT_TRUE(f.driver.Click("Wireframe"));
  ASSERT_TRUE(f.driver.Click("Wireframe"));
  EXPECT_EQ(states, (std::vector<bool>{true, false}));

  auto& slider = f.ui.Root().Add<Slider>("Explode");
  slider.SetSize({240, 40});  // from x 280; the handle runs from 296 to 504
  slider.SetAnchoredPosition({0, -100});
  slider.SetRange(0, 10);
  slider.SetWholeNumbers(true);
  std::vector<float> values;
  slider.OnValueChanged().Add([&](float v) { values.push_back(v); });
  ASSERT_TRUE(f.driver.Click("Explode"));
  EXPECT_FLOAT_EQ(slider.Value(), 5.0f);
  const UiRect r = slider.Rect();
  f.driver.Drag(r.Center(), {r.Right() + 100, r.Center().y});
  EXPECT_FLOAT_EQ(slider.Value(), 10.0f);
  EXPECT_EQ(values.front(), 5.0f);
  EXPECT_EQ(values.back(), 10.0f);
  slider.SetValue(-3);
  EXPECT_FLOAT_EQ(slider.Value(), 0.0f);
}

TEST(UiDropdown, PickAnOption) {
  Fixture f;
  auto& below = AddButton(f.ui.Root(), "Below", {0, -60});
  int belowClicks = 0;
  below.SetClickHandler([&](Button&) { ++belowClicks; });
  auto& box = f.ui.Root().Add<Dropdown>("Mode");
  box.SetSize({240, 40});
  box.SetOptions({"MatCap", "Legacy", "Physical Based"});
  std::vector<int> picked;
  box.OnValueChanged().Add([&](int v) { picked.push_back(v); });
  EXPECT_EQ(box.Value(), 0);
  EXPECT_EQ(box.CaptionText(), "MatCap");

  ASSERT_TRUE(f.driver.PickOption("Mode", 2));
  EXPECT_EQ(box.Value(), 2);
  EXPECT_EQ(box.CaptionText(), "Physical Based");
  EXPECT_FALSE(box.IsOpen());
  EXPECT_EQ(picked, (std::vector<int>{2}));
  // The open list lay over the button below, which got nothing.
  EXPECT_EQ(belowClicks, 0);

  // Open, then a click elsewhere only closes the list.
  ASSERT_TRUE(f.driver.Click("Mode"));
  EXPECT_TRUE(box.IsOpen());
  EXPECT_TRUE(f.ui.IsOverUi(box.ItemRect(1).Center()));
  f.driver.ClickAt({20, 20});
  EXPECT_FALSE(box.IsOpen());
  EXPECT_EQ(box.Value(), 2);

  box.SetOptions({"One"});
  EXPECT_EQ(box.Value(), 0);
  box.SetOptions({});
  EXPECT_EQ(box.Value(), -1);
  EXPECT_EQ(box.CaptionText(), "");
}

struct Tree {
  Fixture f;
  TreeView* tree;
  TreeItem* root;
  TreeItem* assembly;
  TreeItem* part;
  TreeItem* hidden;

  Tree() {
    tree = &f.ui.Root().Add<TreeView>("Tree");
    tree->SetLayout(RectLayout::Stretch());
    tree->SetRowHeight(40);
    tree->SetIndent(40);
    root = &tree->AddItem("Machine", "/");
    assembly = &root->AddChild("Gearbox", "/000003/");
    part = &assembly->AddChild("Shaft", "/000003/000007/");
    hidden = &root->AddChild("Cover", "/000004/");
    root->AddChild("Motor", "/000005/");
    assembly->SetIcon(icons::CUBES);
    assembly->SetFoundIcon(icons::STAR);
  }

  std::vector<std::string> Rows() const {
    std::vector<std::string> labels;
    for (const TreeItem* item : tree->VisibleRows()) {
      labels.push_back(item->Label());
    }
    return labels;
  }
};

TEST(UiTreeView, ExpandCollapseHiddenAndIndentation) {
  Tree t;
  EXPECT_EQ(t.Rows(), (std::vector<std::string>{"Machine"}));
  std::vector<std::pair<std::string, bool>> expansions;
  t.tree->OnItemExpanded().Add(
      [&](TreeItem& item, bool on) { expansions.emplace_back(item.Data(), on); });

  ASSERT_TRUE(t.f.driver.ToggleTreeItem("Tree", "/"));
  EXPECT_EQ(t.Rows(), (std::vector<std::string>{"Machine", "Gearbox", "Cover", "Motor"}));
  ASSERT_TRUE(t.f.driver.ToggleTreeItem("Tree", "/000003/"));
  EXPECT_EQ(t.Rows(), (std::vector<std::string>{"Machine", "Gearbox", "Shaft", "Cover", "Motor"}));
  EXPECT_EQ(expansions,
            (std::vector<std::pair<std::string, bool>>{{"/", true}, {"/000003/", true}}));
  // One indentation step per level.
  struct Case {
    const TreeItem* item;
    float indent;
  };
  for (const Case& c : {Case{t.root, 0.0f}, Case{t.assembly, 40.0f}, Case{t.part, 80.0f}}) {
    EXPECT_FLOAT_EQ(t.tree->IndentOf(*c.item), c.indent) << c.item->Label();
    EXPECT_FLOAT_EQ(t.tree->ExpanderRect(*c.item).x, c.indent) << c.item->Label();
  }
  EXPECT_FLOAT_EQ(t.tree->PreferredHeight(), 5 * 40.0f);

  t.hidden->SetHidden(true);
  EXPECT_EQ(t.Rows(), (std::vector<std::string>{"Machine", "Gearbox", "Shaft", "Motor"}));
  t.assembly->SetHidden(true);  // hides what is below it too
  EXPECT_EQ(t.Rows(), (std::vector<std::string>{"Machine", "Motor"}));
  t.assembly->SetHidden(false);

  // Collapsing the top hides every row below it.
  ASSERT_TRUE(t.f.driver.ToggleTreeItem("Tree", "/"));
  EXPECT_EQ(t.Rows(), (std::vector<std::string>{"Machine"}));
  t.tree->ExpandAll();
  EXPECT_EQ(t.Rows(), (std::vector<std::string>{"Machine", "Gearbox", "Shaft", "Motor"}));
  t.tree->CollapseAll();
  EXPECT_EQ(t.Rows(), (std::vector<std::string>{"Machine"}));
  // A leaf has no expander to toggle: a click there selects it.
  EXPECT_FALSE(t.f.driver.ToggleTreeItem("Tree", "/000005/"));
}

TEST(UiTreeView, ClickSelectsAndFoundIcon) {
  Tree t;
  t.tree->ExpandAll();
  std::vector<std::string> clicked;
  t.tree->OnItemClicked().Add([&](TreeItem& item) { clicked.push_back(item.Data()); });
  ASSERT_TRUE(t.f.driver.ClickTreeItem("Tree", "/000003/000007/"));
  ASSERT_TRUE(t.f.driver.ClickTreeItem("Tree", "/000003/"));
  EXPECT_EQ(clicked, (std::vector<std::string>{"/000003/000007/", "/000003/"}));
  EXPECT_EQ(t.tree->SelectedItem(), t.assembly);
  EXPECT_TRUE(t.assembly->Selected());
  EXPECT_FALSE(t.part->Selected());
  // Clicking a row does not expand or collapse it.
  EXPECT_TRUE(t.assembly->Expanded());

  EXPECT_EQ(t.assembly->ShownIcon(), icons::CUBES);
  t.assembly->SetFound(true);
  EXPECT_EQ(t.assembly->ShownIcon(), icons::STAR);
  t.part->SetFound(true);  // without a found icon its own stays
  EXPECT_EQ(t.part->ShownIcon(), "");
  EXPECT_EQ(t.tree->FindByData("/000004/"), t.hidden);
  EXPECT_EQ(t.tree->FindByData("/nothing/"), nullptr);
}

TEST(UiText, WidthGrowsWithTextAndSize) {
  Ui ui;
  const float small = ui.TextWidth("Main menu", 16);
  const float large = ui.TextWidth("Main menu", 32);
  EXPECT_GT(small, 40.0f);
  EXPECT_NEAR(large, 2 * small, 0.1f * small);
  // Tags take no width; bold text is wider than regular.
  EXPECT_FLOAT_EQ(ui.TextWidth("<i>Main menu</i>", 16, false),
                  ui.TextWidth("<i>Main menu</i>", 16, false));
  EXPECT_GT(ui.TextWidth("<b>Main menu</b>", 16), small);
  EXPECT_LT(ui.TextWidth("<b>Main menu</b>", 16), ui.TextWidth("<b>Main menu</b>", 16, false));
  // German letters have glyphs: each adds width.
  EXPECT_GT(ui.TextWidth("äöüß", 16), ui.TextWidth("äöü", 16));
}

TEST(UiText, MissingFontsAreLoggedAndReplaced) {
  LogCapture log;
  UiFontFiles files;
  files.regular = "no-such-folder/Regular.ttf";
  Ui ui(files);
  EXPECT_TRUE(log.Has("UI font missing: \"no-such-folder/Regular.ttf\""));
  EXPECT_TRUE(log.Has("UI font missing: \"\""));
  // The built-in font stands in: the tree still lays out, measures and paints text.
  EXPECT_GT(ui.TextWidth("Grüße", 16), 20.0f);
  auto& label = ui.Root().Add<Label>("Label", "<b>Grüße</b>");
  label.SetSize({200, 40});
  UiTestDriver driver(ui, 400, 300);
  driver.Step();
  EXPECT_GT(label.PreferredHeight(), 10.0f);
}

}  // namespace
}  // namespace sparescope::platform

namespace sparescope::platform {
namespace {

TEST(UiText, ShrinkToFitDrawsALongTextSmallerUntilItFits) {
  Ui ui;
  const std::string text =
      "Ungültige Anmeldedaten - korrigieren Sie die Eingabe oder verwenden den Demo-Zugang!";
  auto& fitted = ui.Root().Add<Label>("Fitted", text);
  auto& plain = ui.Root().Add<Label>("Plain", text);
  auto& small = ui.Root().Add<Label>("Small", "OK");
  for (Label* label : {&fitted, &plain, &small}) {
    label->SetSize({300, 60});
    label->SetFontSize(32);
  }
  fitted.Style().shrinkToFit = true;
  small.Style().shrinkToFit = true;
  UiTestDriver driver(ui, 400, 300);
  driver.Step();

  // At 32 px the text needs more than 60 px of height; the fitted one is drawn smaller, not
  // below half its size, and then fits.
  EXPECT_GT(plain.PreferredHeight(), 60.0f);
  EXPECT_EQ(plain.DrawnFontSize(), 32.0f);
  EXPECT_LT(fitted.DrawnFontSize(), 32.0f);
  EXPECT_GE(fitted.DrawnFontSize(), 16.0f);
  EXPECT_LE(ui.Fonts().Layout(fitted.Runs(), fitted.DrawnFontSize(), 300, true).Height(), 60.0f);
  // A text that fits keeps its size.
  EXPECT_EQ(small.DrawnFontSize(), 32.0f);
}

std::string PlainTextOf(const std::vector<TextRun>& runs) {
  std::string text;
  for (const TextRun& run : runs) {
    text += run.text;
  }
  return text;
}

TEST(UiText, EllipsisEndsATextThatIsTooWideAndKeepsTheFullText) {
  Ui ui;
  const std::string ellipsis = "\xe2\x80\xa6";
  struct Case {
    std::string text;
    float width;
    std::string shown;  // empty: cut, checked below
  };
  const std::vector<Case> cases{
      {"Front cover, transparent inspection cover", 2000,
       "Front cover, transparent inspection cover"},
      {"Front cover, transparent inspection cover", 170, ""},
      {"<b>Drive</b> shaft with feather key", 120, ""},
      {"Gehäuseschraube M8×25", 110, ""},
      {"First line\nsecond line", 2000, "First line" + ellipsis},
      {"Impeller", 1, ellipsis},
      {"", 100, ""},
  };
  std::vector<Label*> labels;
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto& label = ui.Root().Add<Label>("Label" + std::to_string(i), cases[i].text);
    label.SetSize({cases[i].width, 30});
    label.SetAnchoredPosition({0, 40.0f * static_cast<float>(i)});
    label.Style().ellipsis = true;
    labels.push_back(&label);
  }
  UiTestDriver driver(ui, 2100, 400);
  driver.Step();
  driver.Step();  // measured with the fonts built at their size

  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].text);
    const Label& label = *labels[i];
    EXPECT_EQ(label.Text(), cases[i].text);
    const std::string shown = label.ShownText();
    const float width = ui.Fonts().Layout(label.ShownRuns(), 16, 0, false).Width();
    if (!cases[i].shown.empty() || cases[i].text.empty()) {
      EXPECT_EQ(shown, cases[i].shown);
      continue;
    }
    // Cut after whole characters, no space before the ellipsis, and it fits; one more
    // character of the text would not.
    ASSERT_GT(shown.size(), ellipsis.size());
    ASSERT_EQ(shown.substr(shown.size() - ellipsis.size()), ellipsis);
    const std::string kept = shown.substr(0, shown.size() - ellipsis.size());
    EXPECT_NE(kept.back(), ' ');
    EXPECT_LE(width, cases[i].width);
    const std::string plain = PlainTextOf(label.Runs());
    ASSERT_EQ(plain.rfind(kept, 0), 0u) << kept;
    std::size_t next = kept.size();
    while (next < plain.size() && plain[next] == ' ') {
      ++next;
    }
    for (++next; next < plain.size() && (static_cast<unsigned char>(plain[next]) & 0xc0) == 0x80;) {
      ++next;
    }
    EXPECT_GT(ui.TextWidth(plain.substr(0, next) + ellipsis, 16, false), cases[i].width);
  }
  // The bold run keeps its style up to the cut.
  EXPECT_TRUE(labels[2]->ShownRuns().front().bold);
  EXPECT_EQ(labels[2]->ShownRuns().front().text, "Drive");

  // A new text, width or size is measured again; a label without the style shows all of it.
  const std::string shownAt170 = labels[1]->ShownText();
  labels[1]->SetText("Pump");
  EXPECT_EQ(labels[1]->ShownText(), "Pump");
  driver.Step();
  EXPECT_EQ(labels[1]->ShownText(), "Pump");
  labels[0]->SetSize({170, 30});
  driver.Step();
  EXPECT_EQ(labels[0]->ShownText(), shownAt170);
  labels[0]->SetFontSize(8);
  driver.Step();
  driver.Step();
  EXPECT_NE(labels[0]->ShownText(), shownAt170);
  labels[3]->Style().ellipsis = false;
  driver.Step();
  EXPECT_EQ(labels[3]->ShownText(), "Gehäuseschraube M8×25");
}

}  // namespace
}  // namespace sparescope::platform

namespace sparescope::platform {
namespace {

// A button text too wide for one line is drawn smaller, down to the minimum scale, and only
// then cut with "…"; it never takes a second line.
TEST(UiText, ButtonTextShrinksThenEndsInAnEllipsis) {
  Ui ui;
  UiTestDriver driver(ui, 800, 600);
  struct Case {
    const char* text;
    float width;
    bool smaller;
    bool cut;
  };
  const Case cases[] = {
      {"OK", 120, false, false},
      {"Bestellung absenden", 130, true, false},
      {"Warenkorbpositionen entfernen und neu berechnen", 130, true, true},
  };
  for (const Case& c : cases) {
    auto& button = ui.Root().Add<Button>("Button", c.text);
    button.SetSize({c.width, 32});
    button.TextLabel().SetFontSize(14);
    driver.Step();
    driver.Step();
    const Label& label = button.TextLabel();
    const std::string shown = label.ShownText();
    EXPECT_EQ(label.DrawnFontSize() < 14.0f, c.smaller) << c.text;
    EXPECT_GE(label.DrawnFontSize(), std::ceil(14 * TextStyle::MIN_LINE_SCALE)) << c.text;
    EXPECT_EQ(shown.size() >= 3 && shown.substr(shown.size() - 3) == "\xe2\x80\xa6", c.cut)
        << shown;
    EXPECT_EQ(shown.find('\n'), std::string::npos);
    EXPECT_LE(ui.TextWidth(shown, label.DrawnFontSize(), false), label.Rect().width) << shown;
    ui.Root().RemoveChild(button);
  }
}

// A caption of two lines at most (a tile's): a long name wraps once and ends in "…"; a short
// one stays as it is.
TEST(UiText, EllipsisAfterTwoLines) {
  Ui ui;
  UiTestDriver driver(ui, 800, 600);
  auto& caption = ui.Root().Add<Label>(
      "Caption", "Hydraulikpumpe mit Druckbegrenzungsventil und Ölkühler, Baureihe 2024");
  caption.SetSize({160, 60});
  caption.SetFontSize(14);
  caption.Style().ellipsis = true;
  caption.Style().maxLines = 2;
  driver.Step();
  driver.Step();
  const std::string shown = caption.ShownText();
  ASSERT_EQ(std::count(shown.begin(), shown.end(), '\n'), 1) << shown;
  EXPECT_EQ(shown.substr(0, shown.find('\n')), "Hydraulikpumpe mit");
  EXPECT_EQ(shown.substr(shown.size() - 3), "\xe2\x80\xa6");
  const std::string second = shown.substr(shown.find('\n') + 1);
  EXPECT_LE(ui.TextWidth(second, 14, false), 160.0f) << second;
  EXPECT_GT(second.size(), 6u);  // the second line is used, not only the mark

  caption.SetText("Zahnrad Z=42");
  driver.Step();
  EXPECT_EQ(caption.ShownText(), "Zahnrad Z=42");
}

}  // namespace
}  // namespace sparescope::platform

namespace sparescope::platform {
namespace {

// A control drawn smaller than the touch target takes a press beside it, at a phone's
// density, unless another control or a cover is there.
TEST(UiDensity, SmallControlsHaveTouchTargetsOfSevenMillimetres) {
  Fixture f;
  f.ui.SetDensity(440.0f);  // 17.3 px/mm: the target is 121 px
  EXPECT_NEAR(f.ui.DragThreshold(), 2.5f * 440.0f / 25.4f, 0.01f);
  Button& small = AddButton(f.ui.Root(), "Small", {0, 0});
  small.SetSize({40, 40});
  int clicks = 0;
  small.SetClickHandler([&](Button&) { ++clicks; });
  f.driver.Step();
  const glm::vec2 centre = small.Rect().Center();
  f.driver.ClickAt(centre + glm::vec2(50, 0));  // 30 px right of its edge
  EXPECT_EQ(clicks, 1);
  // The camera below the UI leaves such a press to it.
  EXPECT_TRUE(f.ui.IsOverUi(centre + glm::vec2(50, 0)));
  EXPECT_FALSE(f.ui.IsOverUi(centre + glm::vec2(70, 0)));
  f.driver.ClickAt(centre + glm::vec2(70, 0));  // beyond half the target
  EXPECT_EQ(clicks, 1);
  // Another control at the point takes its own press.
  Button& neighbour = AddButton(f.ui.Root(), "Neighbour", {95, 0});
  neighbour.SetSize({40, 40});
  f.driver.ClickAt(centre + glm::vec2(80, 0));
  EXPECT_EQ(clicks, 1);
  f.ui.Root().RemoveChild(neighbour);
  // A cover over the small control keeps it from the press.
  auto& cover = f.ui.Root().Add<Widget>("Cover");
  cover.SetLayout(RectLayout::Stretch());
  cover.SetBackground(Color(0, 0, 0, 0.3f));
  f.driver.ClickAt(centre + glm::vec2(50, 0));
  EXPECT_EQ(clicks, 1);
}

// The look's text, borders and controls against their backgrounds.
TEST(UiDensity, ThemeContrast) {
  struct Case {
    const char* what;
    Color front;
    Color back;
    float least;
  };
  const Color white(1, 1, 1, 1);
  const Case cases[] = {
      {"text on a field", TextStyle().color, theme::FIELD, 4.5f},
      {"placeholder on a field", theme::MUTED_TEXT, theme::FIELD, 4.5f},
      {"field border", theme::BORDER, theme::FIELD, 3.0f},
      {"white text on the accent", white, theme::ACCENT, 4.5f},
      {"text on a selected row", theme::TEXT, theme::SELECTED_ROW, 4.5f},
  };
  for (const Case& c : cases) {
    EXPECT_GE(ContrastRatio(c.front, c.back), c.least) << c.what;
  }
  EXPECT_NEAR(ContrastRatio(Color(0, 0, 0, 1), white), 21.0f, 0.01f);
  EXPECT_NEAR(ContrastRatio(white, white), 1.0f, 1e-6f);
}

}  // namespace
}  // namespace sparescope::platform
