# Offscreen renders in a GL 3.3 core and a GLES 3.0 context: labels platform and render.
# sparescope_test passes one label to the discovered tests (a list would be split into
# property names), so the second is set by a script run after the discovered list is read.
sparescope_test(NAME test_platform_render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RenderTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RenderResourcesTest.cpp
  LIBS sparescope_platform_render stb
  LABELS platform)
set(RENDER_LABELS_SCRIPT ${CMAKE_CURRENT_BINARY_DIR}/test_platform_render_labels.cmake)
file(WRITE ${RENDER_LABELS_SCRIPT}
  "if(test_platform_render_TESTS)\n"
  "  set_tests_properties(\${test_platform_render_TESTS} PROPERTIES LABELS \"platform;render\")\n"
  "endif()\n")
set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${RENDER_LABELS_SCRIPT})
