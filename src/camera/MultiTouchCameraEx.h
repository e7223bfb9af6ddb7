#pragma once
// The viewer's orbit camera: keeps the main camera on a sphere around a target node (pitch
// curRotX, yaw curRotY, distance curDistance) and turns mouse and touch input into rotation,
// zoom, the model's explode factor, a rubber-band zoom and double-click / double-tap picking.
// The same component holds the spatial index (a loose octree over the elements' children) and
// the pick logic of both collision modes.
//
// Angles are in degrees; screen positions in pixels with the origin at the bottom left, y up.
// W and H are the main camera's pixel size (the input's view size times the viewport).
//
// Notifications handled through `receiver` (the screen set-up attaches it to the camera's node):
// "SetISO" (none), "CamDistance" (float), "SetDistanceMin" (float), "SetDistanceMinMax" (none).
// Sent: "ExplodeModel" (float in [0, 1]) to modelManager, "ChangeSelectionExternal" (the
// element's Node*) to sceneHandler; both optional (a missing node or handler is fine).
//
// Near clipping: a model flat along one axis gives a minimum distance of 0, and so a near
// distance of 0, which no depth buffer can draw. The near distance is therefore never below
// MIN_NEAR_CLIP_FRACTION of the far distance (and never below MIN_NEAR_CLIP): with a 24-bit
// depth buffer a far/near ratio of 10,000 still separates parts a few per mille of the model
// apart.

#include "platform/frame/Component.h"
#include "platform/message/Receiver.h"
#include "platform/render/Camera.h"
#include "platform/scene/Bounds.h"
#include "platform/scene/Scene.h"
#include "platform/spatial/BvhPrebuild.h"
#include "platform/spatial/LooseOctree.h"
#include "platform/spatial/Physics.h"
#include "platform/spatial/Ray.h"
#include "screen/MessageTarget.h"

#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace sparescope::platform {
class Image;
class Ui;
class Widget;
}  // namespace sparescope::platform

namespace sparescope::camera {

#if defined(__ANDROID__) || defined(SPARESCOPE_IOS)
inline constexpr bool MOBILE_PLATFORM = true;
#else
inline constexpr bool MOBILE_PLATFORM = false;
#endif

class MultiTouchCameraEx : public platform::Component {
 public:
  static constexpr float MIN_NEAR_CLIP = 1e-4f;
  static constexpr float MIN_NEAR_CLIP_FRACTION = 1e-4f;
  // Seconds between two presses that make a double click; between double-tap picks.
  static constexpr double DOUBLE_CLICK_SECONDS = 0.4;
  // Pixels a view click may move between press and release and still be a click.
  static constexpr float VIEW_CLICK_SLOP = 4.0f;
  static constexpr double DOUBLE_TAP_PAUSE_SECONDS = 0.3;
  // Seconds each octree candidate stays selected while the candidates cycle.
  static constexpr float CANDIDATE_SECONDS = 1.0f;
  // Framing leaves this fraction of the free area's width and height empty on each side.
  static constexpr float FRAME_MARGIN = 0.06f;
  static constexpr glm::vec4 ZOOM_HIT_COLOR{1.0f, 1.0f, 1.0f, 0.25f};
  static constexpr glm::vec4 ZOOM_MISS_COLOR{0.5f, 0.0f, 0.0f, 0.25f};

  // camera is the main camera the component places; both must outlive the component.
  MultiTouchCameraEx(screen::MessageServices services, platform::Camera& camera);

  // Set by the screen's set-up (0 / null: none).
  platform::NodeId cameraTarget = 0;
  platform::NodeId sceneHandler = 0;
  platform::Widget* rtZoomArea = nullptr;
  platform::Image* imgZoomArea = nullptr;
  // One wheel notch (a wheel value of 1) multiplies the distance by 1 - zoomSpeed when
  // scrolling up and divides it by that when scrolling down; fractional values (trackpads)
  // give the matching power. One notch changes the explode value by explodeSpeed. Neither
  // depends on the frame time.
  float zoomSpeed = 0.12f;
  float explodeSpeed = 0.1f;
  platform::NodeId modelManager = 0;
  platform::Ui* canvas = nullptr;

  float initialDistance = 0.0f;
  float initialDiff = 0.0f;
  float initialExplosion = 0.0f;
  float curDistance = 0.0f;
  float curRotX = 0.0f;
  float curRotY = 0.0f;
  float lastDistance = 0.0f;
  float lastRotX = 0.0f;
  float lastRotY = 0.0f;
  float minDistance = 0.0f;
  float maxDistance = 0.0f;
  glm::vec3 mouseDownPos{0.0f};
  glm::vec2 touchDownPos{0.0f};
  std::optional<platform::RaycastHit> hit;  // only valid during the pick that set it
  float rayDistance = std::numeric_limits<float>::infinity();
  bool zoomSelect = false;
  // The left button went down over the UI and is still held.
  bool dragFromUi = false;
  float zoomWidth = 0.0f;
  float zoomHeight = 0.0f;
  bool hitAvail = false;
  platform::RaycastHit lastHit;  // its node pointer is not kept valid: only the point is used
  bool useMouse = true;
  // While set, a left click in the view that does not move (measuring) goes here, with the
  // pointer's position, and two quick clicks do not pick; a drag still turns the model.
  std::function<void(glm::vec2)> onViewClick;
  // The section planes the view is cut with (world space, as Camera::clipPlanes): picks and the
  // rubber band's hits skip what they cut away.
  std::vector<glm::vec4> clipPlanes;
  std::optional<glm::vec2> viewClickFrom;  // where a view click was pressed
  double downTime = 0.0;
  float explosionValue = 0.0f;
  double lastDblTap = 0.0;
  glm::vec2 zoomDownPos{0.0f};
  glm::vec2 curZoomPos{0.0f};
  float height = 0.0f;
  // Android and iOS: touch input, and a near distance of a fifth of the minimum distance.
  bool mobilePlatform = MOBILE_PLATFORM;

  glm::vec4 freeArea{0.0f};

  std::optional<platform::LooseOctree<platform::NodeId>> boundsTree;
  platform::BvhPrebuild prebuild;
  platform::NodeId prebuildRoot = 0;    // to start, once the frame below has passed
  std::int64_t prebuildAfterFrame = 0;  // the frame in which the prebuild was asked for
  std::chrono::steady_clock::time_point prebuildStarted;
  std::optional<platform::Ray> heldPick;
  std::vector<platform::NodeId> selections;
  int selectionIndex = 0;
  float selectionTime = 0.0f;

  // Handles "SetISO", "CamDistance", "SetDistanceMin" and "SetDistanceMinMax".
  platform::Receiver receiver;

  std::string_view Name() const override { return "MultiTouchCameraEx"; }
  // Screen creation: distances from the camera's position, input mode, downTime.
  void Awake() override;
  // Light off in MatCap mode, screen metrics, the view height.
  void Start() override;
  // Candidate cycling, then the mouse or the touch step.
  void Update() override;

  // Places the camera from curRotX, curRotY and curDistance around the target's world position.
  // Errors are logged as "SetPosition: <error>" and the camera keeps its place.
  void SetPosition();
  // curDistance -= (maxDistance - minDistance) * value, clamped; then SetPosition().
  void SetZoom(float value);
  // curDistance := dist, then SetISO().
  void SetISODistance(float dist);
  // Pitch 45, yaw -45 (also their last values); the distance stays. An infinite distance (a
  // framing waiting for its clamp) leaves the placement to that clamp.
  void SetISO();
  // curDistance := dist unclamped; then SetPosition().
  void CamDistance(float dist);
  // Limits from the target's world scale: min = smallest * sqrt(2), max = 3 * largest; far and
  // near clipping distances follow; curDistance is clamped. Errors: "SetPositionMinMax: ".
  void SetDistanceMinMax();
  // minDistance := min, near := min / 5, curDistance := min clamped; maxDistance stays.
  void SetDistanceMin(float min);
  // Raises curDistance to minDistance, then lowers it to maxDistance.
  void ClampDistance();
  // Goes back to the distance and angles before the latest change.
  void CollisionReset();
  void OnModelLoaded() { explosionValue = 0.0f; }
  // Builds the BVHs of the mesh colliders below modelRoot on a worker thread, started once a
  // frame with the model has been drawn. A pick with mesh colliders before they are ready is
  // held, its ray kept, and answered the frame they are (input goes on meanwhile); the
  // latest pick held wins. A new model or Stop ends the worker.
  void PrebuildColliders(platform::NodeId modelRoot);
  void StopColliderPrebuild();
  // Nothing is being built for picking, nor held: a pick now is answered at once.
  bool CollidersReady() const { return prebuildRoot == 0 && !prebuild.Running(); }

  // The part of the view that the UI leaves free (left, bottom, right, top in the input's
  // pixels); an area of no size is the whole view. The lens is shifted so that the orbit
  // centre appears at the area's centre.
  void SetFreeArea(const glm::vec4& area);
  // The free area in the main camera's normalised device coordinates (left, bottom, right,
  // top), within [-1, 1].
  glm::vec4 FreeAreaNdc() const;
  // The smallest distance at which the camera, turned to pitch and yaw and looking at the
  // box's centre, shows every corner of the box inside the free area less FRAME_MARGIN. A view
  // of no size, or an orthographic camera, gives the current distance.
  float FitDistance(const platform::Bounds& box, float pitch, float yaw) const;
  // curDistance := distance, raising maxDistance (and the far clipping distance) when the
  // framing needs more room than the limits give, then clamped and placed.
  void FrameAt(float distance);

  void HandleMouse();
  // The distance after a wheel value v from curDistance: curDistance * (1 - zoomSpeed)^v,
  // clamped to [minDistance, maxDistance].
  float WheelDistance(float wheel) const;
  // One step of a rubber band in progress at mousePosition.
  void DoZoom(glm::vec2 mousePosition);
  // Lays the rubber band's rectangle out from zoomDownPos and curZoomPos.
  void MouseToUI();

  // (Re)builds the spatial index over the children of the elements below modelRoot and clears
  // the candidates; logs "Building the octree took <n>ms". A null root leaves no index.
  void BuildOctree(const platform::Node* modelRoot);
  // The world box around the mesh renderers of the active nodes of node's subtree (node
  // included); a subtree without any gives the zero-size box at the origin.
  static platform::Bounds GetBoundingBox(const platform::Node& node);
  // Picks the element under a screen position (mesh colliders or the octree, by
  // GLB::useMeshColliders) and sends it to sceneHandler.
  void DoPicking(glm::vec2 screenPosition);
  // The mesh-collider pick along ray.
  void PickWithColliders(const platform::Ray& ray);
  // Starts the prebuild when due, installs what it built and answers the pick held.
  void ServiceColliderPrebuild();

  // The ray from the main camera through a screen position, starting on the near plane.
  platform::Ray ScreenPointToRay(glm::vec2 screenPosition) const;
  // Where a world point shows in the view, in the pixels ScreenPointToRay takes; nullopt for a
  // point behind the camera.
  std::optional<glm::vec2> WorldToScreenPoint(const glm::vec3& point) const;
  // The main camera's size in pixels.
  glm::vec2 ViewSize() const;

 private:
  // True when the press was consumed (the frame's camera input ends).
  bool CycleCandidates();
  void HandleTouches();
  void TwoFingerGesture();
  void Rotate(glm::vec2 delta);
  void SendExplode();
  void SendSelection(platform::NodeId element);
  void SetNearClip(float distance);
  void PlaceCamera();

  screen::MessageServices services;
  platform::Camera& camera;
};

}  // namespace sparescope::camera
