sparescope_test(NAME test_platform_spatial
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/BvhTest.cpp ${CMAKE_CURRENT_LIST_DIR}/SpatialRaycastTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/OctreeTest.cpp
  LIBS sparescope_platform_spatial LABELS platform)
