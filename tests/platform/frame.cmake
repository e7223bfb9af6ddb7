sparescope_test(NAME test_platform_frameloop SOURCES ${CMAKE_CURRENT_LIST_DIR}/FrameLoopTest.cpp
  LIBS sparescope_platform_frame LABELS platform)
sparescope_test(NAME test_platform_input SOURCES ${CMAKE_CURRENT_LIST_DIR}/InputTest.cpp
  LIBS sparescope_platform_frame LABELS platform)
