# Finds GoogleTest for the tests: an installed package (its CMake config, else CMake's
# FindGTest), else the sources in PARVEX_GTEST_SOURCE_DIR built along with the tests.
# Sets PARVEX_HAVE_GTEST. Without GoogleTest the program still builds; only the tests
# that need it are left out, unless PARVEX_REQUIRE_TESTS asks for them.
set(PARVEX_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH
    "GoogleTest sources, built for the tests when no installed GoogleTest is found")

find_package(GTest CONFIG QUIET)
if(NOT GTest_FOUND)
  find_package(GTest QUIET)
endif()
if(NOT TARGET GTest::gtest_main AND EXISTS ${PARVEX_GTEST_SOURCE_DIR}/CMakeLists.txt)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(${PARVEX_GTEST_SOURCE_DIR} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
  if(NOT TARGET GTest::gtest_main)  # the sources of GoogleTest 1.11 and later name it
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
endif()

if(TARGET GTest::gtest_main)
  set(PARVEX_HAVE_GTEST ON)
elseif(PARVEX_REQUIRE_TESTS)
  message(FATAL_ERROR "GoogleTest not found (no installed package, no sources in "
                      "${PARVEX_GTEST_SOURCE_DIR}), and PARVEX_REQUIRE_TESTS is on")
else()
  set(PARVEX_HAVE_GTEST OFF)
  message(STATUS "GoogleTest not found: building Parvex without its unit and end-to-end tests")
endif()
