// The viewer screen as the application builds it: a demo model opened from a file:/// folder
// (and once through a scripted HTTP client), driven through the frame loop with injected
// pointer input; and the --view command end to end, screenshot included.

#include "DemoFolder.h"
#include "app/MeasureTool.h"
#include "app/SectionTool.h"
#include "app/ViewCommand.h"
#include "app/ViewerCart.h"
#include "app/ViewerScreen.h"
#include "app/WhereUsedPanel.h"
#include "core/GLB.h"
#include "core/LNG.h"
#include "core/SettingsKeys.h"
#include "core/UserDefinedProperties.h"
#include "formats/QVLT_bin.h"
#include "formats/QVLT_mat.h"
#include "platform/clock/Clock.h"
#include "platform/frame/Replay.h"
#include "platform/http/CurlHttp.h"
#include "platform/http/FakeHttp.h"
#include "platform/http/FileUrl.h"
#include "platform/image/Image.h"
#include "platform/log/Log.h"
#include "platform/render/GlRenderer.h"
#include "platform/render/OffscreenContext.h"
#include "platform/render/Resources.h"
#include "platform/settings/Settings.h"
#include "platform/spatial/Physics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Icons.h"
#include "platform/ui/Inputs.h"
#include "platform/ui/Label.h"
#include "platform/ui/ReplayPlayer.h"
#include "platform/ui/UiPainter.h"
#include "platform/ui/UiTypes.h"
#include "screen/ScreenInfo.h"
#include "screen/ScreenPlatform.h"
#include "support/TempHome.h"
#include "support/ViewerStatics.h"
#include "ui/TimedMessage.h"

#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

namespace sparescope::app {
namespace {

constexpr int WIDTH = 1280;
constexpr int HEIGHT = 720;

std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

namespace toolbar = viewer::toolbar;
using testing::DemoFolder;
using testing::FileUrl;

class ViewerScreenTest : public ::testing::Test {
 protected:
  ViewerScreenTest() : screenPlatform(WIDTH, HEIGHT), clock(1.0 / 60.0), loop(clock) {
    testing::ResetStatics();
    platform::Log::SetStderr(false);
    screen::ScreenInfo::SetPlatform(&screenPlatform);
    loop.SetSleeper([this](double seconds) { clock.Advance(seconds); });
  }
  ~ViewerScreenTest() override {
    screen.reset();
    screen::ScreenInfo::SetPlatform(nullptr);
    testing::ResetStatics();
    platform::Log::SetStderr(true);
  }

  void Open(const std::string& url, platform::HttpClient& client) {
    ASSERT_TRUE(WriteModelSettings(ModelSettingsFor(url, "1")));
    screen = std::make_unique<ViewerScreen>(ui, loop, client);
  }

  void Frame(const std::vector<platform::InputEvent>& events = {}) {
    for (const platform::InputEvent& event : events) {
      loop.InjectEvent(event);
    }
    clock.Advance(clock.SecondsPerFrame());
    loop.Step();
  }

  // Frames until the viewer is ready; local files are read on a worker thread, so real
  // time passes between the frames.
  bool RunUntilReady(int maxFrames = 3000) {
    for (int i = 0; i < maxFrames; ++i) {
      Frame();
      if (screen->Ready()) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // The mesh colliders' BVHs, built on a worker after the model's first frame, are in place.
  bool RunUntilCollidersReady(int maxFrames = 3000) {
    for (int i = 0; i < maxFrames; ++i) {
      if (screen->Camera().CollidersReady()) {
        return true;
      }
      Frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

  // A click of the left button at the centre of widget, through the frame loop's input: the
  // pointer arrives and presses in one frame, as a tap on a touch screen does, and releases in
  // the next.
  void ClickOn(const platform::Widget& widget) {
    ui.RefreshLayout();
    ClickAt(widget.Rect().Center());
  }
  // The same at a point of the view (UI coordinates, bottom-left origin).
  void ClickAt(glm::vec2 point) {
    const glm::vec2 raw = platform::UiToTopLeft(point, static_cast<float>(ui.ViewHeight()));
    Frame({platform::MouseMoveEvent{raw.x, raw.y},
           platform::MouseButtonEvent{platform::MouseButton::Left, true, raw.x, raw.y}});
    Frame({platform::MouseButtonEvent{platform::MouseButton::Left, false, raw.x, raw.y}});
  }

  // Where a world point appears in the view (UI coordinates), through the main camera.
  glm::vec2 OnScreen(glm::vec3 world) const {
    const platform::Camera camera = screen->Cameras().front();
    const glm::vec2 full(static_cast<float>(WIDTH), static_cast<float>(HEIGHT));
    const glm::vec2 size = full * glm::vec2(camera.viewport.z, camera.viewport.w);
    const glm::vec4 clip =
        camera.ProjectionMatrix(size.x / size.y) * camera.ViewMatrix() * glm::vec4(world, 1.0f);
    const glm::vec2 ndc = glm::vec2(clip) / clip.w;
    return glm::vec2(camera.viewport.x, camera.viewport.y) * full + (ndc * 0.5f + 0.5f) * size;
  }

  platform::Widget& Row(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "Button%06d", index);
    platform::Widget* row = screen->Widgets().glgList->Find(name);
    EXPECT_NE(row, nullptr) << name;
    return *row;
  }

  void Wait(double seconds) {
    for (double waited = 0.0; waited < seconds; waited += clock.SecondsPerFrame()) {
      Frame();
    }
  }

  bool Usable(int k) const { return screen->Widgets().toolbarButtons[k]->Interactable(); }

  testing::TempHome home;
  screen::HeadlessScreen screenPlatform;
  platform::ManualClock clock;
  platform::FrameLoop loop;
  platform::Ui ui;
  std::unique_ptr<ViewerScreen> screen;
};

TEST_F(ViewerScreenTest, OpensAFileModelWithEveryPartOfTheScreen) {
  DemoFolder demo;
  ASSERT_TRUE(demo.written);
  platform::CurlHttp http;
  Open(demo.DataUrl(), http);
  EXPECT_FALSE(screen->Ready());
  ASSERT_TRUE(RunUntilReady());

  viewer::ModelManager& manager = screen->Manager();
  ASSERT_NE(manager.instanced, nullptr);
  EXPECT_EQ(manager.instanced->Parent(), screen->Widgets().viewerNode);
  EXPECT_EQ(manager.ElementCount(), demo.model.elements.size());
  EXPECT_EQ(screen->Widgets().glgList->ChildCount(), demo.model.elements.size());
  EXPECT_TRUE(screen->Widgets().theList->Visible());
  EXPECT_EQ(screen->Widgets().modelText->Text(), demo.model.description);

  // The toolbar by name, each shown button with its glyph and tooltip.
  for (std::size_t k = 0; k < toolbar::COUNT; ++k) {
    char name[16];
    std::snprintf(name, sizeof name, "Button%03zu", k);
    auto* button = ui.Find<platform::Button>(name);
    ASSERT_NE(button, nullptr) << name;
    EXPECT_EQ(button, screen->Widgets().toolbarButtons[k]);
    if (button->Visible()) {
      EXPECT_FALSE(button->Tooltip().empty()) << name;
      EXPECT_TRUE(!button->Icon().empty() || !button->Text().empty()) << name;
    }
  }
  EXPECT_EQ(screen->Widgets().toolbarButtons[toolbar::MODEL_TREE]->Tooltip(), "Model tree");
  EXPECT_EQ(screen->Widgets().toolbarButtons[toolbar::MAIN_MENU]->Text(), "Main menu ");

  // The panels and overlays, and the message window's text where the controller looks.
  for (platform::Widget* group : screen->Widgets().canvasGroups) {
    EXPECT_NE(group, nullptr);
  }
  EXPECT_EQ(ui.FindPath("MessageGroup/Window/Message"), screen->Widgets().messageText);
  EXPECT_NE(screen->Widgets().tv, nullptr);
  EXPECT_NE(ui.FindPath("DialogGroup/Window/OK"), nullptr);
  EXPECT_NE(ui.FindPath("DialogGroup/Window/Cancel"), nullptr);

  // A row as the controller expects it: toggle with the two marks, select, description.
  platform::Widget& row = Row(0);
  ASSERT_NE(row.Find("Toggle"), nullptr);
  EXPECT_NE(row.Find("Toggle")->Find("OverlayVisible"), nullptr);
  EXPECT_NE(row.Find("Toggle")->Find("Attachment"), nullptr);
  EXPECT_NE(row.Find("Select"), nullptr);
  EXPECT_EQ(row.Find("Description")->As<platform::Label>()->Text(),
            demo.model.elements[0].description);

  // Nothing of the screen overflows the view, and the model's name fits its header.
  ui.RefreshLayout();
  const platform::Label& title = *screen->Widgets().modelText;
  EXPECT_LE(ui.TextWidth(title.Text(), title.FontSize()), title.Rect().width);
  for (platform::Widget* widget :
       {static_cast<platform::Widget*>(screen->Widgets().toolbarButtons[toolbar::MAIN_MENU]),
        static_cast<platform::Widget*>(screen->Widgets().theList),
        static_cast<platform::Widget*>(screen->Widgets().sbText)}) {
    const platform::UiRect& r = widget->Rect();
    EXPECT_GE(r.x, 0.0f) << widget->Name();
    EXPECT_GE(r.y, 0.0f) << widget->Name();
    EXPECT_LE(r.x + r.width, static_cast<float>(WIDTH) + 0.5f) << widget->Name();
    EXPECT_LE(r.y + r.height, static_cast<float>(HEIGHT) + 0.5f) << widget->Name();
  }
}

TEST_F(ViewerScreenTest, ClickingARowSelectsAndAgainDeselects) {
  DemoFolder demo;
  platform::CurlHttp http;
  Open(demo.DataUrl(), http);
  ASSERT_TRUE(RunUntilReady());
  viewer::ModelManager& manager = screen->Manager();
  const std::string rootStatus = screen->Widgets().sbText->Text();
  EXPECT_NE(rootStatus.find(demo.model.description), std::string::npos) << rootStatus;

  // A click on the description selects, as one on the mark does.
  ClickOn(*Row(3).Find("Description"));
  EXPECT_EQ(manager.selectedId, 3);
  const std::string status = screen->Widgets().sbText->Text();
  EXPECT_NE(status.find(demo.model.elements[3].description), std::string::npos) << status;
  EXPECT_NE(status.find(demo.model.elements[3].orderNumber), std::string::npos) << status;

  ClickOn(*Row(3).Find("Select"));
  EXPECT_EQ(manager.selectedId, -1);
  EXPECT_EQ(screen->Widgets().sbText->Text(), rootStatus);
}

// With 5,000 parts only the rows near the list's view are laid out, painted and hit; the
// others come in as the list scrolls, and keep their automation names.
TEST_F(ViewerScreenTest, ALongPartListLaysOutAndPaintsOnlyTheRowsNearItsView) {
  tools::DemoModel model = tools::GearPump();
  const std::vector<tools::Element> parts = model.elements;
  while (model.elements.size() < 5000) {
    tools::Element element = parts[model.elements.size() % parts.size()];
    element.subModel = -1;
    element.assembly = false;
    element.description = "Part " + std::to_string(model.elements.size());
    model.elements.push_back(element);
  }
  testing::TempDir dir;
  std::string error;
  ASSERT_TRUE(tools::WriteModelFolder(model, dir.Path() / "big", {}, error)) << error;
  platform::CurlHttp http;
  Open(FileUrl(dir.Path() / "big" / "data"), http);
  ASSERT_TRUE(RunUntilReady());
  ASSERT_EQ(screen->Widgets().glgList->ChildCount(), 5000u);
  ASSERT_TRUE(screen->Widgets().theList->Visible());
  platform::ScrollView& scroll = *screen->Widgets().listScroll;

  // Rows in view and a view's height above and below: at most three views' worth.
  // The rows are the list's children in the order of the parts.
  platform::GridLayout& list = *screen->Widgets().glgList;
  const auto near = [&] {
    std::vector<int> rows;
    for (std::size_t i = 0; i < list.ChildCount(); ++i) {
      if (!list.Child(i).Culled()) {
        rows.push_back(static_cast<int>(i));
      }
    }
    return rows;
  };
  const float rowHeight = Row(0).Rect().height;
  ASSERT_GT(rowHeight, 0.0f);
  const auto most = static_cast<std::size_t>(3.0f * scroll.Rect().height / rowHeight) + 2;
  std::vector<int> shown = near();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.front(), 0);
  EXPECT_LE(shown.size(), most);
  EXPECT_TRUE(Row(4999).Culled());

  // Scrolled to the end, the last rows are laid out and a click on one selects it.
  scroll.SetScrollBarValue(0.0f);
  Frame();
  shown = near();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back(), 4999);
  EXPECT_LE(shown.size(), most);
  EXPECT_TRUE(Row(0).Culled());
  platform::Widget* area = ui.FindAutomation("viewer/part-list/row-4998");
  ASSERT_NE(area, nullptr);
  ClickOn(*area);
  EXPECT_EQ(screen->Manager().selectedId, 4998);
}

TEST_F(ViewerScreenTest, AReplayActsOnTheControlsByTheirAutomationNames) {
  DemoFolder demo;
  platform::CurlHttp http;
  Open(demo.DataUrl(), http);
  platform::ReplayScript script{"viewer.txt", {}};
  ASSERT_EQ(platform::ParseReplay("wait-ready\n"
                                  "expect-text viewer/part-list/title " +
                                      demo.model.description +
                                      "\n"
                                      "click viewer/part-list/row-3\n"
                                      "click viewer/toolbar/part-list\n",
                                  script),
            std::nullopt);
  platform::ReplayHost host;
  host.ready = [this] { return screen->Ready(); };
  platform::ReplayPlayer player(ui, std::move(script), std::move(host), nullptr);
  loop.SetEventSource(&player);
  for (int i = 0; i < 3000 && !player.Finished(); ++i) {
    Frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  loop.SetEventSource(nullptr);
  ASSERT_TRUE(player.Finished());
  EXPECT_EQ(player.Error(), std::nullopt);
  EXPECT_EQ(screen->Manager().selectedId, 3);
  // The part list button hid the list.
  EXPECT_FALSE(screen->Widgets().theList->Visible());
  // Every toolbar button a user can press has its name.
  for (std::size_t k = 0; k < toolbar::COUNT; ++k) {
    const platform::Widget* button = screen->Widgets().toolbarButtons[k];
    if (button->Visible()) {
      EXPECT_EQ(ui.FindAutomation(toolbar::AUTOMATION_NAMES[k]), button) << k;
    }
  }
}

TEST_F(ViewerScreenTest, MeasureModeMeasuresBetweenClickedCornersKeepsAndClearsAndSizesAPart) {
  DemoFolder demo;
  platform::CurlHttp http;
  Open(demo.DataUrl(), http);
  ASSERT_TRUE(RunUntilReady());
  ASSERT_TRUE(RunUntilCollidersReady());
  platform::LogCapture log;
  app::MeasureTool& tool = screen->Measure();
  ClickOn(*screen->Widgets().toolbarButtons[toolbar::MEASURE]);
  ASSERT_TRUE(tool.On());
  EXPECT_TRUE(ui.FindAutomation("viewer/measure/clear")->EffectiveVisible());

  // Two corners of a triangle near the middle of the view that are not hidden behind
  // anything: a ray at each one's pixel arrives at it.
  const glm::vec2 middle = OnScreen(screen->Manager().modelBounds.Center());
  auto castAt = [this](glm::vec2 pixel) {
    return platform::Physics::Raycast(screen->GetScene(), screen->Camera().ScreenPointToRay(pixel));
  };
  std::vector<glm::vec3> corner;
  for (int step = 0; step < 400 && corner.size() < 2; ++step) {
    const glm::vec2 pixel =
        middle +
        glm::vec2(static_cast<float>(step % 20 - 10), static_cast<float>(step / 20 - 10)) * 8.0f;
    const auto hit = castAt(pixel);
    if (!hit || !hit->node || !hit->node->GetCollider()) {
      continue;
    }
    const platform::Mesh& mesh = *hit->node->GetCollider()->mesh;
    corner.clear();
    for (std::size_t i = 0; i < 3; ++i) {
      const glm::vec3 world =
          glm::vec3(hit->node->WorldMatrix() *
                    glm::vec4(mesh.positions[mesh.indices[hit->triangleIndex * 3 + i]], 1.0f));
      const auto there = castAt(OnScreen(world));
      const bool apart =
          corner.empty() || glm::distance(OnScreen(world), OnScreen(corner.front())) > 40.0f;
      if (there && glm::distance(there->point, world) < 0.05f && apart && corner.size() < 2) {
        corner.push_back(world);
      }
    }
  }
  ASSERT_EQ(corner.size(), 2u);
  // The camera's own projection agrees with the renderer's.
  const auto projected = screen->Camera().WorldToScreenPoint(corner[0]);
  ASSERT_TRUE(projected);
  EXPECT_LT(glm::distance(*projected, OnScreen(corner[0])), 0.5f);

  // Clicks a few pixels off each corner measure between the corners exactly.
  ClickAt(OnScreen(corner[0]) + glm::vec2(3.0f, -2.0f));
  ASSERT_TRUE(tool.Results().Waiting());
  Frame();
  Frame();
  ClickAt(OnScreen(corner[1]) + glm::vec2(-2.0f, 3.0f));
  ASSERT_EQ(tool.Results().Done().size(), 1u);
  const viewer::Measurement& done = tool.Results().Done().front();
  EXPECT_EQ(done.from.kind, viewer::SnapKind::Vertex);
  EXPECT_EQ(done.to.kind, viewer::SnapKind::Vertex);
  EXPECT_EQ(done.from.point, corner[0]);
  EXPECT_EQ(done.to.point, corner[1]);
  const std::string line = viewer::MeasureText(glm::distance(corner[0], corner[1]));
  EXPECT_TRUE(log.Has(line)) << line << ::testing::PrintToString(log.Lines());
  EXPECT_EQ("Measure: " + tool.LastResult(), line);
  // No pick happened: the two clicks measured, they did not select.
  EXPECT_EQ(screen->Manager().selectedId, -1);

  ClickOn(*ui.FindAutomation("viewer/measure/clear"));
  EXPECT_TRUE(tool.Results().Done().empty());

  // The selected part's box size, on demand.
  ClickOn(*Row(3).Find("Description"));
  ASSERT_EQ(screen->Manager().selectedId, 3);
  log.Clear();
  ClickOn(*ui.FindAutomation("viewer/measure/size"));
  const platform::Bounds box =
      viewer::ModelManager::GetBoundingBox(*screen->Manager().Element(3)->node);
  EXPECT_GT(box.Size().x + box.Size().y + box.Size().z, 0.0f);
  EXPECT_TRUE(log.Has(viewer::MeasureSizeText(box))) << ::testing::PrintToString(log.Lines());

  // Off again: the bar goes, a view click no longer measures.
  ClickOn(*screen->Widgets().toolbarButtons[toolbar::MEASURE]);
  EXPECT_FALSE(tool.On());
  EXPECT_FALSE(ui.FindAutomation("viewer/measure/clear") &&
               ui.FindAutomation("viewer/measure/clear")->EffectiveVisible());
  ClickAt(middle);
  EXPECT_FALSE(tool.Results().Waiting());
}

// The section panel driven by its automation names: the x plane on at the model's middle, moved
// by its slider, flipped, all off; a face picked in the view; both cameras cut, picks through the
// cut select what lies behind it, and the picture changes where the plane cuts.
TEST_F(ViewerScreenTest, SectionPanelCutsTheViewAndThePicksFromItsControls) {
  DemoFolder demo;
  platform::CurlHttp http;
  Open(demo.DataUrl(), http);
  ASSERT_TRUE(RunUntilReady());
  ASSERT_TRUE(RunUntilCollidersReady());
  SectionTool& tool = screen->Section();
  viewer::ModelManager& manager = screen->Manager();
  ui.RefreshLayout();
  const auto named = [this](const char* name) -> platform::Widget& {
    platform::Widget* widget = ui.FindAutomation(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget ? *widget : ui.Root();
  };
  const auto cutCount = [this] {
    const std::vector<platform::Camera> cameras = screen->Cameras();
    EXPECT_EQ(cameras.front().clipPlaneCount, cameras.back().clipPlaneCount);
    return cameras.front().clipPlaneCount;
  };
  EXPECT_FALSE(named("viewer/section/x").EffectiveVisible());
  ClickOn(named("viewer/toolbar/section"));
  ASSERT_TRUE(tool.Open());
  ASSERT_TRUE(named("viewer/section/x").EffectiveVisible());
  EXPECT_FALSE(named("viewer/section/x-position").EffectiveInteractable());

  auto context = platform::OffscreenContext::Create(platform::GlApi::DesktopCore33);
  std::unique_ptr<platform::GlRenderer> renderer;
  platform::UiPainter painter;
  const auto capture = [&](const std::string& name) {
    std::vector<std::uint8_t> rgba;
    if (!renderer) {
      return rgba;
    }
    Frame();
    ui.RefreshLayout();
    EXPECT_TRUE(screen->Capture(*renderer, painter, WIDTH, HEIGHT, rgba));
    if (const char* out = std::getenv("SPARESCOPE_TEST_PICTURES")) {
      platform::WritePng(std::filesystem::path(out) / ("section-" + name + ".png"), WIDTH, HEIGHT,
                         4, rgba);
    }
    return rgba;
  };
  if (context) {
    renderer = std::make_unique<platform::GlRenderer>();
  }
  const std::vector<std::uint8_t> uncut = capture("uncut");

  // On: across x at the middle of the model's box, keeping the low side.
  ClickOn(named("viewer/section/x"));
  ASSERT_EQ(cutCount(), 1);
  const platform::Bounds box = manager.modelBounds;
  const glm::vec4 plane = screen->Cameras().front().clipPlanes[0];
  EXPECT_NEAR(glm::length(glm::vec3(plane)), 1.0f, 1e-4f);
  EXPECT_NEAR(glm::dot(glm::vec3(plane), box.Center()) + plane.w, 0.0f, 1e-3f * box.Size().x);
  EXPECT_EQ(screen->Camera().clipPlanes.size(), 1u);
  EXPECT_TRUE(named("viewer/section/x-handle").EffectiveVisible());
  EXPECT_TRUE(named("viewer/section/x-position").EffectiveInteractable());
  const std::vector<std::uint8_t> cut = capture("x");
  if (!uncut.empty()) {
    std::size_t changed = 0;
    for (std::size_t i = 0; i < cut.size(); i += 4) {
      changed += cut[i] != uncut[i] || cut[i + 1] != uncut[i + 1] || cut[i + 2] != uncut[i + 2];
    }
    EXPECT_GT(changed, static_cast<std::size_t>(WIDTH * HEIGHT / 100)) << "the cut shows nowhere";
  }

  // Its handle dragged along its stroke moves it that way.
  ui.RefreshLayout();
  const auto* handle = dynamic_cast<const SectionHandle*>(&named("viewer/section/x-handle"));
  ASSERT_NE(handle, nullptr);
  ASSERT_NE(handle->direction, glm::vec2(0.0f));
  const float before = tool.Planes().Plane(viewer::SectionAxis::X).offset;
  const glm::vec2 grip = platform::UiToTopLeft(handle->Rect().Center(), static_cast<float>(HEIGHT));
  const glm::vec2 pull = glm::vec2(handle->direction.x, -handle->direction.y) * 10.0f;
  Frame({platform::MouseMoveEvent{grip.x, grip.y},
         platform::MouseButtonEvent{platform::MouseButton::Left, true, grip.x, grip.y}});
  for (int step = 1; step <= 4; ++step) {
    const glm::vec2 at = grip + pull * static_cast<float>(step);
    Frame({platform::MouseMoveEvent{at.x, at.y}});
  }
  const glm::vec2 end = grip + pull * 4.0f;
  Frame({platform::MouseButtonEvent{platform::MouseButton::Left, false, end.x, end.y}});
  EXPECT_GT(tool.Planes().Plane(viewer::SectionAxis::X).offset, before + 1e-3f * box.Size().x);
  EXPECT_NEAR(screen->Cameras().front().clipPlanes[0].w,
              tool.Planes().Plane(viewer::SectionAxis::X).offset, 1e-4f);
  tool.SetFraction(viewer::SectionAxis::X, 0.5f);

  // A pixel where the uncut model shows one part and the cut one another, not its cap: the pick
  // there selects the part behind the cut.
  const std::vector<glm::vec4> planes = screen->Camera().clipPlanes;
  const glm::vec2 middle = OnScreen(box.Center());
  std::optional<glm::vec2> through;
  const platform::Node* behind = nullptr;
  for (int step = 0; step < 900 && !through; ++step) {
    const glm::vec2 pixel =
        middle +
        glm::vec2(static_cast<float>(step % 30 - 15), static_cast<float>(step / 30 - 15)) * 10.0f;
    if (ui.HitTest(pixel) != nullptr) {
      continue;
    }
    const platform::Ray ray = screen->Camera().ScreenPointToRay(pixel);
    const auto front = platform::Physics::Raycast(screen->GetScene(), ray);
    const auto kept = platform::Physics::RaycastKept(screen->GetScene(), ray, planes);
    if (front && kept && kept->distance > front->distance + 1e-3f && kept->node != front->node &&
        glm::dot(kept->normal, ray.direction) < 0.0f) {
      through = pixel;
      behind = kept->node;
    }
  }
  ASSERT_TRUE(through) << "no part seen through the cut";
  Wait(1.0);
  ClickAt(*through);
  ClickAt(*through);
  ASSERT_GE(manager.selectedId, 0);
  const platform::Node* selected = manager.Element(manager.selectedId)->node;
  bool below = false;
  for (const platform::Node* node = behind; node && !below; node = node->Parent()) {
    below = node == selected;
  }
  EXPECT_TRUE(below) << "picked " << selected->Name() << ", behind the cut is " << behind->Name();

  // The slider moves it: a press near its left end puts the plane near the model's low end.
  const platform::UiRect track = named("viewer/section/x-position").Rect();
  ClickAt({track.x + 0.05f * track.width, track.y + 0.5f * track.height});
  EXPECT_LT(tool.Planes().Fraction(viewer::SectionAxis::X), 0.15f);
  const float offset = tool.Planes().Plane(viewer::SectionAxis::X).offset;
  EXPECT_NEAR(screen->Cameras().front().clipPlanes[0].w, offset, 1e-4f);
  // Flipped: the high side stays.
  ClickOn(named("viewer/section/x-flip"));
  EXPECT_TRUE(tool.Planes().Plane(viewer::SectionAxis::X).flipped);
  EXPECT_NEAR(screen->Cameras().front().clipPlanes[0].w, -offset, 1e-4f);
  ClickOn(named("viewer/section/y"));
  ClickOn(named("viewer/section/z"));
  EXPECT_EQ(cutCount(), 3);
  capture("xyz");
  ClickOn(named("viewer/section/off"));
  EXPECT_EQ(cutCount(), 0);
  EXPECT_TRUE(screen->Camera().clipPlanes.empty());
  EXPECT_FALSE(named("viewer/section/x-handle").EffectiveVisible());

  // The face plane: the next click in the view picks the face, facing the eye; a miss says so.
  ClickOn(named("viewer/section/face"));
  ASSERT_TRUE(tool.PickingFace());
  EXPECT_EQ(tool.Hint(), "Click a face to cut through");
  std::optional<glm::vec2> empty;
  for (int step = 0; step < 400 && !empty; ++step) {
    const glm::vec2 pixel(
        static_cast<float>(WIDTH) * static_cast<float>(step % 20) / 20.0f + 5.0f,
        static_cast<float>(HEIGHT) * static_cast<float>(step / 20) / 20.0f + 5.0f);
    if (ui.HitTest(pixel) == nullptr &&
        !platform::Physics::Raycast(screen->GetScene(), screen->Camera().ScreenPointToRay(pixel))) {
      empty = pixel;
    }
  }
  ASSERT_TRUE(empty);
  ClickAt(*empty);
  EXPECT_EQ(tool.Hint(), "No surface there");
  EXPECT_TRUE(tool.PickingFace());
  const platform::Ray ray = screen->Camera().ScreenPointToRay(*through);
  const auto face = platform::Physics::Raycast(screen->GetScene(), ray);
  ASSERT_TRUE(face);
  Wait(1.0);
  ClickAt(*through);
  EXPECT_FALSE(tool.PickingFace());
  ASSERT_EQ(cutCount(), 1);
  const glm::vec4 facePlane = screen->Cameras().front().clipPlanes[0];
  // Kept is what lies behind the face, seen from the eye; the face itself is just cut.
  EXPECT_LT(glm::dot(glm::vec3(facePlane), -ray.direction), 0.0f);
  EXPECT_LT(glm::dot(glm::vec3(facePlane), face->point) + facePlane.w, 0.0f);
  EXPECT_GT(glm::dot(glm::vec3(facePlane), face->point + ray.direction * 0.01f * box.Size().x) +
                facePlane.w,
            0.0f);
  capture("face");
  ClickOn(named("viewer/section/face"));
  EXPECT_EQ(cutCount(), 0);

  ClickOn(named("viewer/toolbar/section"));
  EXPECT_FALSE(tool.Open());
  EXPECT_FALSE(named("viewer/section/x").EffectiveVisible());
}

TEST_F(ViewerScreenTest, ADoubleClickInTheViewPicksAndAPressOnTheToolbarTurnsNothing) {
  DemoFolder demo;
  platform::CurlHttp http;
  Open(demo.DataUrl(), http);
  ASSERT_TRUE(RunUntilReady());
  ASSERT_TRUE(RunUntilCollidersReady());
  viewer::ModelManager& manager = screen->Manager();
  camera::MultiTouchCameraEx& orbit = screen->Camera();

  // A press on a toolbar button, dragged along the bar: the UI's, not the camera's.
  const float rotX = orbit.curRotX;
  const float rotY = orbit.curRotY;
  ui.RefreshLayout();
  const glm::vec2 on = screen->Widgets().toolbarButtons[toolbar::ZOOM_ALL]->Rect().Center();
  const glm::vec2 raw = platform::UiToTopLeft(on, static_cast<float>(HEIGHT));
  Frame({platform::MouseMoveEvent{raw.x, raw.y},
         platform::MouseButtonEvent{platform::MouseButton::Left, true, raw.x, raw.y}});
  Frame({platform::MouseMoveEvent{raw.x + 6.0f, raw.y}});
  Frame({platform::MouseButtonEvent{platform::MouseButton::Left, false, raw.x + 6.0f, raw.y}});
  EXPECT_EQ(orbit.curRotX, rotX);
  EXPECT_EQ(orbit.curRotY, rotY);

  // Two taps at the model's middle, each arriving with its press: the part there is picked.
  const glm::vec2 middle = OnScreen(manager.modelBounds.Center());
  ASSERT_EQ(ui.HitTest(middle), nullptr) << "the model's middle is under the UI";
  Wait(1.0);
  ClickAt(middle);
  EXPECT_EQ(manager.selectedId, -1);
  ClickAt(middle);
  ASSERT_GE(manager.selectedId, 0);
  const std::string& picked =
      demo.model.elements[static_cast<std::size_t>(manager.selectedId)].description;
  EXPECT_NE(screen->Widgets().sbText->Text().find(picked), std::string::npos);

  // Both clicks of a double click in one slow frame pick just the same.
  const int first = manager.selectedId;
  ClickOn(*Row(first).Find("Select"));
  ASSERT_EQ(manager.selectedId, -1);
  Wait(1.0);
  const glm::vec2 at = platform::UiToTopLeft(middle, static_cast<float>(HEIGHT));
  Frame({platform::MouseMoveEvent{at.x, at.y},
         platform::MouseButtonEvent{platform::MouseButton::Left, true, at.x, at.y},
         platform::MouseButtonEvent{platform::MouseButton::Left, false, at.x, at.y},
         platform::MouseButtonEvent{platform::MouseButton::Left, true, at.x, at.y}});
  Frame({platform::MouseButtonEvent{platform::MouseButton::Left, false, at.x, at.y}});
  EXPECT_EQ(manager.selectedId, first);

  // A single press in the view turns the camera as it drags.
  Wait(1.0);
  const glm::vec2 from = platform::UiToTopLeft(middle, static_cast<float>(HEIGHT));
  Frame({platform::MouseMoveEvent{from.x, from.y},
         platform::MouseButtonEvent{platform::MouseButton::Left, true, from.x, from.y}});
  Frame({platform::MouseMoveEvent{from.x + 40.0f, from.y}});
  Frame({platform::MouseButtonEvent{platform::MouseButton::Left, false, from.x + 40.0f, from.y}});
  EXPECT_NE(orbit.curRotY, rotY);
}

TEST_F(ViewerScreenTest, APickBeforeTheCollidersAreReadyIsAnsweredOnceTheyAre) {
  DemoFolder demo;
  platform::CurlHttp http;
  Open(demo.DataUrl(), http);
  ASSERT_TRUE(RunUntilReady());
  viewer::ModelManager& manager = screen->Manager();
  ASSERT_FALSE(screen->Camera().CollidersReady()) << "the BVHs are built after the first frame";
  // A double click at once: whether the worker is done by then or not, the part is picked,
  // from the BVHs built ahead.
  const glm::vec2 middle = OnScreen(manager.modelBounds.Center());
  platform::LogCapture log;
  ClickAt(middle);
  ClickAt(middle);
  ASSERT_TRUE(RunUntilCollidersReady());
  Frame();
  ASSERT_GE(manager.selectedId, 0);
  const std::string& picked =
      demo.model.elements[static_cast<std::size_t>(manager.selectedId)].description;
  EXPECT_NE(screen->Widgets().sbText->Text().find(picked), std::string::npos);
  EXPECT_TRUE(log.HasPart("Collider BVHs built ahead for ")) << "no prebuild";

  // A new model stops the prebuild of the old one: nothing is held or built for it.
  screen->Camera().PrebuildColliders(manager.instancedId);
  screen->Camera().StopColliderPrebuild();
  EXPECT_TRUE(screen->Camera().CollidersReady());
}

TEST_F(ViewerScreenTest, NotReadyUntilTheDocumentsDescriptionCame) {
  // The documents description clears the selection when it arrives; a viewer that took input
  // before it would lose the user's first pick.
  DemoFolder demo;
  const std::string base = "http://demo.test/company/Demo/gear-pump/";
  platform::FakeHttp http;
  for (const char* file : {"data/info.xml", "data/000.gz"}) {
    platform::FakeResponse response;
    response.body = ReadFile(demo.Folder() / file);
    http.Respond(base + file, response);
  }
  Open(base + "data", http);
  for (int i = 0; i < 600 && !screen->Manager().inputAllowed; ++i) {
    Frame();
  }
  ASSERT_TRUE(screen->Manager().inputAllowed);
  for (int i = 0; i < 10; ++i) {
    Frame();
  }
  EXPECT_FALSE(screen->Ready());
  const auto attachmentMark = [this](int row) { return Row(row).Find("Attachment")->Visible(); };
  const std::size_t rows = demo.model.elements.size();
  for (std::size_t i = 0; i < rows; ++i) {
    EXPECT_FALSE(attachmentMark(static_cast<int>(i))) << i;  // no documents known yet
  }
  const auto pending = http.Pending();
  ASSERT_EQ(pending.size(), 1u);
  EXPECT_EQ(pending.front()->Url(), base + "documents/documents.xml");
  http.Complete(pending.front(),
                platform::FakeResponse::Ok(ReadFile(demo.Folder() / "documents/documents.xml")));
  ASSERT_TRUE(RunUntilReady(10));
  // The marks follow the documents that came after the rows were built.
  int marked = 0;
  for (std::size_t i = 0; i < rows; ++i) {
    const viewer::CadChild& child = screen->Manager().cadChildren()[i];
    const bool documented = screen->Manager().documents.FindDocument(child.orderNumber);
    EXPECT_EQ(attachmentMark(static_cast<int>(i)), documented) << i;
    EXPECT_EQ(child.hasDocuments, documented) << i;
    marked += documented ? 1 : 0;
  }
  EXPECT_GT(marked, 0);

  ClickOn(*Row(2).Find("Select"));
  for (int i = 0; i < 30; ++i) {
    Frame();
  }
  EXPECT_EQ(screen->Manager().selectedId, 2);
}

TEST_F(ViewerScreenTest, ToolbarFollowsInputAndSelection) {
  DemoFolder demo;
  // The files are handed over by the test, so the load is seen in progress.
  platform::FakeHttp http;
  Open(demo.DataUrl(), http);
  for (int i = 0; i < 3; ++i) {
    Frame();
  }
  ASSERT_FALSE(http.Pending().empty());
  // While loading, nothing can be used.
  for (const int k :
       {toolbar::TOP_MODEL, toolbar::PARENT_MODEL, toolbar::DETAIL_MODEL, toolbar::PART_LIST,
        toolbar::ZOOM_ALL, toolbar::ZOOM_SELECTED, toolbar::MAIN_MENU}) {
    EXPECT_FALSE(Usable(k)) << k;
  }
  // Serves what is asked for from the demo folder, frame by frame, until the viewer is ready.
  const auto serveUntilReady = [&] {
    for (int i = 0; i < 3000; ++i) {
      for (const auto& transfer : http.Pending()) {
        const auto path = platform::FileUrlToPath(transfer->Url(), nullptr);
        http.Complete(transfer, path ? platform::FakeResponse::Ok(ReadFile(*path))
                                     : platform::FakeResponse::NetworkError("not a file"));
      }
      Frame();
      if (screen->Ready()) {
        return true;
      }
    }
    return false;
  };
  ASSERT_TRUE(serveUntilReady());
  EXPECT_FALSE(Usable(toolbar::TOP_MODEL));  // the top model
  EXPECT_FALSE(Usable(toolbar::PARENT_MODEL));
  EXPECT_FALSE(Usable(toolbar::DETAIL_MODEL));  // nothing selected
  EXPECT_TRUE(Usable(toolbar::SECTION));        // the screen's own, like measure
  // With nothing selected the tips name nothing, and show no empty brackets either.
  EXPECT_EQ(screen->Widgets().toolbarButtons[toolbar::DETAIL_MODEL]->Tooltip(), "Show details");
  EXPECT_EQ(screen->Widgets().toolbarButtons[toolbar::ADD_TO_CART]->Tooltip(),
            "Add item to shopping cart");
  for (const int k : {toolbar::PART_LIST, toolbar::ZOOM_ALL, toolbar::ZOOM_SELECTED,
                      toolbar::MAIN_MENU, toolbar::TOGGLE_ALL, toolbar::EXPLODE}) {
    EXPECT_TRUE(Usable(k)) << k;
  }

  // An assembly selected: its detail model can be opened.
  int assembly = -1;
  for (std::size_t i = 0; i < demo.model.elements.size() && assembly < 0; ++i) {
    if (demo.model.elements[i].assembly) {
      assembly = static_cast<int>(i);
    }
  }
  ASSERT_GE(assembly, 0);
  ClickOn(*Row(assembly).Find("Select"));
  EXPECT_EQ(screen->Manager().selectedId, assembly);
  EXPECT_TRUE(Usable(toolbar::DETAIL_MODEL));
  // Its tooltip names the selection.
  EXPECT_NE(screen->Widgets().toolbarButtons[toolbar::DETAIL_MODEL]->Tooltip().find(
                demo.model.elements[static_cast<std::size_t>(assembly)].description),
            std::string::npos);

  // The menu button ends the program while there is no catalogue screen.
  bool wentToMenu = false;
  screen.reset();
  testing::ResetStatics();
  screen::ScreenInfo::SetPlatform(&screenPlatform);
  ASSERT_TRUE(WriteModelSettings(ModelSettingsFor(demo.DataUrl(), "1")));
  ViewerScreenOptions options;
  options.goMenu = [&wentToMenu] { wentToMenu = true; };
  screen = std::make_unique<ViewerScreen>(ui, loop, http, options);
  ASSERT_TRUE(serveUntilReady());
  ClickOn(*screen->Widgets().toolbarButtons[toolbar::MAIN_MENU]);
  EXPECT_TRUE(wentToMenu);
}

// The isolate button shows the selected element alone, with the list's hidden marks, and a
// second click shows everything again.
TEST_F(ViewerScreenTest, TheIsolateButtonShowsTheSelectionAloneAndThenAllAgain) {
  DemoFolder demo;
  platform::CurlHttp http;
  Open(demo.DataUrl(), http);
  ASSERT_TRUE(RunUntilReady());
  viewer::ModelManager& manager = screen->Manager();
  ASSERT_GE(manager.ElementCount(), 2u);
  const platform::Button& button = *screen->Widgets().toolbarButtons[toolbar::ISOLATE];
  EXPECT_TRUE(button.Visible());
  ClickOn(*Row(1).Find("Select"));
  ASSERT_EQ(manager.selectedId, 1);
  ClickOn(button);
  for (std::size_t i = 0; i < manager.ElementCount(); ++i) {
    EXPECT_EQ(manager.Element(static_cast<int>(i))->node->ActiveSelf(), i == 1) << i;
    EXPECT_EQ(manager.overlays[i]->Visible(), i != 1) << i;
  }
  ClickOn(button);
  for (std::size_t i = 0; i < manager.ElementCount(); ++i) {
    EXPECT_TRUE(manager.Element(static_cast<int>(i))->node->ActiveSelf()) << i;
    EXPECT_FALSE(manager.overlays[i]->Visible()) << i;
  }
}

// On the device, the where-used button lists every place of the selected part's order number
// in the models beside the one shown, and choosing a row opens that model with the part
// selected.
TEST_F(ViewerScreenTest, WhereUsedListsThePlacesOfTheNumberAndOpensTheChosenOne) {
  sparescope::testing::TempDir dir;
  const tools::DemoModel pump = tools::GearPump();
  std::string error;
  const std::filesystem::path models = dir.Path() / "company" / "Demo";
  ASSERT_TRUE(tools::WriteModelFolder(pump, models / "gear-pump", {}, error)) << error;
  ASSERT_TRUE(tools::WriteModelFolder(pump, models / "spare-pump", {}, error)) << error;
  platform::CurlHttp http;
  Open(FileUrl(models / "spare-pump" / "data"), http);
  ASSERT_TRUE(RunUntilReady());
  viewer::ModelManager& manager = screen->Manager();
  ClickOn(*Row(2).Find("Select"));
  const std::string number = manager.cadChildren()[2].orderNumber;
  ASSERT_FALSE(number.empty());
  ClickOn(*screen->Widgets().toolbarButtons[toolbar::WHERE_USED]);
  EXPECT_EQ(manager.currentGroup, viewer::ViewerWidgets::WHERE_USED_GROUP);

  // Both pumps, the one shown and the other, in path order, at the same places.
  const auto& places = screen->WhereUsed().Places();
  ASSERT_GE(places.size(), 2u);
  std::size_t inOther = 0;
  for (std::size_t n = 0; n < places.size(); ++n) {
    EXPECT_NE(ui.Find<platform::Button>("where-used/row/" + std::to_string(n)), nullptr) << n;
    EXPECT_EQ(places[n].element, manager.cadChildren()[2].description) << n;
    inOther += places[n].path == "company/Demo/gear-pump" ? 1 : 0;
  }
  EXPECT_EQ(inOther * 2, places.size());
  EXPECT_EQ(ui.Find<platform::Button>("where-used/row/" + std::to_string(places.size())), nullptr);
  const search::WhereUsedPlace chosen = places[inOther - 1];  // the other pump's last place
  ASSERT_EQ(chosen.path, "company/Demo/gear-pump");
  ClickOn(*ui.Find<platform::Button>("where-used/row/" + std::to_string(inOther - 1)));
  EXPECT_EQ(manager.currentGroup, viewer::ViewerWidgets::MAIN_GROUP);
  ASSERT_TRUE(RunUntilReady());
  EXPECT_EQ(manager.folders.front(), FileUrl(models / "gear-pump" / "data") + "/");
  EXPECT_EQ(manager.selectedId, chosen.index);
  EXPECT_EQ(manager.cadChildren()[static_cast<std::size_t>(chosen.index)].orderNumber, number);
}

// The explode button goes on from the explode value as it stands, also after Shift+wheel, and
// a reload starts again from together.
TEST_F(ViewerScreenTest, TheExplodeButtonStepsOnFromTheCurrentExplodeValue) {
  DemoFolder demo;
  platform::CurlHttp http;
  Open(demo.DataUrl(), http);
  ASSERT_TRUE(RunUntilReady());
  const platform::Button& button = *screen->Widgets().toolbarButtons[17];
  const float& value = screen->Camera().explosionValue;
  ClickOn(button);
  EXPECT_FLOAT_EQ(value, 0.5f);
  // One notch down with Shift over the model: a tenth further apart.
  const glm::vec2 raw = platform::UiToTopLeft({800.0f, 360.0f}, static_cast<float>(HEIGHT));
  Frame({platform::MouseMoveEvent{raw.x, raw.y},
         platform::KeyEvent{platform::Key::LeftShift, true, false},
         platform::MouseWheelEvent{0.0f, -1.0f}});
  Frame({platform::KeyEvent{platform::Key::LeftShift, false, false}});
  EXPECT_FLOAT_EQ(value, 0.6f);
  ClickOn(button);
  EXPECT_FLOAT_EQ(value, 1.0f);
  ClickOn(button);
  EXPECT_FLOAT_EQ(value, 0.0f);
  ClickOn(button);
  EXPECT_FLOAT_EQ(value, 0.5f);

  // A reload puts the parts together and the list back at its top.
  screen->Widgets().listScroll->SetScrollBarValue(0.0f);
  screen->Manager().inputAllowed = false;
  screen->Manager().RemoveBundleAndLoad();
  ASSERT_TRUE(RunUntilReady());
  EXPECT_FLOAT_EQ(value, 0.0f);
  EXPECT_FLOAT_EQ(screen->Widgets().listScroll->ScrollBarValue(), 1.0f);
  ClickOn(button);
  EXPECT_FLOAT_EQ(value, 0.5f);
}

TEST_F(ViewerScreenTest, LoadsOverHttpAndAsksForTheThreeFiles) {
  DemoFolder demo;
  const std::string base = "http://demo.test/company/Demo/gear-pump/";
  platform::FakeHttp http;
  for (const char* file : {"data/info.xml", "data/000.gz", "documents/documents.xml"}) {
    platform::FakeResponse response;
    response.body = ReadFile(demo.Folder() / file);
    ASSERT_FALSE(response.body.empty()) << file;
    http.Respond(base + file, response);
  }
  Open(base + "data", http);
  ASSERT_TRUE(RunUntilReady(600));
  ASSERT_NE(screen->Manager().instanced, nullptr);
  EXPECT_EQ(screen->Manager().ElementCount(), demo.model.elements.size());
  for (int i = 0; i < 10; ++i) {
    Frame();
  }
  std::vector<std::string> urls;
  for (const auto& transfer : http.Started()) {
    urls.push_back(transfer->Url());
  }
  EXPECT_EQ(urls, (std::vector<std::string>{base + "data/info.xml", base + "data/000.gz",
                                            base + "documents/documents.xml"}));
}

// Online the where-used list comes from the server: the login and the number POSTed, a broken
// answer told in a message and listing nothing, a good one listed and opened.
TEST_F(ViewerScreenTest, WhereUsedAsksTheServerWhenOnline) {
  DemoFolder demo;
  const std::string base = "http://demo.test/company/Demo/gear-pump/";
  platform::FakeHttp http;
  for (const char* file : {"data/info.xml", "data/000.gz", "documents/documents.xml"}) {
    http.Respond(base + file, platform::FakeResponse::Ok(ReadFile(demo.Folder() / file)));
  }
  Open(base + "data", http);
  ASSERT_TRUE(RunUntilReady(600));
  core::GLB::isOnline = true;
  core::GLB::loginData = {"http://demo.test", "Demo", "clerk", "p&w"};
  viewer::ModelManager& manager = screen->Manager();
  ClickOn(*Row(2).Find("Select"));
  const std::string number = manager.cadChildren()[2].orderNumber;
  const std::string script = "http://demo.test/Apps/where_used.php";

  http.Respond(script, platform::FakeResponse::Ok("<html>no</html>"));
  ClickOn(*screen->Widgets().toolbarButtons[toolbar::WHERE_USED]);
  for (int i = 0; i < 10; ++i) {
    Frame();
  }
  EXPECT_TRUE(screen->WhereUsed().Places().empty());
  EXPECT_NE(manager.currentGroup, viewer::ViewerWidgets::WHERE_USED_GROUP);
  EXPECT_TRUE(screen->Widgets().timedMessage->cg->Visible());
  const auto& asked = http.Started().back()->Request();
  EXPECT_EQ(asked.url, script);
  EXPECT_EQ(asked.method, platform::HttpMethod::Post);
  EXPECT_EQ(asked.form,
            (platform::FormFields{
                {"company", "Demo"}, {"user", "clerk"}, {"password", "p&w"}, {"number", number}}));

  http.Respond(script, platform::FakeResponse::Ok(
                           R"([{"path":"company/Demo/gear-pump","folder":"","element":"Damper",)"
                           R"("description":"Gear pump","index":4}])"));
  for (int i = 0; i < 300; ++i) {
    Frame();  // the message goes by itself
  }
  ClickOn(*screen->Widgets().toolbarButtons[toolbar::WHERE_USED]);
  for (int i = 0; i < 10 && screen->WhereUsed().Places().empty(); ++i) {
    Frame();
  }
  ASSERT_EQ(screen->WhereUsed().Places().size(), 1u);
  EXPECT_EQ(manager.currentGroup, viewer::ViewerWidgets::WHERE_USED_GROUP);
  ClickOn(*ui.Find<platform::Button>("where-used/row/0"));
  ASSERT_TRUE(RunUntilReady(600));
  EXPECT_EQ(manager.selectedId, 4);
}

// Every drawn text of a label fits its rectangle; a cut one ends in the ellipsis after a
// beginning of the full text, which Text() keeps. Returns whether it was cut.
bool ExpectFitsOrEndsInEllipsis(platform::Ui& ui, const platform::Label& label) {
  const std::string ellipsis = "\xe2\x80\xa6";
  const std::string shown = label.ShownText();
  const float width = ui.Fonts().Layout(label.ShownRuns(), label.FontSize(), 0, false).Width();
  EXPECT_LE(width, label.Rect().width + 0.5f) << shown;
  if (shown == label.Text()) {
    return false;
  }
  EXPECT_TRUE(shown.ends_with(ellipsis)) << shown;
  const std::string kept = shown.substr(0, shown.size() - std::min(shown.size(), ellipsis.size()));
  EXPECT_TRUE(label.Text().starts_with(kept)) << shown << " / " << label.Text();
  return true;
}

TEST_F(ViewerScreenTest, OnAPhoneLongTextsEndInAnEllipsisAndTheListButtonShowsTheListsState) {
  DemoFolder demo;
  screenPlatform.size = {1080, 2340};
  platform::CurlHttp http;
  Open(demo.DataUrl(), http);
  ASSERT_TRUE(RunUntilReady());
  ClickOn(*Row(3).Find("Select"));
  Frame();

  // The list is a third of the phone's width: long descriptions are cut, the rest stay whole.
  int cut = 0;
  for (std::size_t i = 0; i < demo.model.elements.size(); ++i) {
    const auto* text = Row(static_cast<int>(i)).Find("Description")->As<platform::Label>();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->Text(), demo.model.elements[i].description);
    cut += ExpectFitsOrEndsInEllipsis(ui, *text) ? 1 : 0;
  }
  EXPECT_GT(cut, 0);
  EXPECT_LT(cut, static_cast<int>(demo.model.elements.size()));
  ExpectFitsOrEndsInEllipsis(ui, *screen->Widgets().modelText);
  ExpectFitsOrEndsInEllipsis(ui, *screen->Widgets().sbText);
  EXPECT_NE(screen->Widgets().sbText->Text().find(demo.model.elements[3].description),
            std::string::npos);

  // The list button's glyph tells the shown list from the hidden one, both ways.
  platform::Button& listButton = *screen->Widgets().toolbarButtons[toolbar::PART_LIST];
  const std::string shownIcon = listButton.Icon();
  ClickOn(listButton);
  EXPECT_FALSE(screen->Widgets().theList->Visible());
  const std::string hiddenIcon = listButton.Icon();
  EXPECT_NE(hiddenIcon, shownIcon);
  EXPECT_EQ(hiddenIcon, platform::icons::LIST);
  ClickOn(listButton);
  EXPECT_TRUE(screen->Widgets().theList->Visible());
  EXPECT_EQ(listButton.Icon(), shownIcon);
}

// A resize or a rotation lays the whole screen out again at the new size: the toolbar spans
// the new width, the part list the new height, the dialogs and the metrics follow, and
// nothing stays at the old size.
TEST_F(ViewerScreenTest, FollowsAResizeAndARotation) {
  DemoFolder demo;
  platform::CurlHttp http;
  Open(demo.DataUrl(), http);
  ASSERT_TRUE(RunUntilReady());
  const auto& w = screen->Widgets();
  const auto check = [&](int width, int height) {
    SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
    screenPlatform.size = {width, height};
    Frame({platform::ResizeEvent{width, height}});
    Frame();
    ui.RefreshLayout();
    EXPECT_EQ(ui.ViewWidth(), width);
    EXPECT_EQ(ui.ViewHeight(), height);
    const float h = screen::ScreenInfo::GetCtlHeight();
    const platform::UiRect bar = w.toolbarButtons[0]->Parent()->Rect();
    EXPECT_NEAR(bar.width, static_cast<float>(width), 1.0f);
    EXPECT_NEAR(w.theList->Rect().height, static_cast<float>(height) - h - bar.height, 1.0f);
    EXPECT_NEAR(w.toolbarButtons[0]->Rect().height, h, 0.5f);
    const platform::UiRect view{0, 0, static_cast<float>(width), static_cast<float>(height)};
    const platform::UiRect list = w.theList->Rect();
    EXPECT_TRUE(list.x >= 0.0f && list.Right() <= view.width + 0.5f && list.Top() <= view.height);
    // The rows made before keep pace: their toggle is a control height square, their text
    // is the new font size.
    const platform::Widget& toggle = *Row(0).Find("Toggle");
    EXPECT_NEAR(toggle.Rect().width, h, 0.5f);
    EXPECT_NEAR(Row(0).Find("Description")->As<platform::Label>()->FontSize(),
                static_cast<float>(screen::ScreenInfo::GetFontSize()), 1.0f);
  };
  check(1600, 900);
  const float desktopHeight = screen::ScreenInfo::GetCtlHeight();
  check(720, 1280);   // turned to portrait
  check(2400, 1350);  // so large that 25 control heights fill the shorter side
  EXPECT_GT(screen::ScreenInfo::GetCtlHeight(), 1.4f * desktopHeight);
  check(1280, 720);
}

// On every screen shape, from a desktop window to a portrait phone, each toolbar control lies
// whole inside the window and inside the toolbar, no two overlap, and the panels and the
// model's framing start below the toolbar, however many rows it takes.
TEST_F(ViewerScreenTest, EveryToolbarControlIsWholeAndUncoveredOnEveryScreenShape) {
  struct Case {
    int width;
    int height;
    float dpi;
    int rows;
  };
  const Case cases[] = {
      {1280, 720, 96.0f, 1},   {1024, 640, 96.0f, 1}, {915, 412, 96.0f, 1},
      {540, 1170, 96.0f, 2},   {432, 936, 96.0f, 2},  {1080, 2340, 440.0f, 3},
      {2340, 1080, 440.0f, 1},
  };
  DemoFolder demo;
  platform::CurlHttp http;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + "@" +
                 std::to_string(static_cast<int>(c.dpi)));
    screen.reset();
    testing::ResetStatics();
    screenPlatform.size = {c.width, c.height};
    screenPlatform.dpi = c.dpi;
    screen::ScreenInfo::SetPlatform(&screenPlatform);
    // The full resolution: the density as given.
    core::WriteInt(core::keys::Resolution, 1);
    Open(demo.DataUrl(), http);
    ASSERT_TRUE(RunUntilReady());
    ui.RefreshLayout();
    const auto& w = screen->Widgets();
    platform::Widget& bar = *w.toolbarButtons[0]->Parent();
    platform::Widget& selector = *bar.Find("RenderModeSelector");
    // The selector's arrows and caption are checked as parts of it: they lie inside it.
    std::vector<const platform::Widget*> controls = {&selector};
    for (const platform::Button* button : w.toolbarButtons) {
      if (button->Visible()) {
        controls.push_back(button);
      }
    }
    ASSERT_EQ(controls.size(), toolbar::COUNT + 1);
    const auto inside = [](const platform::UiRect& inner, const platform::UiRect& outer) {
      constexpr float SLACK = 0.5f;
      return inner.Left() >= outer.Left() - SLACK && inner.Right() <= outer.Right() + SLACK &&
             inner.Bottom() >= outer.Bottom() - SLACK && inner.Top() <= outer.Top() + SLACK;
    };
    const platform::UiRect window{0, 0, static_cast<float>(c.width), static_cast<float>(c.height)};
    for (const char* part : {"MenuPrev", "MenuText", "MenuNext"}) {
      EXPECT_TRUE(inside(selector.Find(part)->Rect(), selector.Rect())) << part;
    }
    for (std::size_t i = 0; i < controls.size(); ++i) {
      const platform::UiRect a = controls[i]->Rect();
      EXPECT_TRUE(inside(a, window) && inside(a, bar.Rect())) << controls[i]->Name();
      for (std::size_t j = i + 1; j < controls.size(); ++j) {
        const platform::UiRect overlap = a.Intersect(controls[j]->Rect());
        EXPECT_FALSE(overlap.width > 0.5f && overlap.height > 0.5f)
            << controls[i]->Name() << " covers " << controls[j]->Name();
      }
    }
    const float h = screen::ScreenInfo::GetCtlHeight();
    EXPECT_NEAR(bar.Rect().height, static_cast<float>(c.rows) * h, 0.5f);
    EXPECT_NEAR(bar.Rect().Top(), window.Top(), 0.5f);
    // The part list and the property list fill the height between the bars.
    ClickOn(*w.toolbarButtons[toolbar::PROPERTIES]);
    ASSERT_TRUE(w.theList->Visible() && w.propertyView->Visible());
    const std::array<const platform::Widget*, 2> panels = {w.theList, w.propertyView};
    for (const platform::Widget* panel : panels) {
      EXPECT_NEAR(panel->Rect().Top(), bar.Rect().Bottom(), 0.5f) << panel->Name();
      EXPECT_NEAR(panel->Rect().Bottom(), h, 0.5f) << panel->Name();
    }
    EXPECT_NEAR(screen->Manager().FreeViewArea().w, bar.Rect().Bottom(), 0.5f);
    // The section panel opens below the toolbar's last row.
    ClickOn(*w.toolbarButtons[toolbar::SECTION]);
    ASSERT_TRUE(screen->Section().Open());
    const platform::Widget* sectionPanel =
        w.canvasGroups[viewer::ViewerWidgets::MAIN_GROUP]->Find("SectionPanel");
    ASSERT_NE(sectionPanel, nullptr);
    EXPECT_LT(sectionPanel->Rect().Top(), bar.Rect().Bottom());

    // The model tree's search bar likewise, and the tree below it.
    ClickOn(*w.toolbarButtons[toolbar::MODEL_TREE]);
    platform::Widget& tree = *w.canvasGroups[viewer::ViewerWidgets::TREE_GROUP];
    ASSERT_TRUE(tree.Visible());
    ui.RefreshLayout();
    const platform::UiRect searchbar = tree.Find("TreeSearchbar")->Rect();
    const std::array<const platform::Widget*, 3> search = {
        tree.Find("tree/search/field"), tree.Find("tree/search/text"), tree.Find("tree/search/go")};
    for (std::size_t i = 0; i < search.size(); ++i) {
      EXPECT_TRUE(inside(search[i]->Rect(), window) && inside(search[i]->Rect(), searchbar))
          << search[i]->Name();
      for (std::size_t j = i + 1; j < search.size(); ++j) {
        const platform::UiRect overlap = search[i]->Rect().Intersect(search[j]->Rect());
        EXPECT_FALSE(overlap.width > 0.5f && overlap.height > 0.5f)
            << search[i]->Name() << " covers " << search[j]->Name();
      }
    }
    EXPECT_NEAR(tree.Find("TreeScroll")->Rect().Top(), searchbar.Bottom(), 0.5f);
  }
}

TEST_F(ViewerScreenTest, MessageAndConfirmationStackTitleTextAndButtonsInsideTheWindow) {
  DemoFolder demo;
  platform::CurlHttp http;
  Open(demo.DataUrl(), http);
  ASSERT_TRUE(RunUntilReady());
  const auto expectStacked = [&](const std::string& group, const std::string& button) {
    SCOPED_TRACE(group);
    ui.RefreshLayout();
    const platform::UiRect window = ui.FindPath(group + "/Window")->Rect();
    const platform::UiRect title = ui.FindPath(group + "/Window/Title")->Rect();
    const platform::UiRect message = ui.FindPath(group + "/Window/Message")->Rect();
    const platform::UiRect ok = ui.FindPath(group + "/Window/" + button)->Rect();
    EXPECT_LE(title.Top(), window.Top() + 0.5f);
    EXPECT_LE(message.Top(), title.y + 0.5f);  // no overlap
    EXPECT_LE(ok.Top(), message.y + 0.5f);
    EXPECT_GE(ok.y, window.y);
    // The buttons sit in the window's lower part, not in its middle.
    EXPECT_LT(ok.Center().y, window.y + 0.25f * window.height);
  };
  screen->Manager().ShowMessage("The model could not be loaded.");
  Frame();
  expectStacked("MessageGroup", "OK");
  ClickOn(*ui.FindPath("MessageGroup/Window/OK"));
  EXPECT_EQ(ui.FindPath("MessageGroup")->Alpha(), 0.0f);

  screen->Manager().ShoppingCartDeleteAll();
  Frame();
  expectStacked("DialogGroup", "OK");
  expectStacked("DialogGroup", "Cancel");
  ClickOn(*ui.FindPath("DialogGroup/Window/Cancel"));
  EXPECT_EQ(ui.FindPath("DialogGroup")->Alpha(), 0.0f);
}

// The turning preview of the highlighted row's part, rendered offscreen: a copy on layer 9 in
// the part's own colours (while the part is green in the view), seen by an orthographic camera
// of its own that the main camera leaves out; replaced when another row is highlighted, gone
// with the cart's items.
TEST_F(ViewerScreenTest, TheCartPreviewTurnsACopyOfTheHighlightedPartInItsOwnColours) {
  formats::QVLT_mat::SetResourceLoader(platform::Resources::LoadTexture);
  DemoFolder demo;
  platform::CurlHttp http;
  Open(demo.DataUrl(), http);
  ASSERT_TRUE(RunUntilReady());
  viewer::ModelManager& manager = screen->Manager();
  const CartPreview& preview = screen->Preview();
  // The part's own colours, one a renderer, or its highlight colours.
  const auto colors = [&](int id, bool own) {
    std::vector<glm::vec4> result;
    for (const formats::MaterialInfo& set : manager.Element(id)->materials) {
      result.push_back((own ? set.materialORG : set.materialGreenish)->GetColor("_Color"));
    }
    return result;
  };
  const auto number = [&](int id) {
    return manager.cadChildren()[static_cast<std::size_t>(id)].orderNumber;
  };
  // Two parts to buy with order numbers and first colours of their own.
  std::vector<int> parts;
  for (int id = 0; id < static_cast<int>(manager.ElementCount()) && parts.size() < 2; ++id) {
    const viewer::ElementInfo* element = manager.Element(id);
    if (number(id).empty() || !manager.cadChildren()[static_cast<std::size_t>(id)].IsBuyPart() ||
        !element || element->materials.empty()) {
      continue;
    }
    if (parts.empty() ||
        (number(id) != number(parts[0]) &&
         glm::length(glm::vec3(colors(id, true)[0] - colors(parts[0], true)[0])) > 0.3f)) {
      parts.push_back(id);
    }
  }
  ASSERT_EQ(parts.size(), 2u);
  platform::Button& add = *screen->Widgets().toolbarButtons[toolbar::ADD_TO_CART];
  for (const int id : parts) {
    manager.OnSelectClick(static_cast<platform::Button&>(*Row(id).Find("Select")));
    ASSERT_EQ(manager.selectedId, id);
    manager.OnToolbarClick(add);
    Frame();
  }
  // The part is highlighted in the view; its copy keeps the part's own colours, renderer by
  // renderer, all of it on layer 9.
  const viewer::ElementInfo& shown = *manager.Element(parts[1]);
  ASSERT_NE(shown.renderers.front()->material, shown.materials.front().materialORG);
  const platform::Node* copy = preview.Container().FindChild(number(parts[1]));
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(preview.Container().ChildCount(), 2u);
  EXPECT_EQ(copy->Layer(), CartPreview::LAYER);
  const std::vector<glm::vec4> own = colors(parts[1], true);
  ASSERT_EQ(copy->ChildCount(), own.size());
  for (std::size_t k = 0; k < own.size(); ++k) {
    const platform::Node& part = *copy->Child(k);
    EXPECT_EQ(part.Layer(), CartPreview::LAYER) << part.Name();
    ASSERT_NE(part.GetRenderer(), nullptr) << part.Name();
    EXPECT_EQ(part.GetRenderer()->material->GetColor("_Color"), own[k]) << part.Name();
  }
  EXPECT_EQ(preview.Shown(), nullptr) << "shown while the cart panel is closed";

  manager.ShowCanvasGroup(viewer::ViewerWidgets::CART_GROUP);
  Frame();
  ASSERT_EQ(preview.Shown(), copy);
  EXPECT_EQ(preview.Cam().projection, platform::Projection::Orthographic);
  EXPECT_EQ(preview.Cam().layerMask, 1u << CartPreview::LAYER);
  for (const platform::Camera& camera : screen->Cameras()) {
    EXPECT_EQ(camera.layerMask & (1u << CartPreview::LAYER), 0u);
  }
  // Seen from 45 degrees above, a quarter turn a second.
  const glm::vec3 before = preview.Cam().Forward();
  EXPECT_NEAR(before.y, -std::sqrt(0.5f), 1e-4f);
  Wait(1.0);
  EXPECT_NEAR(glm::dot(glm::vec2(before.x, before.z),
                       glm::vec2(preview.Cam().Forward().x, preview.Cam().Forward().z)),
              0.0f, 0.05f);

  auto context = platform::OffscreenContext::Create(platform::GlApi::DesktopCore33);
  if (!context) {
    GTEST_SKIP() << "no offscreen OpenGL context";
  }
  platform::GlRenderer renderer;
  platform::UiPainter painter;
  const platform::UiRect area =
      screen->Widgets().canvasGroups[viewer::ViewerWidgets::CART_GROUP]->Find("Preview")->Rect();
  // The screen as drawn now (a frame first, so the UI is up to date).
  const auto capture = [&] {
    Frame();
    std::vector<std::uint8_t> rgba;
    ui.RefreshLayout();
    EXPECT_TRUE(screen->Capture(renderer, painter, WIDTH, HEIGHT, rgba));
    if (const char* out = std::getenv("SPARESCOPE_TEST_PICTURES")) {
      static int shot = 0;
      platform::WritePng(
          std::filesystem::path(out) / ("cart-preview-" + std::to_string(++shot) + ".png"), WIDTH,
          HEIGHT, 4, rgba);
    }
    return rgba;
  };
  // Pixels of the preview area that stand out from the panel's background and have about one
  // of the colours given (shading only darkens or lightens them).
  const auto pixelsLike = [&](const std::vector<std::uint8_t>& rgba,
                              const std::vector<glm::vec4>& wanted) {
    const auto at = [&](int x, int y) {
      const std::size_t i = (static_cast<std::size_t>(HEIGHT - 1 - y) * WIDTH + x) * 4;
      return glm::vec3(rgba[i], rgba[i + 1], rgba[i + 2]) / 255.0f;
    };
    const glm::vec3 background = at(static_cast<int>(area.x) + 1, static_cast<int>(area.y) + 1);
    int like = 0;
    for (int y = static_cast<int>(area.y); y < static_cast<int>(area.Top()); ++y) {
      for (int x = static_cast<int>(area.x); x < static_cast<int>(area.Right()); ++x) {
        const glm::vec3 p = at(x, y);
        if (glm::length(p - background) < 0.1f) {
          continue;
        }
        like += std::any_of(wanted.begin(), wanted.end(), [&](const glm::vec4& c) {
          return glm::dot(glm::normalize(p + 0.02f), glm::normalize(glm::vec3(c) + 0.02f)) > 0.995f;
        });
      }
    }
    return like;
  };
  const int areaPixels = static_cast<int>(area.width * area.height);
  ASSERT_GT(areaPixels, 1000);
  const std::vector<std::uint8_t> first = capture();
  EXPECT_GT(pixelsLike(first, own), areaPixels / 20);
  EXPECT_LT(pixelsLike(first, colors(parts[1], false)), areaPixels / 200) << "highlight colours";

  // Another highlighted row: its part's copy is shown instead.
  manager.shoppingCart.Select(number(parts[0]));
  manager.cart->Refresh();
  Frame();
  ASSERT_NE(preview.Shown(), nullptr);
  EXPECT_EQ(preview.Shown()->Name(), number(parts[0]));
  EXPECT_FALSE(copy->ActiveSelf());
  EXPECT_GT(pixelsLike(capture(), colors(parts[0], true)), areaPixels / 20);

  // Emptied, and the panel shown again: no copy, no camera, nothing in the area.
  manager.cart->RemoveAll();
  manager.ShowCanvasGroup(viewer::ViewerWidgets::CART_GROUP);
  Frame();
  EXPECT_EQ(preview.Shown(), nullptr);
  EXPECT_EQ(preview.Container().ChildCount(), 0u);
  const std::vector<std::uint8_t> empty = capture();
  EXPECT_EQ(pixelsLike(empty, own) + pixelsLike(empty, colors(parts[0], true)), 0);
}

TEST(ModelSettingsTest, KeysFromTheDataFolderUrl) {
  struct Case {
    const char* url;
    const char* path;
    const char* documents;
    const char* name;
    const char* server;
    const char* company;
    const char* modelUrl;
    bool online;
  };
  const Case cases[] = {
      {"http://127.0.0.1:8470/company/Demo/gear-pump/data",
       "http://127.0.0.1:8470/company/Demo/gear-pump/data",
       "http://127.0.0.1:8470/company/Demo/gear-pump/documents", "gear-pump",
       "http://127.0.0.1:8470", "Demo", "company/Demo/gear-pump", true},
      {"https://example.com/company/Acme/pump/data/", "https://example.com/company/Acme/pump/data",
       "https://example.com/company/Acme/pump/documents", "pump", "https://example.com", "Acme",
       "company/Acme/pump", true},
      {"file:///home/u/models/pump/data", "file:///home/u/models/pump/data",
       "file:///home/u/models/pump/documents", "pump", "", "", "file:///home/u/models/pump", false},
      // Not a "data" folder: the documents are looked for inside it.
      {"file:///srv/m", "file:///srv/m", "file:///srv/m/documents", "m", "", "", "file:///srv/m",
       false},
  };
  for (const Case& c : cases) {
    const ModelSettings s = ModelSettingsFor(c.url, "3");
    EXPECT_EQ(s.path, c.path) << c.url;
    EXPECT_EQ(s.documentsPath, c.documents) << c.url;
    EXPECT_EQ(s.name, c.name) << c.url;
    EXPECT_EQ(s.server, c.server) << c.url;
    EXPECT_EQ(s.company, c.company) << c.url;
    EXPECT_EQ(s.modelUrl, c.modelUrl) << c.url;
    EXPECT_EQ(s.online, c.online) << c.url;
    EXPECT_EQ(s.version, "3");
  }
}

TEST(ViewOptionsTest, RejectsBadArguments) {
  const std::vector<std::vector<std::string>> bad = {
      {"--view"},
      {"--view", "ftp://host/data"},
      {"--view", "file:///m/data", "--size", "100"},
      {"--view", "file:///m/data", "--size", "10x10"},
      {"--view", "file:///m/data", "--after", "2"},
      {"--view", "file:///m/data", "--screenshot", "a.png", "--after", "-1"},
      {"--view", "file:///m/data", "--select", "x"},
      {"--view", "file:///m/data", "--bogus", "1"},
      {"--view", "file:///m/data", "--dpi", "0"},
  };
  for (const auto& args : bad) {
    ViewOptions options;
    EXPECT_TRUE(ParseViewOptions(args, options).has_value()) << args.back();
  }
  ViewOptions options;
  EXPECT_FALSE(options.isolate);
  EXPECT_FALSE(
      ParseViewOptions({"--view", "http://h/data", "--size", "1080x2340", "--isolate",
                        "--screenshot", "s.png", "--after", "1.5", "--select", "4", "--dpi", "440"},
                       options));
  EXPECT_EQ(options.dpi, 440.0f);
  EXPECT_TRUE(options.isolate);
  EXPECT_EQ(options.width, 1080);
  EXPECT_EQ(options.height, 2340);
  EXPECT_EQ(options.after, 1.5);
  EXPECT_EQ(options.select, 4);
}

// The picture of a PNG file: width, height and RGB pixels.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;
  glm::ivec3 At(int x, int y) const {
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                           static_cast<std::size_t>(x)) *
                          3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

Picture LoadPng(const std::filesystem::path& file) {
  Picture picture;
  int channels = 0;
  stbi_uc* pixels = stbi_load(file.c_str(), &picture.width, &picture.height, &channels, 3);
  if (pixels) {
    picture.rgb.assign(pixels, pixels + static_cast<std::size_t>(picture.width) *
                                            static_cast<std::size_t>(picture.height) * 3);
    stbi_image_free(pixels);
  }
  return picture;
}

class ViewCommandTest : public ::testing::Test {
 protected:
  ViewCommandTest() {
    testing::ResetStatics();
    platform::Log::SetStderr(false);
  }
  ~ViewCommandTest() override {
    testing::ResetStatics();
    platform::Log::SetStderr(true);
  }
  testing::TempHome home;
  testing::TempDir out;
};

TEST_F(ViewCommandTest, ScreenshotShowsTheModelAndTheUi) {
  DemoFolder demo;
  ViewOptions options;
  options.url = demo.DataUrl();
  options.width = 640;
  options.height = 480;
  options.screenshot = out.Path() / "view.png";
  options.timeout = 60.0;
  ASSERT_EQ(RunView(options), 0);

  const Picture picture = LoadPng(options.screenshot);
  ASSERT_EQ(picture.width, 640);
  ASSERT_EQ(picture.height, 480);
  // The scene's background right of the list, away from the model's middle.
  const glm::ivec3 background = picture.At(630, 440);
  // The model covers the middle of the 3D view (right of the part list).
  int modelPixels = 0;
  int samples = 0;
  for (int y = 180; y < 300; y += 4) {
    for (int x = 330; x < 520; x += 4) {
      ++samples;
      const glm::ivec3 d = glm::abs(picture.At(x, y) - background);
      modelPixels += (d.x + d.y + d.z > 30) ? 1 : 0;
    }
  }
  EXPECT_GT(modelPixels, samples / 4) << modelPixels << " of " << samples;
  // The toolbar and the status bar are dark bars across the top and the bottom.
  for (const glm::ivec2 p : {glm::ivec2(320, 2), glm::ivec2(320, 477)}) {
    const glm::ivec3 c = picture.At(p.x, p.y);
    EXPECT_LT(c.x + c.y + c.z, 3 * 80) << p.x << "," << p.y;
  }
  // The part list is a light panel at the left.
  const glm::ivec3 list = picture.At(100, 300);
  EXPECT_GT(list.x + list.y + list.z, 3 * 200);
}

TEST_F(ViewCommandTest, ALoadWithoutAModelStillEndsInAScreenshot) {
  // The texts follow the platform's preferred languages: LANGUAGE before LANG.
  const auto keep = [](const char* name) {
    const char* value = std::getenv(name);
    return value ? std::optional<std::string>(value) : std::nullopt;
  };
  const std::optional<std::string> language = keep("LANGUAGE");
  const std::optional<std::string> lang = keep("LANG");
  const std::optional<std::string> all = keep("LC_ALL");
  ::setenv("LANGUAGE", "de:en", 1);
  ::setenv("LANG", "en_US.UTF-8", 1);
  ::unsetenv("LC_ALL");
  const std::filesystem::path data = out.Path() / "broken" / "data";
  std::filesystem::create_directories(data);
  std::ofstream(data / "000.gz") << "<html><body>404 Not Found</body></html>";
  platform::LogCapture log;
  ViewOptions options;
  options.url = FileUrl(data);
  options.width = 320;
  options.height = 240;
  options.screenshot = out.Path() / "broken.png";
  options.timeout = 60.0;
  EXPECT_EQ(RunView(options), 0);
  const Picture picture = LoadPng(options.screenshot);
  EXPECT_EQ(picture.width, 320);
  EXPECT_EQ(picture.height, 240);
  EXPECT_TRUE(log.HasPart("ended without a model")) << "no reason in the log";
  EXPECT_EQ(core::LNG::Get("MNU_EXIT", ""), "Beenden");
  const auto restore = [](const char* name, const std::optional<std::string>& value) {
    if (value) {
      ::setenv(name, value->c_str(), 1);
    } else {
      ::unsetenv(name);
    }
  };
  restore("LANGUAGE", language);
  restore("LANG", lang);
  restore("LC_ALL", all);
}

}  // namespace
}  // namespace sparescope::app
