# The files of a library or test program are compiled three to a batch (one translation unit
# that includes them): neighbouring files use the same records, codecs and library templates,
# which a batch parses and instantiates once where single files each did it again. Files that
# take long on their own (ALONE) stay single, so that no batch holds up a parallel build.
option(ZORVAN_UNITY "Compile the files of each library and test program in batches" ON)
function(zorvan_batched target)
  cmake_parse_arguments(ARG "" "" "ALONE" ${ARGN})
  if(NOT ZORVAN_UNITY)
    return()
  endif()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 3)
  # GCC takes a batched source file for a header and warns of every file-local type a coroutine
  # frame or a member holds, which in a source file of its own is what such types are for.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
  endif()
  if(ARG_ALONE)
    set_source_files_properties(${ARG_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
endfunction()

# One library per folder. Sources are picked up by globbing so that adding a file needs no
# edit here: every *.cpp below the folder, except those under a tests/ folder, main.cpp, and those
# of a subfolder with a CMakeLists.txt of its own (a target of its own).
function(zorvan_library target)
  cmake_parse_arguments(ARG "" "" "DEPS;ALONE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  list(FILTER srcs EXCLUDE REGEX "/fuzz/")
  list(FILTER srcs EXCLUDE REGEX "/main\\.cpp$")
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file ${own_lists})
    cmake_path(GET list_file PARENT_PATH own_dir)
    foreach(src ${srcs})
      cmake_path(IS_PREFIX own_dir ${src} NORMALIZE in_own_dir)
      if(in_own_dir)
        list(REMOVE_ITEM srcs ${src})
      endif()
    endforeach()
  endforeach()
  if(srcs)
    add_library(${target} STATIC ${srcs})
    target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
    zorvan_batched(${target} ALONE ${ARG_ALONE})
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

# The test programs' own files are compiled for debugging (-Og, line tables only): they hold
# the test bodies and their many one-off template uses, which optimising costs the most compile
# time of the build for no gain. The code they test comes from the libraries and the stand-ins,
# which keep their full optimisation, as the benchmarks do.
function(zorvan_test_program)
  zorvan_line_tables_only(${ARGN})
  foreach(target ${ARGN})
    target_compile_options(${target} PRIVATE $<$<CONFIG:RelWithDebInfo>:-Og>)
  endforeach()
endfunction()

# Runs every test of a program (and its listing by gtest_discover_tests, which must come after
# this) in a network namespace of its own with only loopback up: for tests whose peers listen on a
# fixed port, so that another run on the same machine never holds it.
function(zorvan_own_network target)
  set_property(TARGET ${target} PROPERTY CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/own-network.sh)
endfunction()

# One test program per folder: every tests/*_test.cpp of the folder (or only the SOURCES given),
# linked with the folder's library, GoogleMock and the peer stand-ins of tests/support. UNLISTED
# names tests (gtest patterns) that ctest does not list: those another test of the program runs
# in a child process of its own.
function(zorvan_tests target)
  cmake_parse_arguments(ARG "" "" "DEPS;ALONE;SOURCES;UNLISTED" ${ARGN})
  if(NOT ZORVAN_BUILD_TESTS OR NOT zorvan_folder_tests)
    return()
  endif()
  if(ARG_SOURCES)
    list(TRANSFORM ARG_SOURCES PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE srcs)
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  add_executable(${target}_tests ${srcs})
  target_link_libraries(${target}_tests PRIVATE ${target} zorvan_test_support GTest::gmock GTest::gtest_main ${ARG_DEPS})
  zorvan_test_program(${target}_tests)
  zorvan_batched(${target}_tests ALONE ${ARG_ALONE})
  target_compile_definitions(${target}_tests PRIVATE ZORVAN_SOURCE_DIR="${PROJECT_SOURCE_DIR}" ZORVAN_BINARY_DIR="${PROJECT_BINARY_DIR}")
  set(listing)
  if(ARG_UNLISTED)
    list(JOIN ARG_UNLISTED ":" unlisted)
    set(listing TEST_FILTER "-${unlisted}")
  endif()
  gtest_discover_tests(${target}_tests ${listing} DISCOVERY_TIMEOUT 120 PROPERTIES TIMEOUT 300)
endfunction()
