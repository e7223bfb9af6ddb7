// Builds a scene from arbitrary bytes (a raw model buffer, or a gzip stream with the product's
// own bound on its size) and frames it as the viewer frames a loaded model: the model's world
// box, the camera's fitting distance for the iso view within a free area beside a panel, the
// distance limits, the placement, the octree over the elements and a double click's pick (mesh
// colliders or the octree, by the input's length). A box of a size the camera is made for must
// give a finite distance and a finite camera with ordered clipping planes and its distance
// within its limits; a pick must be an element of the model. Anything else stops the run.

#include "FuzzCheck.h"

#include "camera/MultiTouchCameraEx.h"
#include "core/GLB.h"
#include "formats/QVLT_bin.h"
#include "formats/QVLT_mat.h"
#include "platform/clock/Clock.h"
#include "platform/frame/FrameLoop.h"
#include "platform/frame/InputEvent.h"
#include "platform/gzip/Gzip.h"
#include "platform/log/Log.h"
#include "platform/message/MessageBus.h"
#include "platform/message/Receiver.h"
#include "platform/render/Camera.h"
#include "platform/scene/Scene.h"

#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <span>
#include <vector>

namespace {

using namespace sparescope;
using camera::MultiTouchCameraEx;
using formats::QVLT_bin;

constexpr int VIEW_WIDTH = 800;
constexpr int VIEW_HEIGHT = 600;

bool Finite(const glm::vec3& v) {
  return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

void Frame(platform::Node& model, platform::Scene& scene) {
  platform::ManualClock clock(0.125);
  platform::FrameLoop loop(clock);
  platform::MessageBus bus;
  platform::Camera mainCamera;
  mainCamera.worldMatrix[3] = glm::vec4(0.0f, 0.0f, -10.0f, 1.0f);
  platform::Node* target = scene.CreateNode("Bounds");
  platform::Node* cameraNode = scene.CreateNode("Main Camera");
  auto& cam = loop.Add<MultiTouchCameraEx>(screen::MessageServices{bus, scene}, mainCamera);
  cam.cameraTarget = target->Id();
  bus.Attach(*cameraNode, cam.receiver);
  loop.InjectEvent(platform::ResizeEvent{VIEW_WIDTH, VIEW_HEIGHT});
  clock.Advance(0.125);
  loop.Step();

  const platform::Bounds box = MultiTouchCameraEx::GetBoundingBox(model);
  if (box.Size() != glm::vec3(0.0f)) {
    target->SetWorldPosition(box.Center());
    target->SetWorldScale(box.Size());
    // A panel on the left, as the viewer's part list leaves the view.
    cam.SetFreeArea({200.0f, 0.0f, static_cast<float>(VIEW_WIDTH), VIEW_HEIGHT});
    const float distance = cam.FitDistance(box, 45.0f, -45.0f);
    FUZZ_CHECK(std::isfinite(distance));
    bus.Send(cameraNode, "CamDistance", distance);
    bus.Send(cameraNode, "SetISO");
    bus.Send(cameraNode, "SetDistanceMinMax");
    cam.FrameAt(distance);
    clock.Advance(0.125);
    loop.Step();
    // The far plane lies six box sizes out and the near plane never comes closer than
    // MIN_NEAR_CLIP: a box whose largest side lies between that and a sixteenth of the float
    // range must leave both finite and in order.
    const glm::vec3 size = box.Size();
    const float largest = std::max({size.x, size.y, size.z});
    if (Finite(box.Center()) && largest >= MultiTouchCameraEx::MIN_NEAR_CLIP &&
        largest < std::numeric_limits<float>::max() / 16.0f) {
      FUZZ_CHECK(std::isfinite(cam.curDistance));
      FUZZ_CHECK(cam.curDistance >= cam.minDistance && cam.curDistance <= cam.maxDistance);
      FUZZ_CHECK(Finite(glm::vec3(mainCamera.worldMatrix[3])));
      FUZZ_CHECK(mainCamera.nearClip > 0.0f && mainCamera.nearClip < mainCamera.farClip);
    }
  }
  cam.BuildOctree(&model);
  clock.Advance(0.125);
  loop.Step();

  // A double click at the free area's centre, half a second after the start so that the
  // first press is no double click: whatever it picks must be an element of the model.
  std::vector<platform::Node*> picked;
  platform::Receiver recorder;
  recorder.On("ChangeSelectionExternal", [&picked](const platform::MessageArg& arg) {
    picked.push_back(std::get<platform::Node*>(arg));
  });
  platform::Node* handler = scene.CreateNode("ModelManager");
  bus.Attach(*handler, recorder);
  cam.sceneHandler = handler->Id();
  cam.modelManager = handler->Id();
  clock.Advance(0.5);
  loop.Step();
  const float x = 500.0f;
  const float y = VIEW_HEIGHT / 2.0f;
  for (int click = 0; click < 2; ++click) {
    loop.InjectEvent(platform::MouseMoveEvent{x, y});
    loop.InjectEvent(platform::MouseButtonEvent{platform::MouseButton::Left, true, x, y});
    loop.InjectEvent(platform::MouseButtonEvent{platform::MouseButton::Left, false, x, y});
    clock.Advance(0.125);
    loop.Step();
  }
  for (const platform::Node* element : picked) {
    FUZZ_CHECK(element != nullptr && element->Parent() == &model);
  }
}

void BuildAndFrame() {
  if (QVLT_bin::GetBuffer().size() < 7) {
    return;
  }
  platform::Scene scene;
  QVLT_bin::SetScene(&scene);
  QVLT_bin::BufferToScene(glm::quat(1, 0, 0, 0));
  if (platform::Node* model = QVLT_bin::RootNode()) {
    model->SetTag("root");
    Frame(*model, scene);
  }
  QVLT_bin::SetScene(nullptr);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
  sparescope::fuzz::QuietLog();
  core::GLB::ResetForTests();
  core::GLB::useMeshColliders = (size & 1) != 0;
  const std::span<const std::uint8_t> input(data, size);
  if (platform::Gzip::IsGzip(input)) {
    QVLT_bin::SetBufferFromGZ(input);
  } else {
    QVLT_bin::SetBuffer(std::vector<std::uint8_t>(input.begin(), input.end()));
  }
  BuildAndFrame();
  QVLT_bin::ClearBuffer();
  formats::QVLT_mat::Init();  // drops the cached materials of the last build
  core::GLB::ResetForTests();
  return 0;
}
