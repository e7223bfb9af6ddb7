sparescope_test(NAME test_platform_mesh SOURCES ${CMAKE_CURRENT_LIST_DIR}/MeshPreparationTest.cpp
  LIBS sparescope_platform_mesh LABELS platform)
