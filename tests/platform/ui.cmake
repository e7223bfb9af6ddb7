sparescope_test(NAME test_platform_ui
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/UiLayoutTest.cpp ${CMAKE_CURRENT_LIST_DIR}/UiWidgetTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/UiFontsTest.cpp ${CMAKE_CURRENT_LIST_DIR}/UiTextEditorTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/UiListTest.cpp
  LIBS sparescope_platform_ui LABELS platform)

# Paints into an offscreen GL context: labels platform and render (set after discovery, as a
# list given to sparescope_test would be split into property names).
sparescope_test(NAME test_platform_ui_render SOURCES ${CMAKE_CURRENT_LIST_DIR}/UiRenderTest.cpp
  LIBS sparescope_platform_ui_painter sparescope_platform_render sparescope_platform_image
       LABELS platform)
set(UI_RENDER_LABELS_SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/test_platform_ui_render_labels.cmake)
file(WRITE ${UI_RENDER_LABELS_SCRIPT}
  "if(test_platform_ui_render_TESTS)\n"
  "  set_tests_properties(\${test_platform_ui_render_TESTS} PROPERTIES LABELS \"platform;render\")\n"
  "endif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${UI_RENDER_LABELS_SCRIPT})
sparescope_test(NAME test_platform_replay SOURCES ${CMAKE_CURRENT_LIST_DIR}/ReplayTest.cpp
  LIBS sparescope_platform_ui LABELS platform)
