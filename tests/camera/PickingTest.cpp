#include "CameraFixture.h"

#include "platform/log/Log.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace sparescope::camera::test {
namespace {

using platform::TouchPhase;

// The camera looks along +z from z = -10 at the origin; the view's centre is (400, 300).
class MeshPicking : public CameraFixture {
 protected:
  void SetUp() override { core::GLB::useMeshColliders = true; }
  void DoubleClick(float x, float y) {
    Click(x, y);
    Click(x, y);
  }
};

TEST_F(MeshPicking, DoubleClickSelectsTheElementOfTheNearestHit) {
  // Created far first, so creation order cannot stand in for distance.
  AddElement(1, {0, 0, 3});
  platform::Node* near = AddElement(2, {0, 0, 0});
  // A part nested deeper below its element still selects the element.
  platform::Node* group = scene.CreateNode("group");
  group->SetParent(AddElement(3, {5, 5, 5}, false));
  AddPart(group, "deep", {0.3f, 0, -2});
  MultiTouchCameraEx& cam = AddCamera();

  DoubleClick(400, 300);
  EXPECT_EQ(selected, std::vector<std::string>{"000003"});
  ASSERT_TRUE(cam.hit);
  EXPECT_EQ(cam.hit->node->Name(), "deep");

  Frames(5);
  group->SetActive(false);  // hidden parts take their colliders with them
  DoubleClick(400, 300);
  EXPECT_EQ(selected, (std::vector<std::string>{"000003", "000002"}));
  near->SetActive(false);
  Frames(5);
  DoubleClick(400, 300);
  EXPECT_EQ(selected, (std::vector<std::string>{"000003", "000002", "000001"}));
}

TEST_F(MeshPicking, OnlyASecondPressWithinFourTenthsPicks) {
  AddElement(1, {0, 0, 0});
  AddCamera();
  struct Case {
    int framesBetween;  // frames between the two clicks' frames
    bool picks;
  };
  const Case cases[] = {{0, true}, {2, true}, {3, false}, {8, false}};
  for (const Case& c : cases) {
    selected.clear();
    Frames(10);
    Click(400, 300);
    Frames(c.framesBetween);
    Click(400, 300);
    EXPECT_EQ(selected.size(), c.picks ? 1u : 0u) << c.framesBetween;
  }
  // Every press within 0.4 s of the previous one picks: a triple click picks twice.
  selected.clear();
  Frames(10);
  Click(400, 300);
  Click(400, 300);
  Click(400, 300);
  EXPECT_EQ(selected.size(), 2u);
}

TEST_F(MeshPicking, HitsOutsideTheModelAreUnsolved) {
  AddElement(1, {0, 0, 5});
  platform::Node* stray = scene.CreateNode("stray");
  stray->AddCollider().mesh = cube;
  AddCamera();
  platform::LogCapture log;
  DoubleClick(400, 300);
  EXPECT_TRUE(log.Has("Unsolved: stray"));
  EXPECT_TRUE(selected.empty());
  Frames(5);
  DoubleClick(10, 10);  // empty space
  EXPECT_TRUE(selected.empty());
}

TEST_F(MeshPicking, DoubleTapPicksOncePerThreeTenths) {
  AddElement(1, {0, 0, 0});
  MultiTouchCameraEx& cam = AddCamera();
  cam.useMouse = false;
  auto tap = [this] {
    Frame({Finger(7, TouchPhase::Began, 400, 300)});
    Frame({Finger(7, TouchPhase::Ended, 400, 300)});
  };
  tap();
  EXPECT_TRUE(selected.empty());
  tap();  // tap count 2
  EXPECT_EQ(selected, std::vector<std::string>{"000001"});
  // The third tap counts 3: an ordinary touch.
  tap();
  EXPECT_EQ(selected.size(), 1u);
  Frames(10);
  tap();
  tap();
  EXPECT_EQ(selected.size(), 2u);
}

// Octree mode: four elements on the view axis, one beside it, one part of element 2 beside it.
class OctreePicking : public CameraFixture {
 protected:
  void SetUp() override {
    core::GLB::useMeshColliders = false;
    for (int i = 1; i <= 4; ++i) {
      AddElement(i, {0.0f, 0.0f, static_cast<float>(i * 2 - 4)}, false);
    }
    AddPart(root->Child(1), "second", {0.0f, 0.0f, 6.0f}, false);
    AddElement(5, {6.0f, 0.0f, 0.0f}, false);
    cam = &AddCamera();
    cam->BuildOctree(root);
  }
  // The elements the octree lists for the centre ray, in its order, each once.
  std::vector<std::string> OctreeOrder() const {
    std::vector<platform::NodeId> found;
    cam->boundsTree->GetColliding(cam->ScreenPointToRay({400, 300}),
                                  std::numeric_limits<float>::infinity(), found);
    std::vector<std::string> names;
    for (platform::NodeId id : found) {
      const std::string& name = scene.Get(id)->Parent()->Name();
      if (std::find(names.begin(), names.end(), name) == names.end()) {
        names.push_back(name);
      }
    }
    return names;
  }
  void DoubleClick(float x, float y) {
    Click(x, y);
    Click(x, y);
  }
  MultiTouchCameraEx* cam = nullptr;
};

TEST_F(OctreePicking, CandidatesInOctreeOrderCycleOncePerSecondUntilAPress) {
  const std::vector<std::string> order = OctreeOrder();
  ASSERT_EQ(order.size(), 4u);
  std::vector<std::string> sorted = order;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<std::string>{"000001", "000002", "000003", "000004"}));

  DoubleClick(400, 300);
  EXPECT_EQ(selected, std::vector<std::string>{order[0]});
  EXPECT_EQ(cam->selections.size(), 4u);
  // Eight frames make exactly one second: not yet more than one.
  Frames(8);
  EXPECT_EQ(selected.size(), 1u);
  Frames(1);
  ASSERT_EQ(selected.size(), 2u);
  EXPECT_EQ(selected[1], order[1]);
  // Round the list and back to the first.
  Frames(27);
  EXPECT_EQ(selected, (std::vector<std::string>{order[0], order[1], order[2], order[3], order[0]}));

  // Picking empty space changes nothing and the list keeps cycling ... until the press that
  // began that double click: it ends the cycling and counts as its first press.
  const std::size_t before = selected.size();
  Click(10, 10);
  EXPECT_TRUE(cam->selections.empty());
  Click(10, 10);  // the double click picks nothing
  Frames(30);
  EXPECT_EQ(selected.size(), before);
}

TEST_F(OctreePicking, HiddenElementsAreNeverCandidates) {
  scene.Find("000002")->SetActive(false);
  scene.Find("000003")->SetActive(false);
  DoubleClick(400, 300);
  Frames(40);
  ASSERT_FALSE(selected.empty());
  for (const std::string& name : selected) {
    EXPECT_TRUE(name == "000001" || name == "000004") << name;
  }
  EXPECT_EQ(cam->selections.size(), 2u);
  // With every element on the ray hidden nothing is selected.
  selected.clear();
  Click(10, 10);
  scene.Find("000001")->SetActive(false);
  scene.Find("000004")->SetActive(false);
  Frames(5);
  DoubleClick(400, 300);
  Frames(15);
  EXPECT_TRUE(selected.empty());
}

TEST_F(OctreePicking, RebuildUsesTheMovedBoxes) {
  // Where element 5 stood before it moved: x = 6 at depth 10 under a 60 degree view.
  const float oldPlaceX = 400.0f + 400.0f * 6.0f / (10.0f * std::tan(glm::radians(30.0f)) * 4 / 3);
  auto candidates = [this] {
    std::vector<std::string> names;
    for (platform::NodeId id : cam->selections) {
      names.push_back(scene.Get(id)->Name());
    }
    return names;
  };
  DoubleClick(oldPlaceX, 300);
  EXPECT_EQ(selected, std::vector<std::string>{"000005"});

  // Exploding moves the element onto the view axis; until the rebuild the index has the old box.
  scene.Find("000005")->Child(0)->SetWorldPosition({0.0f, 0.0f, -7.0f});
  Frames(5);
  DoubleClick(oldPlaceX, 300);
  EXPECT_EQ(selected, (std::vector<std::string>{"000005", "000005"}));

  platform::LogCapture log;
  cam->BuildOctree(root);
  EXPECT_TRUE(log.HasPrefix("Building the octree took "));
  EXPECT_TRUE(log.HasPart("ms"));
  Frames(5);
  DoubleClick(oldPlaceX, 300);
  EXPECT_EQ(selected.size(), 2u);
  Frames(5);
  DoubleClick(400, 300);
  const std::vector<std::string> found = candidates();
  EXPECT_EQ(found.size(), 5u);
  EXPECT_NE(std::find(found.begin(), found.end(), "000005"), found.end());
  // A rebuild clears the candidates, so nothing cycles on from the old index.
  cam->BuildOctree(root);
  EXPECT_TRUE(cam->selections.empty());
  const std::size_t before = selected.size();
  Frames(30);
  EXPECT_EQ(selected.size(), before);
}

TEST(BoundingBox, MergesTheActiveRenderersOfTheSubtree) {
  platform::Scene scene;
  const auto cube = UnitCube();
  platform::Node* top = scene.CreateNode("top");
  auto part = [&](const char* name, platform::Node* parent, glm::vec3 at) {
    platform::Node* node = scene.CreateNode(name);
    node->SetParent(parent);
    node->SetWorldPosition(at);
    node->AddMeshHolder().mesh = cube;
    node->AddRenderer();
    return node;
  };
  part("a", top, {0, 0, 0});
  platform::Node* b = part("b", top, {3, 1, 0});
  platform::Node* hidden = part("hidden", top, {-9, 0, 0});
  hidden->SetActive(false);
  platform::Node* off = part("off", b, {0, 0, 8});
  off->GetRenderer()->enabled = false;
  const platform::Bounds box = MultiTouchCameraEx::GetBoundingBox(*top);
  EXPECT_EQ(box.min, glm::vec3(-0.5f, -0.5f, -0.5f));
  EXPECT_EQ(box.max, glm::vec3(3.5f, 1.5f, 0.5f));
  // Nothing drawn: the zero box at the origin.
  platform::Node* empty = scene.CreateNode("empty");
  const platform::Bounds none = MultiTouchCameraEx::GetBoundingBox(*empty);
  EXPECT_EQ(none.min, glm::vec3(0.0f));
  EXPECT_EQ(none.max, glm::vec3(0.0f));
}

}  // namespace
}  // namespace sparescope::camera::test
