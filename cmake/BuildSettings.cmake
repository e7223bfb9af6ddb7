# Configuration values of the build. Every one of them can be changed with -D<NAME>=<value>;
# the code reads them from the generated header BuildConfig.h only.

set(SPARESCOPE_BASE_SERVER "http://127.0.0.1:8470" CACHE STRING "Catalogue server used when the user has entered none")
set(SPARESCOPE_DEMO_COMPANY "Demo" CACHE STRING "Company (catalogue) of the demo account")
set(SPARESCOPE_DEMO_USER "demo" CACHE STRING "User name of the demo account")
set(SPARESCOPE_DEMO_PASSWORD "demo" CACHE STRING "Password of the demo account")
set(SPARESCOPE_DEFAULT_COMPANY "${SPARESCOPE_DEMO_COMPANY}" CACHE STRING "Company of a new login record")
set(SPARESCOPE_DEFAULT_USER "${SPARESCOPE_DEMO_USER}" CACHE STRING "User of a new login record")
set(SPARESCOPE_DEFAULT_PASSWORD "${SPARESCOPE_DEMO_PASSWORD}" CACHE STRING "Password of a new login record")
set(SPARESCOPE_COPYRIGHT "(c) 2026 Sparescope" CACHE STRING "Copyright line shown with the version")
set(SPARESCOPE_BUILD_NUMBER "223" CACHE STRING "Build number")
set(SPARESCOPE_PATENTS "" CACHE STRING "Patent numbers named in the patent notice, separated by ', '; empty for none")
# Phones get a quarter of the desktop's room for one model.
if(CMAKE_SYSTEM_NAME STREQUAL "Android" OR CMAKE_SYSTEM_NAME STREQUAL "iOS")
  set(SPARESCOPE_MODEL_LIMIT_DEFAULT 268435456)
else()
  set(SPARESCOPE_MODEL_LIMIT_DEFAULT 1073741824)
endif()
set(SPARESCOPE_MODEL_LIMIT_BYTES "${SPARESCOPE_MODEL_LIMIT_DEFAULT}" CACHE STRING
  "Largest model accepted, in bytes decompressed (default 1 GiB, 256 MiB for Android and iOS)")
if(NOT SPARESCOPE_MODEL_LIMIT_BYTES MATCHES "^[1-9][0-9]*$")
  message(FATAL_ERROR "SPARESCOPE_MODEL_LIMIT_BYTES must be a positive number of bytes, not '${SPARESCOPE_MODEL_LIMIT_BYTES}'")
endif()

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildConfig.h.in ${PROJECT_BINARY_DIR}/generated/BuildConfig.h @ONLY)
