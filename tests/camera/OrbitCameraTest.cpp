#include "CameraFixture.h"

#include "platform/log/Log.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Ui.h"

#include <glm/geometric.hpp>

#include <cmath>

namespace sparescope::camera::test {
namespace {

using platform::TouchPhase;

class OrbitCamera : public CameraFixture {};

void ExpectNear(const glm::vec3& actual, const glm::vec3& expected, float tolerance = 1e-4f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST_F(OrbitCamera, DragTurnsByTheViewSizeWithoutPitchLimit) {
  struct Case {
    float dx, dy;
    float yaw, pitch;
  };
  // A full width is 360 degrees of yaw, a full height 360 degrees of pitch against the
  // pointer; pitch passes the poles.
  const Case cases[] = {{800, 0, 360, 0},
                        {-400, 0, -180, 0},
                        {0, 600, 0, -360},
                        {0, -150, 0, 90},
                        {200, 300, 90, -180}};
  MultiTouchCameraEx& cam = AddCamera();
  for (const Case& c : cases) {
    cam.curRotX = 0.0f;
    cam.curRotY = 0.0f;
    const float x = c.dx < 0 ? 600.0f : 0.0f;
    const float y = c.dy < 0 ? 450.0f : 0.0f;
    Frame({Move(x, y), Button(true, x, y)});
    for (int step = 1; step <= 4; ++step) {
      Frame({Move(x + c.dx * step / 4, y + c.dy * step / 4)});
    }
    Frame({Button(false, x + c.dx, y + c.dy)});
    Frames(5);  // no double click with the next case's press
    EXPECT_NEAR(cam.curRotY, c.yaw, 1e-3f) << c.dx << "," << c.dy;
    EXPECT_NEAR(cam.curRotX, c.pitch, 1e-3f) << c.dx << "," << c.dy;
  }
}

TEST_F(OrbitCamera, IsoViewAndPlacementAroundTheTarget) {
  target->SetWorldPosition({1.0f, 2.0f, 3.0f});
  MultiTouchCameraEx& cam = AddCamera();
  EXPECT_FLOAT_EQ(cam.curDistance, 10.0f);  // |z| of the camera at start
  ASSERT_TRUE(bus.Send(cameraNode, "SetISO"));
  EXPECT_EQ(cam.curRotX, 45.0f);
  EXPECT_EQ(cam.curRotY, -45.0f);
  EXPECT_EQ(cam.lastRotX, 45.0f);
  EXPECT_EQ(cam.lastRotY, -45.0f);
  // Looking down at 45 degrees from a yaw of -45: the camera stands above, at -z and +x.
  const float s = std::sqrt(0.5f);
  ExpectNear(mainCamera.Position(), glm::vec3(1, 2, 3) + glm::vec3(0.5f, s, -0.5f) * 10.0f);
  ExpectNear(mainCamera.Forward(), glm::vec3(-0.5f, -s, 0.5f));

  ASSERT_TRUE(bus.Send(cameraNode, "CamDistance", 100.0f));  // not clamped
  EXPECT_EQ(cam.curDistance, 100.0f);
  EXPECT_EQ(cam.lastDistance, 10.0f);
  EXPECT_NEAR(glm::length(mainCamera.Position() - glm::vec3(1, 2, 3)), 100.0f, 1e-3f);
  cam.CollisionReset();
  EXPECT_EQ(cam.curDistance, 10.0f);

  // Without a target the camera keeps its place and says why.
  platform::LogCapture log;
  const glm::mat4 before = mainCamera.worldMatrix;
  cam.cameraTarget = 0;
  cam.SetISO();
  EXPECT_TRUE(log.Has("SetPosition: the camera target is missing"));
  EXPECT_EQ(mainCamera.worldMatrix, before);
  cam.SetDistanceMinMax();
  EXPECT_TRUE(log.Has("SetPositionMinMax: the camera target is missing"));
}

TEST_F(OrbitCamera, DistanceLimitsAndClippingFromTheTargetScale) {
  struct Case {
    glm::vec3 scale;
    float min, max, nearClip;
  };
  const float root2 = std::sqrt(2.0f);
  // A flat model gives a minimum of 0; the near distance stays positive (far / 10,000).
  const Case cases[] = {{{1, 2, 4}, root2, 12, root2 / 100},
                        {{3, 3, 3}, 3 * root2, 9, 3 * root2 / 100},
                        {{0, 2, 4}, 0, 12, 24e-4f},
                        {{0, 0, 0}, 0, 0, MultiTouchCameraEx::MIN_NEAR_CLIP}};
  MultiTouchCameraEx& cam = AddCamera();
  for (const Case& c : cases) {
    target->SetLocalScale(c.scale);
    ASSERT_TRUE(bus.Send(cameraNode, "SetDistanceMinMax"));
    EXPECT_NEAR(cam.minDistance, c.min, 1e-5f);
    EXPECT_NEAR(cam.maxDistance, c.max, 1e-5f);
    EXPECT_NEAR(mainCamera.farClip, 2 * c.max, 1e-5f);
    EXPECT_NEAR(mainCamera.nearClip, c.nearClip, 1e-6f);
    EXPECT_GT(mainCamera.nearClip, 0.0f);
    EXPECT_GE(cam.curDistance, c.min);
    EXPECT_LE(cam.curDistance, c.max);
  }
  target->SetLocalScale({1, 2, 4});
  cam.SetDistanceMinMax();
  ASSERT_TRUE(bus.Send(cameraNode, "SetDistanceMin", 5.0f));
  EXPECT_EQ(cam.minDistance, 5.0f);
  EXPECT_EQ(cam.maxDistance, 12.0f);
  EXPECT_EQ(cam.curDistance, 5.0f);
  EXPECT_FLOAT_EQ(mainCamera.nearClip, 1.0f);
}

TEST_F(OrbitCamera, OneWheelNotchZoomsByAFixedFactorAtAnyFrameRate) {
  struct Case {
    float wheel;
    float expected;  // from the one before
  };
  // Up (positive) moves closer by 12 % a notch, down undoes it; a trackpad's fraction of a
  // notch is that power of the factor; the limits sqrt(2) .. 12 hold.
  const Case cases[] = {{1, 10 * 0.88f},
                        {-1, 10},
                        {0.5f, 10 * std::sqrt(0.88f)},
                        {-0.5f, 10},
                        {-3, 12},
                        {40, std::sqrt(2.0f)},
                        {-1, std::sqrt(2.0f) / 0.88f}};
  for (double frameSeconds : {0.1, 1.0 / 60.0}) {
    target->SetLocalScale({1, 2, 4});
    MultiTouchCameraEx& cam = AddCamera();
    cam.SetDistanceMinMax();
    cam.CamDistance(10.0f);
    for (const Case& c : cases) {
      FrameOf(frameSeconds, {Move(400, 300), Wheel(c.wheel)});
      EXPECT_NEAR(cam.curDistance, c.expected, 1e-4f) << c.wheel << " at " << frameSeconds;
    }
    EXPECT_NEAR(glm::length(mainCamera.Position()), cam.curDistance, 1e-4f);
    loop.Remove(cam);
  }
  EXPECT_TRUE(explodes.empty());
}

TEST_F(OrbitCamera, ZoomSelectedOnASmallPartStaysNearItAfterANotch) {
  // A 22 mm part after zoom-selected on a 624 mm model: one notch out is one step, not the
  // whole range.
  target->SetLocalScale({0.624f, 0.624f, 0.3f});
  MultiTouchCameraEx& cam = AddCamera();
  cam.SetDistanceMinMax();
  cam.SetDistanceMin(0.022f);
  Frame({Move(400, 300), Wheel(-1)});
  EXPECT_NEAR(cam.curDistance, 0.022f / 0.88f, 1e-6f);
  Frame({Move(400, 300), Wheel(1)});
  EXPECT_NEAR(cam.curDistance, 0.022f, 1e-6f);
}

TEST_F(OrbitCamera, ShiftWheelExplodesATenthPerNotchWithinZeroToOne) {
  for (double frameSeconds : {0.1, 1.0 / 60.0}) {
    explodes.clear();
    MultiTouchCameraEx& cam = AddCamera();
    const float before = cam.curDistance;
    FrameOf(frameSeconds, {Shift(true)});
    for (float wheel : {-1.0f, -2.5f, -20.0f, 3.0f, 40.0f}) {
      FrameOf(frameSeconds, {Wheel(wheel)});
    }
    // -v * 0.1 per notch: 0.1, 0.35, 1 (clamped), 0.7, 0 (clamped).
    ASSERT_EQ(explodes.size(), 5u);
    const float expected[] = {0.1f, 0.35f, 1.0f, 0.7f, 0.0f};
    for (std::size_t i = 0; i < 5; ++i) {
      EXPECT_NEAR(explodes[i], expected[i], 1e-5f) << i << " at " << frameSeconds;
    }
    EXPECT_EQ(cam.curDistance, before);
    cam.explosionValue = 0.5f;
    cam.OnModelLoaded();
    EXPECT_EQ(cam.explosionValue, 0.0f);
    FrameOf(frameSeconds, {Shift(false)});
    loop.Remove(cam);
  }
}

TEST_F(OrbitCamera, TwoFingersZoomOrExplodeAndClamp) {
  target->SetLocalScale({1, 2, 4});
  MultiTouchCameraEx& cam = AddCamera();
  cam.useMouse = false;
  cam.SetDistanceMinMax();
  cam.CamDistance(6.0f);
  // Fingers one above the other: zoom by the ratio of finger distances, clamped.
  Frame({Finger(1, TouchPhase::Began, 400, 200), Finger(2, TouchPhase::Began, 400, 400)});
  EXPECT_FLOAT_EQ(cam.curDistance, 6.0f);
  const struct {
    float spread;
    float expected;
  } zooms[] = {{300, 4.0f}, {20, 12.0f}, {2000, std::sqrt(2.0f)}, {150, 8.0f}};
  for (const auto& z : zooms) {
    Frame({Finger(1, TouchPhase::Moved, 400, 300 - z.spread / 2),
           Finger(2, TouchPhase::Moved, 400, 300 + z.spread / 2)});
    EXPECT_NEAR(cam.curDistance, z.expected, 1e-4f) << z.spread;
  }
  Frame({Finger(1, TouchPhase::Ended, 400, 225), Finger(2, TouchPhase::Ended, 400, 375)});
  Frame();

  // Fingers side by side: explode by 1 - start / now + the start value, within [0, 1].
  Frame({Finger(3, TouchPhase::Began, 300, 300), Finger(4, TouchPhase::Began, 500, 300)});
  for (float spread : {400.0f, 600.0f, 100.0f, 300.0f}) {
    Frame({Finger(3, TouchPhase::Moved, 400 - spread / 2, 300),
           Finger(4, TouchPhase::Moved, 400 + spread / 2, 300)});
  }
  const float expected[] = {0.0f, 0.5f, 1.0f - 200.0f / 600.0f, 0.0f, 1.0f - 200.0f / 300.0f};
  ASSERT_EQ(explodes.size(), 5u);
  for (std::size_t i = 0; i < 5; ++i) {
    EXPECT_NEAR(explodes[i], expected[i], 1e-5f) << i;
  }
  EXPECT_NEAR(cam.curDistance, 8.0f, 1e-4f);
}

TEST_F(OrbitCamera, LiftingEitherFingerLetsTheOtherRotateWithoutAJump) {
  for (int lifted : {0, 1}) {
    MultiTouchCameraEx& cam = AddCamera();
    cam.useMouse = false;
    Frame({Finger(1, TouchPhase::Began, 300, 300), Finger(2, TouchPhase::Began, 500, 300)});
    Frame({Finger(lifted == 0 ? 1 : 2, TouchPhase::Ended, lifted == 0 ? 300 : 500, 300)});
    const float yaw = cam.curRotY;
    const std::int64_t kept = lifted == 0 ? 2 : 1;
    const float keptX = lifted == 0 ? 500.0f : 300.0f;
    Frame({Finger(kept, TouchPhase::Moved, keptX + 80, 300)});
    EXPECT_NEAR(cam.curRotY - yaw, 80.0f / (800.0f / 360.0f), 1e-3f) << lifted;
    Frame({Finger(kept, TouchPhase::Ended, keptX + 80, 300)});
    Frame();
    loop.Remove(cam);
  }
}

TEST_F(OrbitCamera, InputOverTheUiNeverReachesTheCamera) {
  platform::Ui ui;
  ui.SetViewSize(VIEW_WIDTH, VIEW_HEIGHT);
  auto& toolbar = ui.Root().Add<platform::Button>("Toolbar", "Toolbar");
  toolbar.SetLayout(platform::RectLayout::Fixed({0, 0}, {0, 0}, {200, 100}));
  ui.RefreshLayout();
  target->SetLocalScale({1, 2, 4});
  MultiTouchCameraEx& cam = AddCamera();
  cam.canvas = &ui;
  cam.SetDistanceMinMax();
  const float distance = cam.curDistance;
  ASSERT_TRUE(ui.IsOverUi({50, 50}));

  Frame({Move(50, 50), Wheel(1)});
  Frame({Shift(true), Wheel(-1)});
  Frame({Shift(false)});
  Frame({Button(true, 50, 50)});
  Frame({Move(150, 80)});
  Frame({Button(false, 150, 80)});
  EXPECT_EQ(cam.curDistance, distance);
  EXPECT_EQ(cam.curRotY, 0.0f);
  EXPECT_TRUE(explodes.empty());

  // A drag from the toolbar out over the model turns nothing, up to the release.
  Frame({Button(true, 50, 50)});
  Frame({Move(400, 300)});
  Frame({Move(500, 350)});
  Frame({Button(false, 500, 350)});
  EXPECT_EQ(cam.curRotY, 0.0f);
  EXPECT_EQ(cam.curRotX, 0.0f);

  Frame({Move(400, 300), Wheel(1)});
  EXPECT_LT(cam.curDistance, distance);
  // A drag that starts over the model turns it.
  Frames(30);
  Frame({Button(true, 400, 300)});
  Frame({Move(600, 300)});
  Frame({Button(false, 600, 300)});
  EXPECT_NEAR(cam.curRotY, 90.0f, 1e-3f);
}

TEST_F(OrbitCamera, LightOffInMatCapMode) {
  for (auto mode : {core::QVLT_RenderMode::MatCap, core::QVLT_RenderMode::PBR}) {
    core::GLB::renderMode = mode;
    mainCamera.lightOn = true;
    MultiTouchCameraEx& cam = AddCamera();
    EXPECT_EQ(mainCamera.lightOn, mode != core::QVLT_RenderMode::MatCap);
    loop.Remove(cam);
  }
}

class RubberBand : public CameraFixture {
 protected:
  void SetUp() override {
    core::GLB::useMeshColliders = true;
    AddElement(1, {0, 0, 0});
    root->Child(0)->Child(0)->SetLocalScale({4, 4, 4});
    cam = &AddCamera();
    auto band = std::make_shared<platform::Widget>("ZoomArea");
    auto fill = std::make_shared<platform::Image>("ZoomFill");
    rect = band;
    image = fill;
    cam->rtZoomArea = rect.get();
    cam->imgZoomArea = image.get();
    cam->height = VIEW_HEIGHT;
    cam->maxDistance = 50.0f;
  }
  MultiTouchCameraEx* cam = nullptr;
  std::shared_ptr<platform::Widget> rect;
  std::shared_ptr<platform::Image> image;
};

TEST_F(RubberBand, OverTheModelRecentresAndFramesTheBand) {
  Frame({Shift(true), Move(400, 300), Button(true, 400, 300)});
  EXPECT_TRUE(cam->zoomSelect);
  EXPECT_TRUE(cam->hitAvail);
  // The pointer leaves the model: the last hit stays, and so does the white fill.
  Frame({Move(600, 350)});
  EXPECT_EQ(image->ImageColor().r, 1.0f);
  EXPECT_EQ(image->ImageColor().a, 0.25f);
  // Top-down rectangle: left 400, top 600 - 350, 200 by 50, drawn at twice the size.
  EXPECT_EQ(rect->Layout().anchoredPosition, glm::vec2(400, -250));
  EXPECT_EQ(rect->Layout().sizeDelta, glm::vec2(400, 100));
  const float rotY = cam->curRotY;

  const auto expectedHit = platform::Physics::Raycast(scene, cam->ScreenPointToRay({400, 300}));
  ASSERT_TRUE(expectedHit);
  Frame({Button(false, 600, 350)});
  EXPECT_FALSE(cam->zoomSelect);
  // A band wider than tall and a quarter of the width: a quarter of the distance, times 0.9.
  EXPECT_NEAR(cam->curDistance, 10.0f * 200 / 800 * 0.9f, 1e-4f);
  EXPECT_EQ(cam->minDistance, cam->curDistance);
  EXPECT_EQ(cam->lastDistance, 10.0f);
  ExpectNear(target->WorldPosition(), expectedHit->point);
  EXPECT_EQ(rect->Layout().sizeDelta, glm::vec2(0, 0));
  EXPECT_EQ(cam->curRotY, rotY);  // a band never rotates
  EXPECT_NEAR(glm::length(mainCamera.Position() - target->WorldPosition()), cam->curDistance,
              1e-4f);
}

TEST_F(RubberBand, MissingTheModelKeepsTheDistanceAsTheNewMinimum) {
  Frame({Shift(true), Move(10, 10), Button(true, 10, 10)});
  EXPECT_EQ(image->ImageColor().r, 0.5f);
  EXPECT_EQ(image->ImageColor().g, 0.0f);
  // Letting Shift go ends the band just as releasing the button does.
  Frame({Move(60, 200)});
  Frame({Shift(false)});
  EXPECT_FALSE(cam->zoomSelect);
  EXPECT_EQ(cam->curDistance, 10.0f);
  EXPECT_EQ(cam->minDistance, 10.0f);
  ExpectNear(target->WorldPosition(), glm::vec3(0.0f));
  Frame({Button(false, 60, 200)});
}

TEST_F(RubberBand, OnlyInMeshColliderMode) {
  core::GLB::useMeshColliders = false;
  Frame({Shift(true), Move(400, 300), Button(true, 400, 300)});
  EXPECT_FALSE(cam->zoomSelect);
  Frame({Move(500, 300)});
  EXPECT_NEAR(cam->curRotY, 100.0f / (800.0f / 360.0f), 1e-3f);  // an ordinary drag
}

}  // namespace
}  // namespace sparescope::camera::test
