// The UI painted into an offscreen GL context (GL 3.3 core and GLES 3.0), checked by its
// pixels. The sample screen is written as a PNG file below the build folder (render-out/)
// for a person to look at.

#include "platform/image/Image.h"
#include "platform/render/OffscreenContext.h"
#include "platform/ui/Ui.h"
#include "platform/ui/UiPainter.h"
#include "platform/ui/UiTestDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace sparescope::platform {
namespace {

// The painter, the driver and the pixel helpers all use this one size. PixelAt works out its byte
// index from WIDTH and flips y with HEIGHT, so an image painted at any other size would be read at
// the wrong places.
constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;
const Color PAGE{0.955f, 0.962f, 0.975f, 1.0f};
// As bytes this is 31, 41, 59 (0.12 × 255 = 30.6, 0.16 × 255 = 40.8, 0.23 × 255 = 58.65). The
// first-frame test names those bytes as its background, so the two must change together.
const Color BAR{0.12f, 0.16f, 0.23f, 1.0f};

// The opaque white matters to the checks: the sample test counts pixels that differ from 255, 255,
// 255 on the dialog card, and another colour here would make its empty stretch count as ink.
Widget& Card(Widget& parent, const std::string& name, const RectLayout& layout) {
  auto& card = parent.Add<Widget>(name);
  card.SetLayout(layout);
  card.SetBackground(Color(1, 1, 1, 1));
  card.SetCornerRadius(10);
  return card;
}

// The text may carry markup such as <b> and <color>. Returning the label lets a caller go on with
// colour, alignment or even a new layout in the same statement.
Label& AddLabel(Widget& parent, const std::string& name, const std::string& text,
                const RectLayout& layout, float size) {
  auto& label = parent.Add<Label>(name, text);
  label.SetLayout(layout);
  label.SetFontSize(size);
  return label;
}

// One of each widget, laid out as a viewer screen would be.
void BuildSample(Ui& ui) {
  Widget& root = ui.Root();
  root.SetBackground(PAGE);

  auto& toolbar = root.Add<Widget>("Toolbar");
  // The anchors and the size given here are replaced by the next two calls, which tie the bar to
  // both upper corners of the root and keep only its height of 56.
  toolbar.SetLayout(RectLayout::Fixed({0, 1}, {0, 0}, {WIDTH, 56}));
  toolbar.SetAnchors({0, 1}, {1, 1});
  toolbar.SetSize({0, 56});
  toolbar.SetBackground(BAR);
  const char* toolIcons[] = {icons::HOME,          icons::ARROW_UP, icons::SITEMAP,
                             icons::LIST,          icons::EYE,      icons::FILE_PDF,
                             icons::SHOPPING_CART, icons::EXPAND,   icons::CROSSHAIRS};
  const char* tips[] = {"Show entire model",  "Show parent", "Model tree",
                        "Show/hide list",     "Show all",    "Available documents",
                        "Show shopping cart", "Zoom all",    "Zoom selected assembly/part"};
  for (int i = 0; i < 9; ++i) {
    auto& button = toolbar.Add<Button>("Button00" + std::to_string(i));
    // Buttons are 48 wide and 52 apart, which leaves gaps of 4. The ninth starts at 8 + 8 × 52 =
    // 424 and ends at 472, short of the title's left margin of 500.
    button.SetLayout(RectLayout::Fixed({0, 0.5f}, {8.0f + i * 52.0f, 0}, {48, 48}));
    button.SetPivot({0, 0.5f});
    button.SetIcon(toolIcons[i]);
    button.SetTooltip(tips[i]);
    // With alpha 0 the toolbar's own colour shows around the icon. The white tint below multiplies
    // by one, so it does not darken a button under the pointer.
    button.SetBackground(Color(1, 1, 1, 0.0f));
    ColorTints tints;
    tints.highlighted = Color(1, 1, 1, 1);
    button.SetTints(tints);
  }
  auto& title =
      AddLabel(toolbar, "Title", "<b>Getriebe GX-200</b>  <color=#9FB3C8>Übersicht</color>",
               RectLayout::Stretch(500, 0, 20, 0), 20);
  title.SetColor(Color(1, 1, 1, 1));
  title.SetAlignment(HorizontalAlign::Right, VerticalAlign::Middle);

  // Left: the model tree in a scroll view.
  Widget& left = Card(root, "TreePanel", RectLayout::Stretch(16, 56, WIDTH - 16 - 420, 72));
  // The stretched layout passed here is only a placeholder: the chained SetLayout replaces it with
  // a fixed strip that hangs from the card's top edge.
  AddLabel(left, "TreeTitle", "<b>Modellbaum</b>", RectLayout::Stretch(16, 0, 16, 0), 18)
      .SetLayout(RectLayout::Fixed({0, 1}, {16, -10}, {380, 32}));
  auto& scroll = left.Add<ScrollView>("TreeScroll");
  scroll.SetLayout(RectLayout::Stretch(8, 8, 8, 50));
  scroll.SetFitContent(true);
  auto& tree = scroll.Content().Add<TreeView>("Tree");
  tree.SetLayout(RectLayout::Stretch());
  tree.SetRowHeight(36);
  tree.SetIndent(22);
  tree.Style().fontSize = 16;
  TreeItem& machine = tree.AddItem("Getriebe GX-200", "/");
  machine.SetIcon(icons::CUBES);
  TreeItem& housing = machine.AddChild("Gehäuse", "/000001/");
  housing.SetIcon(icons::CUBE);
  // This reference is used again for Select after machine has been given two more children, so the
  // tree must keep its items at the same address while siblings are added.
  TreeItem& shafts = machine.AddChild("Wellen und Zahnräder", "/000002/");
  shafts.SetIcon(icons::CUBES);
  shafts.AddChild("Antriebswelle", "/000002/000001/").SetIcon(icons::CUBE);
  TreeItem& found = shafts.AddChild("Stirnrad Z=42", "/000002/000002/");
  found.SetIcon(icons::CUBE);
  found.SetFoundIcon(icons::STAR);
  found.SetFound(true);
  shafts.AddChild("Passfeder", "/000002/000003/").SetIcon(icons::CUBE);
  machine.AddChild("Dichtungssatz", "/000003/").SetIcon(icons::CUBE);
  machine.AddChild("Schraubensatz M8", "/000004/").SetIcon(icons::CUBE);
  tree.ExpandAll();
  tree.Select(&shafts);

  // Right: a dialog with every control.
  Widget& right = Card(root, "Dialog", RectLayout::Stretch(460, 56, 16, 72));
  AddLabel(right, "DialogTitle", "<b>Teil bestellen</b>",
           RectLayout::Fixed({0, 1}, {24, -16}, {600, 36}), 24);
  auto& message = AddLabel(
      right, "Message",
      "Das <b>Stirnrad Z=42</b> ist <i>sofort</i> lieferbar: <color=#2F9E44>auf Lager</color>. "
      "Größe, Gewicht und Maße stehen im Datenblatt.",
      RectLayout::Fixed({0, 1}, {24, -60}, {740, 56}), 17);
  message.SetAlignment(HorizontalAlign::Left, VerticalAlign::Top);

  auto& caption = AddLabel(right, "SearchCaption", "Suche",
                           RectLayout::Fixed({0, 1}, {24, -132}, {200, 24}), 15);
  caption.SetColor(Color(0.35f, 0.39f, 0.46f, 1));
  auto& input = right.Add<InputField>("Search");
  // The dialog has two columns: 24 + 360 = 384 ends the first, and the second starts at 404 and
  // ends at 764. That is also where the full-width rows end (24 + 740). Vertical offsets are
  // negative because they count down from the card's top edge.
  input.SetLayout(RectLayout::Fixed({0, 1}, {24, -158}, {360, 44}));
  // No text is set on this field, so the picture shows the placeholder here and real text in the
  // field beside it.
  input.SetPlaceholder("(Search value)");
  input.SetFontSize(17);
  auto& filled = right.Add<InputField>("Mail");
  filled.SetLayout(RectLayout::Fixed({0, 1}, {404, -158}, {360, 44}));
  filled.SetText("jürgen.weiß@example.com");
  filled.SetFontSize(17);

  AddLabel(right, "ModeCaption", "Darstellung", RectLayout::Fixed({0, 1}, {24, -218}, {200, 24}),
           15)
      .SetColor(Color(0.35f, 0.39f, 0.46f, 1));
  auto& mode = right.Add<Dropdown>("Mode");
  mode.SetLayout(RectLayout::Fixed({0, 1}, {24, -244}, {360, 44}));
  mode.SetOptions({"MatCap", "Legacy", "Physical Based"});
  mode.Style().fontSize = 17;

  auto& toggle = right.Add<Toggle>("Wireframe", "Drahtgitter anzeigen");
  toggle.SetLayout(RectLayout::Fixed({0, 1}, {404, -246}, {360, 40}));
  toggle.TextLabel().SetFontSize(17);
  toggle.SetIsOn(true);

  AddLabel(right, "ExplodeCaption", "Explosion", RectLayout::Fixed({0, 1}, {24, -304}, {200, 24}),
           15)
      .SetColor(Color(0.35f, 0.39f, 0.46f, 1));
  auto& slider = right.Add<Slider>("Explode");
  slider.SetLayout(RectLayout::Fixed({0, 1}, {24, -330}, {740, 36}));
  slider.SetValue(0.35f);

  auto& tinted = right.Add<Button>("Tinted");
  tinted.SetLayout(RectLayout::Fixed({0, 1}, {24, -392}, {48, 48}));
  tinted.SetBackground(Color(1, 1, 1, 1));
  ColorTints green;
  // The tint multiplies the white background, which gives 0.5 × 255 = 127.5 for red and blue and
  // 255 for green. The sample test expects 128, 255, 128 within 3.
  green.normal = Color(0.5f, 1.0f, 0.5f, 1.0f);
  tinted.SetTints(green);
  tinted.SetIcon(icons::CHECK);
  tinted.SetImageColor(Color(0.1f, 0.3f, 0.1f, 1));

  auto& cancel = right.Add<Button>("Cancel", "Abbrechen");
  cancel.SetLayout(RectLayout::Fixed({1, 0}, {-200, 24}, {160, 48}));
  cancel.SetPivot({1, 0});
  cancel.SetBackground(Color(0.90f, 0.92f, 0.95f, 1));
  cancel.TextLabel().SetColor(Color(0.12f, 0.14f, 0.19f, 1));
  cancel.TextLabel().SetFontSize(17);
  auto& ok = right.Add<Button>("Ok", "Bestellen");
  // Both buttons are placed from the card's lower right corner. This one reaches from 24 to 184
  // left of the edge and Cancel ends at 200, so 16 lie between them. No background is set, so the
  // default button colour shows and is checked below.
  ok.SetLayout(RectLayout::Fixed({1, 0}, {-24, 24}, {160, 48}));
  ok.SetPivot({1, 0});
  ok.SetIcon(icons::SHOPPING_CART);
  ok.TextLabel().SetFontSize(17);

  // Status bar.
  auto& status = root.Add<Widget>("Statusbar");
  status.SetAnchors({0, 0}, {1, 0});
  status.SetPivot({0.5f, 0});
  status.SetSize({0, 56});
  // In bytes this is 230, 235, 242, the background against which the sample test counts the pixels
  // of the status text.
  status.SetBackground(Color(0.90f, 0.92f, 0.95f, 1));
  AddLabel(status, "StatusText", "42 Teile geladen – Maßstab 1:1 · Zoom 100 %",
           RectLayout::Stretch(16, 0, 16, 0), 15)
      .SetColor(Color(0.30f, 0.34f, 0.41f, 1));
}

struct Rgb {
  int r, g, b;
};

// Takes a point in UI coordinates, where y grows upwards, and turns it into a row from the top, as
// the image is stored. Fractions are cut off and alpha is left out. The index is not checked, so
// the point must lie on the screen.
Rgb PixelAt(const std::vector<std::uint8_t>& rgba, glm::vec2 uiPoint) {
  const glm::vec2 p = UiToTopLeft(uiPoint, HEIGHT);
  const std::size_t i = (static_cast<std::size_t>(p.y) * WIDTH + static_cast<std::size_t>(p.x)) * 4;
  return {rgba[i], rgba[i + 1], rgba[i + 2]};
}

// Pixels inside rect that differ from the colour by more than 100 in the sum of channels.
int PixelsUnlike(const std::vector<std::uint8_t>& rgba, const UiRect& rect, Rgb colour) {
  // The outermost pixels on each side are left out, so a widget's edge does not count: a rectangle
  // from x = 40 to 80 is read from 41 to 78. The rectangle must lie wholly on the screen, because
  // PixelAt reads wherever it is told.
  int count = 0;
  for (int y = static_cast<int>(rect.y) + 1; y < static_cast<int>(rect.Top()) - 1; ++y) {
    for (int x = static_cast<int>(rect.x) + 1; x < static_cast<int>(rect.Right()) - 1; ++x) {
      const Rgb p = PixelAt(rgba, {static_cast<float>(x), static_cast<float>(y)});
      // The limit ignores faint smoothing at glyph edges. Against white, a grey of 222 differs by
      // 3 × 33 = 99 and is not counted, while 221 differs by 102 and is.
      if (std::abs(p.r - colour.r) + std::abs(p.g - colour.g) + std::abs(p.b - colour.b) > 100) {
        ++count;
      }
    }
  }
  return count;
}

void WritePng(const std::string& name, const std::vector<std::uint8_t>& rgba) {
  const char* binary = std::getenv("SPARESCOPE_TEST_BINARY_DIR");
  // Without the environment variable the pictures go below the current folder.
  const std::filesystem::path folder = std::filesystem::path(binary ? binary : ".") / "render-out";
  std::filesystem::create_directories(folder);
  // The qualified name is needed: a plain WritePng would find this helper, which hides the
  // function of the enclosing namespace. A failed write marks the test as failed but lets the
  // pixel checks go on.
  EXPECT_TRUE(platform::WritePng(folder / name, WIDTH, HEIGHT, 4, rgba)) << name;
}

class UiRender : public testing::TestWithParam<GlApi> {};

TEST_P(UiRender, SampleScreenDrawsTextAndTints) {
  // The context is declared before the painter so that it is destroyed after it. A missing context
  // fails this test, whereas the two tests below skip themselves.
  auto context = OffscreenContext::Create(GetParam());
  ASSERT_NE(context, nullptr) << "no " << GlApiName(GetParam()) << " context";
  UiPainter painter;
  ASSERT_TRUE(painter.Ready());
  Ui ui;
  BuildSample(ui);
  UiTestDriver driver(ui, WIDTH, HEIGHT);
  // Rest the pointer on a toolbar button so its tooltip shows.
  const glm::vec2 tool = UiToTopLeft(ui.Find("Button003")->Rect().Center(), HEIGHT);
  driver.Step({MouseMoveEvent{tool.x, tool.y}});
  driver.Wait(0.6);
  std::vector<std::uint8_t> rgba;
  ASSERT_TRUE(painter.PaintToImage(ui, WIDTH, HEIGHT, rgba, Color(0, 0, 0, 1)));
  // This has to stop the test on a mismatch, since the pixel reads below index the buffer without
  // a check of their own.
  ASSERT_EQ(rgba.size(), static_cast<std::size_t>(WIDTH) * HEIGHT * 4);
  WritePng(std::string("ui-sample-") + (GetParam() == GlApi::Gles30 ? "gles" : "gl") + ".png",
           rgba);

  // Text: dark glyph pixels inside the message label on the white card, none of them outside
  // the card's colour in an empty stretch of it.
  const Rgb white{255, 255, 255};
  const UiRect message = ui.Find("Message")->Rect();
  EXPECT_GT(PixelsUnlike(rgba, message, white), 500);
  const UiRect dialog = ui.Find("Dialog")->Rect();
  // The stretch begins 100 above the card's bottom, clear of Ok and Cancel, whose tops are at 24 +
  // 48 = 72.
  const UiRect empty{dialog.x + 500, dialog.y + 100, 200, 40};
  EXPECT_EQ(PixelsUnlike(rgba, empty, white), 0);
  // The status text on its bar.
  EXPECT_GT(PixelsUnlike(rgba, ui.Find("StatusText")->Rect(), {230, 235, 242}), 300);

  // Tint: the white button under the tint (0.5, 1, 0.5) shows that green beside its icon.
  const UiRect tinted = ui.Find("Tinted")->Rect();
  // A point near the lower left corner misses the icon in the middle of the button while staying
  // inside its edge.
  const Rgb corner = PixelAt(rgba, {tinted.x + 6, tinted.y + 8});
  EXPECT_NEAR(corner.r, 128, 3);
  EXPECT_NEAR(corner.g, 255, 3);
  EXPECT_NEAR(corner.b, 128, 3);
  // The accent button's own colour, and the page around the cards.
  const UiRect ok = ui.Find("Ok")->Rect();
  const Rgb accent = PixelAt(rgba, {ok.Right() - 6, ok.y + 6});
  EXPECT_NEAR(accent.r, 41, 3);
  EXPECT_NEAR(accent.g, 110, 3);
  EXPECT_NEAR(accent.b, 219, 3);
  // x = 4 lies in the margin of 16 left of the tree panel, and y = 300 between the two bars, so
  // only the root's background is there: 0.962 × 255 = 245.3 for green.
  const Rgb page = PixelAt(rgba, {4, 300});
  EXPECT_NEAR(page.g, 245, 2);
}

// The very first frame draws each button's own icon, as every later frame does: the atlas
// holds only the icons met so far, and an icon met first while painting used to show as the
// atlas's first glyph on all buttons until the next frame (which a long load delays).
TEST_P(UiRender, TheFirstFrameDrawsEveryIconAsItsOwn) {
  auto context = OffscreenContext::Create(GetParam());
  if (!context) {
    GTEST_SKIP() << "no " << GlApiName(GetParam()) << " context";
  }
  UiPainter painter;
  ASSERT_TRUE(painter.Ready());
  Ui ui;
  ui.Root().SetBackground(BAR);
  const char* glyphs[] = {icons::HOME, icons::CUBE, icons::ARROW_LEFT};
  for (int i = 0; i < 3; ++i) {
    auto& button = ui.Root().Add<Button>("Icon" + std::to_string(i));
    button.SetLayout(
        RectLayout::Fixed({0, 1}, {10.0f + 60.0f * static_cast<float>(i), -10.0f}, {48, 48}));
    button.SetPivot({0, 1});
    // With a clear background the pixels that differ from the bar colour belong to the glyph
    // alone, which the count further down relies on.
    button.SetBackground(Color(1, 1, 1, 0.0f));
    button.SetIcon(glyphs[i]);
  }
  UiTestDriver driver(ui, WIDTH, HEIGHT);
  driver.Step();
  std::vector<std::uint8_t> first;
  // This must be the painter's first paint. An earlier one would already have met the icons, and
  // the test could no longer tell a wrong first frame from a right one.
  ASSERT_TRUE(painter.PaintToImage(ui, WIDTH, HEIGHT, first, Color(0, 0, 0, 1)));
  driver.Step();
  std::vector<std::uint8_t> settled;
  ASSERT_TRUE(painter.PaintToImage(ui, WIDTH, HEIGHT, settled, Color(0, 0, 0, 1)));
  EXPECT_TRUE(first == settled);
  // Each button shows a glyph, and not one of the others'.
  const Rgb bar{31, 41, 59};
  std::vector<std::vector<std::uint8_t>> shown;
  for (int i = 0; i < 3; ++i) {
    const UiRect rect = ui.Find("Icon" + std::to_string(i))->Rect();
    EXPECT_GT(PixelsUnlike(settled, rect, bar), 50) << i;
    std::vector<std::uint8_t> pixels;
    // Copies the button's 48 × 48 pixels relative to its own corner, so that equal glyphs would
    // give equal lists whichever button they are on. The added 0.5 aims at pixel centres, and the
    // green channel is enough to compare shapes.
    for (int y = 0; y < 48; ++y) {
      for (int x = 0; x < 48; ++x) {
        pixels.push_back(
            static_cast<std::uint8_t>(PixelAt(settled, {rect.x + static_cast<float>(x) + 0.5f,
                                                        rect.y + static_cast<float>(y) + 0.5f})
                                          .g));
      }
    }
    shown.push_back(std::move(pixels));
  }
  // All three pairs are compared, because the first and third could be equal even when both differ
  // from the second.
  EXPECT_NE(shown[0], shown[1]);
  EXPECT_NE(shown[1], shown[2]);
  EXPECT_NE(shown[0], shown[2]);
}

// Letters beyond Latin-1 are drawn from the fonts; a character no font has is a hollow box;
// a field's and a label's text stay inside their rectangles.
TEST_P(UiRender, LettersBoxesAndClippedText) {
  auto context = OffscreenContext::Create(GetParam());
  if (!context) {
    GTEST_SKIP() << "no " << GlApiName(GetParam()) << " context";
  }
  UiPainter painter;
  ASSERT_TRUE(painter.Ready());
  Ui ui;
  ui.Root().SetBackground(Color(1, 1, 1, 1));
  // With anchor and pivot both at the lower left, the given point is the widget's lower left
  // corner. The four widgets then stand in separate bands, and the space to their right stays
  // white.
  const auto place = [](Widget& widget, glm::vec2 at, glm::vec2 size) {
    widget.SetLayout(RectLayout::Fixed({0, 0}, at, size));
    widget.SetPivot({0, 0});
  };
  auto& letters = ui.Root().Add<Label>("Letters", "\u03a9 \u2264 \u0141 \u0416");
  place(letters, {40, 500}, {400, 80});
  letters.SetFontSize(48);
  // U+0378 is an unassigned code point in Unicode, so fonts have no glyph for it.
  auto& missing = ui.Root().Add<Label>("Missing", "\u0378");
  place(missing, {40, 380}, {100, 80});
  missing.SetFontSize(64);
  auto& field = ui.Root().Add<InputField>("Field");
  place(field, {40, 200}, {160, 40});
  field.SetFontSize(18);
  field.SetText("Warenkorbpositionen und Bestellnummern");
  auto& label = ui.Root().Add<Label>("Clipped", "Warenkorbpositionen");
  place(label, {40, 100}, {80, 40});
  label.SetFontSize(18);
  // Without wrapping the word runs on past its width of 80, so the check at the end really depends
  // on clipping.
  label.Style().wrap = false;
  UiTestDriver driver(ui, WIDTH, HEIGHT);
  driver.Step();
  driver.Step();
  std::vector<std::uint8_t> rgba;
  ASSERT_TRUE(painter.PaintToImage(ui, WIDTH, HEIGHT, rgba, Color(1, 1, 1, 1)));
  WritePng(std::string("ui-letters-") + (GetParam() == GlApi::Gles30 ? "gles" : "gl") + ".png",
           rgba);
  const Rgb white{255, 255, 255};
  EXPECT_GT(PixelsUnlike(rgba, letters.Rect(), white), 800);

  // The box: the ink's bounding box has dark edges and a white middle.
  const UiRect m = missing.Rect();
  // The limits start inside out. If no dark pixel is found, right - left stays at -1 - 1280 =
  // -1281 and the size check below ends the test before a midpoint is used.
  int left = WIDTH, right = -1, bottom = HEIGHT, top = -1;
  for (int y = static_cast<int>(m.y); y < static_cast<int>(m.Top()); ++y) {
    for (int x = static_cast<int>(m.x); x < static_cast<int>(m.Right()); ++x) {
      const Rgb p = PixelAt(rgba, {static_cast<float>(x), static_cast<float>(y)});
      if (p.r + p.g + p.b < 300) {
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
      }
    }
  }
  ASSERT_GT(right - left, 20);
  ASSERT_GT(top - bottom, 30);
  const auto dark = [&](int x, int y) {
    const Rgb p = PixelAt(rgba, {static_cast<float>(x), static_cast<float>(y)});
    return p.r + p.g + p.b < 300;
  };
  const int midX = (left + right) / 2;
  const int midY = (bottom + top) / 2;
  // The edges are probed one pixel inside the bounding box, so the stroke must be more than a
  // single pixel thick at the middle of each side. A solid block would pass these two lines as
  // well; only the white middle proves the box hollow.
  EXPECT_TRUE(dark(left + 1, midY) && dark(right - 1, midY));
  EXPECT_TRUE(dark(midX, bottom + 1) && dark(midX, top - 1));
  EXPECT_FALSE(dark(midX, midY));

  // Nothing of the long texts right of their rectangles.
  const UiRect f = field.Rect();
  // The inset of 4 keeps the field's border out of the count, so what is counted is text. It also
  // shows that the next check does not pass merely because nothing was drawn.
  EXPECT_GT(PixelsUnlike(rgba, {f.x + 4, f.y + 4, f.width - 8, f.height - 8}, white), 100);
  EXPECT_EQ(PixelsUnlike(rgba, {f.Right() + 1, f.y, 400, f.height}, white), 0);
  const UiRect l = label.Rect();
  EXPECT_GT(PixelsUnlike(rgba, l, white), 50);
  EXPECT_EQ(PixelsUnlike(rgba, {l.Right() + 1, l.y, 400, l.height}, white), 0);
}

INSTANTIATE_TEST_SUITE_P(Apis, UiRender, testing::Values(GlApi::DesktopCore33, GlApi::Gles30),
                         [](const testing::TestParamInfo<GlApi>& info) {
                           // The returned name becomes part of the test's name, where GoogleTest
                           // accepts only letters, digits and underscores and no duplicates. Any
                           // value other than Gles30 is called Gl33, so a third API needs a name
                           // of its own here.
                           return info.param == GlApi::Gles30 ? std::string("Gles30")
                                                              : std::string("Gl33");
                         });

}  // namespace
}  // namespace sparescope::platform
