# Every third-party dependency is found here once, so that each library only names targets.
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
find_package(Boost 1.81 REQUIRED CONFIG)
# Asio and Beast are compiled once, in zorvan_asio, instead of in every file that includes them:
# their header-only form costs most of the build time of the networking code.
add_compile_definitions(BOOST_ASIO_SEPARATE_COMPILATION BOOST_BEAST_SEPARATE_COMPILATION)
# Asio takes a coroutine's frame from aligned_alloc and gives it back to free through the frame's own
# operator delete; GCC, where it inlines the one and not the other, takes that pair for a mismatched
# one (-Wmismatched-new-delete at every coroutine's end). Boost.Align's allocation (posix_memalign,
# then free) is the same pairing without the attributes GCC checks.
add_compile_definitions(BOOST_ASIO_DISABLE_STD_ALIGNED_ALLOC)
find_package(OpenSSL 3 REQUIRED)
find_package(nlohmann_json 3.11 REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
# ICU's common library: Unicode properties and full case mapping of symbol texts.
find_package(ICU REQUIRED COMPONENTS uc)
pkg_check_modules(LIBSSH REQUIRED IMPORTED_TARGET libssh)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
if(ZORVAN_BUILD_APP)
  pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
  pkg_check_modules(WEBKIT_WEB_EXTENSION REQUIRED IMPORTED_TARGET webkit2gtk-web-extension-4.1)
  pkg_check_modules(JAVASCRIPTCORE REQUIRED IMPORTED_TARGET javascriptcoregtk-4.1)
  pkg_check_modules(LIBSECRET REQUIRED IMPORTED_TARGET libsecret-1)
  pkg_check_modules(GIO REQUIRED IMPORTED_TARGET gio-2.0 glib-2.0)
endif()
find_library(QRCODEGEN_LIB NAMES qrcodegencpp REQUIRED)
find_path(QRCODEGEN_INCLUDE NAMES qrcodegen.hpp PATH_SUFFIXES qrcodegen REQUIRED)
add_library(zorvan_qrcodegen INTERFACE)
target_link_libraries(zorvan_qrcodegen INTERFACE ${QRCODEGEN_LIB})
target_include_directories(zorvan_qrcodegen SYSTEM INTERFACE ${QRCODEGEN_INCLUDE})
if(ZORVAN_BUILD_TESTS OR ZORVAN_BUILD_BENCH)
  find_package(GTest REQUIRED)
endif()
if(ZORVAN_BUILD_BENCH)
  find_package(benchmark REQUIRED)
endif()

add_library(zorvan_asio STATIC ${CMAKE_CURRENT_LIST_DIR}/asio/asio_impl.cpp ${CMAKE_CURRENT_LIST_DIR}/asio/asio_ssl_impl.cpp
  ${CMAKE_CURRENT_LIST_DIR}/asio/beast_impl.cpp)
target_link_libraries(zorvan_asio PUBLIC Boost::headers OpenSSL::SSL OpenSSL::Crypto Threads::Threads)
