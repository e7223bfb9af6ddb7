sparescope_test(NAME test_platform_tasks SOURCES ${CMAKE_CURRENT_LIST_DIR}/TasksTest.cpp
  LIBS sparescope_platform_tasks LABELS platform)
