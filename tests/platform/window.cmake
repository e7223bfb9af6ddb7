# Opens real windows (SDL's offscreen driver when there is no display).
find_package(SDL2 CONFIG REQUIRED)
sparescope_test(NAME test_platform_window
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowSdlTest.cpp ${CMAKE_CURRENT_LIST_DIR}/WindowLanguageTest.cpp
  LIBS sparescope_platform_window SDL2::SDL2 LABELS platform window)
