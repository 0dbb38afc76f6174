// What every fuzz target shares: a private scratch directory, whole-file reads and
// writes, and the check that turns a broken promise into a finding.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text_sink.h"
#include "support/crlf.h"

// A directory of this process's own, made on first use and removed at exit. It lies in
// /dev/shm where there is one: the listing is synced on every close, and on a disk each
// input would wait for that.
const std::string& ScratchDir();

void WriteWholeFile(const std::string& path, std::string_view bytes);
std::string ReadWholeFile(const std::string& path);
void MakeDir(const std::string& path);

// Runs `write` on a text sink and returns what it wrote, with the listing's CR LF line ends.
std::string CaptureListing(const std::function<void(TextSink&)>& write);

// The listing's lines without their CR LF; a last line without one is kept as it is.
std::vector<std::string_view> ListingLines(std::string_view listing);


// A text file as the program reads it: carriage returns dropped, ended by a Ctrl-Z; a zero
// byte ends the text of its line, whose line end stays.
std::string AsRead(std::string_view bytes);

// Reports `what` and aborts, which the fuzzer records as a crash with its input.
[[noreturn]] void Finding(const char* what);
inline void Require(bool holds, const char* what) {
  if (!holds) Finding(what);
}
