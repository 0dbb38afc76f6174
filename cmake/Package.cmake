# Debian package of what "cmake --install" puts in place: cpack -G DEB in the build tree.
# The install step runs with the package's prefix (/usr), so the manual pages and the
# installed README name the paths the package installs.
set(CPACK_PACKAGE_NAME parvex)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Parvex authors")
set(CPACK_PACKAGE_CONTACT "${PARVEX_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file listing writer for bulletin-board systems")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "\
Parvex writes the file listing of a bulletin-board system (BBS): one plain-text
file in code page 437 that shows every file of the board's file areas, with its
size, date, download count and description, framed by the sections of a
template, with totals and a ranking of the ten most downloaded areas.
.
From the same run it can also write a listing of the new files, a web page of
the listing, the listing as a JSON document (with its JSON Schema) for a web
site, and a ZIP archive of the listings for callers to download. A file that
its area's list gives without a description is described by the FILE_ID.DIZ
inside it (ZIP and LHA archives).
.
An output only ever replaces a regular file, and archives are read within a
fixed budget, so that no upload can stall a run.
parvex --check reports the board's health without writing a file: files
listed but missing, uploads on disk that no list names, files listed twice,
lists and directories that cannot be read. parvex --add appends those uploads
to their area's list, written as the list writes its entries and described by
their FILE_ID.DIZ.
A run looks ahead on several cores (-j, --jobs), with many lookups in flight on
a network file system, and the web page and the JSON document carry the board's
title.
.
It reads the host's FILECFG.PRO, each area's file list and the files on disk;
mkfilecfg writes FILECFG.PRO from a text description and shows an existing one
as text. A demo board, systemd and cron examples for a nightly run and a
morning check, and bash completions are included.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${PARVEX_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# dpkg-shlibdeps reads the libraries the binaries are linked to; without it, the
# dependencies of a C++ program built by g++ or clang on Debian are named by hand.
find_program(PARVEX_DPKG_SHLIBDEPS dpkg-shlibdeps)
find_program(PARVEX_DPKG_QUERY dpkg-query)
if(PARVEX_DPKG_SHLIBDEPS AND PARVEX_DPKG_QUERY)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  if(PARVEX_HAVE_ARCHIVE)
    # Parvex loads libarchive itself when a run needs it, so dpkg-shlibdeps does not see
    # it: the package that holds the library is named here, with the lowest version that
    # has every call Parvex makes, as that package's symbols file gives it.
    execute_process(COMMAND "${PARVEX_DPKG_QUERY}" -S "${PARVEX_ARCHIVE_FILE}"
                    OUTPUT_VARIABLE parvex_owner ERROR_QUIET)
    string(REGEX MATCH "^([^:, ]+)(:[^:, ]+)?:" parvex_owner "${parvex_owner}")
    set(parvex_archive_package "${CMAKE_MATCH_1}")
    if(parvex_archive_package STREQUAL "")
      message(FATAL_ERROR "no Debian package holds ${PARVEX_ARCHIVE_FILE}")
    endif()
    execute_process(COMMAND "${PARVEX_DPKG_QUERY}" --control-show "${CMAKE_MATCH_1}${CMAKE_MATCH_2}" symbols
                    OUTPUT_VARIABLE parvex_symbols ERROR_QUIET)
    file(READ "${PROJECT_SOURCE_DIR}/src/archive/archive.cpp" parvex_source)
    string(REGEX MATCHALL "\n  X\\(archive_[a-z_0-9]+\\)" parvex_calls "${parvex_source}")
    set(parvex_archive_version "")
    foreach(call IN LISTS parvex_calls)
      string(REGEX REPLACE ".*X\\((archive_[a-z_0-9]+)\\)" "\\1" call "${call}")
      if(parvex_symbols MATCHES "\n ${call}@[^ ]+ ([^ \n]+)")
        if(parvex_archive_version STREQUAL "" OR CMAKE_MATCH_1 VERSION_GREATER parvex_archive_version)
          set(parvex_archive_version "${CMAKE_MATCH_1}")
        endif()
      endif()
    endforeach()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "${parvex_archive_package}")
    if(NOT parvex_archive_version STREQUAL "")
      string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS " (>= ${parvex_archive_version})")
    endif()
  endif()
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libstdc++6, libgcc-s1")
  if(PARVEX_HAVE_ARCHIVE)
    string(APPEND CPACK_DEBIAN_PACKAGE_DEPENDS ", libarchive13")
  endif()
endif()

include(CPack)
