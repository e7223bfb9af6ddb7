sparescope_test(NAME test_platform_clock SOURCES ${CMAKE_CURRENT_LIST_DIR}/ClockTest.cpp
  LIBS sparescope_platform_clock sparescope_platform_log LABELS platform)
