// Where the installed programs find the files installed beside them. A Debian package is
// made from a build configured for another prefix (cpack installs it under /usr), and
// "cmake --install --prefix DIR" moves the files too: the running program looks under the
// prefix that it runs from first, and names the configured place otherwise.
#pragma once

#include <string>

// The installed copy of the licence's text (the Debian copyright file): under the prefix
// that this program runs from when that prefix holds it, else under the configured prefix
// (/usr/local/share/doc/parvex/copyright by default). Always a full path.
std::string InstalledCopyright();

// What --version says after the program's name and version: the copyright, the licence and
// both places of its text, LICENSE in the sources and InstalledCopyright(), that one on a
// line of its own.
std::string CopyrightText();
