/*
 * Builds the cart page's widget tree and runs the turning 3D picture of the highlighted item.
 * BuildCartPanel makes the widgets and returns plain pointers to them, along with layout
 * components that the caller must keep. CartPreview holds inactive scene copies under one
 * container node; Update calls Sync, which matches the copies with the cart, activates one, moves
 * the camera and puts a picture of the right size into the preview area. Draw fills that picture's
 * pixels later, so it has to follow Sync within a frame. CurrentOrderData collects what an order
 * needs from the open model's record and one stored setting.
 */
#include "app/ViewerCart.h"

#include "app/ScreenStyle.h"
#include "core/GLB.h"
#include "core/SettingsKeys.h"
#include "platform/log/Log.h"
#include "screen/ShoppingCartLayout.h"

#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>

namespace sparescope::app {

using platform::Button;
using platform::HorizontalAlign;
using platform::Label;
using platform::RectLayout;
using platform::Widget;

namespace {

const platform::Color BAR{0.13f, 0.17f, 0.24f, 0.96f};
const platform::Color BAR_TEXT{0.93f, 0.95f, 0.98f, 1.0f};

// Centred on its parent: the cart's layout places it by its centre.
template <class T, class... Args>
T& AtCentre(Widget& parent, Args&&... args) {
  T& widget = parent.Add<T>(std::forward<Args>(args)...);
  widget.SetLayout(RectLayout::Fixed({0.5f, 0.5f}, {0, 0}, {0, 0}));
  widget.SetPivot({0.5f, 0.5f});
  return widget;
}

}  // namespace

// The pointers in the result refer to widgets in the tree below group and last no longer than they
// do. Two layouts come back, the page's first and the mail prompt's second;
// ViewerScreen::BuildCartGroup moves both into the frame loop.
CartPanel BuildCartPanel(Widget& group, screen::WidgetTargets& targets, float h, float f) {
  CartPanel cart;
  cart.panel = &group;
  group.SetBackground(PAGE);
  auto layout = std::make_unique<screen::ShoppingCartLayout>();
  layout->rtCart = targets.For(group);

  Widget& header = AtCentre<Widget>(group, "Header");
  header.SetBackground(BAR);
  Label& title = AddText(header, "Title", Lng("BASKET_TITLE", "Shopping cart"), f, BAR_TEXT);
  title.SetLayout(RectLayout::Stretch(0.4f * h, 0, 0.4f * h, 0));
  layout->rtHeader = targets.For(header);

  auto& table = AtCentre<platform::Table>(group, "CartTable");
  table.SetBackground(CARD);
  table.SetRowHeight(h);
  table.SetFontSize(f);
  table.SetColumns({
      {"", platform::TableCellKind::Remove, 0.0f, h},
      {Lng("BASKET_CNT", "Count"), platform::TableCellKind::Amount, 0.0f, 3.0f * h},
      {Lng("BASKET_NUM", "Order Number"), platform::TableCellKind::Text, 1.0f},
      {Lng("BASKET_DESC", "Description"), platform::TableCellKind::Text, 2.0f},
      {Lng("BASKET_VOL", "Dimension"), platform::TableCellKind::Text, 1.0f},
      {Lng("BASKET_WGT", "Weight"), platform::TableCellKind::Text, 1.0f},
  });
  cart.table = &table;
  layout->rtScrollView = targets.For(table);

  // Above the rows, at the lower right; placed from that corner.
  auto& preview = group.Add<platform::Image>("Preview");
  // The area has no size until the layout gives it one, and ShowPicture treats an area of less
  // than one pixel as having nothing to show. The zero alpha below keeps it invisible until a
  // picture is set.
  preview.SetLayout(RectLayout::Fixed({1.0f, 0.0f}, {0, 0}, {0, 0}));
  preview.SetPivot({0.5f, 0.5f});
  preview.SetColor(platform::Color(1.0f, 1.0f, 1.0f, 0.0f));
  cart.preview = &preview;
  layout->rtPreview = targets.For(preview);

  Widget& footer = AtCentre<Widget>(group, "Footer");
  footer.SetBackground(BAR);
  layout->rtFooter = targets.For(footer);
  // The lambda uses layout by reference, so its calls must come before layout is moved into the
  // result. The order of the calls is also the order of the layout's button list.
  const auto addButton = [&](const char* name, const char* key, const char* english, bool primary,
                             const char* automation) -> Button& {
    Button& button = AtCentre<Button>(footer, name, Lng(key, english));
    StyleButton(button, primary, f, 0.15f * h);
    button.SetAutomationName(automation);
    layout->tbButtons.push_back(targets.For(button));
    return button;
  };
  cart.order = &addButton("Order", "BASKET_ORDER", "Order", true, "cart/order");
  cart.empty = &addButton("Empty", "BASKET_DELETE", "Delete", false, "cart/empty");
  cart.close = &addButton("Close", "GUI_BACK", "Back", false, "cart/close");
  // From here on layout is null, so addButton can no longer be called.
  cart.layouts.push_back(std::move(layout));

  // The mail prompt covers the panel while it is open.
  Widget& prompt = group.Add<Widget>("MailPrompt");
  prompt.SetLayout(RectLayout::Stretch());
  prompt.SetBackground(platform::Color(0.0f, 0.0f, 0.0f, 0.35f));
  Widget& window = prompt.Add<Widget>("Window");
  window.SetLayout(RectLayout::Fixed({0.5f, 0.5f}, {0, 0}, {0, 0}));
  window.SetPivot({0.5f, 0.5f});
  Dialog dialog =
      DialogBuilder(targets, h, f)
          .Build(window, DialogContent::Input(
                             "MailPrompt",
                             Lng("BASKET_MAIL_CC",
                                 "Please enter your mail address and confirm this "
                                 "order:"),
                             {DialogButton{"OK", Lng("BASKET_ORDER", "Order"), true, {}},
                              DialogButton{"Cancel", Lng("GUI_CANCEL", "Cancel"), false, {}}}));
  cart.prompt = &prompt;
  cart.mail = dialog.input;
  cart.promptText = dialog.title;
  // The indexes follow the order of the buttons given to DialogContent::Input: 0 confirms, 1
  // cancels. Their handlers were left empty there because the cart component does not exist yet;
  // ViewerScreen::BuildCart sets them.
  cart.mailOk = dialog.buttons[0];
  cart.mailCancel = dialog.buttons[1];
  cart.mail->SetAutomationName("cart/mail");
  cart.mailOk->SetAutomationName("cart/mail-ok");
  cart.mailCancel->SetAutomationName("cart/mail-cancel");
  window.SetDefaultButton(cart.mailOk);
  window.SetCancelButton(cart.mailCancel);
  cart.layouts.push_back(std::move(dialog.layout));
  return cart;
}

namespace {

// Used both as the camera's clear colour and as the first fill of a new picture, so a picture that
// has not been drawn yet looks like an empty preview.
const glm::vec4 PREVIEW_BACKGROUND{0.95f, 0.96f, 0.98f, 1.0f};

}  // namespace

CartPreview::CartPreview(platform::Scene& scene, const platform::Clock& clock,
                         viewer::ModelManager& manager, Widget& panel, platform::Image& area)
    : scene(scene), clock(clock), manager(manager), panel(panel), area(area) {
  container = scene.CreateNode("CartPreview");
  container->SetLayer(LAYER);
  cam.projection = platform::Projection::Orthographic;
  // Bit 9 alone, the value 512. The viewer's main camera clears the same bit in its own mask, so
  // the copies do not appear in the model view.
  cam.layerMask = 1u << LAYER;
  cam.backgroundColor = PREVIEW_BACKGROUND;
  cam.clearFlags = platform::ClearFlags::ColorAndDepth;
}

void CartPreview::Update() {
  Sync(static_cast<float>(clock.DeltaTime()));
}

// The steps depend on their order: copies that left the cart are destroyed first, so the search
// for the wanted copy cannot return a node that is about to go.
void CartPreview::Sync(float seconds) {
  const cart::CartItems& items = manager.shoppingCart;
  // Copies whose number left the cart go at once.
  std::vector<platform::Node*> gone;
  // Collected here and destroyed in a second loop, so the child list is not walked while it
  // changes.
  for (platform::Node* child : container->Children()) {
    if (!items.Find(child->Name())) {
      gone.push_back(child);
    }
  }
  for (platform::Node* node : gone) {
    // Forgotten before the node is destroyed; otherwise the comparison with wanted and the
    // SetActive call below would use a dangling pointer.
    if (node == clone) {
      clone = nullptr;
    }
    scene.Destroy(node);
  }
  const std::optional<std::string>& selected = items.Selected();
  platform::Node* wanted = selected ? CopyOf(*selected) : nullptr;
  // A hidden panel counts as having nothing to show. Showing it again takes the change branch
  // below, so the turn starts again from its first angle.
  if (panel.Alpha() <= 0.0f) {
    wanted = nullptr;
  }
  // Done on a change alone, because Frame sets the angle back to zero; calling it each time would
  // hold the camera at the start.
  if (wanted != clone) {
    if (clone) {
      clone->SetActive(false);
    }
    clone = wanted;
    if (clone) {
      clone->SetActive(true);
      Frame(clone->WorldRendererBounds());
    }
  }
  if (clone) {
    // elapsedTime holds degrees, not seconds: at 90 degrees a second, a frame of 0.02 s adds 1.8,
    // and a full turn takes 4 s.
    elapsedTime += seconds * angleSpeed;
    PlaceCamera();
  }
  ShowPicture();
}

platform::Node* CartPreview::CopyOf(const std::string& number) const {
  for (platform::Node* child : container->Children()) {
    if (child->Name() == number) {
      return child;
    }
  }
  return nullptr;
}

void CartPreview::Added(const viewer::ElementInfo& element, const std::string& number) {
  // A copy made for an add that did not happen goes with the next Sync.
  if (!element.node || CopyOf(number)) {
    return;
  }
  Copy(element, number);
}

// Builds a flat copy: one inactive node named after the number, with one direct child for each
// renderer taken over, however deep that renderer sits below the element. The caller has checked
// that element.node is not null.
platform::Node* CartPreview::Copy(const viewer::ElementInfo& element, const std::string& name) {
  platform::Node& source = *element.node;
  // The copy keeps the model's orientation.
  container->SetLocalRotation(source.Parent() ? source.Parent()->WorldRotation() : glm::quat());
  platform::Node* copy = scene.CreateNode(name);
  copy->SetParent(container);
  copy->SetLocalTransform(source.LocalPosition(), source.LocalRotation(), source.LocalScale());
  copy->SetActive(false);
  // Renderers below the element keep their place relative to it.
  const glm::mat4 toElement = glm::inverse(source.WorldMatrix());
  const glm::quat elementRotation = glm::inverse(source.WorldRotation());
  const glm::vec3 elementScale = source.WorldScale();
  std::vector<platform::Node*> pending{&source};
  std::vector<platform::Node*> drawn;
  while (!pending.empty()) {
    platform::Node* node = pending.back();
    pending.pop_back();
    drawn.push_back(node);
    const auto& nodes = node->Children();
    // Pushed in reverse so that the stack gives the children back in their own order: for children
    // A and B, B goes on first and A comes off first.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
      pending.push_back(*it);
    }
  }
  for (platform::Node* node : drawn) {
    platform::MeshRenderer* renderer = node->GetRenderer();
    const platform::MeshHolder* holder = node->GetMeshHolder();
    if (!renderer || !renderer->material || !holder || !holder->mesh) {
      continue;
    }
    const auto at = std::find(element.renderers.begin(), element.renderers.end(), renderer);
    if (at == element.renderers.end()) {
      continue;  // not drawn in the viewer either
    }
    // The position in element.renderers is also the index into element.materials below, so the two
    // lists have to stay in step.
    const auto index = static_cast<std::size_t>(at - element.renderers.begin());
    platform::Node* part = scene.CreateNode(node->Name());
    part->SetParent(copy);
    const glm::vec3 scale = node->WorldScale();
    // World values are turned into values relative to the element. Scale is divided axis by axis:
    // a part at 3 under an element at 2 gets 1.5, and an axis where the element's scale is 0 gets
    // 1 instead of a division by zero.
    part->SetLocalTransform(glm::vec3(toElement * glm::vec4(node->WorldPosition(), 1.0f)),
                            elementRotation * node->WorldRotation(),
                            glm::vec3(elementScale.x != 0.0f ? scale.x / elementScale.x : 1.0f,
                                      elementScale.y != 0.0f ? scale.y / elementScale.y : 1.0f,
                                      elementScale.z != 0.0f ? scale.z / elementScale.z : 1.0f));
    part->AddMeshHolder().mesh = holder->mesh;
    // A new material object, so a later change to the viewer's material does not reach the copy.
    auto material = std::make_shared<platform::Material>(*renderer->material);
    if (index < element.materials.size() && element.materials[index].materialORG) {
      // Whatever look the part has now, the copy shows its own colours.
      const platform::Material& own = *element.materials[index].materialORG;
      material->shaderName = own.shaderName;
      material->renderQueue = own.renderQueue;
      material->keywords = own.keywords;
      // The values are laid over the copied ones key by key; a key that the original material
      // lacks keeps its present value.
      for (const auto& [key, value] : own.colors) {
        material->colors[key] = value;
      }
      for (const auto& [key, value] : own.floats) {
        material->floats[key] = value;
      }
      for (const auto& [key, value] : own.ints) {
        material->ints[key] = value;
      }
      for (const auto& [key, value] : own.textures) {
        material->textures[key] = value;
      }
    }
    part->AddRenderer().material = std::move(material);
  }
  // Run after the parts are attached, since a part left on another layer would be missed by the
  // preview's camera.
  std::vector<platform::Node*> layered{copy};
  while (!layered.empty()) {
    platform::Node* node = layered.back();
    layered.pop_back();
    node->SetLayer(LAYER);
    for (platform::Node* child : node->Children()) {
      layered.push_back(child);
    }
  }
  platform::Log::Info("Cart preview: copy of " + source.Name() + " as " + name);
  return copy;
}

// A box of 2 x 1 x 4 gives distance 4, far clip 40 and an orthographic size of about 2.86. For a
// box without extent, distance becomes 0.01 and the far clip 0.04, which still lies beyond the
// near clip of 0.01.
void CartPreview::Frame(const platform::Bounds& box) {
  bounds = box;
  const glm::vec3 size = box.Size();
  distance = std::max({size.x, size.y, size.z});
  cam.farClip = 10.0f * distance;
  cam.orthographicSize = distance / 1.4f;
  distance = std::max(0.01f, distance);
  cam.farClip = std::max(cam.farClip, 2.0f * distance + 0.02f);
  cam.nearClip = 0.01f;
  elapsedTime = 0.0f;
}

// The tilt about x is applied first and the turn about the vertical axis second, so the camera
// keeps its height while it circles. At angle 0 it looks along (0, -0.71, 0.71) from a point
// distance away from the centre.
void CartPreview::PlaceCamera() {
  const glm::quat rotation = glm::angleAxis(glm::radians(elapsedTime), glm::vec3(0, 1, 0)) *
                             glm::angleAxis(glm::radians(45.0f), glm::vec3(1, 0, 0));
  const glm::vec3 forward = rotation * glm::vec3(0.0f, 0.0f, 1.0f);
  const glm::vec3 position = bounds.Center() - forward * distance;
  cam.worldMatrix = glm::translate(glm::mat4(1.0f), position) * glm::mat4_cast(rotation);
}

void CartPreview::ShowPicture() {
  // The UI's draw lists of a frame are made before the frame is drawn and point at the picture:
  // the picture is set here, and drawing only changes its pixels.
  const platform::UiRect& rect = area.Rect();
  const int width = static_cast<int>(std::lround(rect.width));
  const int height = static_cast<int>(std::lround(rect.height));
  // Without a copy, or with an area that rounds to no pixels, the picture is taken off and the
  // image made transparent.
  if (!clone || width < 1 || height < 1) {
    area.SetTexture(nullptr);
    area.SetColor(platform::Color(1.0f, 1.0f, 1.0f, 0.0f));
    return;
  }
  if (!picture || picture->Width() != width || picture->Height() != height) {
    // The old one may still be in the lists of the frame before.
    retired = picture;
    const glm::vec4& c = cam.backgroundColor;
    picture = platform::UiTexture::Solid(width, height, platform::Color(c.r, c.g, c.b, c.a));
  }
  area.SetTexture(picture);
  area.SetColor(platform::Color(1.0f, 1.0f, 1.0f, 1.0f));
}

// Const because the picture pointer stays the same and its pixels alone change. If rendering
// fails, the picture keeps the pixels it had.
void CartPreview::Draw(platform::GlRenderer& renderer) const {
  if (!clone || !picture || area.Texture() != picture) {
    return;
  }
  std::vector<std::uint8_t> rgba;
  if (renderer.RenderToImage(scene, cam, picture->Width(), picture->Height(), rgba)) {
    picture->SetPixels(picture->Width(), picture->Height(), std::move(rgba));
  }
}

// Reads the values afresh at each call, so a mail address that the cart has just stored in
// modelData is part of the next order.
cart::OrderData CurrentOrderData() {
  const core::ModelData& model = core::GLB::modelData;
  cart::OrderData order;
  order.server = model.server;
  order.company = model.company;
  order.user = model.user;
  order.password = core::ReadString(core::keys::Password);
  order.modelName = model.modelName;
  order.orderScript = model.order_script;
  order.orderMail = model.order_mail;
  order.requiresMailAddresses = model.requiresMailAddresses;
  order.senderMail = model.sender_mail;
  return order;
}

}  // namespace sparescope::app
