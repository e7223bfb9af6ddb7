#pragma once
// The gallery's cards of the list widgets: a virtualised list of many rows, a grid of tiles,
// a cart-like table, and radio buttons with check boxes. Each builds into card (a plain
// widget the gallery places) at control height h and font size f, and returns the card's size.

#include "platform/ui/Ui.h"

#include <glm/vec2.hpp>

namespace sparescope::app {

glm::vec2 BuildGalleryList(platform::Widget& card, float h, float f, bool german);
glm::vec2 BuildGalleryTable(platform::Widget& card, float h, float f, bool german);
glm::vec2 BuildGalleryChoices(platform::Widget& card, float h, float f, bool german);
// A page larger than its view, with the zoom slider below it.
glm::vec2 BuildGalleryPanZoom(platform::Widget& card, float h, float f, bool german);

}  // namespace sparescope::app
