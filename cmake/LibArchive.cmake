# libarchive packs the outputs into a ZIP (ZipFile) and reads FILE_ID.DIZ from uploads
# (DizDescriptions). Without it Parvex still builds; those two keys then only warn.
# The program loads the library by its soname when a run first needs it, rather than
# being linked to it, so that the other runs spend nothing on it and its libraries.
# Sets PARVEX_HAVE_ARCHIVE, and with it PARVEX_ARCHIVE_FILE (the library file itself,
# which the Debian package must depend on) and PARVEX_ARCHIVE_SONAME.
find_package(LibArchive QUIET)
if(LibArchive_FOUND)
  get_filename_component(PARVEX_ARCHIVE_FILE "${LibArchive_LIBRARY}" REALPATH)
  execute_process(COMMAND "${CMAKE_OBJDUMP}" -p "${PARVEX_ARCHIVE_FILE}"
                  OUTPUT_VARIABLE parvex_archive_dump ERROR_QUIET RESULT_VARIABLE parvex_dump_status)
  string(REGEX MATCH "SONAME +([^ \t\r\n]+)" parvex_archive_soname "${parvex_archive_dump}")
  set(PARVEX_ARCHIVE_SONAME "${CMAKE_MATCH_1}")
  if(NOT parvex_dump_status EQUAL 0 OR PARVEX_ARCHIVE_SONAME STREQUAL "")
    message(FATAL_ERROR "cannot read the soname of ${PARVEX_ARCHIVE_FILE} with '${CMAKE_OBJDUMP}'")
  endif()
  message(STATUS "libarchive found: ${PARVEX_ARCHIVE_SONAME}, loaded when a run needs it")
  set(PARVEX_HAVE_ARCHIVE ON)
  target_include_directories(parvex_core PRIVATE ${LibArchive_INCLUDE_DIRS})
  target_link_libraries(parvex_core PRIVATE ${CMAKE_DL_LIBS})
  target_compile_definitions(parvex_core PRIVATE PARVEX_HAVE_ARCHIVE=1
                             PARVEX_ARCHIVE_SONAME="${PARVEX_ARCHIVE_SONAME}")
elseif(PARVEX_REQUIRE_ARCHIVE)
  message(FATAL_ERROR "libarchive is not installed (Debian: apt-get install libarchive-dev), and PARVEX_REQUIRE_ARCHIVE is on: the demo's ZIP and descriptions need it")
else()
  set(PARVEX_HAVE_ARCHIVE OFF)
  message(STATUS "libarchive not found: building Parvex without ZipFile and DizDescriptions")
endif()
