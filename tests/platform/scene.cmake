sparescope_test(NAME test_platform_scene SOURCES ${CMAKE_CURRENT_LIST_DIR}/SceneTest.cpp
  LIBS sparescope_platform_scene LABELS platform)
