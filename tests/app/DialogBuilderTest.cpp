// The dialogs as the builder makes them, laid out on the widgets of a headless UI (no window,
// no GL).

#include "app/DialogBuilder.h"

#include "ui/UiFixture.h"

#include "app/ScreenStyle.h"
#include "platform/message/Receiver.h"
#include "screen/ScreenInfo.h"
#include "screen/WidgetTargets.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace sparescope::app {
namespace {

using platform::UiRect;
using platform::Widget;
using screen::ScreenInfo;

struct Shape {
  const char* name;
  DialogContent content;
};

std::vector<Shape> Shapes() {
  const DialogButton ok{"OK", "OK", true, {}};
  const DialogButton cancel{"Cancel", "Cancel", false, {}};
  const DialogButton other{"Other", "Other", false, {}};
  DialogContent buttonsOnly;
  buttonsOnly.title = "Clear cache";
  buttonsOnly.buttons = {ok, cancel};
  DialogContent rows;
  rows.title = "Login";
  rows.rows = {{"Catalog:", "Demo"}, {"User:", "Jürgen Weiß"}};
  rows.buttons = {ok, cancel, other};
  DialogContent selectors;
  selectors.title = "Options";
  selectors.selectors = 5;
  selectors.buttons = {ok, cancel, other};
  return {
      {"title and buttons", buttonsOnly},
      {"two text rows", rows},
      {"message", DialogContent::Message("Message", "Error", "The model could not be loaded.", ok)},
      {"confirmation",
       DialogContent::Confirmation("Confirm", "Confirmation", "Do you want to remove this article?",
                                   ok, cancel)},
      {"input", DialogContent::Input("Input", "Mail", {ok, cancel})},
      {"drop-down",
       DialogContent::Dropdown("Dropdown", "Shader:", {"MatCap", "Legacy"}, 1, {ok, cancel})},
      {"five selectors", selectors},
  };
}

// The parts between the title and the buttons, by the names the builder gives them.
std::vector<const Widget*> Between(const Widget& window) {
  std::vector<const Widget*> parts;
  for (std::size_t i = 0; i < window.ChildCount(); ++i) {
    const Widget& child = window.Child(i);
    const std::string& name = child.Name();
    if (name.rfind("Caption", 0) == 0 || name.rfind("Row", 0) == 0 || name == "Message" ||
        name == "Dropdown" || name.rfind("Menu", 0) == 0 || name == "Input") {
      parts.push_back(&child);
    }
  }
  return parts;
}

bool Overlap(const UiRect& a, const UiRect& b) {
  const UiRect both = a.Intersect(b);
  return both.width > 0.5f && both.height > 0.5f;
}

class DialogBuilderTest : public ui::UiTest {
 protected:
  struct Built {
    Widget* window;
    Dialog dialog;
  };

  Built Build(const DialogContent& content) {
    Widget& window = Centred<Widget>(ui.Root(), "Window");
    Dialog dialog = DialogBuilder(targets, ScreenInfo::GetCtlHeight(),
                                  static_cast<float>(ScreenInfo::GetFontSize()))
                        .Build(window, content);
    dialog.layout->Awake();
    ui.RefreshLayout();
    return {&window, std::move(dialog)};
  }

  // Title on the window's top band, the other parts below it and above the buttons, the
  // buttons centred half a control height above the lower edge, everything inside the window.
  void ExpectPlaced(const Widget& window, const Dialog& dialog) {
    const float h = ScreenInfo::GetCtlHeight();
    const UiRect w = window.Rect();
    const UiRect title = dialog.title->Rect();
    EXPECT_NEAR(title.Top(), w.Top(), 0.5f);
    ASSERT_FALSE(dialog.buttons.empty());
    float left = w.Right();
    float right = w.x;
    float buttonsTop = w.y;
    for (const platform::Button* button : dialog.buttons) {
      const UiRect r = button->Rect();
      EXPECT_NEAR(r.y, w.y + 0.5f * h, 0.5f) << button->Name();
      left = std::min(left, r.x);
      right = std::max(right, r.Right());
      buttonsTop = std::max(buttonsTop, r.Top());
      EXPECT_GE(r.x, w.x - 0.5f) << button->Name();
      EXPECT_LE(r.Right(), w.Right() + 0.5f) << button->Name();
    }
    EXPECT_NEAR(left - w.x, w.Right() - right, 0.5f);
    const std::vector<const Widget*> parts = Between(window);
    for (const Widget* part : parts) {
      SCOPED_TRACE(part->Name());
      const UiRect r = part->Rect();
      EXPECT_LE(r.Top(), title.y - 0.5f * h + 0.5f);  // clear of the title's band
      EXPECT_GE(r.y, buttonsTop - 0.5f);
      EXPECT_GE(r.x, w.x - 0.5f);
      EXPECT_LE(r.Right(), w.Right() + 0.5f);
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
      for (std::size_t j = i + 1; j < parts.size(); ++j) {
        // A row's caption keeps its text in the top of a slot that the field below overlaps.
        const std::string a = parts[i]->Name();
        const std::string b = parts[j]->Name();
        if (a.rfind("Caption", 0) == 0 && b == "Row" + a.substr(7)) {
          continue;
        }
        EXPECT_FALSE(Overlap(parts[i]->Rect(), parts[j]->Rect())) << a << " and " << b;
      }
    }
  }

  screen::WidgetTargets targets;
};

TEST_F(DialogBuilderTest, EveryShapeStacksTitlePartsAndButtonsInsideTheWindow) {
  struct Size {
    int width;
    int height;
    std::optional<float> dpi;
  };
  // A desktop, a phone held upright, and a screen too low for the five selectors' dialog,
  // whose window then takes the screen's height.
  for (const Size size :
       {Size{1280, 720, std::nullopt}, Size{1080, 2340, 440.0f}, Size{1280, 400, std::nullopt}}) {
    UseScreen(size.width, size.height, size.dpi);
    for (const Shape& shape : Shapes()) {
      SCOPED_TRACE(std::string(shape.name) + " at " + std::to_string(size.width) + "x" +
                   std::to_string(size.height));
      Built built = Build(shape.content);
      ExpectPlaced(*built.window, built.dialog);
      EXPECT_EQ(Between(*built.window).size(),
                2 * shape.content.rows.size() + (shape.content.message ? 1 : 0) +
                    (shape.content.dropdown ? 1 : 0) +
                    static_cast<std::size_t>(shape.content.selectors) +
                    (shape.content.input ? 1 : 0));
      if (size.height == 400 && shape.content.selectors == 5) {
        EXPECT_LT(built.window->Rect().height, 13.0f * ScreenInfo::GetCtlHeight() - 0.5f);
      }
      ui.Root().RemoveChild(*built.window);
    }
  }
}

TEST_F(DialogBuilderTest, ALongMessageIsDrawnSmallerInsideItsBox) {
  loop.Add<platform::UiComponent>(ui);
  std::string text;
  for (int i = 0; i < 12; ++i) {
    text += "The catalogue server did not answer in time. ";
  }
  Built built =
      Build(DialogContent::Message("Message", "Error", text, DialogButton{"OK", "OK", true, {}}));
  platform::Label& message = *built.dialog.message;
  for (int frame = 0; frame < 3; ++frame) {
    Frame();
  }
  EXPECT_LT(message.DrawnFontSize(), message.FontSize());
  ExpectPlaced(*built.window, built.dialog);
}

// The placement follows the window's height, which a low screen cuts: laid out once for the
// desktop, the five selectors' buttons would hang below the cut window.
TEST_F(DialogBuilderTest, ANewScreenResolutionPlacesTheDialogAgain) {
  const Shape shape = Shapes().back();
  ASSERT_EQ(shape.content.selectors, 5);
  Built built = Build(shape.content);
  const float desktopHeight = built.window->Rect().height;
  UseScreen(1280, 400);
  ASSERT_TRUE(platform::Send(built.dialog.layout->receiver, "ScreenResolutionChanged"));
  ui.RefreshLayout();
  EXPECT_LT(built.window->Rect().height, desktopHeight);
  ExpectPlaced(*built.window, built.dialog);
}

}  // namespace
}  // namespace sparescope::app
