# cmake -DVERSION=... -DSHA256=... -DWORK=<folder> -DOUT=<web folder> -P FetchThree.cmake
# Fetches three.js at a fixed version from the npm registry (npm pack, once per build folder),
# checks the package's SHA-256 and copies the files the web viewer loads into OUT/three.
set(package "${WORK}/three-${VERSION}.tgz")
if(NOT EXISTS "${package}")
  find_program(NPM npm REQUIRED)
  execute_process(
    COMMAND "${NPM}" pack "three@${VERSION}" --cache "${WORK}/cache" --pack-destination "${WORK}"
            --silent
    RESULT_VARIABLE failed OUTPUT_QUIET)
  if(failed OR NOT EXISTS "${package}")
    message(FATAL_ERROR "npm pack three@${VERSION} failed (is the npm registry reachable?)")
  endif()
endif()
file(SHA256 "${package}" got)
if(NOT got STREQUAL SHA256)
  file(REMOVE "${package}")
  message(FATAL_ERROR "three-${VERSION}.tgz has SHA-256 ${got}, expected ${SHA256}")
endif()
file(REMOVE_RECURSE "${WORK}/package")
file(ARCHIVE_EXTRACT INPUT "${package}" DESTINATION "${WORK}"
     PATTERNS package/LICENSE package/build/three.module.js
              package/examples/jsm/controls/OrbitControls.js
              package/examples/jsm/loaders/GLTFLoader.js
              package/examples/jsm/utils/BufferGeometryUtils.js)
file(COPY "${WORK}/package/build/three.module.js" "${WORK}/package/LICENSE" DESTINATION "${OUT}/three")
file(COPY "${WORK}/package/examples/jsm/controls" "${WORK}/package/examples/jsm/loaders"
          "${WORK}/package/examples/jsm/utils" DESTINATION "${OUT}/three/addons")
