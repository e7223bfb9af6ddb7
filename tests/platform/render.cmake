# Offscreen renders, each in a GL 3.3 core and a GLES 3.0 context.
sparescope_test(NAME test_platform_render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RenderTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RenderResourcesTest.cpp
  LIBS sparescope_platform_render sparescope_platform_image
  LABELS platform render)
