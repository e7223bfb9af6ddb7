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
set(SPARESCOPE_MAX_GZIP_BYTES "2147483648" CACHE STRING "Largest decompressed size accepted from a gzip stream, in bytes")

configure_file(${CMAKE_CURRENT_LIST_DIR}/BuildConfig.h.in ${PROJECT_BINARY_DIR}/generated/BuildConfig.h @ONLY)
