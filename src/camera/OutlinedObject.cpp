/*
 * Drives an outline by swapping one texture and one float on material copies owned by the outlined
 * subtree. Awake builds the copies and two masks; after that, pointer and user messages merely
 * change ApplyEffect, and Update turns that flag into a mask through LightOn and LightOff.
 * currentMode remembers which mask those two last applied, so an unchanged state costs no texture
 * writes. Threshold and colour are plain fields that Update compares with the values last written.
 */
#include "camera/OutlinedObject.h"

#include "platform/frame/FrameLoop.h"

namespace sparescope::camera {

namespace {

constexpr int MASK_SIZE = 2;

std::shared_ptr<const platform::ImageTexture> Mask(const glm::vec4& color) {
  return platform::ImageTexture::Filled(MASK_SIZE, MASK_SIZE, color, false);
}

}  // namespace

OutlinedObject::OutlinedObject(platform::Node& target, platform::MessageBus* bus)
    : scene(target.GetScene()), targetId(target.Id()), bus(bus) {
  receiver.On("UserCall", [this](const platform::MessageArg& arg) {
    // A message carrying anything other than a bool is ignored and leaves ApplyEffect as it was.
    if (const bool* isOn = std::get_if<bool>(&arg)) {
      UserCall(*isOn);
    }
  });
  receiver.On("OnMouseEnter", [this] { OnMouseEnter(); });
  receiver.On("OnMouseExit", [this] { OnMouseExit(); });
}

void OutlinedObject::UserCall(bool isOn) {
  ApplyEffect = isOn;
}

void OutlinedObject::OnMouseEnter() {
  if (outlineMode == OutlineMode::MouseOver) {
    ApplyEffect = true;
  }
}

void OutlinedObject::OnMouseExit() {
  if (outlineMode == OutlineMode::MouseOver) {
    ApplyEffect = false;
  }
}

void OutlinedObject::SetMask(const std::shared_ptr<const platform::ImageTexture>& mask) {
  for (const auto& material : materials) {
    material->SetTexture("_SpriteMask", mask);
  }
}

void OutlinedObject::LightOn() {
  if (!currentMode) {
    currentMode = true;
    SetMask(maskTexture);
  }
}

void OutlinedObject::LightOff() {
  if (currentMode) {
    currentMode = false;
    SetMask(maskNone);
  }
}

void OutlinedObject::Awake() {
  materials.clear();
  platform::Node* target = scene.Get(targetId);
  std::vector<platform::Node*> pending;
  if (target) {
    pending.push_back(target);
  }
  // The stack walks the subtree depth first. Children are pushed in reverse, so the first child is
  // popped first and materials follow the hierarchy order.
  while (!pending.empty()) {
    platform::Node* node = pending.back();
    pending.pop_back();
    if (platform::MeshRenderer* renderer = node->GetRenderer(); renderer && renderer->material) {
      auto own = std::make_shared<platform::Material>(*renderer->material);
      own->name += " (Instance)";
      own->enableInstancing = false;
      // The renderer and the materials list share this copy, which is why a later SetTexture on
      // the list shows up on the renderer.
      renderer->material = own;
      materials.push_back(std::move(own));
    }
    pending.insert(pending.end(), node->Children().rbegin(), node->Children().rend());
  }
  outlineColor.a = 1.0f;
  maskTexture = Mask(outlineColor);
  maskNone = Mask(glm::vec4(0.0f));
  andThr = threshold;
  outAnt = outlineColor;
  // Overwrites an ApplyEffect set before creation: MouseOver and UserCall start unlit, until a
  // message arrives.
  ApplyEffect = outlineMode == OutlineMode::AllwaysOn;
  if (bus && target) {
    bus->Attach(*target, receiver);
  }
  if (Enabled()) {
    OnEnable();
  }
}

void OutlinedObject::OnEnable() {
  switchedOn = true;
  for (const auto& material : materials) {
    material->SetTexture("_SpriteMask", ApplyEffect ? maskTexture : maskNone);
    material->SetFloat("_Threshold", threshold);
  }
}

void OutlinedObject::OnDisable() {
  switchedOn = false;
  for (const auto& material : materials) {
    material->textures.erase("_SpriteMask");
  }
}

void OutlinedObject::SetOutlineEnabled(bool on) {
  SetEnabled(on);
  if (on && !switchedOn) {
    OnEnable();
  } else if (!on && switchedOn) {
    OnDisable();
  }
}

void OutlinedObject::Update() {
  if (flashing) {
    if (ApplyEffect) {
      // Half a period, as one flash is an on step plus an off step: 1.5 flashes per second give 1
      // / 3 s per step.
      deltaRate = 1.0 / (2.0 * static_cast<double>(flashSpeed));
      const double now = Loop().GetClock().Time();
      if (now - timeBlink > deltaRate) {
        // Counting restarts from the current time, so a long frame causes one switch and not a
        // burst of missed ones.
        timeBlink = now;
        blinkMode = !blinkMode;
        if (blinkMode) {
          LightOn();
        } else {
          LightOff();
        }
      }
    } else {
      LightOff();
    }
  } else if (ApplyEffect) {
    LightOn();
  } else {
    LightOff();
  }

  if (threshold != andThr) {
    andThr = threshold;
    for (const auto& material : materials) {
      material->SetFloat("_Threshold", threshold);
    }
  }

  if (outlineColor != outAnt) {
    // Alpha is forced before the copy into outAnt. A colour set with alpha 0.5 therefore differs
    // once, and the next Update finds both equal instead of building a new mask again.
    outlineColor.a = 1.0f;
    outAnt = outlineColor;
    maskTexture = Mask(outlineColor);
    // The mask is an immutable image: materials that show the on-mask get the new one, the
    // others keep showing the off-mask.
    if (currentMode) {
      SetMask(maskTexture);
    }
  }
}

void OutlinedObject::OnDestroy() {
  // The lookup gives null once the target is gone, and then there is no node left to detach from.
  if (const platform::Node* target = scene.Get(targetId); bus && target) {
    bus->Detach(*target, receiver);
  }
  if (switchedOn) {
    OnDisable();
  }
}

}  // namespace sparescope::camera
