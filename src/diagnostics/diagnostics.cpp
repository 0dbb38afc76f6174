/*
 * Turns printf-style messages into single lines on standard error. Warnings and error reasons meet
 * in one function, which formats the text, counts warnings, and either adds them to a diverting
 * list or escapes and prints them. The count, the list and the read-failure end are shared by the
 * whole run, so a setter affects later calls only.
 */
#include "diagnostics/diagnostics.h"

#include <cstdarg>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/exit_status.h"
#include "text/cp437.h"
#include "text/format.h"

namespace {

int warningsGiven = 0;
void (*readFailureEnd)(std::string_view, int) = nullptr;
std::vector<std::string>* diverted = nullptr;

void Say(const char* kind, const char* format, va_list args) {
  bool warning = kind[0] == 'w';
  if (warning) ++warningsGiven;
  std::string said = VFormat(format, args);
  // The warning is already counted, and its text goes to the list with control bytes unescaped.
  if (warning && diverted != nullptr) {
    diverted->push_back(std::move(said));
    return;
  }
  std::string text = std::string("parvex: ") + kind + ": " + ShownText(said) + "\n";
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace

std::string OneLine(std::string_view text) {
  std::string shown;
  for (char c : text) {
    // Where char is signed, 0xE1 would be -31 and pass as below 0x20; unsigned it is 225 and stays
    // text.
    unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) shown += Format("\\x%02X", u);
    else shown += c;
  }
  return shown;
}

std::string ShownText(std::string_view text) {
  // Asked once, at the first call: a locale set later changes nothing.
  static const bool utf8 = LocaleIsUtf8();
  std::string shown = OneLine(text);
  return utf8 ? Cp437ToUtf8(shown) : shown;
}

void DivertWarnings(std::vector<std::string>* to) { diverted = to; }

std::string Quoted(std::string_view text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += "\\x27";
    else quoted += c;
  }
  return quoted + "'";
}

void Warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Say("warning", format, args);
  va_end(args);
}

void WarningOnce(std::string_view key, const char* format, ...) {
  static std::set<std::string, std::less<>> given;
  // A key stays used even when its warning was diverted.
  if (!given.emplace(key).second) return;
  va_list args;
  va_start(args, format);
  Say("warning", format, args);
  va_end(args);
}

int WarningsGiven() { return warningsGiven; }

void ErrorReason(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Say("error", format, args);
  va_end(args);
}

void UsageError(const std::string& reason) {
  // Passed through "%s" so that a percent sign in the reason is not read as a format.
  ErrorReason("%s", reason.c_str());
  std::fputs("Try 'parvex --help' for more information.\n", stderr);
  std::exit(kExitUsage);
}

void SetReadFailureEnd(void (*end)(std::string_view, int)) { readFailureEnd = end; }

void ReadFailure(std::string_view name, int err) {
  // Should the end return, the lines below still report and exit.
  if (readFailureEnd != nullptr) readFailureEnd(name, err);
  ErrorReason("cannot read %s: %s", Quoted(name).c_str(), std::strerror(err));
  std::exit(kExitRead);
}
