# libarchive packs the outputs into a ZIP (ZipFile) and reads FILE_ID.DIZ from uploads
# (DizDescriptions). Without it Parvex still builds; those two keys then only warn.
# Sets PARVEX_HAVE_ARCHIVE.
find_package(LibArchive QUIET)
if(LibArchive_FOUND)
  set(PARVEX_HAVE_ARCHIVE ON)
  target_link_libraries(parvex_core PRIVATE LibArchive::LibArchive)
  target_compile_definitions(parvex_core PRIVATE PARVEX_HAVE_ARCHIVE=1)
elseif(PARVEX_REQUIRE_ARCHIVE)
  message(FATAL_ERROR "libarchive not found, and PARVEX_REQUIRE_ARCHIVE is on")
else()
  set(PARVEX_HAVE_ARCHIVE OFF)
  message(STATUS "libarchive not found: building Parvex without ZipFile and DizDescriptions")
endif()
