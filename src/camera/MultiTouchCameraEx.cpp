/*
 * Turns mouse and touch input into an orbit camera around a target node and finds the model
 * element under a screen point. Update drives it once a frame: it first services the background
 * collider build, then the cycling of pick candidates, then either the mouse or the touch step.
 * Those steps change the shared distance, angles and limits, and SetPosition or PlaceCamera turns
 * them into the camera's world matrix. Picks go through ScreenPointToRay and then either the mesh
 * colliders or the octree, which BuildOctree must have filled beforehand. The message handlers
 * change the same state, so the order of framing messages matters: an unlimited CamDistance relies
 * on a later SetDistanceMinMax.
 */
#include "camera/MultiTouchCameraEx.h"

#include "core/GLB.h"
#include "platform/frame/FrameLoop.h"
#include "platform/log/Log.h"
#include "platform/ui/Ui.h"
#include "screen/ScreenInfo.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>
#include <glm/matrix.hpp>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <variant>

namespace sparescope::camera {

using platform::Key;
using platform::MouseButton;
using platform::Node;
using platform::NodeId;
using platform::TouchPhase;

namespace {

// Accepts an int as well as a float, so a sender that passes 5 instead of 5.0f still works. Other
// types throw out of the handler that asked for the value.
float FloatArg(const platform::MessageArg& arg) {
  if (const float* value = std::get_if<float>(&arg)) {
    return *value;
  }
  if (const int* value = std::get_if<int>(&arg)) {
    return static_cast<float>(*value);
  }
  throw std::invalid_argument("argument of the wrong type");
}

bool IsFinite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The renderer boxes of the active part of node's subtree (empty when there are none). Only the
// subtree's own active flags count, so the children of a hidden element keep their boxes. A
// model file can nest nodes arbitrarily deep: the walk keeps its own stack.
void CollectBounds(const Node& top, platform::Bounds& result) {
  std::vector<const Node*> pending{&top};
  while (!pending.empty()) {
    const Node* node = pending.back();
    pending.pop_back();
    if (!node->ActiveSelf()) {
      // Skipping here also drops the whole subtree, because the children are pushed only further
      // down.
      continue;
    }
    const platform::MeshRenderer* renderer = node->GetRenderer();
    const platform::MeshHolder* holder = node->GetMeshHolder();
    if (renderer && renderer->enabled && holder && holder->mesh) {
      platform::Bounds local = holder->mesh->bounds;
      // A mesh without stored bounds gets them from its vertices. The result goes into a local
      // copy, so the mesh is unchanged and the next call computes it again.
      if (local.IsEmpty()) {
        for (const glm::vec3& position : holder->mesh->positions) {
          local.Encapsulate(position);
        }
      }
      // The world matrix brings local boxes into one common space; without it, boxes of different
      // nodes could not be merged.
      result.Encapsulate(local.Transformed(node->WorldMatrix()));
    }
    const auto& children = node->Children();
    pending.insert(pending.end(), children.begin(), children.end());
  }
}

}  // namespace

MultiTouchCameraEx::MultiTouchCameraEx(screen::MessageServices services, platform::Camera& camera)
    : services(services), camera(camera) {
  // The handlers capture this, so they hold only as long as the component stays at its address.
  receiver.On("SetISO", [this] { SetISO(); });
  receiver.On("CamDistance",
              [this](const platform::MessageArg& arg) { CamDistance(FloatArg(arg)); });
  receiver.On("SetDistanceMin",
              [this](const platform::MessageArg& arg) { SetDistanceMin(FloatArg(arg)); });
  receiver.On("SetDistanceMinMax", [this] { SetDistanceMinMax(); });
}

void MultiTouchCameraEx::Awake() {
  lastDblTap = 0.0;
  if (mobilePlatform) {
    useMouse = false;
  }
  // Only z is read: a camera at (0, 0, -10) starts with an orbit distance of 10. The copy in
  // lastDistance gives CollisionReset a valid distance before the first zoom.
  curDistance = std::fabs(camera.Position().z);
  lastDistance = curDistance;
  downTime = Loop().GetClock().Time();
}

void MultiTouchCameraEx::Start() {
  if (core::GLB::renderMode == core::QVLT_RenderMode::MatCap) {
    camera.lightOn = false;
  }
  screen::ScreenInfo::Init();
  // MouseToUI subtracts the pointer's y from this height, so an unknown screen height falls back
  // to the view's own.
  height = static_cast<float>(screen::ScreenInfo::GetMaxHeight());
  if (height <= 0.0f) {
    height = ViewSize().y;
  }
}

// Only records the request; the worker starts from Update through ServiceColliderPrebuild.
// Stopping first also drops a held pick, whose ray was aimed at the previous model.
void MultiTouchCameraEx::PrebuildColliders(platform::NodeId modelRoot) {
  StopColliderPrebuild();
  prebuildRoot = modelRoot;
  prebuildAfterFrame = Loop().GetClock().FrameCount();
}

// Clears all three stages: the running worker, the request not yet started and the pick waiting
// for either. A held pick left behind would be answered when a later build finishes.
void MultiTouchCameraEx::StopColliderPrebuild() {
  prebuild.Stop();
  prebuildRoot = 0;
  heldPick.reset();
}

void MultiTouchCameraEx::ServiceColliderPrebuild() {
  // The frame that asked, and the next one, are drawn first: the model's first frame does
  // not share the processor with the worker.
  if (prebuildRoot != 0 && Loop().GetClock().FrameCount() > prebuildAfterFrame + 1) {
    const auto started = std::chrono::steady_clock::now();
    prebuild.Start(services.scene, prebuildRoot);
    prebuildRoot = 0;
    prebuildStarted = started;
  }
  if (!prebuild.Running() || !prebuild.Done()) {
    return;
  }
  // The worker only builds; its result is put into the scene here, within Update, before this
  // frame's input can pick.
  const std::size_t installed = prebuild.Install(services.scene);
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - prebuildStarted);
  platform::Log::Info("Collider BVHs built ahead for " + std::to_string(installed) +
                      " colliders in " + std::to_string(elapsed.count()) + "ms");
  if (heldPick) {
    // The ray is copied before the reset, which destroys the stored one. The pick uses the ray of
    // the original click, so it still means that spot if the camera has turned meanwhile.
    const platform::Ray ray = *heldPick;
    heldPick.reset();
    PickWithColliders(ray);
  }
}

void MultiTouchCameraEx::Update() {
  ServiceColliderPrebuild();
  // A press that ends the cycling is used up here, so the same press does not also reach
  // HandleMouse as a click.
  if (CycleCandidates()) {
    return;
  }
  if (useMouse) {
    HandleMouse();
  } else if (Loop().GetInput().TouchCount() > 0) {
    HandleTouches();
  }
}

bool MultiTouchCameraEx::CycleCandidates() {
  // One candidate is already selected and has nothing to alternate with, so cycling needs at least
  // two.
  if (selections.size() <= 1) {
    return false;
  }
  const platform::Input& input = Loop().GetInput();
  if (input.MouseButtonPressed(MouseButton::Left)) {
    selections.clear();
    // HandleMouse does not see this press, so its position and time are noted here. A drag that
    // follows then turns from this point, and a second press within the double-click time still
    // picks.
    mouseDownPos = glm::vec3(input.MousePosition(), 0.0f);
    downTime = Loop().GetClock().Time();
    return true;
  }
  selectionTime += static_cast<float>(Loop().GetClock().DeltaTime());
  if (selectionTime > CANDIDATE_SECONDS) {
    // The timer restarts from 0 instead of keeping the remainder, so a long frame advances by one
    // candidate at most. With three candidates the index runs 0, 1, 2, 0.
    selectionTime = 0.0f;
    selectionIndex = (selectionIndex + 1) % static_cast<int>(selections.size());
    SendSelection(selections[static_cast<std::size_t>(selectionIndex)]);
  }
  return false;
}

void MultiTouchCameraEx::HandleMouse() {
  const platform::Input& input = Loop().GetInput();
  const glm::vec2 mouse = input.MousePosition();
  const float wheel = input.MouseWheel().y;
  const bool leftShift = input.KeyHeld(Key::LeftShift);
  const double now = Loop().GetClock().Time();

  const bool held = input.MouseButtonHeld(MouseButton::Left);
  // The UI test runs only when there is something to block. Only a held button latches dragFromUi;
  // a wheel turn over the UI is dropped without affecting a later drag.
  if ((held || wheel != 0.0f) && canvas && canvas->IsOverUi(mouse)) {
    dragFromUi = dragFromUi || held;
    return;
  }
  // A drag that began on the UI (a scroll bar, a list row) and goes on over the model does not
  // turn it: the last press the camera saw was elsewhere, and the view would jump.
  if (!held) {
    dragFromUi = false;
  } else if (dragFromUi) {
    return;
  }

  if (wheel != 0.0f) {
    if (leftShift) {
      // Scrolling up draws the parts together: from 0.3 one notch at speed 0.1 gives 0.2. The
      // clamp keeps the sent value within 0 and 1.
      explosionValue = std::clamp(explosionValue - wheel * explodeSpeed, 0.0f, 1.0f);
      SendExplode();
    } else {
      lastDistance = curDistance;
      curDistance = WheelDistance(wheel);
      SetPosition();
    }
  }

  const bool pressed = input.MouseButtonPressed(MouseButton::Left);
  // The rubber band needs mesh colliders because DoZoom casts its rays against them. Clearing
  // hitAvail keeps a hit of an earlier band from becoming the new orbit centre.
  if (pressed && leftShift && core::GLB::useMeshColliders) {
    zoomSelect = true;
    downTime = now;
    hitAvail = false;
    zoomDownPos = mouse;
  } else if (pressed && !zoomSelect) {
    mouseDownPos = glm::vec3(mouse, 0.0f);
    // The click is decided on release, so only the start is stored. Returning here also skips the
    // double-click test, leaving picking out while a view click handler is set.
    if (onViewClick) {
      viewClickFrom = mouse;
      return;
    }
    // On slow frames both clicks of a double click can arrive in one frame: the snapshot
    // then counts two clicks for its single press.
    if (now - downTime < DOUBLE_CLICK_SECONDS || input.MouseClickCount(MouseButton::Left) >= 2) {
      DoPicking(mouse);
      // The picking press counts as a first press again, so a third quick press picks once more.
      downTime = now;
      return;
    }
    downTime = now;
  } else if (input.MouseButtonHeld(MouseButton::Left)) {
    if (zoomSelect) {
      DoZoom(mouse);
      return;
    }
    Rotate(mouse - glm::vec2(mouseDownPos));
    // mouseDownPos moves along with the drag, so each frame turns by its own movement only. It is
    // therefore no record of where the press began, which is why view clicks keep viewClickFrom.
    mouseDownPos = glm::vec3(mouse, 0.0f);
  }

  // Reached on the frame a band starts and again after the button is up. The second case matters:
  // the held branch above is skipped then, and DoZoom must still see the release to finish the
  // zoom.
  if (zoomSelect) {
    DoZoom(mouse);
  }
  if (onViewClick && viewClickFrom && input.MouseButtonReleased(MouseButton::Left)) {
    // A press at (100, 100) released at (103, 102) moved about 3.6 pixels and still counts as a
    // click.
    const bool still = glm::distance(*viewClickFrom, mouse) <= VIEW_CLICK_SLOP;
    viewClickFrom.reset();
    if (still && !(canvas && canvas->IsOverUi(mouse))) {
      onViewClick(mouse);
    }
  }
}

float MultiTouchCameraEx::WheelDistance(float wheel) const {
  // A distance of 0 (a flat model's minimum) would stay 0 under any factor: start such a
  // zoom from a hundredth of the largest distance.
  float from = curDistance;
  if (!(from > 0.0f)) {
    from = maxDistance * 0.01f;
  }
  // At a zoomSpeed of 0.12 the factor is 0.88: distance 10 becomes 8.8 after one notch up and
  // about 11.4 after one down. The lower bound keeps the base positive, since a negative base with
  // a fractional wheel value gives NaN.
  const float factor = std::clamp(1.0f - zoomSpeed, 0.01f, 1.0f);
  const float distance = from * std::pow(factor, wheel);
  return std::min(std::max(distance, minDistance), maxDistance);
}

void MultiTouchCameraEx::Rotate(glm::vec2 delta) {
  const glm::vec2 view = ViewSize();
  if (view.x <= 0.0f || view.y <= 0.0f) {
    return;  // a view of no size has nothing to turn
  }
  lastRotX = curRotX;
  lastRotY = curRotY;
  // Dragging across the full view is one whole turn on either axis. In a view of 1600 by 900, 80
  // pixels to the right add 18 degrees of yaw and 90 pixels up take 36 degrees off the pitch.
  curRotY += delta.x / (view.x / 360.0f);
  curRotX += delta.y / (view.y / -360.0f);
  SetPosition();
}

void MultiTouchCameraEx::HandleTouches() {
  const platform::Input& input = Loop().GetInput();
  const std::size_t count = input.TouchCount();
  try {
    const platform::Touch& first = input.GetTouch(0);
    const double now = Loop().GetClock().Time();
    if (count == 2) {
      TwoFingerGesture();
    } else if (count == 1 && first.tapCount == 2 && now - lastDblTap > DOUBLE_TAP_PAUSE_SECONDS) {
      lastDblTap = now;
      DoPicking(first.position);
    } else if (first.phase == TouchPhase::Began) {
      touchDownPos = first.position;
    } else if (first.phase == TouchPhase::Moved) {
      Rotate(first.position - touchDownPos);
      touchDownPos = first.position;
    }
  } catch (const std::exception& error) {
    platform::Log::Error(std::string("MultiTouchCameraEx.Update: ") + error.what());
  }
  // When one of two fingers lifts, the drag origin moves to the finger that stays. Otherwise its
  // next movement would be measured from an old point and the view would jump.
  if (count == 2) {
    const platform::Touch& first = input.GetTouch(0);
    const platform::Touch& second = input.GetTouch(1);
    auto ended = [](const platform::Touch& touch) {
      return touch.phase == TouchPhase::Ended || touch.phase == TouchPhase::Cancelled;
    };
    if (ended(first)) {
      touchDownPos = second.position;
    } else if (ended(second)) {
      touchDownPos = first.position;
    }
  }
}

void MultiTouchCameraEx::TwoFingerGesture() {
  const platform::Input& input = Loop().GetInput();
  const platform::Touch& first = input.GetTouch(0);
  const platform::Touch& second = input.GetTouch(1);
  const glm::vec2 p0 = first.position;
  const glm::vec2 p1 = second.position;
  const float fingers = glm::length(p0 - p1);
  const bool startFrame = first.phase == TouchPhase::Began || second.phase == TouchPhase::Began;
  // The line between the fingers chooses the gesture: side by side changes the explode factor, one
  // above the other zooms. initialDistance is a finger spacing in pixels in the first case and a
  // camera distance in the second.
  if (std::fabs(p0.x - p1.x) > std::fabs(p0.y - p1.y)) {
    if (startFrame) {
      initialDistance = fingers;
      initialExplosion = explosionValue;
    }
    // Starting 200 pixels apart at 0.2, a spread to 400 gives 1 - 0.5 + 0.2 = 0.7. The spacing
    // cannot be 0 here, since the x gap is strictly larger than the y gap.
    explosionValue = std::clamp(1.0f - initialDistance / fingers + initialExplosion, 0.0f, 1.0f);
    SendExplode();
    return;
  }
  lastDistance = curDistance;
  if (startFrame) {
    initialDistance = curDistance;
    initialDiff = fingers;
  }
  if (fingers <= 0.0f) {
    return;  // both fingers on one pixel: no ratio to zoom by
  }
  // Spreading the fingers to twice their starting gap halves the distance: 10 at 200 pixels
  // becomes 5 at 400.
  curDistance = initialDistance * initialDiff / fingers;
  ClampDistance();
  SetPosition();
}

void MultiTouchCameraEx::DoZoom(glm::vec2 mousePosition) {
  const std::optional<platform::RaycastHit> zoomHit =
      platform::Physics::RaycastKept(services.scene, ScreenPointToRay(mousePosition), clipPlanes);
  if (zoomHit) {
    if (imgZoomArea) {
      imgZoomArea->SetColor(
          {ZOOM_HIT_COLOR.r, ZOOM_HIT_COLOR.g, ZOOM_HIT_COLOR.b, ZOOM_HIT_COLOR.a});
    }
    hitAvail = true;
    // The latest hit is kept for the whole band, so ending it over empty space still zooms to the
    // last point met on the model. For the same reason the miss colour appears only before the
    // first hit.
    lastHit = *zoomHit;
  } else if (!hitAvail && imgZoomArea) {
    imgZoomArea->SetColor(
        {ZOOM_MISS_COLOR.r, ZOOM_MISS_COLOR.g, ZOOM_MISS_COLOR.b, ZOOM_MISS_COLOR.a});
  }
  curZoomPos = mousePosition;
  // Must run before the zoom below, which reads the zoomWidth and zoomHeight computed there.
  MouseToUI();

  const platform::Input& input = Loop().GetInput();
  // The band goes on only while both the button and the shift key are down; letting go of either
  // one completes it.
  if (!input.MouseButtonReleased(MouseButton::Left) && input.KeyHeld(Key::LeftShift)) {
    return;
  }
  lastDistance = curDistance;
  if (hitAvail) {
    if (Node* target = cameraTarget ? services.scene.Get(cameraTarget) : nullptr) {
      // Moves the target node itself, so later turns orbit the chosen point. CollisionReset does
      // not bring the old centre back.
      target->SetWorldPosition(lastHit.point);
    }
    const glm::vec2 view = ViewSize();
    // d / (W / w) written as d * w / W, so an empty view cannot divide by zero.
    if (zoomWidth > zoomHeight) {
      curDistance = view.x > 0.0f ? curDistance * zoomWidth / view.x * 0.9f : curDistance;
    } else {
      curDistance = view.y > 0.0f ? curDistance * zoomHeight / view.y * 0.9f : curDistance;
    }
  }
  // A band without any size on the model would give distance 0, so it ends at 0.01. The minimum
  // then follows the new distance, or the next clamp could push the camera back out.
  curDistance = std::max(0.01f, curDistance);
  minDistance = curDistance;
  zoomSelect = false;
  if (rtZoomArea) {
    rtZoomArea->SetSize({0.0f, 0.0f});
  }
  hitAvail = false;
  SetPosition();
}

void MultiTouchCameraEx::MouseToUI() {
  // Pointer y counts up from the bottom while the rectangle is laid out from the top. With height
  // 900, a band from y 800 to 600 has its top at 100 and is 200 high.
  const float y0 = height - zoomDownPos.y;
  const float y1 = height - curZoomPos.y;
  const float left = std::min(zoomDownPos.x, curZoomPos.x);
  const float right = std::max(zoomDownPos.x, curZoomPos.x);
  const float top = std::min(y0, y1);
  const float bottom = std::max(y0, y1);
  zoomWidth = right - left;
  zoomHeight = bottom - top;
  if (rtZoomArea) {
    rtZoomArea->SetAnchoredPosition({left, -top});
    // Only the widget receives the doubled size; zoomWidth and zoomHeight stay in pointer pixels
    // for DoZoom.
    rtZoomArea->SetSize({zoomWidth * 2.0f, zoomHeight * 2.0f});
  }
}

void MultiTouchCameraEx::SetPosition() {
  try {
    PlaceCamera();
  } catch (const std::exception& error) {
    platform::Log::Error(std::string("SetPosition: ") + error.what());
  }
}

void MultiTouchCameraEx::PlaceCamera() {
  const Node* target = cameraTarget ? services.scene.Get(cameraTarget) : nullptr;
  if (!target) {
    throw std::runtime_error("the camera target is missing");
  }
  // Pitch is applied first and yaw then turns the result about the world's vertical, so the
  // horizon stays level. FitDistance builds the same rotation and must keep matching this one. At
  // pitch 45, yaw -45 and distance 10 the camera sits at about (5, 7.1, -5) from the target.
  const glm::quat rotation = glm::angleAxis(glm::radians(curRotY), glm::vec3(0.0f, 1.0f, 0.0f)) *
                             glm::angleAxis(glm::radians(curRotX), glm::vec3(1.0f, 0.0f, 0.0f));
  const glm::vec3 forward = rotation * glm::vec3(0.0f, 0.0f, 1.0f);
  const glm::vec3 position = target->WorldPosition() - forward * curDistance;
  // The matrix is written only after this test, so a failure leaves the previous placement
  // untouched.
  if (!IsFinite(position)) {
    throw std::runtime_error("the camera position is not finite");
  }
  camera.worldMatrix = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation);
}

void MultiTouchCameraEx::SetZoom(float value) {
  lastDistance = curDistance;
  // The step is a share of the whole range: with limits 2 and 12, a value of 0.1 moves the camera
  // 1 closer and -0.1 moves it 1 away.
  curDistance -= (maxDistance - minDistance) * value;
  ClampDistance();
  SetPosition();
}

void MultiTouchCameraEx::SetISODistance(float dist) {
  lastDistance = curDistance;
  curDistance = dist;
  SetISO();
}

void MultiTouchCameraEx::SetISO() {
  curRotX = 45.0f;
  // With the last angles set too, a CollisionReset right afterwards restores the distance but
  // keeps this viewing direction.
  lastRotX = 45.0f;
  curRotY = -45.0f;
  lastRotY = -45.0f;
  // Between an infinite framing distance and its clamp (zoom all in a portrait view) there is
  // no place to put the camera yet; the clamp places it with these angles.
  if (std::isfinite(curDistance)) {
    SetPosition();
  }
}

void MultiTouchCameraEx::CamDistance(float dist) {
  lastDistance = curDistance;
  curDistance = dist;
  // Framing a wide model in a portrait view asks for an infinite distance, which the clamp
  // that follows (SetDistanceMinMax) turns into the largest one; there is no place to put the
  // camera before that.
  if (std::isfinite(dist)) {
    SetPosition();
  }
}

void MultiTouchCameraEx::SetDistanceMinMax() {
  try {
    const Node* target = cameraTarget ? services.scene.Get(cameraTarget) : nullptr;
    if (!target) {
      throw std::runtime_error("the camera target is missing");
    }
    // A mirrored target has negative scale components, so their sizes are compared without sign.
    const glm::vec3 scale = glm::abs(target->WorldScale());
    const float smallest = std::min({scale.x, scale.y, scale.z});
    const float largest = std::max({scale.x, scale.y, scale.z});
    if (!std::isfinite(smallest) || !std::isfinite(largest)) {
      throw std::runtime_error("the target's scale is not finite");
    }
    // The diagonal of the smallest side's square, without squaring: a huge model would
    // overflow to an infinite minimum and near clipping distance.
    minDistance = std::sqrt(2.0f) * smallest;
    maxDistance = 3.0f * largest;
    // A scale of (4, 2, 1) gives a minimum of about 1.41, a maximum of 12 and a far distance of
    // 24. The far distance must be set before SetNearClip, which derives its floor from it.
    camera.farClip = 2.0f * maxDistance;
    SetNearClip(mobilePlatform ? minDistance / 5.0f : minDistance / 100.0f);
    ClampDistance();
    // Calls PlaceCamera directly, not SetPosition, so that a failure is logged under this method's
    // own prefix.
    PlaceCamera();
  } catch (const std::exception& error) {
    platform::Log::Error(std::string("SetPositionMinMax: ") + error.what());
  }
}

void MultiTouchCameraEx::SetDistanceMin(float min) {
  minDistance = min;
  SetNearClip(min / 5.0f);
  curDistance = min;
  ClampDistance();
  SetPosition();
}

void MultiTouchCameraEx::SetFreeArea(const glm::vec4& area) {
  freeArea = area;
  const glm::vec4 ndc = FreeAreaNdc();
  // The shift is the midpoint of the free area. If the UI covers the left 200 of 1000 pixels, the
  // area runs from -0.6 to 1 and the shift is 0.2.
  camera.lensShift = {0.5f * (ndc.x + ndc.z), 0.5f * (ndc.y + ndc.w)};
}

glm::vec4 MultiTouchCameraEx::FreeAreaNdc() const {
  const platform::Input& input = Loop().GetInput();
  const glm::vec2 full(static_cast<float>(input.ViewWidth()),
                       static_cast<float>(input.ViewHeight()));
  const glm::vec2 size = ViewSize();
  // The comparisons are negated so that NaN sizes also end in the whole view. The initial freeArea
  // of zeros takes this path too.
  if (!(size.x > 0.0f && size.y > 0.0f) || !(freeArea.z > freeArea.x) ||
      !(freeArea.w > freeArea.y)) {
    return {-1.0f, -1.0f, 1.0f, 1.0f};
  }
  const glm::vec2 corner = glm::vec2(camera.viewport.x, camera.viewport.y) * full;
  const glm::vec2 low =
      glm::clamp((glm::vec2(freeArea.x, freeArea.y) - corner) / size * 2.0f - 1.0f,
                 glm::vec2(-1.0f), glm::vec2(1.0f));
  const glm::vec2 high =
      glm::clamp((glm::vec2(freeArea.z, freeArea.w) - corner) / size * 2.0f - 1.0f,
                 glm::vec2(-1.0f), glm::vec2(1.0f));
  if (!(high.x > low.x) || !(high.y > low.y)) {
    return {-1.0f, -1.0f, 1.0f, 1.0f};  // the UI covers the whole view: fit the view itself
  }
  return {low.x, low.y, high.x, high.y};
}

float MultiTouchCameraEx::FitDistance(const platform::Bounds& box, float pitch, float yaw) const {
  const glm::vec2 size = ViewSize();
  if (camera.projection != platform::Projection::Perspective || !(size.x > 0.0f) ||
      !(size.y > 0.0f)) {
    return curDistance;
  }
  const glm::vec4 ndc = FreeAreaNdc();
  const float fill = 1.0f - 2.0f * FRAME_MARGIN;
  // The box centre lies in the middle of the free area, so half its width is what a corner may
  // use: for an area from -0.6 to 1 that is 0.8 * 0.88 = 0.704.
  const float halfX = 0.5f * (ndc.z - ndc.x) * fill;
  const float halfY = 0.5f * (ndc.w - ndc.y) * fill;
  const float tanHalf = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
  const float aspect = size.x / size.y;
  const glm::quat rotation = glm::angleAxis(glm::radians(yaw), glm::vec3(0.0f, 1.0f, 0.0f)) *
                             glm::angleAxis(glm::radians(pitch), glm::vec3(1.0f, 0.0f, 0.0f));
  const glm::vec3 right = rotation * glm::vec3(1.0f, 0.0f, 0.0f);
  const glm::vec3 up = rotation * glm::vec3(0.0f, 1.0f, 0.0f);
  const glm::vec3 forward = rotation * glm::vec3(0.0f, 0.0f, 1.0f);
  const glm::vec3 extent = box.Extents();
  float distance = 0.0f;
  for (int i = 0; i < 8; ++i) {
    // The three low bits of i choose the signs, so i = 5 gives (+x, -y, +z) and the loop visits
    // the eight corners once.
    const glm::vec3 corner((i & 1) ? extent.x : -extent.x, (i & 2) ? extent.y : -extent.y,
                           (i & 4) ? extent.z : -extent.z);
    const float x = std::fabs(glm::dot(corner, right));
    const float y = std::fabs(glm::dot(corner, up));
    const float z = glm::dot(corner, forward);
    // A corner at depth D + z shows at x / ((D + z) tanHalf aspect) and y / ((D + z) tanHalf).
    distance = std::max(
        {distance, x / (halfX * tanHalf * aspect) - z, y / (halfY * tanHalf) - z, -z * 1.01f});
  }
  // A field of view of 0, for example, divides by zero above; the current distance is then
  // returned. For comparison, a cube with half sides of 1 seen head-on at 60 degrees in a free
  // square view needs 1 / (0.88 * 0.577) + 1, about 2.97.
  return std::isfinite(distance) ? distance : curDistance;
}

void MultiTouchCameraEx::FrameAt(float distance) {
  lastDistance = curDistance;
  curDistance = distance;
  // The limit is raised before the clamp, which would otherwise cut the framing short. A distance
  // below minDistance is still lifted to it.
  if (distance > maxDistance) {
    maxDistance = distance;
    camera.farClip = std::max(camera.farClip, 2.0f * maxDistance);
  }
  ClampDistance();
  SetPosition();
}

void MultiTouchCameraEx::SetNearClip(float distance) {
  camera.nearClip = std::max({distance, camera.farClip * MIN_NEAR_CLIP_FRACTION, MIN_NEAR_CLIP});
}

void MultiTouchCameraEx::ClampDistance() {
  curDistance = std::max(curDistance, minDistance);
  // The upper limit is applied last and so wins if the minimum exceeds the maximum, a case in
  // which std::clamp would be undefined.
  curDistance = std::min(curDistance, maxDistance);
}

// Zooming saves only the last distance and turning only the last angles, so this undoes the latest
// of each. It is a single step back: the last values are not changed, and a second call alters
// nothing.
void MultiTouchCameraEx::CollisionReset() {
  curDistance = lastDistance;
  curRotX = lastRotX;
  curRotY = lastRotY;
  SetPosition();
}

void MultiTouchCameraEx::SendExplode() {
  screen::SendOptional(services, modelManager, "ExplodeModel", explosionValue);
}

void MultiTouchCameraEx::SendSelection(NodeId element) {
  // Candidates are kept as ids across many frames, so the node is looked up at each send and
  // skipped if it no longer exists.
  Node* node = services.scene.Get(element);
  if (!node) {
    return;
  }
  screen::SendOptional(services, sceneHandler, "ChangeSelectionExternal", node);
}

platform::Bounds MultiTouchCameraEx::GetBoundingBox(const Node& node) {
  platform::Bounds box;
  CollectBounds(node, box);
  if (box.IsEmpty()) {
    return platform::Bounds::FromMinMax(glm::vec3(0.0f), glm::vec3(0.0f));
  }
  return box;
}

void MultiTouchCameraEx::BuildOctree(const Node* modelRoot) {
  const auto started = std::chrono::steady_clock::now();
  // The candidates are dropped even when no new index is built, since they came from picks in the
  // old one.
  selections.clear();
  if (!modelRoot) {
    boundsTree.reset();
    return;
  }
  platform::Bounds modelBox;
  CollectBounds(*modelRoot, modelBox);
  const glm::vec3 size = modelBox.Size();
  float edge = std::max({size.x, size.y, size.z});
  if (!(edge > 0.0f)) {
    edge = 1.0f;  // nothing drawn yet, or a single point: any root cube will do
  }
  boundsTree.emplace(edge, modelBox.Center(), edge / 50.0f, 1.2f);
  // The index holds the grandchildren of the root, and DoPicking goes one parent up to reach the
  // element; both must change together. The boxes are world boxes taken now, so a model whose
  // parts move needs a new build.
  for (const Node* element : modelRoot->Children()) {
    for (const Node* child : element->Children()) {
      platform::Bounds box;
      CollectBounds(*child, box);
      // A child that draws nothing has no place in the index: a zero box at the origin would
      // make it a candidate of every pick through the origin.
      if (!box.IsEmpty()) {
        boundsTree->Add(child->Id(), box);
      }
    }
  }
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - started);
  platform::Log::Info("Building the octree took " + std::to_string(elapsed.count()) + "ms");
}

void MultiTouchCameraEx::DoPicking(glm::vec2 screenPosition) {
  const platform::Ray ray = ScreenPointToRay(screenPosition);
  if (core::GLB::useMeshColliders) {
    // Covers both a build still waiting for its frame and one at work. A later click overwrites
    // the held ray.
    if (prebuildRoot != 0 || (prebuild.Running() && !prebuild.Done())) {
      heldPick = ray;  // answered once the colliders are ready, without a stall now
      return;
    }
    PickWithColliders(ray);
    return;
  }

  if (!boundsTree) {
    return;
  }
  // Boxes are met only along the part of the ray the section planes keep.
  const auto kept =
      platform::Physics::KeptPart(ray, clipPlanes, std::numeric_limits<float>::infinity());
  if (!kept) {
    return;
  }
  platform::Ray keptRay = ray;
  // The ray starts where the kept part begins and is shortened to match: a part from 3 to 10
  // becomes a ray of length 7 starting 3 further on.
  keptRay.origin = ray.At(kept->from);
  std::vector<NodeId> found;
  boundsTree->GetColliding(keptRay, kept->to - kept->from, found);
  if (found.empty()) {
    return;
  }
  selections.clear();
  for (const NodeId id : found) {
    const Node* child = services.scene.Get(id);
    const Node* element = child ? child->Parent() : nullptr;
    if (!element || !element->ActiveInHierarchy()) {
      continue;
    }
    // Several children of one element can be hit, yet the element may appear only once, or cycling
    // would seem to stall on it. Hits on a1, a2 and b1 give the candidates a and b, in that order.
    if (std::find(selections.begin(), selections.end(), element->Id()) == selections.end()) {
      selections.push_back(element->Id());
    }
  }
  if (selections.empty()) {
    return;
  }
  selectionIndex = 0;
  selectionTime = 0.0f;
  SendSelection(selections.front());
}

void MultiTouchCameraEx::PickWithColliders(const platform::Ray& ray) {
  hit = platform::Physics::RaycastKept(services.scene, ray, clipPlanes, rayDistance);
  if (!hit || !hit->node) {
    return;
  }
  Node* node = hit->node;
  // Climbs from the hit part to the node directly below the one tagged "root". In root, element,
  // child, part, a hit on part selects element. A chain without that tag ends at its top and is
  // only logged.
  while (node->Parent() && node->Parent()->Tag() != "root") {
    node = node->Parent();
  }
  if (!node->Parent()) {
    platform::Log::Info("Unsolved: " + hit->node->Name());
    return;
  }
  SendSelection(node->Id());
}

glm::vec2 MultiTouchCameraEx::ViewSize() const {
  const platform::Input& input = Loop().GetInput();
  return {static_cast<float>(input.ViewWidth()) * camera.viewport.z,
          static_cast<float>(input.ViewHeight()) * camera.viewport.w};
}

std::optional<glm::vec2> MultiTouchCameraEx::WorldToScreenPoint(const glm::vec3& point) const {
  const platform::Input& input = Loop().GetInput();
  const glm::vec2 full(static_cast<float>(input.ViewWidth()),
                       static_cast<float>(input.ViewHeight()));
  const glm::vec2 corner = glm::vec2(camera.viewport.x, camera.viewport.y) * full;
  const glm::vec2 size = ViewSize();
  if (size.x <= 0.0f || size.y <= 0.0f) {
    return std::nullopt;
  }
  const float aspect = size.x / size.y;
  // The inverse of ScreenPointToRay: into the camera's space (looking along +z), then onto the
  // screen.
  glm::mat4 rigid = camera.worldMatrix;
  // Removes scale from the axes so that the inverse yields depths in world units; an axis of
  // length 0 is left alone, as dividing by it would give NaN.
  for (int axis = 0; axis < 3; ++axis) {
    const float length = glm::length(glm::vec3(rigid[axis]));
    if (length > 0.0f) {
      rigid[axis] /= length;
    }
  }
  const glm::vec3 local = glm::vec3(glm::inverse(rigid) * glm::vec4(point, 1.0f));
  glm::vec2 ndc;
  if (camera.projection == platform::Projection::Perspective) {
    if (local.z <= 0.0f) {
      return std::nullopt;
    }
    const float tanHalf = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
    ndc = glm::vec2(local.x / (local.z * tanHalf * aspect), local.y / (local.z * tanHalf));
  } else {
    if (camera.orthographicSize <= 0.0f) {
      return std::nullopt;
    }
    ndc =
        glm::vec2(local.x / (camera.orthographicSize * aspect), local.y / camera.orthographicSize);
  }
  // The lens shift is added here and subtracted in ScreenPointToRay; the signs must stay opposite
  // for the two to undo each other. With a shift of 0.2 in a view 1000 wide, the centre lands at
  // pixel 600.
  return corner + (ndc + camera.lensShift + 1.0f) * 0.5f * size;
}

platform::Ray MultiTouchCameraEx::ScreenPointToRay(glm::vec2 screenPosition) const {
  const platform::Input& input = Loop().GetInput();
  const glm::vec2 full(static_cast<float>(input.ViewWidth()),
                       static_cast<float>(input.ViewHeight()));
  const glm::vec2 corner = glm::vec2(camera.viewport.x, camera.viewport.y) * full;
  const glm::vec2 size = ViewSize();
  glm::vec2 ndc(0.0f);
  float aspect = 1.0f;
  // A view of no size keeps the centre values, so the result is a ray straight ahead instead of a
  // division by zero.
  if (size.x > 0.0f && size.y > 0.0f) {
    ndc = (screenPosition - corner) / size * 2.0f - 1.0f - camera.lensShift;
    aspect = size.x / size.y;
  }
  glm::vec3 origin;
  glm::vec3 direction;
  if (camera.projection == platform::Projection::Perspective) {
    const float tanHalf = std::tan(glm::radians(camera.fieldOfView) * 0.5f);
    direction = glm::vec3(ndc.x * tanHalf * aspect, ndc.y * tanHalf, 1.0f);
    // The direction has a z of 1 before it is normalised, so scaling it by the near distance lands
    // exactly on the near plane.
    origin = direction * camera.nearClip;
  } else {
    origin = glm::vec3(ndc.x * camera.orthographicSize * aspect, ndc.y * camera.orthographicSize,
                       camera.nearClip);
    direction = glm::vec3(0.0f, 0.0f, 1.0f);
  }
  platform::Ray ray;
  ray.origin = glm::vec3(camera.worldMatrix * glm::vec4(origin, 1.0f));
  // The 3 by 3 part leaves out the camera's translation, which must not affect a direction. Unit
  // length makes distances along the ray world distances, as the kept range and rayDistance
  // expect.
  ray.direction = glm::normalize(glm::mat3(camera.worldMatrix) * direction);
  return ray;
}

}  // namespace sparescope::camera
