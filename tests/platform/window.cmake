find_package(SDL2 CONFIG REQUIRED)
sparescope_test(NAME test_platform_frameloop SOURCES ${CMAKE_CURRENT_LIST_DIR}/FrameLoopTest.cpp
  LIBS sparescope_platform_window LABELS platform)
sparescope_test(NAME test_platform_input
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/InputTest.cpp ${CMAKE_CURRENT_LIST_DIR}/WindowLanguageTest.cpp
  LIBS sparescope_platform_window LABELS platform)

# Opens real windows (SDL's offscreen driver when there is no display): labels platform and
# window. Discovered tests take one label through sparescope_test (a list would be split into
# property names), so the second is set by a script that runs after the discovered list is read.
sparescope_test(NAME test_platform_window SOURCES ${CMAKE_CURRENT_LIST_DIR}/WindowSdlTest.cpp
  LIBS sparescope_platform_window SDL2::SDL2 LABELS platform)
set(WINDOW_LABELS_SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/test_platform_window_labels.cmake)
file(WRITE ${WINDOW_LABELS_SCRIPT}
  "if(test_platform_window_TESTS)\n"
  "  set_tests_properties(\${test_platform_window_TESTS} PROPERTIES LABELS \"platform;window\")\n"
  "endif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${WINDOW_LABELS_SCRIPT})
