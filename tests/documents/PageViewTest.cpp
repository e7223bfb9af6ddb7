// The page's pan-and-zoom view: limits of panning, centring, and the point kept by a zoom.

#include "documents/PageView.h"

#include "platform/ui/Ui.h"

#include <gtest/gtest.h>

namespace sparescope::documents {
namespace {

class PageViewTest : public ::testing::Test {
 protected:
  PageViewTest() : view(ui.Root().Add<PageView>("pdf/page")) {
    ui.SetViewSize(800, 600);
    view.SetLayout(platform::RectLayout::Stretch(0, 100, 0, 0));  // 800 x 500, from y 100
    ui.RefreshLayout();
  }
  platform::Ui ui;
  PageView& view;
};

TEST_F(PageViewTest, PanningStaysWithinTheContent) {
  view.SetContentSize({1600, 2000});
  view.SetOffset({0, 0});
  struct Case {
    glm::vec2 drag, offset;
  };
  const Case cases[] = {
      {{-300, 200}, {300, 200}},     // left and up: more of the right and of what lies below
      {{-2000, 5000}, {800, 1500}},  // no further than the content's far edges
      {{5000, -5000}, {0, 0}},       // nor past its near ones
  };
  for (const Case& c : cases) {
    view.PanBy(c.drag);
    EXPECT_EQ(view.Offset(), c.offset) << c.drag.x << "," << c.drag.y;
  }
  ui.RefreshLayout();
  EXPECT_EQ(view.Content().Rect(), (platform::UiRect{0, 600 - 2000, 1600, 2000}));
}

TEST_F(PageViewTest, ContentSmallerThanTheViewIsCentredAcrossAndAtTheTop) {
  view.SetContentSize({400, 300});
  view.PanBy({-100, 100});
  EXPECT_EQ(view.Offset(), glm::vec2(0, 0));
  ui.RefreshLayout();
  EXPECT_EQ(view.Content().Rect(), (platform::UiRect{200, 300, 400, 300}));
}

TEST_F(PageViewTest, ZoomKeepsThePointUnderThePointer) {
  view.SetContentSize({1000, 1000});
  view.SetOffset({100, 200});
  ui.RefreshLayout();
  const glm::vec2 pointer(300, 400);
  const auto onContent = [&] {
    const glm::vec2 topLeft = view.ContentTopLeft();
    return glm::vec2(pointer.x - topLeft.x, topLeft.y - pointer.y) / view.ContentSize();
  };
  const glm::vec2 before = onContent();
  view.SetContentSize({2000, 2000}, pointer);
  ui.RefreshLayout();
  const glm::vec2 after = onContent();
  EXPECT_NEAR(after.x, before.x, 1e-4f);
  EXPECT_NEAR(after.y, before.y, 1e-4f);
}

}  // namespace
}  // namespace sparescope::documents
