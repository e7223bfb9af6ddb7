find_package(PkgConfig REQUIRED)
pkg_check_modules(HTTPLIB REQUIRED IMPORTED_TARGET cpp-httplib)
find_package(OpenSSL REQUIRED)

sparescope_test(NAME test_platform_http
  SOURCES ${CMAKE_CURRENT_LIST_DIR}/HttpFormTest.cpp ${CMAKE_CURRENT_LIST_DIR}/HttpFakeTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/HttpFileTest.cpp ${CMAKE_CURRENT_LIST_DIR}/HttpCurlTest.cpp
          ${CMAKE_CURRENT_LIST_DIR}/HttpTlsTest.cpp
  LIBS sparescope_platform_http PkgConfig::HTTPLIB OpenSSL::SSL OpenSSL::Crypto
  LABELS platform)
