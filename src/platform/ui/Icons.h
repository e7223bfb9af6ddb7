#pragma once
// Icon code points of the icon font, as UTF-8, for texts and buttons.

namespace sparescope::platform {

namespace icons {
inline constexpr const char* CHECK = "\xef\x80\x8c";          // U+F00C
inline constexpr const char* TIMES = "\xef\x80\x8d";          // U+F00D
inline constexpr const char* SEARCH = "\xef\x80\x82";         // U+F002
inline constexpr const char* HOME = "\xef\x80\x95";           // U+F015
inline constexpr const char* LIST = "\xef\x80\xba";           // U+F03A
inline constexpr const char* OUTDENT = "\xef\x80\xbb";        // U+F03B
inline constexpr const char* CARET_DOWN = "\xef\x83\x97";     // U+F0D7
inline constexpr const char* CARET_RIGHT = "\xef\x83\x9a";    // U+F0DA
inline constexpr const char* FOLDER = "\xef\x81\xbb";         // U+F07B
inline constexpr const char* FOLDER_OPEN = "\xef\x81\xbc";    // U+F07C
inline constexpr const char* CUBE = "\xef\x86\xb2";           // U+F1B2
inline constexpr const char* CUBES = "\xef\x86\xb3";          // U+F1B3
inline constexpr const char* STAR = "\xef\x80\x85";           // U+F005
inline constexpr const char* SHOPPING_CART = "\xef\x81\xba";  // U+F07A
inline constexpr const char* FILE_PDF = "\xef\x87\x81";       // U+F1C1
inline constexpr const char* ARROW_UP = "\xef\x81\xa2";       // U+F062
inline constexpr const char* ARROW_LEFT = "\xef\x81\xa0";     // U+F060
inline constexpr const char* ARROW_RIGHT = "\xef\x81\xa1";    // U+F061
inline constexpr const char* SITEMAP = "\xef\x83\xa8";        // U+F0E8
inline constexpr const char* EYE = "\xef\x81\xae";            // U+F06E
inline constexpr const char* EYE_SLASH = "\xef\x81\xb0";      // U+F070
inline constexpr const char* EXPAND = "\xef\x81\xa5";         // U+F065
inline constexpr const char* CROSSHAIRS = "\xef\x81\x9b";     // U+F05B
inline constexpr const char* COG = "\xef\x80\x93";            // U+F013
inline constexpr const char* DOWNLOAD = "\xef\x80\x99";       // U+F019
inline constexpr const char* TRASH = "\xef\x87\xb8";          // U+F1F8
inline constexpr const char* INFO_CIRCLE = "\xef\x81\x9a";    // U+F05A
inline constexpr const char* SPINNER = "\xef\x84\x90";        // U+F110
inline constexpr const char* PLUS = "\xef\x81\xa7";           // U+F067
inline constexpr const char* MINUS = "\xef\x81\xa8";          // U+F068
inline constexpr const char* ARROWS_H = "\xef\x81\xbe";       // U+F07E
inline constexpr const char* SCISSORS = "\xef\x83\x84";       // U+F0C4
inline constexpr const char* EXCHANGE = "\xef\x83\xac";       // U+F0EC
}  // namespace icons

}  // namespace sparescope::platform
