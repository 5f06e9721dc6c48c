# Precompiled headers: the heavy third-party headers that most files of a target include (the
# standard library, nlohmann, Asio and Beast, GoogleTest) are parsed once per target instead of
# once per file. Each target compiles its own, with its own flags, so the sanitizer builds get
# theirs. Only targets with enough files to repay the header's own compile ask for one, naming the
# sets below.
option(ZORVAN_PCH "Precompile the heavy third-party headers of the libraries and test programs" ON)
set(zorvan_pch_std <algorithm> <array> <chrono> <cstdint> <filesystem> <functional> <map> <memory> <mutex>
  <optional> <string> <string_view> <utility> <variant> <vector>)
set(zorvan_pch_json <nlohmann/json.hpp>)
set(zorvan_pch_coro <boost/asio/awaitable.hpp> <boost/asio/use_awaitable.hpp> <boost/asio/this_coro.hpp>
  <boost/asio/io_context.hpp>)
set(zorvan_pch_net ${zorvan_pch_coro} <boost/asio/as_tuple.hpp> <boost/asio/ssl.hpp> <boost/asio/steady_timer.hpp>
  <boost/asio/ip/tcp.hpp> <boost/beast/core.hpp> <boost/beast/ssl.hpp> <boost/beast/websocket.hpp>
  <boost/beast/websocket/ssl.hpp>)
set(zorvan_pch_test <gtest/gtest.h>)
set(zorvan_pch_mock <gmock/gmock.h>)
function(zorvan_precompile target)
  if(NOT ZORVAN_PCH)
    return()
  endif()
  set(headers ${zorvan_pch_std})
  foreach(set ${ARGN})
    list(APPEND headers ${zorvan_pch_${set}})
  endforeach()
  list(REMOVE_DUPLICATES headers)
  target_precompile_headers(${target} PRIVATE ${headers})
endfunction()

# One library per folder. Sources are picked up by globbing so that adding a file needs no
# edit here: every *.cpp below the folder, except those under a tests/ folder and main.cpp.
function(zorvan_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;PCH" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  list(FILTER srcs EXCLUDE REGEX "/fuzz/")
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    if(ARG_PCH)
      zorvan_precompile(${target} ${ARG_PCH})
    endif()
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# Test and benchmark programs keep line tables only (-g1): enough for stack traces and sanitizer
# reports at a fraction of the compile and link time of full debug info, which the application and
# its libraries keep.
function(zorvan_line_tables_only)
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE $<$<CONFIG:Debug,RelWithDebInfo>:-g1>)
  endforeach()
endfunction()

# One test program per folder: every tests/*_test.cpp of the folder, linked with the folder's
# library, GoogleMock and the peer stand-ins of tests/support.
function(zorvan_tests target)
  cmake_parse_arguments(ARG "" "" "DEPS;PCH" ${ARGN})
  if(NOT ZORVAN_BUILD_TESTS)
    return()
  endif()
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT srcs)
    return()
  endif()
  add_executable(${target}_tests ${srcs})
  target_link_libraries(${target}_tests PRIVATE ${target} zorvan_test_support GTest::gmock GTest::gtest_main ${ARG_DEPS})
  zorvan_line_tables_only(${target}_tests)
  if(ARG_PCH)
    zorvan_precompile(${target}_tests ${ARG_PCH} test)
  endif()
  target_compile_definitions(${target}_tests PRIVATE ZORVAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZORVAN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  gtest_discover_tests(${target}_tests DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endfunction()
