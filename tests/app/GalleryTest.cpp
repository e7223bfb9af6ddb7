#include "app/Gallery.h"
#include "app/ScreenStyle.h"

#include "ui/UiFixture.h"

#include "core/SettingsKeys.h"
#include "platform/render/OffscreenContext.h"
#include "platform/ui/UiPainter.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace sparescope::app {
namespace {

using platform::Label;
using platform::UiRect;
using platform::Widget;

void CollectLabels(Widget& widget, std::vector<Label*>& out) {
  if (!widget.Visible()) {
    return;
  }
  if (auto* label = widget.As<Label>(); label && !label->Text().empty()) {
    out.push_back(label);
  }
  for (std::size_t i = 0; i < widget.ChildCount(); ++i) {
    CollectLabels(widget.Child(i), out);
  }
}

bool Inside(const UiRect& inner, const UiRect& outer) {
  return inner.x >= outer.x - 0.5f && inner.y >= outer.y - 0.5f &&
         inner.Right() <= outer.Right() + 0.5f && inner.Top() <= outer.Top() + 0.5f;
}

// The German gallery at two screen sizes: every page's items are laid out inside the page, no
// two item captions overlap, the painted picture has text pixels inside the rectangles of the
// labels (the German umlauts among them), and every text fits the control it is in.
class GalleryTest : public ui::UiTest, public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(GalleryTest, PagesHoldTheirItemsAndTheTextIsPainted) {
  auto context = platform::OffscreenContext::Create(platform::GlApi::DesktopCore33);
  ASSERT_NE(context, nullptr) << "no GL 3.3 core context";
  const auto [width, height] = GetParam();
  core::LNG::ResetForTests();
  core::LNG::SetSystemLanguageProvider([] { return std::string("German"); });
  core::LNG::Init();
  core::WriteInt(core::keys::Resolution, 1);
  UseScreen(width, height, width > height ? std::nullopt : std::optional<float>(440.0f));
  Gallery gallery(ui, loop, true);
  loop.Add<platform::UiComponent>(ui);
  platform::UiPainter painter;
  ASSERT_GE(gallery.PageCount(), 2);

  bool umlautSeen = false;
  for (int page = 0; page < gallery.PageCount(); ++page) {
    SCOPED_TRACE("page " + std::to_string(page + 1));
    gallery.ShowPage(page);
    for (int frame = 0; frame < 3; ++frame) {
      Frame();
    }
    const UiRect screen{0, 0, static_cast<float>(width), static_cast<float>(height)};
    Widget& pageWidget = gallery.Page(page);
    std::vector<const Widget*> items;
    std::vector<const Label*> captions;
    for (std::size_t i = 0; i < pageWidget.ChildCount(); ++i) {
      Widget& child = pageWidget.Child(i);
      EXPECT_TRUE(Inside(child.Rect(), screen)) << child.Name();
      if (child.Name().rfind("CaptionItem", 0) == 0) {
        captions.push_back(child.As<Label>());
      }
    }
    for (std::size_t i = 0; i < captions.size(); ++i) {
      for (std::size_t j = i + 1; j < captions.size(); ++j) {
        const UiRect overlap = captions[i]->Rect().Intersect(captions[j]->Rect());
        EXPECT_TRUE(overlap.width <= 0.0f || overlap.height <= 0.0f)
            << captions[i]->Name() << " and " << captions[j]->Name();
      }
    }

    std::vector<std::uint8_t> rgba;
    ASSERT_TRUE(painter.PaintToImage(ui, width, height, rgba, platform::Color(1, 0, 1, 1)));
    // The page's own background covers the view: no clear colour shows through.
    EXPECT_NE(rgba[0], 255);
    std::vector<Label*> labels;
    CollectLabels(pageWidget, labels);
    int checked = 0;
    for (Label* label : labels) {
      const UiRect r = label->Rect();
      // Rows a virtualised list keeps ready beyond its edges are clipped away.
      bool clipped = false;
      for (const platform::Widget* w = label->Parent(); w; w = w->Parent()) {
        clipped =
            clipped || (w->Kind() == platform::WidgetKind::ScrollView && !Inside(r, w->Rect()));
      }
      if (r.width < 4 || r.height < 4 || !Inside(r, screen) || label->EffectiveAlpha() < 1.0f ||
          clipped) {
        continue;
      }
      // Text is drawn where the label is: the rectangle is not one flat colour.
      const auto pixel = [&](int x, int y) {
        const std::size_t at = (static_cast<std::size_t>(height - 1 - y) * width + x) * 4;
        return rgba[at] | (rgba[at + 1] << 8) | (rgba[at + 2] << 16);
      };
      const int x0 = static_cast<int>(std::ceil(r.x));
      const int y0 = static_cast<int>(std::ceil(r.y));
      const int first = pixel(x0, y0);
      int differing = 0;
      for (int y = y0; y < static_cast<int>(r.Top()); ++y) {
        for (int x = x0; x < static_cast<int>(r.Right()); ++x) {
          differing += pixel(x, y) != first ? 1 : 0;
        }
      }
      EXPECT_GT(differing, 10) << label->Path() << ": " << label->Text();
      ++checked;
      // The text fits its control: a button's on one line without a cut (but the one made
      // too small on purpose), any other inside its rectangle.
      const bool overflowShown = label->Path().find("GalleryOverflow") != std::string::npos;
      const platform::TextStyle& style = label->Style();
      if (style.fitLine && !overflowShown) {
        EXPECT_EQ(label->ShownText().find("\xe2\x80\xa6"), std::string::npos)
            << label->Path() << ": " << label->Text();
      } else if (!style.fitLine && !style.ellipsis) {
        const platform::TextBlock block =
            ui.Fonts().Layout(label->Runs(), label->DrawnFontSize(), r.width, style.wrap);
        EXPECT_LE(block.Height(), r.height + 1.0f) << label->Path() << ": " << label->Text();
        EXPECT_LE(block.Width(), r.width + 1.0f) << label->Path() << ": " << label->Text();
      }
      umlautSeen = umlautSeen || label->Text().find("ä") != std::string::npos;
    }
    EXPECT_GT(checked, 0);
  }
  EXPECT_TRUE(umlautSeen);
  EXPECT_NE(ui.Find("CaptionItem1"), nullptr);
  EXPECT_EQ(ui.Find<Label>("CaptionItem1")->Text(), "Steuerelemente");
}

// The screens' palette: text 4.5:1 against what it is drawn on, edges of controls 3:1.
TEST(ScreenStyle, TextAndEdgesStandOutFromTheirBackgrounds) {
  struct Case {
    const char* what;
    platform::Color front;
    platform::Color back;
    float least;
  };
  const Case cases[] = {
      {"text on a card", INK, CARD, 4.5f},
      {"text on the page", INK, PAGE, 4.5f},
      {"caption on the page", MUTED, PAGE, 4.5f},
      {"caption on a card", MUTED, CARD, 4.5f},
      {"secondary button text", INK, FIELD, 4.5f},
      {"primary button text", WHITE, ACCENT, 4.5f},
      {"secondary button outline on a card", OUTLINE, CARD, 3.0f},
      {"secondary button outline on the page", OUTLINE, PAGE, 3.0f},
      {"primary button on a card", ACCENT, CARD, 3.0f},
  };
  for (const Case& c : cases) {
    EXPECT_GE(platform::ContrastRatio(c.front, c.back), c.least) << c.what;
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, GalleryTest,
                         ::testing::Values(std::make_pair(1280, 720), std::make_pair(1080, 2340)));

}  // namespace
}  // namespace sparescope::app
