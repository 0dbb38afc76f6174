# Run by "cmake --install" and by cpack: puts the manual pages and the texts that name
# installed paths in place (the installed README, the crontab and the systemd services), with
# the paths of the prefix being installed to, and compresses what Debian wants compressed
# (gzip -9n: no name, no time stamp).
#
# Set by the install step that includes this file: PARVEX_SOURCE_DIR, PARVEX_BINARY_DIR,
# PARVEX_MANDIR, PARVEX_DOCDIR, PARVEX_BINDIR, PARVEX_DATADIR (relative to the prefix) and
# PARVEX_MAINTAINER.
set(root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}")
set(work "${PARVEX_BINARY_DIR}/install-docs")
file(MAKE_DIRECTORY "${work}" "${root}/${PARVEX_MANDIR}/man1" "${root}/${PARVEX_DOCDIR}")
find_program(PARVEX_GZIP gzip REQUIRED)

# @DOCDIR@, @BINDIR@ and @DATADIR@ become the installed directories, as the system will see
# them.
function(parvex_fill source target)
  file(READ "${source}" text)
  string(REPLACE "@DOCDIR@" "${CMAKE_INSTALL_PREFIX}/${PARVEX_DOCDIR}" text "${text}")
  string(REPLACE "@BINDIR@" "${CMAKE_INSTALL_PREFIX}/${PARVEX_BINDIR}" text "${text}")
  string(REPLACE "@DATADIR@" "${CMAKE_INSTALL_PREFIX}/${PARVEX_DATADIR}" text "${text}")
  string(REPLACE "@MAINTAINER@" "${PARVEX_MAINTAINER}" text "${text}")
  file(WRITE "${target}" "${text}")
endfunction()

function(parvex_gzip source target)
  execute_process(COMMAND "${PARVEX_GZIP}" -9nc "${source}" OUTPUT_FILE "${target}"
                  RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
  message(STATUS "Installing: ${target}")
endfunction()

foreach(page parvex.1 mkfilecfg.1)
  parvex_fill("${PARVEX_SOURCE_DIR}/man/${page}" "${work}/${page}")
  parvex_gzip("${work}/${page}" "${root}/${PARVEX_MANDIR}/man1/${page}.gz")
endforeach()
parvex_fill("${PARVEX_SOURCE_DIR}/packaging/changelog" "${work}/changelog")
parvex_gzip("${work}/changelog" "${root}/${PARVEX_DOCDIR}/changelog.gz")
parvex_fill("${PARVEX_SOURCE_DIR}/docs/installed-README.md" "${root}/${PARVEX_DOCDIR}/README.md")
message(STATUS "Installing: ${root}/${PARVEX_DOCDIR}/README.md")
# The scheduling examples run the program where it is installed.
file(MAKE_DIRECTORY "${root}/${PARVEX_DOCDIR}/examples/schedule")
foreach(example crontab parvex.service parvex-check.service)
  parvex_fill("${PARVEX_SOURCE_DIR}/examples/schedule/${example}.in"
              "${root}/${PARVEX_DOCDIR}/examples/schedule/${example}")
  message(STATUS "Installing: ${root}/${PARVEX_DOCDIR}/examples/schedule/${example}")
endforeach()
