#pragma once
// The viewer toolbar's buttons by number. Button k is named "Button" + k in three digits; the
// controller reads the number back from the last three characters of a clicked button's name,
// so these numbers are also the names' numbers.

#include <array>
#include <cstddef>

namespace sparescope::viewer::toolbar {

inline constexpr int TOP_MODEL = 0;       // back to the top of the navigation stack
inline constexpr int PARENT_MODEL = 1;    // one level up
inline constexpr int DETAIL_MODEL = 2;    // down into the selected assembly
inline constexpr int MODEL_TREE = 3;      // the model tree panel
inline constexpr int RESERVED_4 = 4;      // the screen's own; the controller leaves it alone
inline constexpr int ISOLATE = 4;         // RESERVED_4 as the screen uses it: isolate / show all
inline constexpr int DOCUMENTS = 5;       // the documents panel
inline constexpr int PART_LIST = 6;       // shows or hides the part list
inline constexpr int PROPERTIES = 7;      // shows or hides the property panel
inline constexpr int ADD_TO_CART = 8;     // puts the selected part into the cart
inline constexpr int SHOW_CART = 9;       // the cart panel
inline constexpr int RESERVED_10 = 10;    // the screen's own; the controller leaves it alone
inline constexpr int WHERE_USED = 10;     // RESERVED_10 as the screen uses it: where-used
inline constexpr int ZOOM_ALL = 11;       // frames the whole model from the ISO view
inline constexpr int ZOOM_SELECTED = 12;  // frames the selection
inline constexpr int RESERVED_13 = 13;    // the screen's own; the controller leaves it alone
inline constexpr int MEASURE = 13;        // RESERVED_13 as the screen uses it: measure mode
inline constexpr int RESERVED_14 = 14;    // the screen's own; the controller leaves it alone
inline constexpr int SECTION = 14;        // RESERVED_14 as the screen uses it: section planes
inline constexpr int MAIN_MENU = 15;      // back to the catalogue menu
inline constexpr int TOGGLE_ALL = 16;     // hides or shows every part (the screen's action)
inline constexpr int EXPLODE = 17;        // explodes the model in steps (the screen's action)

// How many buttons the toolbar has, numbered 0 to COUNT - 1.
inline constexpr std::size_t COUNT = 18;

// The buttons' automation names, by number (empty: a button no user acts on).
inline constexpr std::array<const char*, COUNT> AUTOMATION_NAMES = {
    "viewer/toolbar/top-model",     "viewer/toolbar/parent-model", "viewer/toolbar/detail-model",
    "viewer/toolbar/model-tree",    "viewer/toolbar/isolate",      "viewer/toolbar/documents",
    "viewer/toolbar/part-list",     "viewer/toolbar/properties",   "viewer/toolbar/add-to-cart",
    "viewer/toolbar/cart",          "viewer/toolbar/where-used",   "viewer/toolbar/zoom-all",
    "viewer/toolbar/zoom-selected", "viewer/toolbar/measure",      "viewer/toolbar/section",
    "viewer/toolbar/main-menu",     "viewer/toolbar/toggle-all",   "viewer/toolbar/explode"};

}  // namespace sparescope::viewer::toolbar
