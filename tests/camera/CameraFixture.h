#pragma once
// A viewer-like scene for the orbit camera: a frame loop on a manual clock with an 800x600
// view, the camera's target node, a model root tagged "root" whose elements hold unit-cube
// parts, and a receiver that records what the camera sends.

#include "camera/MultiTouchCameraEx.h"
#include "core/GLB.h"
#include "platform/clock/Clock.h"
#include "platform/frame/FrameLoop.h"
#include "platform/message/MessageBus.h"
#include "platform/render/Camera.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace sparescope::camera::test {

inline constexpr int VIEW_WIDTH = 800;
inline constexpr int VIEW_HEIGHT = 600;
// A power of two, so that sums of frame times are exact.
inline constexpr double FRAME_SECONDS = 0.125;

// A cube from -0.5 to 0.5 on every axis.
inline std::shared_ptr<platform::Mesh> UnitCube() {
  auto mesh = std::make_shared<platform::Mesh>();
  for (int i = 0; i < 8; ++i) {
    mesh->positions.push_back(
        {(i & 1) ? 0.5f : -0.5f, (i & 2) ? 0.5f : -0.5f, (i & 4) ? 0.5f : -0.5f});
  }
  const std::uint32_t faces[] = {0, 2, 1, 1, 2, 3, 4, 5, 6, 5, 7, 6, 0, 1, 4, 1, 5, 4,
                                 2, 6, 3, 3, 6, 7, 0, 4, 2, 2, 4, 6, 1, 3, 5, 3, 7, 5};
  mesh->indices.assign(std::begin(faces), std::end(faces));
  mesh->RecalculateBounds();
  return mesh;
}

class CameraFixture : public ::testing::Test {
 protected:
  CameraFixture() : clock(FRAME_SECONDS), loop(clock) {
    core::GLB::ResetForTests();
    target = scene.CreateNode("Bounds");
    handler = scene.CreateNode("ModelManager");
    cameraNode = scene.CreateNode("Main Camera");
    root = scene.CreateNode("Model");
    root->SetTag("root");
    recorder.On("ExplodeModel", [this](const platform::MessageArg& arg) {
      explodes.push_back(std::get<float>(arg));
    });
    recorder.On("ChangeSelectionExternal", [this](const platform::MessageArg& arg) {
      selected.push_back(std::get<platform::Node*>(arg)->Name());
    });
    bus.Attach(*handler, recorder);
    mainCamera.worldMatrix[3] = glm::vec4(0.0f, 0.0f, -10.0f, 1.0f);
  }
  ~CameraFixture() override { core::GLB::ResetForTests(); }

  // Adds the camera (Awake runs at once) and runs frames until half a second has passed, so
  // the first press is no double click with the start time.
  MultiTouchCameraEx& AddCamera() {
    auto& added = loop.Add<MultiTouchCameraEx>(screen::MessageServices{bus, scene}, mainCamera);
    added.cameraTarget = target->Id();
    added.sceneHandler = handler->Id();
    added.modelManager = handler->Id();
    bus.Attach(*cameraNode, added.receiver);
    Frame({platform::ResizeEvent{VIEW_WIDTH, VIEW_HEIGHT}});
    Frames(4);
    return added;
  }

  // One frame with these events.
  void Frame(const std::vector<platform::InputEvent>& events = {}) {
    for (const platform::InputEvent& event : events) {
      loop.InjectEvent(event);
    }
    clock.Advance(FRAME_SECONDS);
    loop.Step();
  }
  // One frame of the given length with these events.
  void FrameOf(double seconds, const std::vector<platform::InputEvent>& events) {
    for (const platform::InputEvent& event : events) {
      loop.InjectEvent(event);
    }
    clock.Advance(seconds);
    loop.Step();
  }
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      Frame();
    }
  }

  // Raw events take top-left positions; tests think in the snapshot's bottom-left ones.
  static float Row(float y) { return static_cast<float>(VIEW_HEIGHT - 1) - y; }
  static platform::InputEvent Move(float x, float y) { return platform::MouseMoveEvent{x, Row(y)}; }
  static platform::InputEvent Button(bool down, float x, float y) {
    return platform::MouseButtonEvent{platform::MouseButton::Left, down, x, Row(y)};
  }
  static platform::InputEvent Wheel(float y) { return platform::MouseWheelEvent{0.0f, y}; }
  static platform::InputEvent Shift(bool down) {
    return platform::KeyEvent{platform::Key::LeftShift, down, false};
  }
  static platform::InputEvent Finger(std::int64_t id, platform::TouchPhase phase, float x,
                                     float y) {
    return platform::TouchEvent{id, phase, x, Row(y)};
  }
  void Click(float x, float y) { Frame({Move(x, y), Button(true, x, y), Button(false, x, y)}); }

  // An element "00000n" below the root with one cube part at position.
  platform::Node* AddElement(int number, const glm::vec3& position, bool collider = true) {
    char name[8];
    std::snprintf(name, sizeof name, "%06d", number);
    platform::Node* element = scene.CreateNode(name);
    element->SetParent(root);
    AddPart(element, std::string("part") + name, position, collider);
    return element;
  }
  platform::Node* AddPart(platform::Node* parent, const std::string& name,
                          const glm::vec3& position, bool collider = true) {
    platform::Node* part = scene.CreateNode(name);
    part->SetParent(parent);
    part->SetWorldPosition(position);
    part->AddMeshHolder().mesh = cube;
    part->AddRenderer();
    if (collider) {
      part->AddCollider().mesh = cube;
    }
    return part;
  }

  platform::ManualClock clock;
  platform::FrameLoop loop;
  platform::Scene scene;
  platform::MessageBus bus;
  platform::Camera mainCamera;
  platform::Receiver recorder;
  platform::Node* target = nullptr;
  platform::Node* handler = nullptr;
  platform::Node* cameraNode = nullptr;
  platform::Node* root = nullptr;
  std::shared_ptr<platform::Mesh> cube = UnitCube();
  std::vector<float> explodes;
  std::vector<std::string> selected;
};

}  // namespace sparescope::camera::test
