# The embedded web interface. Included from app/CMakeLists.txt, this defines the generator and
# the zorvan_web_assets library; the same file also runs as a script (cmake -P) at build time,
# where it builds web/dist when it is missing and regenerates the asset table when the built
# files changed.

if(CMAKE_SCRIPT_MODE_FILE)
  # --- script mode: DIST, WEB_DIR, GEN, OUT, STAMP, BUILD_WEB are passed with -D -----------------
  if(NOT EXISTS "${DIST}/index.html")
    if(NOT BUILD_WEB)
      message(FATAL_ERROR "The web interface is not built: ${DIST}/index.html is missing.")
    endif()
    find_program(NPM npm)
    if(NOT NPM)
      message(FATAL_ERROR "web/dist is missing and npm is not installed: run scripts/install-deps.sh, "
                          "then `cd web && npm run build`.")
    endif()
    if(NOT EXISTS "${WEB_DIR}/node_modules")
      message(FATAL_ERROR "web/dist is missing and web/node_modules is not installed: run "
                          "`cd web && npm ci` (or scripts/install-deps.sh), then build again.")
    endif()
    message(STATUS "web/dist is missing: building the web interface (npm run build)")
    execute_process(COMMAND "${NPM}" run build WORKING_DIRECTORY "${WEB_DIR}" RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0 OR NOT EXISTS "${DIST}/index.html")
      message(FATAL_ERROR "`npm run build` in ${WEB_DIR} failed (${rc}); the executable needs web/dist.")
    endif()
  endif()
  # Skip the (slow, maximum-quality) compression when no built file changed.
  file(GLOB_RECURSE files LIST_DIRECTORIES false "${DIST}/*")
  list(SORT files)
  set(stamp "")
  foreach(f ${files})
    file(TIMESTAMP "${f}" t "%s" UTC)
    file(SIZE "${f}" s)
    string(APPEND stamp "${f} ${s} ${t}\n")
  endforeach()
  if(EXISTS "${STAMP}" AND EXISTS "${OUT}")
    file(READ "${STAMP}" old)
    if(old STREQUAL stamp)
      return()
    endif()
  endif()
  # The generator's account of each file's compression is shown only when it fails.
  execute_process(COMMAND "${GEN}" "${DIST}" "${OUT}" RESULT_VARIABLE rc OUTPUT_VARIABLE gen_out ERROR_VARIABLE gen_out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "embedding the web interface from ${DIST} failed:\n${gen_out}")
  endif()
  file(WRITE "${STAMP}" "${stamp}")
  return()
endif()

# --- configure mode ---------------------------------------------------------------------------
set(ZORVAN_WEB_DIST "${PROJECT_SOURCE_DIR}/web/dist" CACHE PATH "The built web interface embedded in the executable")
if(ZORVAN_WEB_DIST STREQUAL "${PROJECT_SOURCE_DIR}/web/dist")
  set(zorvan_build_web ON)
else()
  set(zorvan_build_web OFF)
endif()

add_executable(zorvan_asset_gen ${PROJECT_SOURCE_DIR}/app/assets_gen/main.cpp)
target_link_libraries(zorvan_asset_gen PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)

set(zorvan_assets_cpp ${CMAKE_CURRENT_BINARY_DIR}/generated/web_assets_data.cpp)
add_custom_target(zorvan_web_assets_gen
  COMMAND ${CMAKE_COMMAND} -DDIST=${ZORVAN_WEB_DIST} -DWEB_DIR=${PROJECT_SOURCE_DIR}/web
          -DGEN=$<TARGET_FILE:zorvan_asset_gen> -DOUT=${zorvan_assets_cpp}
          -DSTAMP=${CMAKE_CURRENT_BINARY_DIR}/generated/web_assets.stamp -DBUILD_WEB=${zorvan_build_web}
          -P ${PROJECT_SOURCE_DIR}/cmake/web_assets.cmake
  BYPRODUCTS ${zorvan_assets_cpp}
  DEPENDS zorvan_asset_gen
  COMMENT "Embedding the web interface"
  VERBATIM)

add_library(zorvan_web_assets STATIC ${zorvan_assets_cpp})
add_dependencies(zorvan_web_assets zorvan_web_assets_gen)
target_include_directories(zorvan_web_assets PUBLIC ${PROJECT_SOURCE_DIR})
