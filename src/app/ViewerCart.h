#pragma once
// The viewer's cart panel: a title bar, the items' table, a footer with Order, Empty and
// Close, and the mail prompt above them; laid out by screen::ShoppingCartLayout.

#include "app/DialogBuilder.h"
#include "cart/Order.h"

#include "platform/clock/Clock.h"
#include "platform/frame/Component.h"
#include "platform/render/Camera.h"
#include "platform/render/GlRenderer.h"
#include "platform/scene/Bounds.h"
#include "platform/scene/Scene.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"
#include "platform/ui/Inputs.h"
#include "platform/ui/Label.h"
#include "platform/ui/Table.h"
#include "platform/ui/Widget.h"
#include "screen/WidgetTargets.h"
#include "viewer/ElementInfo.h"
#include "viewer/ModelManager.h"

#include <memory>
#include <vector>

namespace sparescope::app {

struct CartPanel {
  platform::Widget* panel = nullptr;
  platform::Table* table = nullptr;
  platform::Button* order = nullptr;
  platform::Button* empty = nullptr;
  platform::Button* close = nullptr;
  platform::Widget* prompt = nullptr;
  platform::InputField* mail = nullptr;
  platform::Label* promptText = nullptr;
  platform::Button* mailOk = nullptr;
  platform::Button* mailCancel = nullptr;
  // The turning preview of the highlighted row's part (CartPreview paints into it).
  platform::Image* preview = nullptr;
  // Go into the frame loop (the screen keeps them).
  std::vector<std::unique_ptr<platform::Component>> layouts;
};

// Builds the panel into group (a full-screen group of the viewer) at control height h and font
// size f.
CartPanel BuildCartPanel(platform::Widget& group, screen::WidgetTargets& targets, float h, float f);

// The turning 3D preview of the highlighted row's part. Each part added gets a copy under the
// node "CartPreview", named after its order number and on layer 9 with all it holds, in the
// part's own colours whatever look the part has in the viewer; a copy lives while its number is
// in the cart. While the cart panel is shown with a highlighted row, that row's copy is shown
// and an orthographic camera that sees layer 9 alone turns around it, seen from 45 degrees
// above. The panel is painted over the 3D view, so the camera draws into a picture that the
// panel's preview area shows.
class CartPreview : public platform::Component {
 public:
  static constexpr int LAYER = 9;

  CartPreview(platform::Scene& scene, const platform::Clock& clock, viewer::ModelManager& manager,
              platform::Widget& panel, platform::Image& area);

  // Turn speed in degrees per second.
  float angleSpeed = 90.0f;

  void Update() override;
  std::string_view Name() const override { return "CartPreview"; }

  // A part was added to the cart under number: it gets a copy unless the number has one (a
  // second part under a number keeps the first one's copy).
  void Added(const viewer::ElementInfo& element, const std::string& number);
  // Follows the cart now: drops the copies of numbers no longer in the cart, shows the
  // highlighted row's copy while the panel is shown and turns the camera around it.
  void Sync(float seconds);
  // Draws the copy shown into the preview area's picture (the area is empty without one); call
  // it before the UI is painted.
  void Draw(platform::GlRenderer& renderer) const;

  // The copy shown, or null (then the camera is off).
  const platform::Node* Shown() const { return clone; }
  const platform::Camera& Cam() const { return cam; }
  const platform::Node& Container() const { return *container; }

 private:
  platform::Node* CopyOf(const std::string& number) const;
  platform::Node* Copy(const viewer::ElementInfo& element, const std::string& name);
  void Frame(const platform::Bounds& box);
  void PlaceCamera();
  void ShowPicture();

  platform::Scene& scene;
  const platform::Clock& clock;
  viewer::ModelManager& manager;
  platform::Widget& panel;
  platform::Image& area;
  platform::Node* container = nullptr;
  platform::Node* clone = nullptr;
  platform::Camera cam;
  platform::Bounds bounds;
  float distance = 1.0f;
  float elapsedTime = 0.0f;
  std::shared_ptr<platform::UiTexture> picture;
  std::shared_ptr<platform::UiTexture> retired;
};

// The order's data now: the open model's catalogue entry (core::GLB::modelData), the stored
// mail address and the login's password.
cart::OrderData CurrentOrderData();

}  // namespace sparescope::app
