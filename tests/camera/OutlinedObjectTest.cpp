/*
 * Runs an outline component in a frame loop on a hand-moved clock and reads its effect from the
 * material copies it gives the renderers. Add hands a component to the loop, Frame moves the clock
 * and then steps the loop, and Mask sums up what the copies show. Requests reach the component
 * through the message bus or by a direct call, and the tests step a frame before they look at the
 * result. Switching the outline off or on as a whole is different: there the tests expect the
 * change at once.
 */
#include "camera/OutlinedObject.h"

#include "platform/clock/Clock.h"
#include "platform/frame/FrameLoop.h"
#include "platform/message/MessageBus.h"
#include "platform/render/Resources.h"
#include "platform/scene/Scene.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using namespace sparescope::camera;
using sparescope::platform::FrameLoop;
using sparescope::platform::ImageTexture;
using sparescope::platform::ManualClock;
using sparescope::platform::Material;
using sparescope::platform::MessageBus;
using sparescope::platform::Node;
using sparescope::platform::Scene;

// An object with two renderers that share one material, and a bystander that shares it too.
class OutlinedObjectTest : public ::testing::Test {
 protected:
  // The clock is set to 0.05 s per frame, which the frame counts in the flashing tests rely on.
  // Node b hangs below a, not directly below the object, so a component that looked at direct
  // children alone would miss its renderer.
  OutlinedObjectTest() : clock(0.05), loop(clock) {
    shared = std::make_shared<Material>();
    shared->name = "OFF0000";
    object = scene.CreateNode("object");
    Node* a = scene.CreateNode("a");
    Node* b = scene.CreateNode("b");
    a->SetParent(object);
    b->SetParent(a);
    a->AddRenderer().material = shared;
    b->AddRenderer().material = shared;
    scene.CreateNode("bystander")->AddRenderer().material = shared;
  }

  // The mode and the flashing flag are set before the component goes into the loop, because some
  // tests check the mask right after Add without a frame. The loop takes ownership; outline and
  // the returned reference are borrowed and must not be used after loop.Remove.
  OutlinedObject& Add(OutlineMode mode, bool flashing = false) {
    auto component = std::make_unique<OutlinedObject>(*object, &bus);
    component->outlineMode = mode;
    component->flashing = flashing;
    outline = component.get();
    loop.Add(std::move(component));
    return *outline;
  }

  void Frame() {
    // The clock moves first, so the step already sees the new time: after seven calls the
    // component has seen 0.35 s, not 0.30 s.
    clock.Advance(clock.SecondsPerFrame());
    loop.Step();
  }

  // The colour of the mask every material of the object shows: "on", "off", or "none" when
  // the property is gone; "mixed" when they differ.
  std::string Mask() const {
    // Empty means that no material has been looked at yet. An object without materials therefore
    // gives an empty string, not "none".
    std::string state;
    for (const auto& m : outline->materials) {
      const auto texture = m->GetTexture("_SpriteMask");
      std::string one = "none";
      if (texture) {
        const auto* image = dynamic_cast<const ImageTexture*>(texture.get());
        // Byte 3 is the alpha of the first pixel, at four bytes a pixel. A texture that is not an
        // ImageTexture counts as "off".
        one = image && image->Pixels()[3] == 255 ? "on" : "off";
      }
      if (!state.empty() && state != one) {
        return "mixed";
      }
      state = one;
    }
    return state;
  }

  // The scene and the bus outlive the loop, whose end removes the component.
  ManualClock clock;
  Scene scene;
  MessageBus bus;
  FrameLoop loop;
  Node* object = nullptr;
  std::shared_ptr<Material> shared;
  OutlinedObject* outline = nullptr;
};

// No frame is run here, so the copies, both textures and the threshold must be in place as soon as
// Add returns.
TEST_F(OutlinedObjectTest, CreationCopiesMaterialsAndMakesMasks) {
  OutlinedObject& o = Add(OutlineMode::AllwaysOn);
  ASSERT_EQ(o.materials.size(), 2u);
  EXPECT_NE(o.materials[0], o.materials[1]);
  EXPECT_EQ(scene.Find("a")->GetRenderer()->material, o.materials[0]);
  EXPECT_EQ(scene.Find("b")->GetRenderer()->material, o.materials[1]);
  EXPECT_EQ(scene.Find("bystander")->GetRenderer()->material, shared);
  EXPECT_EQ(o.materials[0]->name, "OFF0000 (Instance)");

  EXPECT_EQ(o.maskTexture->Width(), 2);
  EXPECT_EQ(o.maskTexture->Height(), 2);
  EXPECT_FALSE(o.maskTexture->Mipmaps());
  EXPECT_EQ(o.maskTexture->Pixels(),
            (std::vector<std::uint8_t>{64, 255, 64, 255, 64, 255, 64, 255, 64, 255, 64, 255, 64,
                                       255, 64, 255}));
  // Two by two pixels of four bytes make the 16 bytes. With alpha 0 this is the texture Mask
  // reports as "off".
  EXPECT_EQ(o.maskNone->Pixels(), std::vector<std::uint8_t>(16, 0));
  EXPECT_EQ(Mask(), "on");
  EXPECT_EQ(o.materials[0]->GetFloat("_Threshold", -1), 1.0f);
  // The mask goes into the copies alone. Were it set on the shared material, the bystander would
  // be outlined too.
  EXPECT_EQ(shared->GetTexture("_SpriteMask"), nullptr);
}

TEST_F(OutlinedObjectTest, ModesAndRequests) {
  struct Case {
    OutlineMode mode;
    const char* atStart;
    const char* afterEnter;
    const char* afterExit;
    const char* afterUserCallTrue;
    const char* afterUserCallFalse;
  };
  // Each column is reached from the state before it, so the order of the steps matters. UserCall
  // mode ignores the mouse, and AllwaysOn ignores the mouse leaving but still goes off on
  // UserCall(false).
  const Case cases[] = {
      {OutlineMode::MouseOver, "off", "on", "off", "on", "off"},
      {OutlineMode::UserCall, "off", "off", "off", "on", "off"},
      {OutlineMode::AllwaysOn, "on", "on", "on", "on", "off"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.mode));
    OutlinedObject& o = Add(c.mode);
    Frame();
    EXPECT_EQ(Mask(), c.atStart);
    // Delivered as the platform does: named notifications addressed to the object.
    bus.Send(object, "OnMouseEnter");
    Frame();
    EXPECT_EQ(Mask(), c.afterEnter);
    bus.Send(object, "OnMouseExit");
    Frame();
    EXPECT_EQ(Mask(), c.afterExit);
    bus.Send(object, "UserCall", true);
    Frame();
    EXPECT_EQ(Mask(), c.afterUserCallTrue);
    // The request to switch on went through the bus and this one is a direct call, so both routes
    // are covered.
    o.UserCall(false);
    Frame();
    EXPECT_EQ(Mask(), c.afterUserCallFalse);
    // The list is copied because the component is gone after Remove. The shared pointers keep the
    // materials alive, so the test can see that the mask was taken off them.
    const auto materials = o.materials;
    loop.Remove(o);
    for (const auto& m : materials) {
      EXPECT_EQ(m->GetTexture("_SpriteMask"), nullptr);
    }
  }
}

TEST_F(OutlinedObjectTest, FlashingAlternatesEveryThirdOfASecondWhileOn) {
  Add(OutlineMode::UserCall, true);
  outline->UserCall(true);
  // Frames of 0.05 s: the phase flips at the first frame more than 1/3 s after the last flip.
  std::vector<std::string> seen;
  for (int frame = 1; frame <= 21; ++frame) {
    Frame();
    if (frame % 7 == 0) {
      seen.push_back(Mask());
    }
  }
  // Flips at 0.35 s (on), 0.70 s (off), 1.05 s (on): sampled at 0.35, 0.70, 1.05.
  EXPECT_EQ(seen, (std::vector<std::string>{"on", "off", "on"}));
  EXPECT_DOUBLE_EQ(outline->deltaRate, 1.0 / 3.0);

  outline->UserCall(false);
  // Twenty frames are one second, long enough for flips at 0.35 s and 0.70 s if the flashing still
  // ran after the request to switch off.
  for (int frame = 0; frame < 20; ++frame) {
    Frame();
    EXPECT_EQ(Mask(), "off");
  }
}

TEST_F(OutlinedObjectTest, PausedTimeHoldsTheFlashPhase) {
  Add(OutlineMode::AllwaysOn, true);
  for (int frame = 0; frame < 7; ++frame) {
    Frame();
  }
  ASSERT_EQ(Mask(), "on");
  clock.SetTimeScale(0);
  // Forty frames would be 2 s at normal speed, time for five flips of 0.35 s. With the time scale
  // at 0 the mask must stay as it was.
  for (int frame = 0; frame < 40; ++frame) {
    Frame();
    EXPECT_EQ(Mask(), "on");
  }
}

TEST_F(OutlinedObjectTest, ColourAndThresholdChanges) {
  OutlinedObject& o = Add(OutlineMode::UserCall);
  Frame();
  ASSERT_EQ(Mask(), "off");
  o.outlineColor = {1, 0, 0, 0.5f};
  Frame();
  // A new colour while off does not switch the outline on, and its alpha is forced to 1.
  EXPECT_EQ(Mask(), "off");
  EXPECT_EQ(o.outlineColor, glm::vec4(1, 0, 0, 1));
  // outAnt holds the colour last applied; after the frame it matches outlineColor, including the
  // alpha raised from 0.5 to 1.
  EXPECT_EQ(o.outAnt, glm::vec4(1, 0, 0, 1));
  EXPECT_EQ(o.maskTexture->Pixels()[0], 255);
  EXPECT_EQ(o.maskTexture->Pixels()[1], 0);

  o.UserCall(true);
  Frame();
  EXPECT_EQ(o.materials[0]->GetTexture("_SpriteMask"), o.maskTexture);
  o.outlineColor = {0, 0, 1, 1};
  Frame();
  // Shown at once by the materials that show the on-mask.
  EXPECT_EQ(o.materials[1]->GetTexture("_SpriteMask"), o.maskTexture);
  EXPECT_EQ(o.maskTexture->Pixels()[2], 255);

  o.threshold = 0.25f;
  Frame();
  EXPECT_EQ(o.andThr, 0.25f);
  for (const auto& m : o.materials) {
    EXPECT_EQ(m->GetFloat("_Threshold"), 0.25f);
  }
}

TEST_F(OutlinedObjectTest, DisablingRemovesTheMaskAndEnablingRestoresIt) {
  OutlinedObject& o = Add(OutlineMode::AllwaysOn);
  Frame();
  o.SetOutlineEnabled(false);
  EXPECT_EQ(Mask(), "none");
  // A frame with the outline disabled must not put the mask back. "none" means that the property
  // is gone, unlike "off", where a transparent mask is still set.
  Frame();
  EXPECT_EQ(Mask(), "none");
  // Changed while disabled and with no frame after it, so SetOutlineEnabled itself has to pass the
  // new threshold to the materials.
  o.threshold = 0.5f;
  o.SetOutlineEnabled(true);
  EXPECT_EQ(Mask(), "on");
  EXPECT_EQ(o.materials[0]->GetFloat("_Threshold"), 0.5f);
}

// The component outlives its node here: both the next frame and the removal must cope with the
// missing object, and the removal must still clear the mask from the materials it copied.
TEST_F(OutlinedObjectTest, TargetDestroyedFirst) {
  OutlinedObject& o = Add(OutlineMode::AllwaysOn);
  Frame();
  const auto materials = o.materials;
  scene.Destroy(object);
  Frame();
  loop.Remove(o);
  for (const auto& m : materials) {
    EXPECT_EQ(m->GetTexture("_SpriteMask"), nullptr);
  }
}

}  // namespace
