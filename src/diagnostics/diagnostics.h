// Everything a run says besides its screen lines goes to standard error, one line each:
// "parvex: warning: TEXT" when the run goes on, "parvex: error: TEXT" for the reason of a
// failed end. TEXT names the file or key and ends with the system's error text, if any.
// Names and values are code page 437 text: their control bytes are shown as \xNN, and the
// rest goes out as UTF-8 when the locale's character set is UTF-8.
#pragma once

#include <string>
#include <string_view>
#include <vector>

void Warning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A warning about one line or key is given once per run: `key` names what it is about.
void WarningOnce(std::string_view key, const char* format, ...)
    __attribute__((format(printf, 2, 3)));

// The number of warnings given so far in this run.
int WarningsGiven();

// While `to` is set, warnings do not go to standard error: the text of each (what would
// follow "parvex: warning: ", before ShownText) is added to `to`, so that a report can show
// it in its place. Null sends them to standard error again.
void DivertWarnings(std::vector<std::string>* to);

// Text as standard error shows it: control characters as \xNN, and code page 437 as UTF-8
// when the locale's character set is UTF-8.
std::string ShownText(std::string_view text);

void ErrorReason(const char* format, ...) __attribute__((format(printf, 1, 2)));

// A wrong command line: its reason, a pointer to the help, and an end (status 64) that
// touches no file.
[[noreturn]] void UsageError(const std::string& reason);

// `text` with every control character shown as \xNN: names and lines quoted from the inputs
// may hold line ends, and a report must stay one line and cannot steer a terminal.
std::string OneLine(std::string_view text);

// A file name or a value from the board as a report shows it: between single quotes, so
// that a blank at either end shows ('DEMO .PVX'), a quote inside it written as \x27.
std::string Quoted(std::string_view text);

// A read of an input failed (not its end): the run stops at once, through the end that the
// host layer sets (SetReadFailureEnd), which shows " * ERROR * Couldn't read : NAME " on the
// screen and the reason `err` (an errno) on standard error, removes the temporary files and
// ends with the read-failure status. Without one set, the reason is shown and the program
// ends with that status.
[[noreturn]] void ReadFailure(std::string_view name, int err);
void SetReadFailureEnd(void (*end)(std::string_view name, int err));
