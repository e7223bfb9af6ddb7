#pragma once
// Outline highlight of one scene object: switches an outline mask ("_SpriteMask") and a
// threshold ("_Threshold") on the materials of every renderer below the object. The mask is
// on always (AllwaysOn), while the pointer is over the object (MouseOver) or on request
// (UserCall), optionally flashing.
//
// What the mask does when drawn is up to the shaders ("Oculine/OutlineMask" and
// "Oculine/OutlineRender" for a screen-level pass). That screen-level pass, which would render
// the masks of all outlined objects from the camera and draw outlines around them, is left out
// here: the viewer never runs it, so nothing but these per-material switches exists.
//
// The component gives every renderer in the subtree its own copy of its material when it is
// created, so switching the mask never reaches other objects that share the material.

#include "platform/frame/Component.h"
#include "platform/message/MessageBus.h"
#include "platform/message/Receiver.h"
#include "platform/render/Resources.h"
#include "platform/scene/Material.h"
#include "platform/scene/Node.h"
#include "platform/scene/Scene.h"

#include <glm/vec4.hpp>

#include <memory>
#include <string_view>
#include <vector>

namespace sparescope::camera {

enum class OutlineMode { MouseOver = 0, UserCall = 1, AllwaysOn = 2 };

class OutlinedObject : public platform::Component {
 public:
  // target is kept by id: destroying it before the component is safe. With a bus, the component's
  // receiver is attached to target there ("UserCall" with a bool, "OnMouseEnter",
  // "OnMouseExit"). The fields below may be set before the component is added to its loop.
  explicit OutlinedObject(platform::Node& target, platform::MessageBus* bus = nullptr);

  // Outline colour; its alpha is always forced to 1.
  glm::vec4 outlineColor{0.25f, 1.0f, 0.25f, 1.0f};
  OutlineMode outlineMode = OutlineMode::AllwaysOn;
  bool flashing = false;
  // Flashes per second.
  float flashSpeed = 1.5f;
  // Value of the materials' "_Threshold".
  float threshold = 1.0f;
  // Scaled clock time of the last flash step, and the half flash period.
  double timeBlink = 0.0;
  double deltaRate = 1.0 / 3.0;
  // 2 x 2 masks without mipmaps: every pixel the outline colour, or transparent black.
  std::shared_ptr<const platform::ImageTexture> maskTexture;
  std::shared_ptr<const platform::ImageTexture> maskNone;
  // The materials of the renderers in the subtree (each renderer's own copy).
  std::vector<std::shared_ptr<platform::Material>> materials;
  bool ApplyEffect = true;
  // The on-mask is applied.
  bool currentMode = false;
  // Flash phase.
  bool blinkMode = false;
  // Last threshold and colour written.
  float andThr = 1.0f;
  glm::vec4 outAnt{0.25f, 1.0f, 0.25f, 1.0f};

  // ApplyEffect := isOn, in any mode.
  void UserCall(bool isOn);
  // Pointer entering or leaving the object: in MouseOver mode ApplyEffect follows it.
  void OnMouseEnter();
  void OnMouseExit();
  // The on-mask onto every material, unless it is applied already.
  void LightOn();
  // The off-mask onto every material, if the on-mask is applied.
  void LightOff();

  // Switches the component on or off; switching off takes the mask property away from the
  // materials, switching on puts the mask of ApplyEffect and the threshold back.
  void SetOutlineEnabled(bool on);

  // Creation: collects (and copies) the materials, makes the masks, then switches on.
  void Awake() override;
  void Update() override;
  void OnDestroy() override;
  std::string_view Name() const override { return "OutlinedObject"; }

 private:
  void OnEnable();
  void OnDisable();
  void SetMask(const std::shared_ptr<const platform::ImageTexture>& mask);

  platform::Scene& scene;
  platform::NodeId targetId;
  platform::MessageBus* bus;
  platform::Receiver receiver;
  bool switchedOn = false;
};

}  // namespace sparescope::camera
