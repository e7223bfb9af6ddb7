# Offscreen renders, each in a GL 3.3 core and a GLES 3.0 context.
sparescope_test(NAME test_platform_render
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/RenderTest.cpp ${CMAKE_CURRENT_LIST_DIR}/RenderResourcesTest.cpp
    ${CMAKE_CURRENT_LIST_DIR}/SectionRenderTest.cpp
  LIBS sparescope_platform_render sparescope_platform_image
  LABELS platform render)
# The draw list's collecting, ordering and batching, with no GL context.
sparescope_test(NAME test_platform_draw_list SOURCES ${CMAKE_CURRENT_LIST_DIR}/DrawListTest.cpp
  LIBS sparescope_platform_render LABELS platform)
# The GL helpers of the renderer and the UI painter, in both context kinds.
sparescope_test(NAME test_platform_gl
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/GlProgramTest.cpp ${CMAKE_CURRENT_LIST_DIR}/GpuTextureCacheTest.cpp
  LIBS sparescope_platform_gl sparescope_platform_render LABELS platform render)
# The coarse stand-ins drawn while the view turns (meshoptimizer's simplifier).
sparescope_test(NAME test_platform_lod SOURCES ${CMAKE_CURRENT_LIST_DIR}/MeshSimplifierTest.cpp
  LIBS sparescope_platform_lod LABELS platform)
